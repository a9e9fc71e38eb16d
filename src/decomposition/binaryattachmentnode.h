#pragma once

#include "attachmentinfo/attachmentdata.h"
#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::Mime {
class Entity;
}

namespace ZazeDovo::Engine::DecompositionTree {

// A leaf of the message that is neither text nor a message. Its data is empty until a script has
// it decoded.
class BinaryAttachmentNode final : public DecompositionNode {
 public:
  // `entity` belongs to the tree's message.
  static std::shared_ptr<BinaryAttachmentNode> Create(const Parent& parent,
                                                      const Mime::Entity& entity) {
    return CreateImpl<BinaryAttachmentNode>(parent, entity);
  }

  BinaryAttachmentNode(const Parent& parent, const Mime::Entity& entity);

  // Decodes at least `count` bytes, or all for a negative count, and makes everything decoded so
  // far the node's data. False, with the data unchanged, for a defective body and for an encoding
  // other than Base64 and quoted-printable. Any node of another class raises VORN_E_POINTER.
  static bool Decode(const std::shared_ptr<DecompositionNode>& node, double count);
  static bool DecodeAll(const std::shared_ptr<DecompositionNode>& node) { return Decode(node, -1); }

  const char* GetName() const override { return "BinaryAttachmentNode"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::BinaryAttachment; }

  static Lua::ClassDescription GetMethods();

 private:
  void DecomposeTo(NodeType::NODE_TYPE kind) override;
  void CreateAttachmentNodes();
  void DecodeAttachmentData(double count);

  const Mime::Entity& m_entity;
  std::unique_ptr<AttachmentInfo::AttachmentData> m_attachment;  // Null without a decoder.
};

}  // namespace ZazeDovo::Engine::DecompositionTree
