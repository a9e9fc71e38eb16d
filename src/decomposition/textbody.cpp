#include "decomposition/textbody.h"

#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>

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

// What a body's text begins with: the boundary line and, for a part, its header block and the
// line feed after it. The message itself has no boundary line, and its headers are no part of its
// body. The prefix is never converted.
using Prefix = std::array<std::string_view, 3>;

Prefix GetPrefix(const Mime::Entity& entity) {
  const std::string_view headers = entity.IsPart() ? entity.GetHeaders().GetText() : "";
  return {entity.GetBoundaryLine(), headers, headers.empty() ? "" : "\n"};
}

std::size_t SizeOf(const Prefix& prefix) {
  return std::accumulate(
      prefix.begin(), prefix.end(), std::size_t{0},
      [](std::size_t size, std::string_view piece) { return size + piece.size(); });
}

// Where the message holds the pieces one after the other from `start`, which may lie outside it,
// the view of them all there.
std::optional<std::string_view> FindInMessage(std::string_view message, const char* start,
                                              std::span<const std::string_view> pieces) {
  const auto place = reinterpret_cast<std::uintptr_t>(start);
  const auto first = reinterpret_cast<std::uintptr_t>(message.data());
  if (place < first || place - first > message.size()) return std::nullopt;
  const std::size_t begin = place - first;
  std::size_t end = begin;
  for (const std::string_view piece : pieces) {
    const std::string_view held = message.substr(end, piece.size());
    if (held.size() != piece.size() || (held.data() != piece.data() && held != piece)) {
      return std::nullopt;
    }
    end += piece.size();
  }
  return message.substr(begin, end - begin);
}

}  // namespace

// A body that needs no decoding lies in the message as it is, after its boundary line and header
// block. Every node keeps the message's text, so such a text is neither built nor copied.
void TextBody::SetData() {
  const auto [line, headers, lineFeed] = GetPrefix(m_entity);
  const QzString body = DecodeBody();
  const char* start = !line.empty()      ? line.data()
                      : !headers.empty() ? headers.data()
                                         : m_entity.GetBody().data();
  const std::array<std::string_view, 4> pieces{line, headers, lineFeed, body.View()};
  if (const auto held = FindInMessage(GetMessage().GetText(), start, pieces)) {
    m_data = QzString::Refer(*held);
    return;
  }
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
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

std::string_view TextBody::GetBodyText() const {
  return GetText().substr(SizeOf(GetPrefix(m_entity)));
}

std::string_view TextBody::GetCharset() const {
  return m_entity.GetHeaders().GetContentType().GetParameter("charset");
}

}  // namespace ZazeDovo::Engine::DecompositionTree
