#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The list of the lines of the parent's text, without their line feeds. Empty lines at the end are
// left out.
class MultilineNode final : public DecompositionNode {
 public:
  static std::shared_ptr<MultilineNode> Create(const Parent& parent);
  explicit MultilineNode(const Parent& parent);

  const char* GetName() const override { return "MultilineNode"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::MultilineNode; }

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;
};

}  // namespace ZazeDovo::Engine::DecompositionTree
