#include "mime/address.h"

#include <algorithm>

#include "common/ascii.h"
#include "mime/syntax.h"
#include "mime/text.h"

namespace ZazeDovo::Engine::Mime {
namespace {

// Takes tokens off an address field, passing over white space and comments. A token is a quoted
// string, an encoded word (senders leave commas in them), a domain literal, a run of letters
// and digits, or any other byte.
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
    const std::size_t length = m_rest.starts_with('=')
                                   ? EncodedWordLength(m_rest)
                                   : Ascii::SkipWhile(m_rest, 0, Ascii::IsAlnum);
    return std::max<std::size_t>(length, 1);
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

// One entry of a list, as far as it has been read.
struct Entry {
  std::string_view phrase = "";  // Without brackets, this is the address.
  std::string_view bracketed = "";
  bool hasBrackets = false;
  bool isBracketOpen = false;

  bool IsEmpty() const { return phrase.empty() && !hasBrackets; }

  void ReadBrackets(Tokenizer& tokens) {
    hasBrackets = true;
    std::string_view token = tokens.Take();
    for (; !token.empty() && token != ">"; token = tokens.Take()) {
      const bool endsRoute = token == ":" && bracketed.starts_with('@');
      bracketed = endsRoute ? "" : Span(bracketed, token);
    }
    isBracketOpen = token.empty();
  }

  Mailbox ToMailbox(bool isCutOff) const {
    return {hasBrackets ? WithoutOuterQuotes(phrase) : "", hasBrackets ? bracketed : phrase,
            !isBracketOpen && !isCutOff};
  }
};

// White space means nothing next to a dot or an "@"; elsewhere it keeps two words apart.
bool AreApart(std::string_view left, std::string_view right) {
  const auto binds = [](std::string_view token) { return token == "." || token == "@"; };
  return !left.empty() && left.data() + left.size() != right.data() && !binds(left) &&
         !binds(right);
}

}  // namespace

std::string Mailbox::GetAddress() const {
  std::string address;
  bool hasDomain = false;
  std::string_view previous;
  Tokenizer tokens(rawAddress);
  for (auto token = tokens.Take(); !token.empty(); previous = token, token = tokens.Take()) {
    if (AreApart(previous, token)) address += ' ';
    address += token;
    hasDomain = hasDomain || token == "@";
  }
  if (!hasDomain) address += '@';
  return address;
}

AddressList::AddressList(const Field& field)
    : m_text(Ascii::Unfold(field.text)), m_hasGroups(field.GetKind() == FieldKind::AddressList) {}

void AddressList::ForEachMailbox(const std::function<void(const Mailbox&)>& visit) const {
  Tokenizer tokens(m_text);
  Entry entry;
  bool isInGroup = false;
  const auto endEntry = [&] {
    if (!entry.IsEmpty()) visit(entry.ToMailbox(tokens.IsCutOff()));
    entry = {};
  };
  for (auto token = tokens.Take(); !token.empty(); token = tokens.Take()) {
    if (token == ",") {
      endEntry();
    } else if (token == ";" && isInGroup) {
      endEntry();
      isInGroup = false;
    } else if (entry.hasBrackets) {
      continue;  // Whatever follows the closing bracket means nothing.
    } else if (token == "<") {
      entry.ReadBrackets(tokens);
    } else if (token == ":" && m_hasGroups && !isInGroup) {
      entry = {};
      isInGroup = true;
    } else {
      entry.phrase = Span(entry.phrase, token);
    }
  }
  endEntry();
}

}  // namespace ZazeDovo::Engine::Mime
