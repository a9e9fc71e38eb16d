#pragma once

struct lua_State;

namespace ZazeDovo::Engine::Lua {

// Replaces the functions of Lua's standard libraries that call the C library where it takes a
// lock that a fork does not reset. math.random and math.randomseed draw from a generator of the
// state's own, seeded from Common::DrawRandom when the state is made, so that states made in one
// process, or in a parent and its child after a fork, draw different numbers. A state that a child
// inherits goes on there with the parent's sequence, unless a script calls math.randomseed.
// os.date, os.time and os.setlocale call the C library only under the mutex that guards it.
// Arguments, results and errors stay as in Lua 5.1, but for the numbers drawn.
void ReplaceForkUnsafeFunctions(lua_State* state);

}  // namespace ZazeDovo::Engine::Lua
