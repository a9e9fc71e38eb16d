#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ruleset/irulesetloader.h"
#include "ruleset/regexes.h"
#include "ruleset/rulegroup.h"
#include "tests/testmanager.h"

namespace ZazeDovo::Engine::Lua {
class LuaState;
}

namespace ZazeDovo::Engine::RuleSet {

// Runs the rules files, Lua scripts that call Rule, SetRegexFile and CrtRgx, and keeps the rule
// groups that they define.
class Loader final : public IRuleSetLoader {
 public:
  using RuleGroups = std::map<std::string, RuleGroup, SignedLess>;

  // Both must outlive the loader.
  Loader(const Tests::TestManager& tests, const Regexes& regexes)
      : m_tests(tests), m_regexes(regexes) {}

  using IRuleSetLoader::Load;

  // A file that fails is only traced, and the rules that it has defined so far stay.
  void Load(const std::string& name, std::istream& stream) override;

  // The first file that failed, with its code: VORN_E_STD_EXCEPTION for an exception of another
  // kind.
  struct Failure {
    std::string file;
    vorn_result code;
  };
  const std::optional<Failure>& GetFailure() const { return m_failure; }

  // Null when there is none.
  const RuleGroup* GetRuleGroup(std::string_view name) const;
  const RuleGroups& GetRuleGroups() const { return m_groups; }

 private:
  // The bodies of the three Lua functions.
  static int CreateRule(Lua::LuaState& lua);
  static int CreateRegex(Lua::LuaState& lua);
  static int SetRegexFile(Lua::LuaState& lua);

  void RunRulesFile(std::istream& stream);
  void AddRule(const Lua::LuaState& lua, const std::string& name);

  const Tests::TestManager& m_tests;
  const Regexes& m_regexes;
  RuleGroups m_groups;
  std::string m_regexFile;  // Stays in force from one rules file to the next.
  std::optional<Failure> m_failure;
};

}  // namespace ZazeDovo::Engine::RuleSet
