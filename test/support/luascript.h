#pragma once

#include <string>
#include <string_view>

#include "lua/luastate.h"

namespace ZazeDovo::Engine {

// Runs Lua statements and shows what they return, as in `true, {1, "a"}, {key=2}, object`. After
// an error it gives "error: " and the message without its position.
std::string RunLua(Lua::LuaState& state, std::string_view statements);

// What RunLua gives for the three errors of bound functions.
std::string LuaError(vorn_result code);
inline const std::string kLuaBadGet =
    "error: Failed get from Variant:boost::bad_get: failed value get using boost::get";
inline const std::string kLuaUnknownError = "error: Unknown exception in C++ lua function";

}  // namespace ZazeDovo::Engine
