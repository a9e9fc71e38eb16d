#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The set of the keys of the parent's map from domains to URIs.
class Domains final : public DecompositionNode {
 public:
  static std::shared_ptr<Domains> Create(const Parent& parent);
  explicit Domains(const Parent& parent);

  const char* GetName() const override { return "Domains"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Domains; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree
