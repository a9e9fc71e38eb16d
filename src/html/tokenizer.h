#pragma once

#include <optional>
#include <string_view>

#include "html/tag.h"

namespace ZazeDovo::Engine::Html {

// Cuts a document, which it borrows, into text runs, tags and comments. It takes any bytes: a tag
// or comment that never ends is text. Nothing is decoded, and scripts and styles are cut like
// everything else.
class Tokenizer final {
 public:
  enum class Token { Data, Tag, Comment, End };

  explicit Tokenizer(std::string_view document) : m_rest(document) {}

  Token Next();

  // After Data, the run; a "<" that opens nothing begins a new one. After Comment, a comment
  // without its delimiters or a declaration with them.
  std::string_view GetText() const { return m_text; }

  // After Tag. The attributes are in the order in which they were written.
  Tag& GetTag() { return m_tag; }

 private:
  // Each of these begins at the front of m_rest and gives nothing when the document ends first.
  // A comment may also give nothing after it has dropped its own opener.
  std::optional<Token> ScanMarkup();
  std::optional<Token> ScanStartTag();
  std::optional<Token> ScanEndTag();
  std::optional<Token> ScanComment();
  std::optional<Token> ScanDeclaration();
  Token ScanText();

  bool ScanAttr(std::string_view tag, std::size_t& position);
  Token TakeText(std::size_t size);
  std::optional<Token> TakeThroughBracket(std::size_t position, Token token);
  std::string_view Between(std::size_t start, std::size_t end) const;

  std::string_view m_rest;
  std::string_view m_text;
  Tag m_tag;
};

}  // namespace ZazeDovo::Engine::Html
