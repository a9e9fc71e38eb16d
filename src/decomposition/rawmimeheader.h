#pragma once

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The header block of the message as one text, without the empty line after it.
class RawMIMEHeader final : public DecompositionNode {
 public:
  static std::shared_ptr<RawMIMEHeader> Create(const Parent& parent) {
    return CreateImpl<RawMIMEHeader>(parent);
  }

  explicit RawMIMEHeader(const Parent& parent);

  const char* GetName() const override { return "RawMIMEHeader"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::RawHeaders; }

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;
};

}  // namespace ZazeDovo::Engine::DecompositionTree
