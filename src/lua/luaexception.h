#pragma once

#include <stdexcept>

namespace ZazeDovo::Engine::Lua {

// Thrown for a Lua value that should be an engine object and is none. It takes the place of Lua's
// own argument error, which cannot be caught without failing the enclosing protected call.
class LuaException final : public std::runtime_error {
 public:
  LuaException() : std::runtime_error("ZazeDovo expected") {}
};

}  // namespace ZazeDovo::Engine::Lua
