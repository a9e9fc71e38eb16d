#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ruleset/inplaceloader.h"
#include "ruleset/ipv4blacklist.h"

namespace ZazeDovo::Engine::RuleSet {

// The IPv4 black lists of a rule set, named by their paths. Loading a name twice raises
// VORN_E_UNEXPECTED.
class IPv4BlackLists final : public InPlaceLoader {
 public:
  bool Exists(std::string_view name) const { return m_lists.contains(name); }

  // Raises VORN_E_UNEXPECTED when there is no such list.
  const IPv4BlackList& Get(std::string_view name) const;

 private:
  void Add(const std::string& name, std::string_view file) override;

  std::map<std::string, IPv4BlackList, std::less<>> m_lists;
};

}  // namespace ZazeDovo::Engine::RuleSet
