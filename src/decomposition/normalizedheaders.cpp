#include "decomposition/normalizedheaders.h"

#include "common/ascii.h"
#include "decomposition/headermap.h"
#include "mime/address.h"
#include "mime/message.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

struct AddressField {
  std::string_view name;
  std::string_view envelopeKey;  // Empty if the envelope has no such address.
};

constexpr AddressField kAddressFields[] = {
    {"to", kEnvelopeToKey}, {"from", kEnvelopeFromKey}, {"cc", ""}, {"reply-to", ""}};
constexpr std::string_view kMessageIdKeys[] = {"x-message-id", "resent-message-id",
                                               "x-original-message-id", "message-id"};
constexpr std::string_view kEnvelopeSenderKeys[] = {"x-envelope-from", "envelope-sender",
                                                    "return-path"};

// The joined text of several fields stays as it is.
QzString StripAngledBrackets(std::string_view text) {
  std::string_view inner = Ascii::TrimLeft(text, [](char c) { return c == '<'; });
  inner = Ascii::TrimRight(Ascii::TrimRight(inner), [](char c) { return c == '>'; });
  return QzString::Copy(inner.find('\n') == std::string_view::npos ? inner : text);
}

bool IsAlnumOr(std::string_view others, char c) {
  return Ascii::IsAlnum(c) || others.find(c) != std::string_view::npos;
}
bool IsLocalPartByte(char c) { return IsAlnumOr(".-_!#$%&'*+/=?^`{}|~", c); }
bool IsLabelByte(char c) { return IsAlnumOr("-_+:/", c); }

// The length of the run of local-part bytes or the non-empty quoted string that begins `text`.
std::size_t LocalPartLength(std::string_view text) {
  if (!text.starts_with('"')) return Ascii::SkipWhile(text, 0, IsLocalPartByte);
  const std::size_t closing = text.find('"', 1);
  return closing == std::string_view::npos || closing == 1 ? 0 : closing + 1;
}

// The length of the "@" and the two or more labels that begin `text`, or 0.
std::size_t DomainLength(std::string_view text) {
  std::size_t length = 0;
  std::size_t labels = 0;
  for (; text.substr(length).starts_with(labels == 0 ? '@' : '.'); ++labels) {
    const std::size_t end = Ascii::SkipWhile(text, length + 1, IsLabelByte);
    if (end == length + 1) break;
    length = end;
  }
  return labels >= 2 ? length : 0;
}

// Takes whatever looks like an address, also in display names, comments and broken entries.
void ExtractEmailAddresses(std::string_view text, StringSet& addresses) {
  while (!text.empty()) {
    const std::size_t local = LocalPartLength(text);
    const std::size_t domain = local == 0 ? 0 : DomainLength(text.substr(local));
    if (domain > 0) addresses.insert(QzString::Copy(text.substr(0, local + domain)));
    // No address begins inside a run that is none, but one may inside quotes.
    const bool stepIn = local == 0 || (domain == 0 && text.starts_with('"'));
    text.remove_prefix(stepIn ? 1 : local + domain);
  }
}

void AddMailboxes(const Mime::Field& field, StringSet& names, StringSet& addresses) {
  Mime::AddressList(field).ForEachMailbox([&](const Mime::Mailbox& mailbox) {
    if (!mailbox.isValid) return;
    names.insert(QzString::Copy(mailbox.displayName));
    addresses.insert(mailbox.GetAddress());
  });
}

// The single value is the first in the set's order, not in the field's.
void StoreSet(const std::string& key, StringSet set, VariantMap& map) {
  if (set.empty()) return;
  map.emplace(key, *set.begin());
  map.emplace(key + 's', std::make_shared<StringSet>(std::move(set)));
}

void PopulateAddresses(const AddressField& source, const Mime::Headers& fields,
                       const VariantMap& headers, VariantMap& map) {
  const Mime::Field field{source.name, fields.Get(source.name)};
  StringSet names;
  StringSet addresses;
  AddMailboxes(field, names, addresses);
  ExtractEmailAddresses(field.text, addresses);
  const auto* envelope = FindAs<QzString>(headers, source.envelopeKey);
  if (envelope && !source.envelopeKey.empty()) {
    addresses.insert(StripAngledBrackets(Ascii::UpToNul(*envelope)));
  }
  StoreSet(std::string(source.name) + ":name", std::move(names), map);
  StoreSet(std::string(source.name) + ":addr", std::move(addresses), map);
}

// The comma follows To also without a Cc.
void PopulateToCc(const VariantMap& headers, VariantMap& map) {
  std::string text;
  if (const auto* to = FindAs<QzString>(headers, "to")) text.append(to->View()).append(", ");
  if (const auto* cc = FindAs<QzString>(headers, "cc")) text.append(cc->View());
  if (!text.empty()) map.emplace("tocc", std::move(text));
}

void PopulateMessageId(const VariantMap& headers, VariantMap& map) {
  std::string text;
  for (const std::string_view key : kMessageIdKeys) {
    if (const auto* id = FindAs<QzString>(headers, key)) {
      text.append(text.empty() ? "" : "\n").append(id->View());
    }
  }
  if (!text.empty()) map.emplace("messageid", std::move(text));
}

// The first field that is present decides, even an empty one.
void PopulateEnvelopeFrom(const VariantMap& headers, VariantMap& map) {
  for (const std::string_view key : kEnvelopeSenderKeys) {
    if (const auto* sender = FindAs<QzString>(headers, key)) {
      if (!sender->View().empty()) map.emplace("envelopefrom", StripAngledBrackets(*sender));
      return;
    }
  }
}

}  // namespace

NormalizedHeaders::NormalizedHeaders(const Parent& parent) : DecompositionNode(parent) {
  const auto& headers = GetParent()->GetData().Get<VariantMap>();
  VariantMap map;
  for (const AddressField& field : kAddressFields) {
    PopulateAddresses(field, GetMessage().GetHeaders(), headers, map);
  }
  PopulateToCc(headers, map);
  PopulateMessageId(headers, map);
  PopulateEnvelopeFrom(headers, map);
  m_data = std::move(map);
  TraceContents();
}

}  // namespace ZazeDovo::Engine::DecompositionTree
