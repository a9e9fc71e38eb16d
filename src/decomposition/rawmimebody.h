#pragma once

#include "decomposition/decomposetomlnode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The body of the message as one text, with all its parts and boundary lines. Its bodies and
// attachments stand for the leaf parts, in message order; an enclosed message is one leaf.
class RawMIMEBody final : public DecomposeToMLNode {
 public:
  static std::shared_ptr<RawMIMEBody> Create(const Parent& parent) {
    return CreateImpl<RawMIMEBody>(parent);
  }

  explicit RawMIMEBody(const Parent& parent);

  const char* GetName() const override { return "RawMIMEBody"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::RawBody; }

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;
  // Lets each HTML body just made share its page with its twin of the other kind, if made.
  void ShareTwinPages(NodeType::NODE_TYPE made, NodeType::NODE_TYPE twins) const;
};

}  // namespace ZazeDovo::Engine::DecompositionTree
