#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ZazeDovo::Engine::Common::Util {

// Finds the e-mail addresses in a text, which it borrows: words or quoted strings joined by dots,
// an "@" with any white space around it, and a domain name or a literal in square brackets. All
// calls together take linear time. The tests hold it against the pattern that defines it.
class AddressScanner final {
 public:
  explicit AddressScanner(std::string_view text) : m_text(text) {}

  // The leftmost address after the one before.
  std::optional<std::string_view> Next();

 private:
  std::size_t FindEarliestStart(std::size_t at) const;

  // Each gives the position behind what it names, or npos when that does not begin at `position`.
  std::size_t SkipAddress(std::size_t position);
  std::size_t SkipWord(std::size_t position);
  std::size_t SkipQuotedString(std::size_t position);
  std::size_t SkipDomainName(std::size_t position) const;
  std::size_t SkipDomainLiteral(std::size_t position) const;

  bool IsAt(std::size_t position, char c) const;
  bool IsEscapeAt(std::size_t position) const;
  bool Visit(std::size_t position);

  std::string_view m_text;
  std::size_t m_position = 0;
  std::vector<bool> m_visited;
};

}  // namespace ZazeDovo::Engine::Common::Util
