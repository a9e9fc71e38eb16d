#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "mime/headers.h"

namespace ZazeDovo::Engine::Mime {

// Its texts are stretches of the list's text, and may be empty.
struct Mailbox {
  // The phrase ahead of "<", from its first word to its last, without outer quotes, not decoded.
  std::string_view displayName;
  // As written, without brackets and route.
  std::string_view rawAddress;
  // False if a quote, comment or angle bracket is never closed.
  bool isValid;

  // The local part, "@" and the domain, without comments. The "@" is there even if they are not.
  std::string GetAddress() const;
};

// The entries of an address field. Only a field of the kind AddressList can have groups.
class AddressList final {
 public:
  explicit AddressList(const Field& field);

  // The field's text, unfolded.
  std::string_view GetText() const { return m_text; }

  // In order, with a group's members in the place of the group. Empty entries are skipped.
  void ForEachMailbox(const std::function<void(const Mailbox&)>& visit) const;

 private:
  std::string m_text;
  bool m_hasGroups;
};

}  // namespace ZazeDovo::Engine::Mime
