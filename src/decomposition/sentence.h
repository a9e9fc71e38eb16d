#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The set of the pieces between the periods of the parent's lines, without their leading white
// space. A piece of white space alone gives its last byte.
class Sentence final : public DecompositionNode {
 public:
  static std::shared_ptr<Sentence> Create(const Parent& parent);
  explicit Sentence(const Parent& parent);

  const char* GetName() const override { return "Sentence"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Sentence; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree
