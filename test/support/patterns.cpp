#include "support/patterns.h"

#include "common/ascii.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine {

Pattern::Pattern(std::string_view pattern)
    : m_regex(Ascii::ReplaceAll(pattern, R"(\s)", R"([ \t\n\f\r])")) {}

Pattern::Groups Pattern::Find(std::string_view text) const {
  PcreRefMatchesImpl match;
  Ree::FindRef(text, m_regex, match);
  return {match.begin(), match.end()};
}

std::vector<std::string> Pattern::FindAll(std::string_view text) const {
  std::vector<std::string> matches;
  ReplaceEach(text, [&](const Groups& groups) { return matches.emplace_back(groups[0]); });
  return matches;
}

std::string Pattern::Replace(std::string_view text, std::string_view replacement) const {
  return ReplaceEach(text, [&](const Groups& groups) {
    std::string expanded;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
      expanded +=
          replacement[i] == '$' ? groups.at(replacement[++i] - '0') : replacement.substr(i, 1);
    }
    return expanded;
  });
}

std::string Pattern::ReplaceEach(std::string_view text,
                                 const std::function<std::string(const Groups&)>& replace) const {
  std::string result;
  PcreRefMatchesImpl match;
  size_max_t end = 0;
  for (; Ree::FindRef(text, m_regex, match, true, false, end); end = match[0].GetEnd()) {
    result += text.substr(end, match[0].GetStart() - end);
    result += replace(Groups(match.begin(), match.end()));
  }
  return result.append(text.substr(end));
}

}  // namespace ZazeDovo::Engine
