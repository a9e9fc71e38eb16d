#include "decomposition/sentence.h"

#include <algorithm>
#include <concepts>

#include "common/ascii.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// Calls `visit` with each piece between the periods of the lines.
void ForEachPiece(const Lines& lines, const std::invocable<std::string_view> auto& visit) {
  for (std::string_view rest : lines) {
    for (auto end = rest.find('.'); end != std::string_view::npos; end = rest.find('.')) {
      visit(rest.substr(0, end));
      rest.remove_prefix(end + 1);
    }
    visit(rest);
  }
}

SortedStrings GetSentences(const Lines& lines) {
  std::size_t count = 0;
  ForEachPiece(lines, [&](std::string_view piece) { count += piece.empty() ? 0 : 1; });
  SortedStrings::Builder sentences(count);
  ForEachPiece(lines, [&](std::string_view piece) {
    if (piece.empty()) return;
    const std::size_t start = Ascii::SkipWhile(piece, 0, Ascii::IsSpace);
    sentences.Add(QzString::Refer(piece.substr(std::min(start, piece.size() - 1))));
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
