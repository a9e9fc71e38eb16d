/*
 * Refers to the header block of the parsed message and makes the two header maps below it, Headers
 * and Utf8Headers, when their kind is asked for.
 */
#include "decomposition/rawmimeheader.h"

#include "decomposition/headers.h"
#include "decomposition/utf8headers.h"
#include "mime/message.h"

namespace ZazeDovo::Engine::DecompositionTree {

RawMIMEHeader::RawMIMEHeader(const Parent& parent) : DecompositionNode(parent) {
  m_data = QzString::Refer(GetMessage().GetHeaders().GetText());
  TraceContents();
}

void RawMIMEHeader::DecomposeTo(NodeType::NODE_TYPE kind) {
  // Any other kind matches neither test and adds no child.
  if (kind == NodeType::Headers) Headers::Create(weak_from_this());
  if (kind == NodeType::UTF8Headers) Utf8Headers::Create(weak_from_this());
}

}  // namespace ZazeDovo::Engine::DecompositionTree
