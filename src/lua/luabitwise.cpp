/*
 * Gives scripts four bit operations as plain functions of a global table; LuaStaticMethod reads
 * their arguments off the stack and pushes each result as a double, so Not(0) arrives as
 * 4294967295.
 */
#include "lua/luabitwise.h"

namespace ZazeDovo::Engine::Lua {
namespace {

DWORD LuaBitWiseOr(DWORD a, DWORD b) { return a | b; }
DWORD LuaBitWiseAnd(DWORD a, DWORD b) { return a & b; }
DWORD LuaBitWiseNot(DWORD a) { return ~a; }
DWORD LuaBitWiseXor(DWORD a, DWORD b) { return a ^ b; }

}  // namespace

ClassDescription LuaBitWise::GetMethods() {
  using Bind = DataType<LuaBitWise>;
  return {"BitWise",
          {{"Or", Bind::LuaStaticMethod<LuaBitWiseOr>},
           {"And", Bind::LuaStaticMethod<LuaBitWiseAnd>},
           {"Not", Bind::LuaStaticMethod<LuaBitWiseNot>},
           {"Xor", Bind::LuaStaticMethod<LuaBitWiseXor>}},
          {}};
}

}  // namespace ZazeDovo::Engine::Lua
