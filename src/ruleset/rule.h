#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/variant.h"

namespace ZazeDovo::Engine {
namespace EngineInterface {
class PrefsSet;
}
namespace Tests {
class ITest;
}
}  // namespace ZazeDovo::Engine

namespace ZazeDovo::Engine::RuleSet {

// One named check: a test with its parameters, and what a hit is worth.
struct Rule {
  // The text in that language, else in English, else the empty one; it lives as long as the rule.
  // A description that is no text throws boost::bad_get.
  const char* GetDescription(std::string_view language) const;

  // The preference set's override for this rule, or its own score.
  double GetScore(const EngineInterface::PrefsSet& prefs) const;

  std::string name;
  std::shared_ptr<const Tests::ITest> test;  // Null when the rule names no known test.
  Variant params;
  VariantMap descriptions;  // By language.
  double score = 0;
  double phishScore = 0;
};

}  // namespace ZazeDovo::Engine::RuleSet
