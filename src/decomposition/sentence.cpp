#include "decomposition/sentence.h"

#include <algorithm>
#include <concepts>
#include <cstring>

#include "common/ascii.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// The end of the piece that begins at `start`: the next period, or the end of the line. Pieces
// are often a few bytes long, and looking at those bytes costs less than a call that searches.
const char* PieceEnd(const char* start, const char* end) {
  constexpr std::ptrdiff_t kNear = 16;
  const char* const near = start + std::min(end - start, kNear);
  for (const char* at = start; at != near; ++at) {
    if (*at == '.') return at;
  }
  const void* const period = std::memchr(near, '.', static_cast<std::size_t>(end - near));
  return period != nullptr ? static_cast<const char*>(period) : end;
}

// Calls `visit` with each piece between the periods of the lines that is not empty.
void ForEachPiece(const Lines& lines, const std::invocable<std::string_view> auto& visit) {
  for (const std::string_view line : lines) {
    const char* const end = line.data() + line.size();
    for (const char* start = line.data(); start != end; ++start) {
      if (*start == '.') continue;
      const char* const pieceEnd = PieceEnd(start, end);
      visit(std::string_view(start, pieceEnd));
      if (pieceEnd == end) break;
      start = pieceEnd;
    }
  }
}

SortedStrings GetSentences(const Lines& lines) {
  // Pieces are separated by periods, so a line of n bytes has at most (n + 1) / 2 of them.
  std::size_t most = 0;
  for (const std::string_view line : lines) most += (line.size() + 1) / 2;
  SortedStrings::Builder sentences(most, [&] {
    std::size_t count = 0;
    ForEachPiece(lines, [&](std::string_view) { ++count; });
    return count;
  });
  // A sentence said again at once, as a text of repeats says it, needs no look-up.
  std::string_view last;
  ForEachPiece(lines, [&](std::string_view piece) {
    const std::size_t start = Ascii::SkipWhile(piece, 0, Ascii::IsSpace);
    const std::string_view sentence = piece.substr(std::min(start, piece.size() - 1));
    if (sentence == last) return;
    sentences.Add(QzString::Refer(sentence));
    last = sentence;
  });
  return std::move(sentences).Build();
}

}  // namespace

std::shared_ptr<Sentence> Sentence::Create(const Parent& parent) {
  auto node = CreateImpl<Sentence>(parent);
  node->TraceContents();
  return node;
}

Sentence::Sentence(const Parent& parent) : DecompositionNode(parent) {
  m_data = GetSentences(GetParent()->GetData().Get<Lines>());
  TraceContents();  // The trace shows this node twice.
}

}  // namespace ZazeDovo::Engine::DecompositionTree
