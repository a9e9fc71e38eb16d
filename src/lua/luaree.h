#pragma once

#include "lua/luadatatype.h"

namespace ZazeDovo::Engine::Lua {

// The library "Ree": the operations of Ree on strings and on the text of nodes. Positions count
// from 1, and a range ends one past its last character.
struct LuaRee {
  static ClassDescription GetMethods();
};

}  // namespace ZazeDovo::Engine::Lua
