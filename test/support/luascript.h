#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "lua/luastate.h"

namespace ZazeDovo::Engine {

// Runs Lua statements and shows what they return, as in `true, {1, "a"}, {key=2}, object`. After
// an error it gives "error: " and the message without its position.
std::string RunLua(Lua::LuaState& state, std::string_view statements);

struct LuaCase {
  std::string statements;
  std::string expected;
};

// Runs the cases in order in one new state that has those globals, and compares what RunLua gives.
void ExpectLua(std::initializer_list<LuaCase> cases, const VariantMap& globals = {});

// What RunLua gives for the three errors of bound functions.
std::string LuaError(vorn_result code);
inline const std::string kLuaBadGet =
    "error: Failed get from Variant:boost::bad_get: failed value get using boost::get";
inline const std::string kLuaUnknownError = "error: Unknown exception in C++ lua function";

}  // namespace ZazeDovo::Engine
