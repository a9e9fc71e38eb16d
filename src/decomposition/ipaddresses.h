#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The set of dotted quads, as written, in the "received" of the header map above it.
class IPAddresses final : public DecompositionNode {
 public:
  static std::shared_ptr<IPAddresses> Create(const Parent& parent) {
    return CreateImpl<IPAddresses>(parent);
  }

  explicit IPAddresses(const Parent& parent);

  const char* GetName() const override { return "IPAddresses"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::IpAddresses; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree
