#pragma once

#include "decomposition/decomposetomlnode.h"

namespace ZazeDovo::Engine::Mime {
class Entity;
}

namespace ZazeDovo::Engine::DecompositionTree {

// The base of the nodes that hold the transfer-decoded text of one leaf of the message. For a part
// of a multipart the data begins with the part's boundary line and header block, so lines, URIs
// and character sets are found there too.
class TextBody : public DecomposeToMLNode {
 protected:
  // `entity` belongs to the tree's message. Create completes the node by one call of SetData.
  TextBody(const Parent& parent, const Mime::Entity& entity)
      : DecomposeToMLNode(parent), m_entity(entity) {}

  virtual void SetData();

  // A placeholder when the entity's type is no text. It may refer to the message.
  virtual QzString DecodeBody() const;

  void DecomposeTo(NodeType::NODE_TYPE kind) override;

  // The charset parameter of the entity's Content-Type; empty when there is none.
  std::string_view GetCharset() const;

  const Mime::Entity& GetEntity() const { return m_entity; }

  // The data without the boundary line and the header block.
  std::string_view GetBodyText() const;

 private:
  const Mime::Entity& m_entity;
};

}  // namespace ZazeDovo::Engine::DecompositionTree
