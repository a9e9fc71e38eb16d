#include "decomposition/textbody.h"

#include "decomposition/uris.h"
#include "decomposition/usedcharset.h"
#include "mime/message.h"
#include "mime/transferdecoder.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

constexpr const char* kPlaceholder = "\n\n[stripped non-text attachment]\n\n";

bool IsTextual(Mime::MediaType::Type type) {
  using enum Mime::MediaType::Type;
  return type == None || type == Other || type == Text || type == Message;
}

std::string GetPrefix(const Mime::Entity& entity) {
  std::string prefix(entity.GetBoundaryLine());
  const std::string_view headers = entity.GetHeaders().GetText();
  if (entity.IsPart() && !headers.empty()) prefix.append(headers).push_back('\n');
  return prefix;
}

}  // namespace

void TextBody::SetData() {
  std::string prefix = GetPrefix(m_entity);
  m_prefixSize = prefix.size();
  m_data = QzString::Refer(Keep(std::move(prefix) + DecodeBody()));
}

std::string TextBody::DecodeBody() const {
  const Mime::Headers& headers = m_entity.GetHeaders();
  if (!IsTextual(headers.GetContentType().GetType())) return kPlaceholder;
  return Mime::DecodeTransferEncoding(m_entity.GetBody(), headers.GetTransferEncoding());
}

void TextBody::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::Uris) {
    Uris::Create(weak_from_this());
  } else if (kind == NodeType::UsedCharset) {
    UsedCharset::Create(weak_from_this(), GetCharset());
  } else {
    DecomposeToMLNode::DecomposeTo(kind);
  }
}

std::string_view TextBody::GetCharset() const {
  return m_entity.GetHeaders().GetContentType().GetParameter("charset");
}

}  // namespace ZazeDovo::Engine::DecompositionTree
