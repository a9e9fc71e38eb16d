#include "ruleset/rule.h"

#include "engineinterface/prefsset.h"

namespace ZazeDovo::Engine::RuleSet {

const char* Rule::GetDescription(std::string_view language) const {
  const Variant* description = FindValue(descriptions, language);
  if (!description) description = FindValue(descriptions, "en");
  // A text that came from Lua owns its characters, and so has a terminator.
  return description ? description->Get<QzString>().GetBuffer() : "";
}

double Rule::GetScore(const EngineInterface::PrefsSet& prefs) const {
  return prefs.GetRuleScore(name).value_or(score);
}

}  // namespace ZazeDovo::Engine::RuleSet
