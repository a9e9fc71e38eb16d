#include "decomposition/sentence.h"

#include <algorithm>

#include "common/ascii.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

void AddSentence(std::string_view piece, StringSet& sentences) {
  if (piece.empty()) return;
  const std::size_t start = std::min(Ascii::SkipWhile(piece, 0, Ascii::IsSpace), piece.size() - 1);
  sentences.insert(QzString::Refer(piece.substr(start)));
}

StringSet GetSentences(const VariantList& lines) {
  StringSet sentences;
  for (const Variant& line : lines) {
    std::string_view rest = line.Get<QzString>();
    for (auto end = rest.find('.'); end != std::string_view::npos; end = rest.find('.')) {
      AddSentence(rest.substr(0, end), sentences);
      rest.remove_prefix(end + 1);
    }
    AddSentence(rest, sentences);
  }
  return sentences;
}

}  // namespace

std::shared_ptr<Sentence> Sentence::Create(const Parent& parent) {
  auto node = CreateImpl<Sentence>(parent);
  node->TraceContents();
  return node;
}

Sentence::Sentence(const Parent& parent) : DecompositionNode(parent) {
  m_data = GetSentences(GetParent()->GetData().Get<VariantList>());
  TraceContents();  // The trace shows this node twice.
}

}  // namespace ZazeDovo::Engine::DecompositionTree
