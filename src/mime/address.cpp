#include "mime/address.h"

#include <algorithm>
#include <utility>

#include "common/ascii.h"
#include "mime/syntax.h"
#include "mime/text.h"

namespace ZazeDovo::Engine::Mime {
namespace {

// Takes tokens off an address field, passing over white space and comments. A token is a quoted
// string, an encoded word (senders leave commas in them), a domain literal or any one byte.
class Tokenizer final {
 public:
  explicit Tokenizer(std::string_view text) : m_rest(text) {}

  // Empty at the end of the text.
  std::string_view Take() {
    for (m_rest = Ascii::TrimLeft(m_rest); m_rest.starts_with('(');) {
      m_rest = Ascii::TrimLeft(m_rest.substr(EnclosureLength()));
    }
    const std::string_view token = m_rest.substr(0, TokenLength());
    m_rest.remove_prefix(token.size());
    return token;
  }

  // Whether a quoted string or a comment has run to the end of the text.
  bool IsCutOff() const { return m_isCutOff; }

 private:
  std::size_t TokenLength() {
    if (m_rest.starts_with('"')) return EnclosureLength();
    if (m_rest.starts_with('[')) return DomainLiteralLength();
    return std::max<std::size_t>(EncodedWordLength(m_rest), 1);
  }

  std::size_t EnclosureLength() {
    const Enclosure enclosure = ReadEnclosure(m_rest, 0);
    m_isCutOff = !enclosure.isClosed;
    return enclosure.end;
  }

  // The colons of "[IPv6:::1]" open no group and end no route.
  std::size_t DomainLiteralLength() const {
    const std::size_t end = Ascii::SkipWhile(
        m_rest, 1, [](char c) { return Ascii::IsAlnum(c) || c == ':' || c == '.'; });
    return m_rest.substr(end).starts_with(']') ? end + 1 : 1;
  }

  std::string_view m_rest;
  bool m_isCutOff = false;
};

// From the start of `first` to the end of `last`, which lie in one text.
std::string_view Span(std::string_view first, std::string_view last) {
  return first.empty() ? last : std::string_view(first.data(), last.data() + last.size());
}

std::string_view WithoutOuterQuotes(std::string_view phrase) {
  if (!phrase.starts_with('"')) return phrase;
  const Enclosure quoted = ReadEnclosure(phrase, 0);
  return quoted.end == phrase.size() ? quoted.content : phrase;
}

// Joins the tokens of `address`, and splits them at the last "@".
void SetAddress(std::string_view address, Mailbox& mailbox) {
  std::string joined;
  std::size_t at = std::string::npos;
  std::string_view previous;
  Tokenizer tokens(address);
  for (auto token = tokens.Take(); !token.empty(); previous = token, token = tokens.Take()) {
    // White space means nothing next to a dot or an "@"; elsewhere it keeps two words apart.
    const auto binds = [](std::string_view side) { return side == "." || side == "@"; };
    const bool isApart = !previous.empty() && previous.data() + previous.size() != token.data();
    if (isApart && !binds(previous) && !binds(token)) joined += ' ';
    if (token == "@") at = joined.size();
    joined += token;
  }
  mailbox.localPart = joined.substr(0, at);
  if (at != std::string::npos) mailbox.domain = joined.substr(at + 1);
}

class ListParser final {
 public:
  ListParser(std::string_view text, bool hasGroups) : m_tokens(text), m_hasGroups(hasGroups) {}

  std::vector<Mailbox> Parse() && {
    for (auto token = m_tokens.Take(); !token.empty(); token = m_tokens.Take()) {
      if (token == "," || (token == ";" && m_isInGroup)) {
        EndEntry();
        m_isInGroup = m_isInGroup && token == ",";
      } else if (m_entry.hasBrackets) {
        continue;  // Whatever follows the closing bracket means nothing.
      } else if (token == "<") {
        ReadBrackets();
      } else if (token == ":" && m_hasGroups && !m_isInGroup) {
        m_entry = {};
        m_isInGroup = true;
      } else {
        m_entry.phrase = Span(m_entry.phrase, token);
      }
    }
    EndEntry();
    return std::move(m_mailboxes);
  }

 private:
  struct Entry {
    std::string_view phrase = "";  // Without brackets, this is the address.
    std::string_view bracketed = "";
    bool hasBrackets = false;
    bool isBracketOpen = false;
  };

  void ReadBrackets() {
    m_entry.hasBrackets = true;
    std::string_view token;
    while (token = m_tokens.Take(), !token.empty() && token != ">") {
      const bool endsRoute = token == ":" && m_entry.bracketed.starts_with('@');
      m_entry.bracketed = endsRoute ? "" : Span(m_entry.bracketed, token);
    }
    m_entry.isBracketOpen = token.empty();
  }

  void EndEntry() {
    const Entry entry = std::exchange(m_entry, {});
    if (entry.phrase.empty() && !entry.hasBrackets) return;
    Mailbox& mailbox = m_mailboxes.emplace_back();
    if (entry.hasBrackets) mailbox.displayName = WithoutOuterQuotes(entry.phrase);
    SetAddress(entry.hasBrackets ? entry.bracketed : entry.phrase, mailbox);
    mailbox.isValid = !entry.isBracketOpen && !m_tokens.IsCutOff();
  }

  Tokenizer m_tokens;
  const bool m_hasGroups;
  bool m_isInGroup = false;
  Entry m_entry;
  std::vector<Mailbox> m_mailboxes;
};

}  // namespace

AddressList::AddressList(const Field& field)
    : m_text(Unfold(field.text)),
      m_mailboxes(ListParser(m_text, field.GetKind() == FieldKind::AddressList).Parse()) {}

}  // namespace ZazeDovo::Engine::Mime
