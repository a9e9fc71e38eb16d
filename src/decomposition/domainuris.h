#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The parent's URIs as a map from each domain to the list of its URIs. The domain is the one group
// of the rule set's pattern "tlds", in lower case; a URI that it does not match is left out.
class DomainUris final : public DecompositionNode {
 public:
  // Raises VORN_E_POINTER without that pattern, also when there is no URI, and VORN_E_UNEXPECTED
  // for a match in which not exactly one group took part.
  static std::shared_ptr<DomainUris> Create(const Parent& parent);
  explicit DomainUris(const Parent& parent);

  const char* GetName() const override { return "DomainUris"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::DomainUris; }

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;
};

}  // namespace ZazeDovo::Engine::DecompositionTree
