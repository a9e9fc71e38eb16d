#include "decomposition/textbody.h"

#include <cstdint>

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

// The header block that a part's prefix holds; empty for the message itself, whose headers are
// no part of its body.
std::string_view GetPartHeaders(const Mime::Entity& entity) {
  const std::string_view headers = entity.GetHeaders().GetText();
  return entity.IsPart() ? headers : std::string_view();
}

std::string GetPrefix(const Mime::Entity& entity) {
  std::string prefix(entity.GetBoundaryLine());
  if (const std::string_view headers = GetPartHeaders(entity); !headers.empty()) {
    prefix.append(headers).push_back('\n');
  }
  return prefix;
}

// The prefix is never converted, so its size follows from the entity.
std::size_t GetPrefixSize(const Mime::Entity& entity) {
  const std::string_view headers = GetPartHeaders(entity);
  return entity.GetBoundaryLine().size() + (headers.empty() ? 0 : headers.size() + 1);
}

// Whether the message holds `text` at `start`, which may lie outside it.
bool HoldsAt(std::string_view message, const char* start, std::string_view text) {
  const auto place = reinterpret_cast<std::uintptr_t>(start);
  const auto first = reinterpret_cast<std::uintptr_t>(message.data());
  if (place < first || place - first > message.size()) return false;
  const std::string_view held = message.substr(place - first, text.size());
  return held.size() == text.size() && (held.data() == text.data() || held == text);
}

}  // namespace

// A body that needs no decoding lies in the message as it is, after its boundary line and header
// block. Every node keeps the message's text, so such a text is neither built nor copied.
void TextBody::SetData() {
  std::string text = GetPrefix(m_entity);
  const std::size_t prefixSize = text.size();
  const QzString body = DecodeBody();
  const std::string_view line = m_entity.GetBoundaryLine();
  const std::string_view headers = m_entity.GetHeaders().GetText();
  const char* start = !line.empty()    ? line.data()
                      : prefixSize > 0 ? headers.data()
                                       : m_entity.GetBody().data();
  const std::string_view message = GetMessage().GetText();
  if (HoldsAt(message, start, text) && HoldsAt(message, start + prefixSize, body.View())) {
    m_data = QzString::Refer({start, prefixSize + body.View().size()});
    return;
  }
  text += body.View();
  m_data = QzString::Refer(Keep(std::move(text)));
}

QzString TextBody::DecodeBody() const {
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

std::string_view TextBody::GetBodyText() const { return GetText().substr(GetPrefixSize(m_entity)); }

std::string_view TextBody::GetCharset() const {
  return m_entity.GetHeaders().GetContentType().GetParameter("charset");
}

}  // namespace ZazeDovo::Engine::DecompositionTree
