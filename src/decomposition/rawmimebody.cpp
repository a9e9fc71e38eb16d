#include "decomposition/rawmimebody.h"

#include "common/ascii.h"
#include "decomposition/binaryattachmentnode.h"
#include "decomposition/utf8body.h"
#include "mime/message.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

using Parent = DecompositionNode::Parent;
using Type = Mime::MediaType::Type;
using AddLeaf = void (*)(const Parent&, const Mime::Entity&, const Mime::MediaType&);

// The parser's nesting limit bounds the recursion.
void WalkLeaves(const Parent& parent, const Mime::Entity& entity, AddLeaf addLeaf) {
  const Mime::MediaType type = entity.GetHeaders().GetContentType();
  if (type.GetType() != Type::Multipart) return addLeaf(parent, entity, type);
  for (const Mime::Entity& part : entity.GetParts()) WalkLeaves(parent, part, addLeaf);
}

// The subtype alone decides: application/html is HTML too.
template <class PlainNode, class HtmlNode>
void AddTextBody(const Parent& parent, const Mime::Entity& leaf, const Mime::MediaType& type) {
  if (Ascii::EqualsIgnoreCase(type.GetSubtype(), "html")) {
    HtmlNode::Create(parent, leaf);
  } else {
    PlainNode::Create(parent, leaf);
  }
}

// A leaf without a type is an attachment as well as a text.
void AddBinaryAttachment(const Parent& parent, const Mime::Entity& leaf,
                         const Mime::MediaType& type) {
  if (type.GetType() == Type::Text || type.GetType() == Type::Message) return;
  BinaryAttachmentNode::Create(parent, leaf);
}

template <class Node>
void AddUnlessEmpty(const Parent& parent, std::string_view text) {
  if (!text.empty()) DecompositionNode::CreateImpl<Node>(parent, text);
}

}  // namespace

RawMIMEBody::RawMIMEBody(const Parent& parent) : DecomposeToMLNode(parent) {
  m_data = QzString::Refer(GetMessage().GetBody());
  TraceContents();
}

void RawMIMEBody::DecomposeTo(NodeType::NODE_TYPE kind) {
  const Parent self = weak_from_this();
  switch (kind) {
    case NodeType::Preamble:
      return AddUnlessEmpty<Preamble>(self, GetMessage().GetPreamble());
    case NodeType::Epilogue:
      return AddUnlessEmpty<Epilogue>(self, GetMessage().GetEpilogue());
    case NodeType::Body:
      return WalkLeaves(self, GetMessage(), AddTextBody<PlainBody, HtmlBody>);
    case NodeType::UTF8Body:
      return WalkLeaves(self, GetMessage(), AddTextBody<UTF8Body<PlainBody>, UTF8Body<HtmlBody>>);
    case NodeType::BinaryAttachment:
      return WalkLeaves(self, GetMessage(), AddBinaryAttachment);
    default:
      return DecomposeToMLNode::DecomposeTo(kind);
  }
}

}  // namespace ZazeDovo::Engine::DecompositionTree
