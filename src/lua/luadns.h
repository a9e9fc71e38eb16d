#pragma once

#include "lua/luadatatype.h"

namespace ZazeDovo::Engine::Lua {

// The library "Dns": the look-ups of DnsClient.
struct LuaDns {
  static ClassDescription GetMethods();
};

}  // namespace ZazeDovo::Engine::Lua
