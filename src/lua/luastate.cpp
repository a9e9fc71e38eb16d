/*
 * Loads and runs chunks, calls global functions and sets up the globals of an interpreter. Work on
 * the stack goes through Protected, with results carried out in variables declared before it;
 * ReadGlobalPointer is the exception and balances the stack itself. Load, Call and CallFunction go
 * through ProtectedForCaller instead, which takes the nesting count from the state that
 * HostCallScope has noted for this thread.
 */
#include "lua/luastate.h"

#include <fstream>

#include "lua/luaapi.h"
#include "lua/luaexception.h"

namespace ZazeDovo::Engine::Lua {
namespace {

// The state whose host function runs innermost on this thread; null outside host functions.
constinit thread_local lua_State* hostCaller = nullptr;

}  // namespace

// Scopes nest: if A's host function runs B and B's script calls a host function, this goes from A
// to B, then back to A and to null.
HostCallScope::HostCallScope(lua_State* caller) : m_outer(hostCaller) { hostCaller = caller; }

HostCallScope::~HostCallScope() { hostCaller = m_outer; }

LuaState::LuaState(const std::string& packagePath) { SetPackagePath(packagePath); }

void LuaState::Load(std::string_view chunk, const char* name) {
  // A default-made view has null data and is refused; an empty string with a valid pointer passes.
  VerifyPointer(chunk.data());
  VORN_TRACE("Loading script ", name ? name : "Unnamed");
  ProtectedForCaller([&] {
    LoadChunk(chunk, name ? name : "");
    Execute(0, 0);
  });
}

void LuaState::LoadFromStream(std::istream& stream, const char* name) {
  VORN_TRACE("Loading script from istream with name ", name ? name : "Unnamed");
  Protected([&] {
    LoadChunk(stream, name ? name : "");
    Execute(0, 0);
  });
}

void LuaState::LoadFromFile(const std::string& path) {
  VORN_TRACE("Loading script from file path ", path);
  std::ifstream file(path, std::ios::binary);
  if (!file) Raise(VORN_E_LUA_FILE);
  LoadFromStream(file, path.c_str());
}

std::string LuaState::Compile(std::string_view source) {
  std::string chunk;
  Protected([&] {
    LoadChunk(source, nullptr);
    chunk = Dump();
  });
  return chunk;
}

void LuaState::CheckSyntax(std::string_view chunk, const char* name) {
  Protected([&] { LoadChunk(chunk, name ? name : ""); });
}

void LuaState::Call(const char* name, const VariantList& arguments) {
  ProtectedForCaller([&] {
    PushCall(name, arguments);
    // Counts on a body that starts with an empty stack: a function and 3 arguments make a top of
    // 4, so 3 are passed.
    Execute(GetTop() - 1, 0);
  });
}

void LuaState::Call(const char* name, const VariantList& arguments, Variant& result) {
  ProtectedForCaller([&] {
    PushCall(name, arguments);
    Execute(GetTop() - 1, 1);
    // A function that returns nothing gives nil here, which raises an error and leaves `result`
    // unchanged.
    result = Get<Variant>(-1);
  });
}

// Foreign user data is met as LuaException, which Protected would take for this state's.
int LuaState::CallFunction(LuaState& caller, const char* name, int argumentCount) {
  int resultCount = 0;
  bool foreignArgument = false;
  ProtectedForCaller([&] {
    lua_getglobal(GetState(), name);
    try {
      TransferStackEntries(caller, argumentCount);
    } catch (const LuaException&) {
      // Only noted here and thrown after the protected call has ended, so that it reaches the
      // caller as LuaException.
      foreignArgument = true;
      return;
    }
    Execute(GetTop() - 1, LUA_MULTRET);
    // The call has consumed the function and its arguments, so what is left on the stack is the
    // results.
    resultCount = GetTop();
    try {
      caller.TransferStackEntries(*this, resultCount);
    } catch (const LuaException&) {
      Raise(VORN_E_LUA_WRONG_TYPE);
    }
  });
  if (foreignArgument) throw LuaException();  // The caller's argument error.
  return resultCount;
}

// Inside Lua's own protected call, which counts one level and, whatever the count, leaves one less.
// The state goes back to 0 on every path, from a thread of its own that never runs.
void LuaState::ProtectedForCaller(const std::function<void()>& body) {
  lua_State* caller = hostCaller;
  // A state that calls back into itself already has the right count.
  if (!caller || caller == GetState()) return Protected(body);
  struct BackToZero {
    LuaState& state;
    ~BackToZero() {
      if (state.m_unnested) lua_setlevel(state.m_unnested, state.GetState());
    }
  } backToZero{*this};
  // `backToZero` is declared before this call, so it runs after it, on a return as on an
  // exception.
  Protected([&] {
    if (!m_unnested) {
      m_unnested = lua_newthread(GetState());
      // The registry reference keeps the thread from being collected, and taking it pops the
      // thread, so `body` finds the stack empty.
      luaL_ref(GetState(), LUA_REGISTRYINDEX);
    }
    // Copies the caller's count: if that is 150, the body starts at 150 and has about 50 nested
    // calls left.
    lua_setlevel(caller, GetState());
    body();
  });
}

void LuaState::PushCall(const char* name, const VariantList& arguments) const {
  // Lua does not grow the stack for pushes from C, so room is reserved first: 3 arguments reserve
  // 3 + LUA_MINSTACK slots.
  luaL_checkstack(GetState(), Narrow<int>(arguments.size()) + LUA_MINSTACK, "too many arguments");
  lua_getglobal(GetState(), name);
  for (const Variant& argument : arguments) Push(argument);
}

std::optional<Variant> LuaState::TryGetGlobal(const char* name) const {
  std::optional<Variant> value;
  Protected([&] {
    lua_getglobal(GetState(), name);
    // Nil is tested first because converting it would raise an error. A global function still
    // raises one.
    if (GetType(-1) != LuaType::Nil) value = Get<Variant>(-1);
  });
  return value;
}

Variant LuaState::GetGlobal(const char* name) const {
  std::optional<Variant> value = TryGetGlobal(name);
  if (!value) Raise(VORN_E_LUA_GLOBAL_MISSING);
  return std::move(*value);
}

void LuaState::SetGlobal(const char* name, const Variant& value) {
  Protected([&] {
    Push(value);
    lua_setglobal(GetState(), name);
  });
}

void LuaState::SetPackagePath(const std::string& path) {
  Protected([&] {
    lua_getglobal(GetState(), "package");
    Require(-1, LuaType::Table);
    PushString("path");
    PushString(path);
    // The key and the value lie above the table, hence -3. Both are popped.
    lua_rawset(GetState(), -3);
  });
}

void LuaState::AddModuleSearcher(LuaFunction searcher, const void* context) {
  Protected([&] {
    lua_State* state = GetState();
    lua_getglobal(state, "package");
    Require(-1, LuaType::Table);
    lua_getfield(state, -1, "loaders");
    Require(-1, LuaType::Table);
    // Runs downwards so that no entry is overwritten before it has moved: with 4 entries, 4 goes
    // to 5, 3 to 4 and 2 to 3. Slot 1, which looks in package.preload in standard Lua, stays
    // first.
    for (int slot = static_cast<int>(lua_objlen(state, -1)); slot >= 2; --slot) {
      lua_rawgeti(state, -1, slot);
      lua_rawseti(state, -2, slot + 1);
    }
    // Lua stores just the address, so `context` must live as long as the searcher can be called.
    lua_pushlightuserdata(state, const_cast<void*>(context));
    lua_pushcclosure(state, searcher, 1);
    // The stack holds package, loaders and the closure, so -3 is the package table.
    lua_pushvalue(state, -3);
    lua_setfenv(state, -2);
    lua_rawseti(state, -2, 2);
  });
}

void LuaState::RegisterFunction(const char* name, LuaFunction function) {
  Protected([&] {
    lua_pushcfunction(GetState(), function);
    lua_setglobal(GetState(), name);
  });
}

void LuaState::SetGlobalPointer(const char* name, void* object) {
  Protected([&] {
    // Lua does not own the object; the host must keep it alive while the global is in use.
    lua_pushlightuserdata(GetState(), object);
    lua_setglobal(GetState(), name);
  });
}

void* LuaState::ReadGlobalPointer(const char* name) const {
  lua_getglobal(GetState(), name);
  const bool isPointer = GetType(-1) == LuaType::LightUserData;
  void* object = lua_touserdata(GetState(), -1);
  // Popped before the checks, so the stack is level on the error paths too. The address stays
  // good, as a light user data is a plain value.
  lua_pop(GetState(), 1);
  if (!isPointer) Raise(VORN_E_LUA_WRONG_TYPE);
  if (!object) Raise(VORN_E_UNEXPECTED);
  return object;
}

}  // namespace ZazeDovo::Engine::Lua
