#pragma once

struct lua_State;

namespace ZazeDovo::Engine::Lua {

// Replaces the functions of Lua's standard libraries that call the C library where it takes a
// lock that a fork does not reset. math.random and math.randomseed draw from a generator of the
// state's own, seeded differently for each state; os.date, os.time and os.setlocale call the C
// library only under the mutex that guards it. Arguments, results and errors stay as in Lua 5.1,
// but for the numbers drawn.
void ReplaceForkUnsafeFunctions(lua_State* state);

}  // namespace ZazeDovo::Engine::Lua
