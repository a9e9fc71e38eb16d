#include "common/addressscanner.h"

#include <algorithm>

#include "common/ascii.h"
#include "common/byteset.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

constexpr auto npos = std::string_view::npos;

constexpr bool IsSevenBit(char c) { return static_cast<unsigned char>(c) < 0x80; }

// With "/", "?" and "=" among them, an address inside a URI takes much of that URI with it.
constexpr ByteSet kAtom([](char c) {
  return IsSevenBit(c) && c > ' ' && !IsOneOf(c, "()<>@,;:\".\\[]");
});
constexpr ByteSet kNoWordStart([](char c) { return !kAtom.Has(c) && c != '"'; });
constexpr ByteSet kInLine([](char c) { return IsSevenBit(c) && c != '\n' && c != '\r'; });
constexpr ByteSet kQuoted([](char c) { return kInLine.Has(c) && !IsOneOf(c, "\\\""); });
constexpr ByteSet kLiteral([](char c) { return kInLine.Has(c) && !IsOneOf(c, "\\[]"); });
constexpr ByteSet kLabel([](char c) { return Ascii::IsAlnum(c) || c == '-'; });
constexpr ByteSet kSpace(Ascii::IsSpace);

}  // namespace

std::optional<std::string_view> AddressScanner::Next() {
  for (std::size_t at = 0; (at = m_text.find('@', m_position)) != npos; m_position = at + 1) {
    m_visited.resize(m_text.size());
    std::size_t start = FindEarliestStart(at);
    while ((start = kNoWordStart.Skip(m_text.substr(0, at), start)) < at) {
      if (const std::size_t end = SkipAddress(start); end != npos) {
        m_position = end;
        return m_text.substr(start, end - start);
      }
      start = std::max(start + 1, kAtom.Skip(m_text, start));
    }
  }
  m_position = m_text.size();
  return std::nullopt;
}

// Spares the lines without an "@": a local part crosses a line end only behind a backslash.
std::size_t AddressScanner::FindEarliestStart(std::size_t at) const {
  const std::string_view before = m_text.substr(m_position, at - m_position);
  std::size_t start = kInLine.SkipBack(before, kSpace.SkipBack(before, before.size()));
  while (start > 1 && before[start - 2] == '\\') start = kInLine.SkipBack(before, start - 2);
  return m_position + start;
}

std::size_t AddressScanner::SkipAddress(std::size_t position) {
  position = SkipWord(position);
  while (IsAt(position, '.')) position = SkipWord(position + 1);
  position = kSpace.Skip(m_text, position);
  if (!IsAt(position, '@')) return npos;
  position = kSpace.Skip(m_text, position + 1);
  return IsAt(position, '[') ? SkipDomainLiteral(position) : SkipDomainName(position);
}

std::size_t AddressScanner::SkipWord(std::size_t position) {
  if (position == m_text.size() || !Visit(position)) return npos;
  if (m_text[position] == '"') return SkipQuotedString(position);
  const std::size_t end = kAtom.Skip(m_text, position);
  return end > position ? end : npos;
}

std::size_t AddressScanner::SkipQuotedString(std::size_t position) {
  for (++position; IsEscapeAt(position = kQuoted.Skip(m_text, position)); position += 2) {
    // From an escaped quote on, the search goes as it would for a string that begins there.
    if (m_text[position + 1] == '"' && !Visit(position + 1)) return npos;
  }
  return IsAt(position, '"') ? position + 1 : npos;
}

std::size_t AddressScanner::SkipDomainName(std::size_t position) const {
  std::size_t end = npos;
  while (position < m_text.size() && Ascii::IsAlnum(m_text[position])) {
    end = kLabel.Skip(m_text, position);
    while (m_text[end - 1] == '-') --end;
    if (!IsAt(end, '.')) break;
    position = end + 1;
  }
  return end;
}

std::size_t AddressScanner::SkipDomainLiteral(std::size_t position) const {
  ++position;
  while (IsEscapeAt(position = kLiteral.Skip(m_text, position))) position += 2;
  return IsAt(position, ']') ? position + 1 : npos;
}

bool AddressScanner::IsAt(std::size_t position, char c) const {
  return position < m_text.size() && m_text[position] == c;
}

bool AddressScanner::IsEscapeAt(std::size_t position) const {
  return IsAt(position, '\\') && position + 1 < m_text.size() && IsSevenBit(m_text[position + 1]);
}

// False when a word has begun here before. That attempt failed, or the search would be past its
// address, and this one would take the same way.
bool AddressScanner::Visit(std::size_t position) {
  if (m_visited[position]) return false;
  m_visited[position] = true;
  return true;
}

}  // namespace ZazeDovo::Engine::Common::Util
