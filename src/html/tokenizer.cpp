#include "html/tokenizer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/ascii.h"
#include "common/byteset.h"

namespace ZazeDovo::Engine::Html {
namespace {

using Token = Tokenizer::Token;

constexpr std::string_view kCommentOpener = "<!--";

constexpr ByteSet kSpace([](char c) { return Ascii::IsSpaceOrVerticalTab(c) || c == '\xA0'; });
constexpr ByteSet kTagName([](char c) { return !kSpace.Has(c) && c != '>'; });
constexpr ByteSet kAttrName([](char c) { return kTagName.Has(c) && c != '='; });
constexpr ByteSet kAttrNameStart([](char c) { return kAttrName.Has(c) && !IsOneOf(c, "#{|}~"); });
constexpr ByteSet kNoBracket([](char c) { return c != '<' && c != '>'; });

// An unquoted value runs across line feeds, and a bracket ends a quoted one with its tag.
constexpr ByteSet kUnquoted([](char c) { return kTagName.Has(c) || c == '\n'; });
constexpr ByteSet kSingleQuoted([](char c) { return kNoBracket.Has(c) && c != '\''; });
constexpr ByteSet kDoubleQuoted([](char c) { return kNoBracket.Has(c) && c != '"'; });

// The position of the second dash of the next "--" after the opener. The last byte does not count.
std::size_t FindDashes(std::string_view comment, std::size_t from) {
  const std::size_t first = comment.substr(0, comment.size() - 1).find("--", from);
  return first == comment.npos ? first : first + 1;
}

// Places an attribute's name or value from its start and end in the tag: a start tag's name, from
// which places count, begins behind its "<".
void SetPlace(std::size_t start, std::size_t end, std::uint32_t& place, std::uint32_t& size) {
  place = static_cast<std::uint32_t>(start - 1);
  size = static_cast<std::uint32_t>(end - start);
}

}  // namespace

Token Tokenizer::Next() {
  while (!m_rest.empty()) {
    if (m_rest.front() != '<') return ScanText();
    const std::size_t sizeBefore = m_rest.size();
    if (const auto token = ScanMarkup()) return *token;
    if (m_rest.size() == sizeBefore) return TakeText(sizeBefore);
  }
  return Token::End;
}

std::optional<Token> Tokenizer::ScanMarkup() {
  if (m_rest.size() < 2) return std::nullopt;
  if (Ascii::IsAlpha(m_rest[1])) return ScanStartTag();
  if (m_rest[1] == '/') return ScanEndTag();
  if (m_rest[1] != '!') return ScanText();
  if (m_rest.size() < kCommentOpener.size()) return std::nullopt;
  return m_rest.starts_with(kCommentOpener) ? ScanComment() : ScanDeclaration();
}

Token Tokenizer::ScanText() { return TakeText(std::min(m_rest.find('<', 1), m_rest.size())); }

std::optional<Token> Tokenizer::ScanStartTag() {
  // A slash is part of the name, so <br/> is the tag "br/".
  std::size_t position = kTagName.Skip(m_rest, 1);
  m_tag.kind = Tag::Kind::Start;
  m_tag.name = Between(1, position);
  m_tag.attrs.clear();
  // Places in a tag are counted in 32 bits, so no attribute is read beyond 4 GiB into it.
  const std::string_view attrs = m_rest.substr(0, std::numeric_limits<std::uint32_t>::max());
  while (ScanAttr(attrs, position)) {
  }
  return TakeThroughBracket(kNoBracket.Skip(m_rest, position), Token::Tag);
}

// Moves `position` behind one attribute, and tells whether another may follow.
bool Tokenizer::ScanAttr(std::string_view tag, std::size_t& position) {
  const std::size_t start = position = kSpace.Skip(tag, position);
  if (start == tag.size() || !kAttrNameStart.Has(tag[start])) return false;
  position = kAttrName.Skip(tag, start);
  Attr& attr = m_tag.attrs.emplace_back();
  SetPlace(start, position, attr.name, attr.nameSize);

  position = kSpace.Skip(tag, position);
  if (position == tag.size() || tag[position] != '=') return true;
  const std::size_t value = position = kSpace.Skip(tag, position + 1);
  if (value == tag.size()) return false;

  const char quote = tag[value];
  if (quote != '"' && quote != '\'') {
    position = kUnquoted.Skip(tag, value);
    SetPlace(value, position, attr.value, attr.valueSize);
    return true;
  }
  position = (quote == '"' ? kDoubleQuoted : kSingleQuoted).Skip(tag, value + 1);
  SetPlace(value + 1, position, attr.value, attr.valueSize);
  if (position == tag.size() || tag[position] != quote) return false;
  ++position;
  return true;
}

std::optional<Token> Tokenizer::ScanEndTag() {
  constexpr std::size_t kName = 2;
  if (m_rest.size() == kName) return std::nullopt;
  if (!Ascii::IsAlpha(m_rest[kName]) && kNoBracket.Has(m_rest[kName])) return ScanText();
  const std::size_t bracket = kNoBracket.Skip(m_rest, kName);
  m_tag.kind = Tag::Kind::End;
  m_tag.name = Between(kName, kSpace.SkipBack(m_rest, bracket));
  m_tag.attrs.clear();
  return TakeThroughBracket(bracket, Token::Tag);
}

std::optional<Token> Tokenizer::ScanComment() {
  const std::size_t body = kCommentOpener.size();
  for (auto dash = FindDashes(m_rest, body); dash != m_rest.npos; dash = FindDashes(m_rest, dash)) {
    if (Between(0, dash + 1).ends_with(kCommentOpener)) {
      // A second opener cancels the first, and what stands between them is ordinary content.
      m_rest.remove_prefix(body);
      return std::nullopt;
    }
    const std::size_t next = kSpace.Skip(m_rest, dash + 1);
    if (next < m_rest.size() && m_rest[next] == '>') {
      m_text = Between(body, dash - 1);
      return TakeThroughBracket(next, Token::Comment);
    }
  }
  return std::nullopt;
}

std::optional<Token> Tokenizer::ScanDeclaration() {
  const std::size_t bracket = kNoBracket.Skip(m_rest, 1);
  m_text = m_rest.substr(0, bracket + 1);
  return TakeThroughBracket(bracket, Token::Comment);
}

Token Tokenizer::TakeText(std::size_t size) {
  m_text = Between(0, size);
  m_rest.remove_prefix(size);
  return Token::Data;
}

// A closing "<" stays, to open the next token.
std::optional<Token> Tokenizer::TakeThroughBracket(std::size_t position, Token token) {
  if (position == m_rest.size()) return std::nullopt;
  m_rest.remove_prefix(m_rest[position] == '>' ? position + 1 : position);
  return token;
}

std::string_view Tokenizer::Between(std::size_t start, std::size_t end) const {
  return {m_rest.data() + start, end - start};
}

}  // namespace ZazeDovo::Engine::Html
