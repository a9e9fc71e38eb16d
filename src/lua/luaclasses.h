#pragma once

struct lua_State;

namespace ZazeDovo::Engine::Lua {

// Registers the classes and libraries that every script can use.
void RegisterEngineClasses(lua_State* state);

}  // namespace ZazeDovo::Engine::Lua
