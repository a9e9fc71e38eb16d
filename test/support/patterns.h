#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ree/regex.h"

// For holding a hand-written scan against the regular expression that defines it.
namespace ZazeDovo::Engine {

class Pattern final {
 public:
  // A match and then its groups. They point into the text.
  using Groups = std::vector<std::string_view>;

  // A \s, which must stand outside any class, means Ascii::IsSpace. No match may be empty.
  explicit Pattern(std::string_view pattern);

  // Both are empty when there is no match.
  Groups Find(std::string_view text) const;
  std::vector<std::string> FindAll(std::string_view text) const;

  // Replaces every match. "$1" to "$9" insert a group as it stands.
  std::string Replace(std::string_view text, std::string_view replacement) const;
  std::string ReplaceEach(std::string_view text,
                          const std::function<std::string(const Groups&)>& replace) const;

  bool IsIn(std::string_view text) const { return !Find(text).empty(); }

 private:
  Regex m_regex;
};

}  // namespace ZazeDovo::Engine
