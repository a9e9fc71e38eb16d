// The Lua class "ScanContext".

#include "lua/luadatatype.h"
#include "ruleset/loadedruleset.h"
#include "scanner/engineversion.h"
#include "scanner/scancontext.h"

namespace ZazeDovo::Engine::Scanner {
namespace {

using Lua::LuaState;

bool IsEngineCompatible(double major, double minor, double revision, double build) {
  return kEngineVersion >= std::array{Narrow<int>(major), Narrow<int>(minor), Narrow<int>(revision),
                                      Narrow<int>(build)};
}

// The rule's own score, whatever the preference set says; no value for an unknown rule.
int RuleScore(LuaState& lua) {
  // Index 1 holds the context itself, so the script's first argument is at 2. The returned int
  // tells Lua how many values were pushed; 0 gives the script nothing.
  const RuleSet::Rule* rule = lua.GetSelf<ScanContext>()->FindRule(lua.Get<const char*>(2));
  if (!rule) return 0;
  lua.Push(rule->score);
  return 1;
}

// Scripts get the number 1 or no value, never a Boolean.
int RuleGroupExists(LuaState& lua) {
  if (!lua.GetSelf<ScanContext>()->RuleGroupExists(lua.Get<const char*>(2))) return 0;
  lua.Push(1);
  return 1;
}

// context:ExtFunc(script, function, ...)
int RunExtFunc(LuaState& lua) {
  // The stack holds the context, the script's name, the function's name and then the arguments.
  // For context:ExtFunc("a.lua", "f", 10, 20) the top is 5, and 5 - 3 leaves two arguments. The
  // function runs in a state leased from the pool, not in the caller's; the lease lasts until the
  // call has returned.
  const RuleSet::ScriptPool& pool = lua.GetSelf<ScanContext>()->GetRuleSet().GetScriptPool();
  const RuleSet::LuaStateRAII lease(pool, lua.Get<std::string_view>(2));
  return lease.GetState().CallFunction(lua, lua.Get<const char*>(3), lua.GetTop() - 3);
}

// Pushes nothing, so the method that follows finds its arguments where the script put them.
int VerifySelfIsOpen(LuaState& lua) {
  lua.GetSelf<ScanContext>()->VerifyOpen();
  return 0;
}

// The result of the check is dropped, so it can stop Method only by raising. As a template, this
// yields a separate plain function for each method, which needs no data of its own at run time.
template <Lua::LuaFunction Method>
int WhileOpen(lua_State* state) {
  Lua::HostFunction<VerifySelfIsOpen>(state);
  return Method(state);
}

}  // namespace

// IsEngineCompatible uses no context and is the one entry without WhileOpen; a new method that
// touches the context needs the wrapper. Close, ReportResult and FindRule are not offered to
// scripts. RuleGroupExists is qualified with Scanner because the bare name would find the member
// here.
Lua::ClassDescription ScanContext::GetMethods() {
  using Bind = Lua::DataType<ScanContext>;
  return {"ScanContext",
          {{"IsEngineCompatible", Bind::LuaStaticMethod<IsEngineCompatible>}},
          {{"ExecuteRuleGroup", WhileOpen<Bind::LuaMethodVoid<&ScanContext::ExecuteRuleGroup>>},
           {"Fire", WhileOpen<Bind::LuaMethodVoid<&ScanContext::FireRule>>},
           {"TopThresholdReached", WhileOpen<Bind::LuaMethod<&ScanContext::TopThresholdReached>>},
           {"GetDecompositionRoot", WhileOpen<Bind::LuaMethod<&ScanContext::GetDecompositionRoot>>},
           {"Fired", WhileOpen<Bind::LuaMethod<&ScanContext::Fired>>},
           {"RuleFired", WhileOpen<Bind::LuaMethod<&ScanContext::RuleFired>>},
           {"Score", WhileOpen<Bind::LuaMethod<&ScanContext::Score>>},
           {"PhishScore", WhileOpen<Bind::LuaMethod<&ScanContext::PhishScore>>},
           {"PhishRuleCount", WhileOpen<Bind::LuaMethod<&ScanContext::PhishRuleCount>>},
           {"TopThreshold", WhileOpen<Bind::LuaMethod<&ScanContext::TopThreshold>>},
           {"RuleScore", WhileOpen<Lua::HostFunction<RuleScore>>},
           {"RuleGroupExists", WhileOpen<Lua::HostFunction<Scanner::RuleGroupExists>>},
           {"ExecuteTest", WhileOpen<Bind::LuaMethod<&ScanContext::ExecuteTest>>},
           {"ExtFunc", WhileOpen<Lua::HostFunction<RunExtFunc>>},
           {"GetFromBlack", WhileOpen<Bind::LuaMethod<&ScanContext::GetFromBlack>>},
           {"GetFromWhite", WhileOpen<Bind::LuaMethod<&ScanContext::GetFromWhite>>},
           {"GetToBlack", WhileOpen<Bind::LuaMethod<&ScanContext::GetToBlack>>},
           {"GetToWhite", WhileOpen<Bind::LuaMethod<&ScanContext::GetToWhite>>}}};
}

}  // namespace ZazeDovo::Engine::Scanner
