#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

struct lua_State;

namespace ZazeDovo::Engine::Lua {

class LuaMemory;

enum class LuaType {
  Nil,  // Also no value at all.
  Boolean,
  Number,
  String,
  Table,
  Thread,
  Function,
  LightUserData,
  UserData,
};

// 0 for Lua's status of success.
vorn_result LuaStatusToResult(int status);

// A Lua 5.1 interpreter, used by one thread at a time.
//
// Nearly every Lua call can raise an error, if only through a script's finalizer, and an error
// outside a protected call exits the process. So whatever works on the Lua stack runs either in a
// host function, which Lua called, or in the body of Protected. Lua raises by throwing a pointer:
// never catch everything around a Lua call and go on.
class LuaStateBase {
 public:
  LuaStateBase(const LuaStateBase&) = delete;
  LuaStateBase& operator=(const LuaStateBase&) = delete;

  lua_State* GetState() const { return m_state; }

  // Runs `body` on an empty stack of its own, which is dropped afterwards. A Lua error raises the
  // code of LuaStatusToResult, and foreign user data VORN_E_LUA_UNCONVERTIBLE.
  void Protected(const std::function<void()>& body) const;

  // A full collection, in a protected call of its own.
  void CollectGarbage() const;

  // The rest works on the stack.

  int GetTop() const;
  LuaType GetType(int index) const;

  // Calls the function below the top `argumentCount` values; a `resultCount` of -1 keeps all
  // results. A failure raises its code; Lua's message reaches only the trace.
  void Execute(int argumentCount, int resultCount) const;

  // Raises a Lua error. Never call it inside a handler.
  [[noreturn]] static void Error(lua_State* state, const char* message);

 protected:
  // A new interpreter with the standard libraries and the engine's classes.
  LuaStateBase();
  // Borrows the interpreter that Lua hands to a host function.
  explicit LuaStateBase(lua_State* state);
  ~LuaStateBase();

  // Both compile a chunk, source or precompiled, and push it.
  void LoadChunk(std::string_view chunk, const char* name) const;
  void LoadChunk(std::istream& stream, const char* name) const;

  // The precompiled form of the function on top of the stack.
  std::string Dump() const;

 private:
  explicit LuaStateBase(std::unique_ptr<LuaMemory> memory);

  void Initialize() const;
  [[noreturn]] void RaiseFailedCall(int status) const;

  std::unique_ptr<LuaMemory> m_memory;  // Null for a borrowed interpreter.
  lua_State* m_state;
  bool m_borrowed;
};

}  // namespace ZazeDovo::Engine::Lua
