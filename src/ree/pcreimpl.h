#pragma once

#include <string_view>
#include <vector>

#include "ree/match.h"
#include "ree/pcreregeximpl.h"

namespace ZazeDovo::Engine::RegexEngine {

// Walks the matches of one pattern through one subject.
class PcreImpl final {
 public:
  PcreImpl(std::string_view subject, const PcreRegexImpl& regex, size_max_t start);

  // Finds the next match; false when there is none.
  bool Next();

  // Whether no further search can start within the subject.
  bool AtEnd() const { return m_position > m_subject.size(); }

  size_max_t GetStart() const { return m_offsets[0]; }
  size_max_t GetEnd() const { return m_offsets[1]; }

  // Appends the groups of the match from `first` on; group 0 is the whole match.
  template <class Match>
  void AppendGroups(std::vector<Match>& list, int first, bool keepUnset) const {
    for (int group = first; group < m_groupCount; ++group) {
      const int start = m_offsets[2 * group];
      if (start >= 0) {
        list.emplace_back(m_subject, start, m_offsets[2 * group + 1]);
      } else if (keepUnset) {
        list.emplace_back(m_subject, 0, 0);
      }
    }
  }

 private:
  std::string_view m_subject;
  const PcreRegexImpl& m_regex;
  size_max_t m_position;
  std::vector<int> m_offsets;
  int m_groupCount = 0;
};

}  // namespace ZazeDovo::Engine::RegexEngine
