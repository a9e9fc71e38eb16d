#pragma once

#include <boost/variant/get.hpp>
#include <string>
#include <vector>

#include "lua/luastate.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "tests/itest.h"

namespace ZazeDovo::Engine::Tests {

// A value written in Lua, as rules files write their parameters. P compiles a pattern.
inline Variant FromLua(const std::string& expression) {
  Lua::LuaState state("");
  state.Load("P = Regex.new value = " + expression, "value");
  return state.GetGlobal("value");
}

// What a test does: kHit, kMiss, kBadGet or the result code that it raises.
using Outcome = vorn_result;
inline constexpr Outcome kMiss = 0, kHit = 1, kBadGet = 2;

struct Case {
  Variant params;
  Variant data;
  Outcome expected;
};

class RuleTest : public testing::Test {
 protected:
  explicit RuleTest(const std::vector<RuleSetFolder::File>& files = {}) : m_folder(files) {}

  template <class Subject>
  Outcome Run(const ITest& test, const Variant& params, const Subject& subject) const {
    try {
      return test.Execute(params, subject, *m_ruleSet) ? kHit : kMiss;
    } catch (const VornResultException& error) {
      return error.GetResult();
    } catch (const boost::bad_get&) {
      return kBadGet;
    }
  }

  void Expect(const ITest& test, const std::vector<Case>& cases) const {
    for (const auto& [params, data, expected] : cases) {
      EXPECT_EQ(Run(test, params, std::make_shared<DecompositionTree::NodeData>(data)), expected)
          << testing::PrintToString(params) << " on " << testing::PrintToString(data);
    }
  }

  RuleSetFolder m_folder;
  const std::shared_ptr<const RuleSet::LoadedRuleSet> m_ruleSet = m_folder.Load();
};

}  // namespace ZazeDovo::Engine::Tests
