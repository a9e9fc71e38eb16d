#include "decomposition/utf8headers.h"

#include "mime/address.h"
#include "mime/message.h"
#include "mime/text.h"

namespace ZazeDovo::Engine::DecompositionTree {

std::shared_ptr<Utf8Headers> Utf8Headers::Create(const Parent& parent) {
  auto node = CreateImpl<Utf8Headers>(parent);
  node->InsertHeaders();
  return node;
}

std::optional<std::string> Utf8Headers::FormatText(std::string_view text) const {
  return Mime::DecodeToUtf8(text, GetMessage().GetConverter());
}

// Rules are written against this form: only the last mailbox, and no space after a one-byte name.
std::optional<std::string> Utf8Headers::FormatAddresses(const Mime::AddressList& list) const {
  std::optional<Mime::Mailbox> last;
  list.ForEachMailbox([&](const Mime::Mailbox& mailbox) { last = mailbox; });
  if (!last) return std::nullopt;
  const std::string name = Mime::DecodeToUtf8(last->displayName, GetMessage().GetConverter());
  return name + (name.size() > 1 ? " <" : "<") + last->GetAddress() + '>';
}

}  // namespace ZazeDovo::Engine::DecompositionTree
