/*
 * Lets scripts run the operations of Ree. A call reads its target, a Lua string or the text of a
 * node, then a regex and a start position, which it turns from Lua's count from 1 into an offset
 * from 0. Ree's own result is pushed first; where there are groups, pieces or a new text, these
 * follow as a second result.
 */
#include "lua/luaree.h"

#include <array>

#include "decomposition/nodedata.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::Lua {
namespace {

struct Target {
  // Points into the Lua string or the node's data, so it holds while argument 1 stays on the stack
  // or `owner` lives.
  std::string_view text;
  std::shared_ptr<DecompositionTree::NodeData> owner;  // Null for a Lua string.
};

Target GetTarget(const LuaState& state) {
  // The type is tested and nothing is converted, so a number is refused as a target.
  if (state.GetType(1) == LuaType::String) return {state.Get<std::string_view>(1), nullptr};
  const auto object =
      state.GetType(1) == LuaType::UserData ? state.GetObject(1) : std::optional<Variant>();
  if (!object) Raise(VORN_E_INVALID_ARGUMENT);
  auto node = VerifyPointer(DecompositionTree::GetNodeData(*object));
  const auto* text = node->GetData().GetIf<QzString>();
  if (!text) Raise(VORN_E_INVALID_ARGUMENT);
  return {*text, std::move(node)};
}

std::shared_ptr<Regex> GetRegex(const LuaState& state, int index) {
  return VerifyPointer(state.Get<std::shared_ptr<Regex>>(index));
}

size_max_t GetStartOffset(const LuaState& state, int index) {
  const auto position = state.Get<size_max_t>(index);
  // Without this test 0 - 1 would wrap round to the largest offset. Fractions are truncated first,
  // so 0.5 is refused too, while 1 gives offset 0.
  if (position == 0) Raise(VORN_E_INVALID_ARGUMENT);
  return position - 1;
}

enum class Form { Texts, Ranges };

void PushMatches(const LuaState& state, const PcreRefMatchesImpl& matches, Form form) {
  state.PushArray(matches, [&](const auto& match) {
    if (form == Form::Texts) return state.PushString(match);
    // Both ends move by one: offsets 2 and 5 become 3 and 6. Adding 1.0 makes a double, Lua's
    // number type.
    state.PushArray(std::array{match.GetStart(), match.GetEnd()},
                    [&](size_max_t offset) { state.Push(offset + 1.0); });
  });
}

// The order in which each function reads its arguments decides which error a script sees.

int LuaSearch(LuaState& state) {
  const Target target = GetTarget(state);
  const auto regex = GetRegex(state, 2);
  state.Push(Ree::Search(target.text, *regex, GetStartOffset(state, 3)));
  return 1;
}

int LuaCount(LuaState& state) {
  const Target target = GetTarget(state);
  const auto regex = GetRegex(state, 2);
  state.Push(static_cast<double>(Ree::Count(target.text, *regex, GetStartOffset(state, 3))));
  return 1;
}

template <Form form>
int LuaFind(LuaState& state) {
  const Target target = GetTarget(state);
  const auto regex = GetRegex(state, 2);
  const size_max_t start = GetStartOffset(state, 4);
  // Read as a number, so a Lua boolean raises an error here; 0 means false.
  const bool keepUnset = state.Get<size_max_t>(3) != 0;
  PcreRefMatchesImpl groups;
  state.Push(Ree::FindRef(target.text, *regex, groups, false, keepUnset, start));
  PushMatches(state, groups, form);
  return 2;
}

template <Form form>
int LuaSplit(LuaState& state) {
  const Target target = GetTarget(state);
  const auto regex = GetRegex(state, 2);
  const size_max_t start = GetStartOffset(state, 4);
  const auto limit = state.Get<size_max_t>(3);
  PcreRefMatchesImpl pieces;
  state.Push(static_cast<double>(Ree::SplitRef(target.text, *regex, pieces, limit, start)));
  PushMatches(state, pieces, form);
  return 2;
}

int LuaReplace(LuaState& state) {
  const Target target = GetTarget(state);
  const auto replacement = state.Get<std::string_view>(2);
  const auto regex = GetRegex(state, 3);
  // Read before the limit, although it follows it in the argument list.
  const size_max_t start = GetStartOffset(state, 5);
  const auto limit = state.Get<size_max_t>(4);
  std::string text;
  state.Push(
      static_cast<double>(Ree::Replace(target.text, replacement, *regex, text, limit, start)));
  state.PushString(text);
  return 2;
}

}  // namespace

// Find and FindRef are one template, as are Split and SplitRef, so both of a pair read their
// arguments in the same order and raise the same errors.
ClassDescription LuaRee::GetMethods() {
  return {"Ree",
          {{"Search", HostFunction<LuaSearch>},
           {"Count", HostFunction<LuaCount>},
           {"FindRef", HostFunction<LuaFind<Form::Ranges>>},
           {"SplitRef", HostFunction<LuaSplit<Form::Ranges>>},
           {"Find", HostFunction<LuaFind<Form::Texts>>},
           {"Split", HostFunction<LuaSplit<Form::Texts>>},
           {"Replace", HostFunction<LuaReplace>}},
          {}};
}

}  // namespace ZazeDovo::Engine::Lua
