#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// A map of what rules ask about senders and recipients. A key is absent when its source is.
//
//   P:names, P:addrs   shared sets of display names and addresses; P is to, from, cc or reply-to
//   P:name, P:addr     the least element of each
//   tocc               the To and Cc texts together
//   messageid          all message identifiers, one to a line
//   envelopefrom       the envelope sender that the header fields name
class NormalizedHeaders final : public DecompositionNode {
 public:
  static std::shared_ptr<NormalizedHeaders> Create(const Parent& parent) {
    return CreateImpl<NormalizedHeaders>(parent);
  }

  explicit NormalizedHeaders(const Parent& parent);

  const char* GetName() const override { return "NormalizedHeaders"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::NormalizedHeaders; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree
