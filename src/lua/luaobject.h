#pragma once

#include <optional>

#include "common/variant.h"

struct lua_State;

// An engine object in Lua: a full user data that holds a Variant. All of them share one metatable,
// which has the methods of every bound class.
namespace ZazeDovo::Engine::Lua {

inline constexpr const char* kMetatableName = "ZazeDovo";

void PushObject(lua_State* state, const Variant& value);

// The value of the engine object at `index`; none once it has been finalized. Throws
// LuaException for any other value.
std::optional<Variant> GetObjectValue(lua_State* state, int index);

// The "__gc" of engine objects. Scripts can call it, on anything and any number of times.
int Finalizer(lua_State* state);

}  // namespace ZazeDovo::Engine::Lua
