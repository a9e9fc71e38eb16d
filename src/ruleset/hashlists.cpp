/*
 * Keeps a hash list for each file name, built over the bytes that the base class holds, and finds
 * it without making a string of the name.
 */
#include "ruleset/hashlists.h"

namespace ZazeDovo::Engine::RuleSet {

using Common::Containers::ImmutableHashList;

const ImmutableHashList* HashLists::Get(std::string_view name) const {
  const auto list = m_lists.find(name);
  return list == m_lists.end() ? nullptr : &list->second;
}

void HashLists::Add(const std::string& name, std::string_view file) {
  m_lists.insert_or_assign(name, ImmutableHashList(file));
}

}  // namespace ZazeDovo::Engine::RuleSet
