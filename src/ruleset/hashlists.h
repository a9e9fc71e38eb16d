#pragma once

#include <map>
#include <string>
#include <string_view>

#include "common/immutablehashlist.h"
#include "ruleset/inplaceloader.h"

namespace ZazeDovo::Engine::RuleSet {

// The hash lists of a rule set, named by their paths. The last list of a name stays.
class HashLists final : public InPlaceLoader {
 public:
  // Null when there is none.
  const Common::Containers::ImmutableHashList* Get(std::string_view name) const;

 private:
  void Add(const std::string& name, std::string_view file) override;

  std::map<std::string, Common::Containers::ImmutableHashList, std::less<>> m_lists;
};

}  // namespace ZazeDovo::Engine::RuleSet
