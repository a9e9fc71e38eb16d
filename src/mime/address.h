#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/headers.h"

namespace ZazeDovo::Engine::Mime {

// Any of the texts may be empty. Letter case is kept; comments and routes are dropped.
struct Mailbox {
  // The phrase ahead of "<", from its first word to its last, without outer quotes and not
  // decoded. It is a stretch of the list's text.
  std::string_view displayName = "";
  std::string localPart;
  std::string domain;
  bool isValid = true;  // False if a quote, comment or angle bracket is never closed.
};

// The mailboxes of an address field in order, a group's members in the place of the group.
class AddressList final {
 public:
  // Only a field of the kind AddressList can have groups. Empty entries are skipped.
  explicit AddressList(const Field& field);
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  // The field's text, unfolded.
  std::string_view GetText() const { return m_text; }

  std::span<const Mailbox> GetMailboxes() const { return m_mailboxes; }

 private:
  std::string m_text;
  std::vector<Mailbox> m_mailboxes;
};

}  // namespace ZazeDovo::Engine::Mime
