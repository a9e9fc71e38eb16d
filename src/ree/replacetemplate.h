#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ree/match.h"

namespace ZazeDovo::Engine::RegexEngine {

// A replacement in which "$n" stands for entry n of the match list, so the numbers count only the
// groups that took part. "\$n" is the text "$n" and "\\" a backslash. Group text is inserted as it
// is.
class ReplaceTemplate final {
 public:
  // Throws boost::bad_lexical_cast for a number beyond 32 bits.
  explicit ReplaceTemplate(std::string_view text);

  // Appends to `out`. Raises VORN_E_REGEX_OFFSETS for a number that the list does not have.
  void Expand(const PcreRefMatchesImpl& groups, std::string& out) const;

 private:
  // Plain text, then perhaps a group.
  struct Piece {
    std::string text;
    std::optional<size_max_t> group;
  };

  void AddReference(std::string_view reference, bool quoted);

  std::vector<Piece> m_pieces{1};
  size_max_t m_highestGroup = 0;
};

}  // namespace ZazeDovo::Engine::RegexEngine
