#include "decomposition/decomposetomlnode.h"

#include "decomposition/multilinenode.h"

namespace ZazeDovo::Engine::DecompositionTree {

DecomposeToMLNode::DecomposeToMLNode(const Parent& parent, std::string_view keptText)
    : DecompositionNode(parent) {
  m_data = QzString::Refer(keptText);
}

void DecomposeToMLNode::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::MultilineNode) MultilineNode::Create(weak_from_this());
}

}  // namespace ZazeDovo::Engine::DecompositionTree
