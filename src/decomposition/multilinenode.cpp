#include "decomposition/multilinenode.h"

#include <algorithm>

#include "common/ascii.h"
#include "decomposition/sentence.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

Lines SplitLines(std::string_view text) {
  text = Ascii::TrimRight(text, [](char c) { return c == '\n'; });
  std::vector<std::string_view> lines;
  if (text.empty()) return Lines();

  lines.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1);
  for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  lines.push_back(text);
  return Lines(std::move(lines));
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
