/*
 * Builds the map of a message's header fields and connection values. Create makes the node, then
 * InsertHeaders goes through the fields in order: it asks Format for a decoded form where the kind
 * of field calls for one, and AddValue joins repeats. Connection values are added after the
 * fields. The finished map becomes the node's data in one step, and child nodes are made later, on
 * request.
 */
#include "decomposition/headers.h"

#include <algorithm>
#include <span>
#include <vector>

#include "common/ascii.h"
#include "decomposition/connectionpoint.h"
#include "decomposition/headermap.h"
#include "decomposition/ipaddresses.h"
#include "decomposition/normalizedheaders.h"
#include "decomposition/subjectline.h"
#include "mime/address.h"
#include "mime/message.h"
#include "mime/text.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// A display name is decoded wherever it occurs in its field, which costs a pass over the field.
// Names beyond this number are decoded only where they stand.
constexpr std::size_t kMostNamesReplacedEverywhere = 1000;

struct DecodedName {
  std::string_view raw;
  std::string decoded;
};

// Nothing unless the text has an encoded word.
std::optional<std::string> JoinWords(std::string_view text, std::string_view separator) {
  const std::vector<Mime::Word> words = Mime::ParseWords(text);
  const auto isEncoded = [](const Mime::Word& word) { return word.encoding != 0; };
  // Empty text ends here too, since none_of holds when there are no words, so front() below has a
  // word to return.
  if (std::none_of(words.begin(), words.end(), isEncoded)) return std::nullopt;
  std::string joined = words.front().text;
  for (const Mime::Word& word : std::span(words).subspan(1)) {
    joined.append(separator).append(word.text);
  }
  return joined;
}

// The raw names are stretches of `text`, in order.
std::string ReplaceWhereTheyStand(std::string_view text, std::span<const DecodedName> names) {
  std::string result;
  for (const auto& [raw, decoded] : names) {
    // Both views point into one buffer, and remove_prefix moves the base on: for names of 10 bytes
    // at 5 and 20, start is 5, then 20 - 15 = 5.
    const std::size_t start = raw.data() - text.data();
    result.append(text.substr(0, start)).append(decoded);
    text.remove_prefix(start + raw.size());
  }
  result.append(text);
  return result;
}

QzString UnfoldOrRefer(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return QzString::Refer(text);
  return Ascii::Unfold(text);
}

void AddConnectionValues(VariantMap& map, const VariantMap& connection) {
  for (const std::string_view key : {kEnvelopeFromKey, kEnvelopeToKey, kHeloKey}) {
    if (const Variant* value = FindValue(connection, key)) {
      // The value is copied because it lies in other node data; the key is a constant, so it can
      // be referred to.
      AddValue(map, QzString::Refer(key), QzString::Copy(value->Get<QzString>()));
    }
  }
}

}  // namespace

std::shared_ptr<Headers> Headers::Create(const Parent& parent) {
  auto node = CreateImpl<Headers>(parent);
  // Not done in the constructor, where a derived class's overrides of FormatText and
  // FormatAddresses would not be reached yet.
  node->InsertHeaders();
  return node;
}

void Headers::InsertHeaders() {
  VariantMap map;
  for (const Mime::Field& field : GetMessage().GetHeaders().GetFields()) {
    std::string name = Ascii::ToLower(field.name);
    QzString value = UnfoldOrRefer(field.text);
    if (field.GetKind() != Mime::FieldKind::Plain) {
      // Stored first, because the decoded form replaces the value below.
      AddValue(map, name + ":raw", value);
      if (auto formatted = Format(field)) value = std::move(*formatted);
    }
    AddValue(map, std::move(name), std::move(value));
  }
  if (const auto connection = GetConnectionData()) {
    AddConnectionValues(map, connection->GetData().Get<VariantMap>());
  }
  m_data = std::move(map);
  TraceContents();
}

void Headers::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::SubjectLine) SubjectLine::Create(weak_from_this());
  if (kind == NodeType::NormalizedHeaders) NormalizedHeaders::Create(weak_from_this());
  if (kind == NodeType::IpAddresses) IPAddresses::Create(weak_from_this());
  if (kind == NodeType::ConnectionPoint) ConnectionPoint::Create(weak_from_this());
}

std::optional<std::string> Headers::Format(const Mime::Field& field) const {
  if (field.GetKind() == Mime::FieldKind::Text) return FormatText(field.text);
  // InsertHeaders has held back the Plain fields, so whatever is not Text is read as an address
  // list.
  return FormatAddresses(Mime::AddressList(field));
}

// Rules are written against this form: a space even between two encoded words, and the folds
// inside a plain run left as they are.
std::optional<std::string> Headers::FormatText(std::string_view text) const {
  return JoinWords(text, " ");
}

std::optional<std::string> Headers::FormatAddresses(const Mime::AddressList& list) const {
  std::vector<DecodedName> names;
  list.ForEachMailbox([&](const Mime::Mailbox& mailbox) {
    if (auto decoded = JoinWords(mailbox.displayName, "")) {
      names.push_back({mailbox.displayName, std::move(*decoded)});
    }
  });
  if (names.empty()) return std::nullopt;

  const std::size_t count = std::min(names.size(), kMostNamesReplacedEverywhere);
  // This goes first, while the raw names still mark positions in the list's text. With 1,200
  // names, the last 200 are replaced here and the first 1,000 in the loop below.
  std::string text = ReplaceWhereTheyStand(list.GetText(), std::span(names).subspan(count));
  for (const auto& [raw, decoded] : std::span(names).first(count)) {
    // An earlier pass may have replaced this name already, as when two mailboxes share it; the
    // search then spares a needless replacement.
    if (Ascii::Find(text, raw) != std::string::npos) text = Ascii::ReplaceAll(text, raw, decoded);
  }
  return text;
}

}  // namespace ZazeDovo::Engine::DecompositionTree
