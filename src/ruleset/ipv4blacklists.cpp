/*
 * Keeps one IPv4 black list for each file name; a second load of a name fails before it builds
 * anything and leaves the first list in place.
 */
#include "ruleset/ipv4blacklists.h"

#include "common/error.h"

namespace ZazeDovo::Engine::RuleSet {

const IPv4BlackList& IPv4BlackLists::Get(std::string_view name) const {
  if (!Exists(name)) Raise(VORN_E_UNEXPECTED);
  return m_lists.find(name)->second;
}

void IPv4BlackLists::Add(const std::string& name, std::string_view file) {
  if (Exists(name)) Raise(VORN_E_UNEXPECTED);
  m_lists.emplace(name, file);
}

}  // namespace ZazeDovo::Engine::RuleSet
