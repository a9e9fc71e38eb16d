#pragma once

#include <string>
#include <string_view>

#include "ree/match.h"
#include "ree/regex.h"

namespace ZazeDovo::Engine::RegexEngine {

// Applies patterns to subjects. A subject needs a buffer even when it is empty (VORN_E_POINTER).
// A search that PCRE gives up raises VORN_E_REGEX_MATCH_LIMIT or VORN_E_REGEX_TOO_DEEP.
//
// Count, Split and Replace go on at the end of each match, or one byte further when it ended where
// the search began. So an empty match ahead of the search position is met twice.
class Ree final {
 public:
  // As a limit of Split: no limit, and empty entries at the end stay.
  static constexpr size_max_t kKeepTrailing = 0xFFFFFFFF;

  Ree() = delete;

  static bool Search(std::string_view subject, const Regex& regex, size_max_t start = 0);
  static size_max_t Count(std::string_view subject, const Regex& regex, size_max_t start = 0);

  // Lists the first match and then its groups, up to the highest one that took part. A lower one
  // that did not is left out or, with `keepUnset`, is an empty match at offset 0.
  static bool Find(std::string_view subject, const Regex& regex, PcreMatchesImpl& list,
                   bool clear = true, bool keepUnset = false, size_max_t start = 0);
  static bool FindRef(std::string_view subject, const Regex& regex, PcreRefMatchesImpl& list,
                      bool clear = true, bool keepUnset = false, size_max_t start = 0);

  // Lists the pieces between the matches, with each match's groups in its place. After `limit`
  // entries the rest follows as one more; 0 is no limit and drops the empty entries at the end.
  static size_max_t Split(std::string_view subject, const Regex& regex, PcreMatchesImpl& out,
                          size_max_t limit = 0, size_max_t start = 0);
  static size_max_t SplitRef(std::string_view subject, const Regex& regex, PcreRefMatchesImpl& out,
                             size_max_t limit = 0, size_max_t start = 0);

  // Replaces up to `limit` matches (0 is all) and returns their number. Unless it is `literal`,
  // the replacement is a ReplaceTemplate. `out` may be the string that the subject points into.
  static size_max_t Replace(std::string_view subject, std::string_view replacement,
                            const Regex& regex, std::string& out, size_max_t limit = 0,
                            size_max_t start = 0, bool literal = false);

  // Turns a text into a pattern that matches it.
  static void Escape(std::string& text);
};

}  // namespace ZazeDovo::Engine::RegexEngine

namespace ZazeDovo::Engine {
using RegexEngine::Ree;
}
