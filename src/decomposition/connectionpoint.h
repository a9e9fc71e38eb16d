#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// A map of what the transport knows: the connection data without the envelope, "X-HELO" renamed to
// "helo", an entry for each "key: value" line of "smtpraw", and under "all" the HELO name and the
// SMTP text together. Empty without connection data.
class ConnectionPoint final : public DecompositionNode {
 public:
  static std::shared_ptr<ConnectionPoint> Create(const Parent& parent) {
    return CreateImpl<ConnectionPoint>(parent);
  }

  explicit ConnectionPoint(const Parent& parent);

  const char* GetName() const override { return "ConnectionPoint"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::ConnectionPoint; }
};

}  // namespace ZazeDovo::Engine::DecompositionTree
