#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The "subject" of the header map above it, or the empty text.
class SubjectLine final : public DecompositionNode {
 public:
  static std::shared_ptr<SubjectLine> Create(const Parent& parent) {
    return CreateImpl<SubjectLine>(parent);
  }

  explicit SubjectLine(const Parent& parent);

  const char* GetName() const override { return "SubjectLine"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::SubjectLine; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree
