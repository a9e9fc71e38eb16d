// The members of LuaState that carry values into Lua, out of it and between two states.

#include "lua/luaapi.h"
#include "lua/luaobject.h"
#include "lua/luastate.h"

namespace ZazeDovo::Engine::Lua {
namespace {

// Also what stops a table that contains itself.
constexpr int kMaxTableDepth = 200;

// A table, a key, a value and that value's metatable.
constexpr int kSlotsPerTable = 4;

}  // namespace

void LuaState::Require(int index, LuaType type) const {
  if (GetType(index) != type) Raise(VORN_E_LUA_WRONG_TYPE);
}

void LuaState::EnterTable(int depth, vorn_result tooDeep) const {
  if (depth >= kMaxTableDepth || !lua_checkstack(GetState(), kSlotsPerTable)) Raise(tooDeep);
}

int LuaState::ToAbsolute(int index) const { return index < 0 ? GetTop() + index + 1 : index; }

std::optional<Variant> LuaState::GetObject(int index) const {
  return GetObjectValue(GetState(), index);
}

bool LuaState::Read(int index, As<bool>) const {
  Require(index, LuaType::Boolean);
  return lua_toboolean(GetState(), index) != 0;
}

double LuaState::Read(int index, As<double>) const {
  Require(index, LuaType::Number);
  return lua_tonumber(GetState(), index);
}

std::string_view LuaState::Read(int index, As<std::string_view>) const {
  Require(index, LuaType::String);
  std::size_t length = 0;
  const char* text = lua_tolstring(GetState(), index, &length);
  return {text, length};
}

Variant LuaState::Read(int index, As<Variant>, int depth) const {
  switch (GetType(index)) {
    case LuaType::Boolean:
      return Get<bool>(index);
    case LuaType::Number:
      return Get<double>(index);
    case LuaType::String:
      return Get<std::string>(index);
    case LuaType::Table:
      if (lua_objlen(GetState(), index) > 0) return Read(index, As<VariantList>(), depth);
      return Read(index, As<VariantMap>(), depth);
    case LuaType::UserData:
      return *VerifyPointer(GetObject(index));
    default:
      Raise(VORN_E_LUA_UNCONVERTIBLE);
  }
}

VariantMap LuaState::Read(int index, As<VariantMap>, int depth) const {
  Require(index, LuaType::Table);
  EnterTable(depth, VORN_E_LUA_UNCONVERTIBLE);
  const int table = ToAbsolute(index);
  VariantMap map;
  for (lua_pushnil(GetState()); lua_next(GetState(), table); lua_pop(GetState(), 1)) {
    if (GetType(-2) != LuaType::String) continue;
    map.emplace(Get<std::string>(-2), Read(-1, As<Variant>(), depth + 1));
  }
  return map;
}

VariantList LuaState::Read(int index, As<VariantList>, int depth) const {
  Require(index, LuaType::Table);
  EnterTable(depth, VORN_E_LUA_UNCONVERTIBLE);
  const std::size_t length = lua_objlen(GetState(), index);
  // A list of millions of nodes is read whole, so it gets its exact room. A table with holes can
  // have any length: the room is that of the elements before the first hole, where reading fails.
  std::size_t elements = 0;
  for (; elements < length; ++elements) {
    lua_rawgeti(GetState(), index, static_cast<int>(elements + 1));
    const bool hole = lua_isnil(GetState(), -1);
    lua_pop(GetState(), 1);
    if (hole) break;
  }
  VariantList list;
  list.reserve(elements);
  while (list.size() < length) {
    lua_rawgeti(GetState(), index, static_cast<int>(list.size() + 1));
    list.push_back(Read(-1, As<Variant>(), depth + 1));
    lua_pop(GetState(), 1);
  }
  return list;
}

void LuaState::PushString(std::string_view text) const {
  lua_pushlstring(GetState(), text.data(), text.size());
}

void LuaState::Push(const Variant& value, int depth) const {
  if (const auto* text = value.GetIf<QzString>()) return PushString(*text);
  if (const auto* flag = value.GetIf<bool>()) return lua_pushboolean(GetState(), *flag);
  if (const auto* number = value.GetIf<double>()) return lua_pushnumber(GetState(), *number);
  if (const auto* integer = value.GetIf<int>()) return lua_pushnumber(GetState(), *integer);
  if (const auto* list = value.GetIf<VariantList>()) return Push(*list, depth);
  if (const auto* map = value.GetIf<VariantMap>()) return Push(*map, depth);
  if (const auto* set = value.GetIf<SortedStrings>()) return Push(*set);
  if (const auto* lines = value.GetIf<Lines>()) {
    EnterTable(depth, VORN_E_LUA_UNCONVERTIBLE);
    return PushArray(*lines, [&](std::string_view line) { PushString(line); });
  }
  PushObject(GetState(), value);
}

void LuaState::Push(const VariantList& list, int depth) const {
  EnterTable(depth, VORN_E_LUA_UNCONVERTIBLE);
  PushArray(list, [&](const Variant& element) { Push(element, depth + 1); });
}

// Maps and sets give Lua no size hint: it would change the order in which `pairs` visits them.
void LuaState::Push(const VariantMap& map, int depth) const {
  EnterTable(depth, VORN_E_LUA_UNCONVERTIBLE);
  lua_newtable(GetState());
  for (const auto& [key, value] : map) {
    PushString(key);
    Push(value, depth + 1);
    lua_rawset(GetState(), -3);
  }
}

void LuaState::Push(const SortedStrings& set) const {
  EnterTable(0, VORN_E_LUA_UNCONVERTIBLE);
  lua_newtable(GetState());
  for (const QzString& element : set) {
    PushString(element);
    lua_pushboolean(GetState(), true);
    lua_rawset(GetState(), -3);
  }
}

void LuaState::NewArray(std::size_t size) const {
  lua_createtable(GetState(), Narrow<int>(size), 0);
}

void LuaState::SetElement(int key) const { lua_rawseti(GetState(), -2, key); }

void LuaState::TransferStackEntries(const LuaState& source, int count) const {
  if (!lua_checkstack(GetState(), count + kSlotsPerTable)) Raise(VORN_E_LUA_WRONG_TYPE);
  for (int index = -count; index < 0; ++index) TransferStackEntry(source, index);
}

void LuaState::Transfer(const LuaState& source, int index, int depth) const {
  switch (source.GetType(index)) {
    case LuaType::Nil:
      return lua_pushnil(GetState());
    case LuaType::Boolean:
    case LuaType::Number:
      return Push(source.Get<Variant>(index));
    case LuaType::String:
      return PushString(source.Get<std::string_view>(index));
    case LuaType::Table:
      return TransferTable(source, index, depth);
    case LuaType::UserData:
      return Push(source.Get<Variant>(index));
    default:
      Raise(VORN_E_LUA_WRONG_TYPE);
  }
}

void LuaState::TransferTable(const LuaState& source, int index, int depth) const {
  source.EnterTable(depth, VORN_E_LUA_WRONG_TYPE);
  EnterTable(depth, VORN_E_LUA_WRONG_TYPE);
  lua_State* from = source.GetState();
  const int table = source.ToAbsolute(index);
  lua_newtable(GetState());
  for (lua_pushnil(from); lua_next(from, table); lua_pop(from, 1)) {
    Transfer(source, -2, depth + 1);
    Transfer(source, -1, depth + 1);
    lua_rawset(GetState(), -3);
  }
}

}  // namespace ZazeDovo::Engine::Lua
