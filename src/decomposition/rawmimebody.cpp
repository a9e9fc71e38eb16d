/*
 * Holds the message body as one text and makes its child nodes by kind. Preamble and epilogue come
 * straight from the parsed message, while bodies and attachments come from a walk over the leaf
 * parts, with a function pointer choosing the node for a leaf. After either kind of body is made,
 * ShareTwinPages pairs it with the other kind, so whichever is made second does the sharing.
 */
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
  // Parts are visited depth first, which keeps the nodes in message order; the pairing in
  // ShareTwinPages relies on that.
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
  // An image/png leaf gets a node here; a text/csv leaf or an enclosed message does not.
  if (type.GetType() == Type::Text || type.GetType() == Type::Message) return;
  BinaryAttachmentNode::Create(parent, leaf);
}

template <class Node>
void AddUnlessEmpty(const Parent& parent, std::string_view text) {
  // An absent preamble or epilogue thus leaves no child, rather than a child with empty text.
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
      // The walk must come first, since ShareTwinPages reads the children that it made.
      WalkLeaves(self, GetMessage(), AddTextBody<PlainBody, HtmlBody>);
      return ShareTwinPages(NodeType::Body, NodeType::UTF8Body);
    case NodeType::UTF8Body:
      WalkLeaves(self, GetMessage(), AddTextBody<UTF8Body<PlainBody>, UTF8Body<HtmlBody>>);
      return ShareTwinPages(NodeType::UTF8Body, NodeType::Body);
    case NodeType::BinaryAttachment:
      return WalkLeaves(self, GetMessage(), AddBinaryAttachment);
    default:
      return DecomposeToMLNode::DecomposeTo(kind);
  }
}

// Both kinds have one body for each textual leaf, in message order.
void RawMIMEBody::ShareTwinPages(NodeType::NODE_TYPE made, NodeType::NODE_TYPE twins) const {
  const Children others = GetChildrenMade(twins);
  // Empty when the other kind has not been made yet; its own later call then does the pairing.
  if (others.empty()) return;
  const Children bodies = GetChildrenMade(made);
  // Pairing goes by index alone, so lists of unequal length cannot be matched and nothing is
  // shared.
  if (bodies.size() != others.size()) return;
  for (std::size_t index = 0; index < bodies.size(); ++index) {
    auto* const body = dynamic_cast<HtmlBody*>(bodies[index].get());
    auto* const twin = dynamic_cast<HtmlBody*>(others[index].get());
    // The casts give null for a plain body, so only pairs of HTML bodies share a page.
    if (body && twin) body->SharePageWith(*twin);
  }
}

}  // namespace ZazeDovo::Engine::DecompositionTree
