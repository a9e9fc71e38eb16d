#pragma once

#include "lua/luadatatype.h"

namespace ZazeDovo::Engine::Lua {

// The library "BitWise": bit operations on unsigned 32-bit numbers.
struct LuaBitWise {
  static ClassDescription GetMethods();
};

}  // namespace ZazeDovo::Engine::Lua
