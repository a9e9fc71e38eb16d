/*
 * Turns the parent's text into a list of lines and, on request, hangs a Sentence node below that
 * list.
 */
#include "decomposition/multilinenode.h"

#include <algorithm>

#include "common/ascii.h"
#include "decomposition/sentence.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

Lines SplitLines(std::string_view text) {
  text = Ascii::TrimRight(text, [](char c) { return c == '\n'; });
  if (text.empty()) return Lines();
  // Sizes the list before cutting: "a\n\nb\n" is trimmed to "a\n\nb", whose two line feeds make
  // three lines, "a", "" and "b".
  const auto count = static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1;
  return Lines(count, [&text] {
    // The last line has no line feed, so both limits fall back to the text's size and leave `text`
    // empty.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    return line;
  });
}

}  // namespace

std::shared_ptr<MultilineNode> MultilineNode::Create(const Parent& parent) {
  auto node = CreateImpl<MultilineNode>(parent);
  node->TraceContents();
  return node;
}

MultilineNode::MultilineNode(const Parent& parent) : DecompositionNode(parent) {
  m_data = SplitLines(GetParent()->GetText());
}

void MultilineNode::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::Sentence) Sentence::Create(weak_from_this());
}

}  // namespace ZazeDovo::Engine::DecompositionTree
