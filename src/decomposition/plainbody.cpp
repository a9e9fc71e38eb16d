/*
 * Builds a plain text body in two steps, construction and then SetData, and passes its text to
 * ParsedBodyPlain when a parsed body is asked for.
 */
#include "decomposition/plainbody.h"

#include "decomposition/parsedbody.h"

namespace ZazeDovo::Engine::DecompositionTree {

std::shared_ptr<PlainBody> PlainBody::Create(const Parent& parent, const Mime::Entity& entity) {
  auto node = CreateImpl<PlainBody>(parent, entity);
  node->SetData();
  node->TraceContents();
  return node;
}

void PlainBody::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::ParsedBody) {
    ParsedBodyPlain::Create(weak_from_this(), GetBodyText());
  } else {
    // Kinds that are not specific to plain text are left to the base class.
    TextBody::DecomposeTo(kind);
  }
}

}  // namespace ZazeDovo::Engine::DecompositionTree
