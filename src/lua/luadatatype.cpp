/*
 * Register fills a Lua state from class descriptions. RunHostFunction later runs the functions
 * that DataType made. It turns an exception into text while that is being handled, and raises the
 * Lua error afterwards.
 */
#include "lua/luadatatype.h"

#include <array>
#include <boost/variant/get.hpp>
#include <cstdio>
#include <optional>

#include "lua/luaapi.h"
#include "lua/luaobject.h"

namespace ZazeDovo::Engine::Lua {
namespace {

// On the stack, since the failure to describe may be a lack of memory.
using Message = std::array<char, 128>;

Message DescribeCurrentException() {
  Message text{"Unknown exception in C++ lua function"};
  try {
    // Rethrown to sort it by type, which works only inside a handler; elsewhere this would end the
    // process.
    throw;
  } catch (const VornResultException& error) {
    std::snprintf(text.data(), text.size(), "Error%x C++ lua function", error.GetResult());
  } catch (const boost::bad_get& error) {
    std::snprintf(text.data(), text.size(), "Failed get from Variant:%s", error.what());
  } catch (...) {
    // Lua's own errors too.
  }
  return text;
}

void SetFunctions(lua_State* state, const std::vector<ClassDescription::Function>& functions) {
  for (const auto& [name, function] : functions) {
    lua_pushcfunction(state, function);
    lua_setfield(state, -2, name);
  }
}

}  // namespace

void Register(lua_State* state, const ClassDescription& description) {
  // From the second class on, this pushes the metatable that the first one made, so methods add
  // up.
  luaL_newmetatable(VerifyPointer(state), kMetatableName);
  lua_pushvalue(state, -1);
  lua_setfield(state, -2, "__index");
  SetFunctions(state, description.methods);
  SetFunctions(state, {{"__gc", Finalizer}});

  constexpr luaL_Reg kNoFunctions{};
  // The empty list only creates or finds the global table and leaves it pushed, above the
  // metatable.
  luaL_register(state, description.name, &kNoFunctions);
  SetFunctions(state, description.statics);
  lua_pop(state, 2);
}

int RunHostFunction(lua_State* state, HostBody body, const char* message) {
  std::optional<Message> failure;
  const int results = CatchAll(
      [&] {
        const HostCallScope scope(state);
        LuaState lua(state);
        return body(lua);
      },
      [&] {
        failure = DescribeCurrentException();
        return 0;
      });
  // By now the scope and `lua` are destroyed, so raising the error can't skip their destructors.
  if (!failure) return results;
  if (!message) message = failure->data();
  VORN_TRACE(message);
  lua_settop(state, 0);  // The body may have used up the stack.
  LuaState::Error(state, message);
}

}  // namespace ZazeDovo::Engine::Lua
