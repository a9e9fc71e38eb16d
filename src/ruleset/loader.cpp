/*
 * Runs a Lua rules file and keeps the rules that it defines. Load catches what RunRulesFile
 * throws, so that one bad file does not stop the caller. RunRulesFile registers the three
 * functions and puts the loader's address in a global; the functions are static, so they fetch
 * that address back and work on the loader's members. CreateRule passes its table on to AddRule,
 * which files the rule in its group. CreateRegex depends on an earlier SetRegexFile, because its
 * index counts within the list named last.
 */
#include "ruleset/loader.h"

#include <optional>

#include "lua/luaapi.h"
#include "lua/luadatatype.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

using Lua::LuaState;
using Lua::LuaType;

// A field of the table on top of the stack; nothing for nil.
template <class T>
std::optional<T> ReadField(const LuaState& lua, const char* key) {
  // Pushes one value, even for a missing field, and the pop below takes it off again. If Get
  // throws, the value stays on top in place of the table, so no further field may be read after a
  // failure.
  lua_getfield(lua.GetState(), -1, key);
  std::optional<T> value;
  if (lua.GetType(-1) != LuaType::Nil) value = lua.Get<T>(-1);
  lua_pop(lua.GetState(), 1);
  return value;
}

std::string ReadRequiredText(const LuaState& lua, const char* key) {
  auto text = ReadField<std::string>(lua, key);
  if (!text) Raise(VORN_E_RULE_FIELD_MISSING);
  // The move is written out because *text is no local variable: a plain return would copy the
  // string.
  return std::move(*text);
}

void ReadOptionalFields(const LuaState& lua, const Tests::TestManager& tests, Rule& rule) {
  // Stores each field before it reads the next. If reading "phishscore" throws, the rule keeps its
  // test and score, while params and descriptions stay empty.
  if (const auto type = ReadField<std::string>(lua, "type")) rule.test = tests.GetTest(*type);
  rule.score = ReadField<double>(lua, "score").value_or(0);
  rule.phishScore = ReadField<double>(lua, "phishscore").value_or(0);
  rule.params = ReadField<Variant>(lua, "params").value_or(Variant());
  rule.descriptions = ReadField<VariantMap>(lua, "descriptions").value_or(VariantMap());
}

// The loader's own address, for the three functions; a script that overwrites it makes its own
// later calls fail.
constexpr char kLoaderGlobal[] = "LUAGLOBALRULESPTR";

// Named arrays, since a string literal cannot be a template argument.
constexpr char kRuleFailure[] = "Failed to create rule.";
constexpr char kRegexFailure[] = "Rule: Unable to CreateRegex.";
constexpr char kRegexFileFailure[] = "Unknown";

// Scripts see only `Message`, whatever the cause.
template <Lua::HostBody Body, const char* Message>
int RulesFunction(lua_State* state) {
  // Lua takes a plain function pointer, so the body and the message are template arguments and
  // each pair becomes a function of its own.
  return Lua::RunHostFunction(state, Body, Message);
}

}  // namespace

void Loader::Load(const std::string& name, std::istream& stream) {
  try {
    RunRulesFile(stream);
  } catch (const VornResultException& error) {
    VORN_TRACE("Rules: Unable to load the file: ", name,
               " - VornResultException: ", Hex{error.GetResult()});
    if (!m_failure) m_failure = Failure{name, error.GetResult()};
  } catch (const std::exception& error) {
    VORN_TRACE("Rules: Unable to load the file: ", name, "- std::exception: ", error.what());
    if (!m_failure) m_failure = Failure{name, VORN_E_STD_EXCEPTION};
  }
}

const RuleGroup* Loader::GetRuleGroup(std::string_view name) const {
  const auto group = m_groups.find(name);
  return group == m_groups.end() ? nullptr : &group->second;
}

void Loader::RunRulesFile(std::istream& stream) {
  // A new state for each file, so the globals of one script do not reach the next. The functions
  // and the pointer must be set before LoadFromStream, which runs the script.
  LuaState state("");
  state.RegisterFunction("Rule", RulesFunction<CreateRule, kRuleFailure>);
  state.RegisterFunction("CrtRgx", RulesFunction<CreateRegex, kRegexFailure>);
  state.RegisterFunction("SetRegexFile", RulesFunction<SetRegexFile, kRegexFileFailure>);
  state.SetGlobalPointer(kLoaderGlobal, this);
  state.LoadFromStream(stream, nullptr);
}

int Loader::CreateRule(LuaState& lua) {
  // Declared outside the try so that the handler can trace it; it is empty when the failure came
  // before the name was read.
  std::string name;
  try {
    Loader& loader = lua.GetGlobalPointer<Loader>(kLoaderGlobal);
    // Without arguments index -1 names nothing, so the count is tested first. The table has to be
    // the last argument, on top of the stack, where ReadField looks.
    if (lua.GetTop() == 0 || lua.GetType(-1) != LuaType::Table) Raise(VORN_E_LUA_WRONG_TYPE);
    name = ReadRequiredText(lua, "name");
    loader.AddRule(lua, name);
    return 0;
  } catch (...) {
    TraceCurrentException();
    VORN_TRACE("Failed to create rule ", name);
    throw;
  }
}

// Reading a field can run a metamethod that defines other rules, so this one is filed last.
void Loader::AddRule(const LuaState& lua, const std::string& name) {
  // A failure in the group or the trigger comes before the try, and so files no rule.
  const std::string group = ReadRequiredText(lua, "group");
  const std::string trigger = ReadField<std::string>(lua, "trigger").value_or("");
  Rule rule;
  rule.name = name;
  // Moves the rule out, so it may run only once. The final call therefore stands outside the try,
  // where a failure to file cannot lead to a second attempt.
  const auto file = [&] { m_groups[group].AddRule(std::move(rule), trigger); };
  try {
    ReadOptionalFields(lua, m_tests, rule);
  } catch (...) {
    file();  // A bad field leaves the rule with the fields before it.
    throw;
  }
  file();
}

int Loader::CreateRegex(LuaState& lua) {
  return TraceAndRethrow([&] {
    const auto& loader = lua.GetGlobalPointer<Loader>(kLoaderGlobal);
    // Counts from 0: in a list of three patterns 0 to 2 are good, and 3 raises.
    const auto index = lua.Get<std::uint32_t>(1);
    const Regexes::List& list = loader.m_regexes.Get(loader.m_regexFile);
    if (index >= list.size()) Raise(VORN_E_UNEXPECTED);
    lua.Push(list[index]);
    return 1;
  });
}

int Loader::SetRegexFile(LuaState& lua) {
  TraceAndRethrow([&] {
    Loader& loader = lua.GetGlobalPointer<Loader>(kLoaderGlobal);
    // The name is not looked up yet; an unknown one fails at the next CrtRgx.
    loader.m_regexFile = lua.Get<std::string>(1);
  });
  return 0;
}

}  // namespace ZazeDovo::Engine::RuleSet
