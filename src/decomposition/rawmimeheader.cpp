#include "decomposition/rawmimeheader.h"

#include "mime/message.h"

namespace ZazeDovo::Engine::DecompositionTree {

RawMIMEHeader::RawMIMEHeader(const Parent& parent) : DecompositionNode(parent) {
  m_data = QzString::Refer(GetMessage().GetHeaders().GetText());
  TraceContents();
}

void RawMIMEHeader::DecomposeTo(NodeType::NODE_TYPE) {}

}  // namespace ZazeDovo::Engine::DecompositionTree
