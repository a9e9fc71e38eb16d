#pragma once

#include <string>
#include <string_view>

#include "common/variant.h"
#include "ruleset/irulesetloader.h"

namespace ZazeDovo::Engine::RuleSet {

// The settings of a rule set: the merged `config` tables of its configuration files.
class Config final : public IRuleSetLoader {
 public:
  using IRuleSetLoader::Load;

  // Raises VORN_E_DUPLICATE_KEY for a key that an earlier file has set.
  void Load(const std::string& name, std::istream& stream) override;

  // Null when the key is absent.
  const Variant* Find(std::string_view key) const;

 private:
  void CheckAndAdd(const VariantMap& items);

  Variant m_settings = VariantMap();
};

}  // namespace ZazeDovo::Engine::RuleSet
