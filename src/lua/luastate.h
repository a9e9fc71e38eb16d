#pragma once

#include <concepts>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/variant.h"
#include "lua/luastatebase.h"

namespace ZazeDovo::Engine::Lua {

// A function that Lua can call; see HostFunction.
using LuaFunction = int (*)(lua_State*);

// Lua refuses a state the 200th call that nests through C (string.gsub callbacks, pcall,
// metamethods). While a host function runs, a state that runs for it, through Load, Call or
// CallFunction, counts on from the count of the state that called the host function. So the limit
// holds for all the states on a thread's stack together, and scripts that call one another need
// no more stack than one script. The frame of every host function keeps one of these.
class HostCallScope final {
 public:
  explicit HostCallScope(lua_State* caller);
  ~HostCallScope();
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

 private:
  lua_State* m_outer;
};

// An interpreter that runs scripts and exchanges Variant values with them.
class LuaState final : public LuaStateBase {
 public:
  // A new interpreter in which `require` searches `packagePath`.
  explicit LuaState(const std::string& packagePath);
  explicit LuaState(lua_State* borrowed) : LuaStateBase(borrowed) {}

  // The name that the script pool files this state under.
  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }

  // These protect themselves and leave the stack as it was. Failures raise the VORN_E_LUA codes.

  // Each compiles a chunk and runs it. `name` is for Lua's messages and may be null.
  void Load(std::string_view chunk, const char* name);
  void LoadFromStream(std::istream& stream, const char* name);
  void LoadFromFile(const std::string& path);

  // The precompiled form, which only a build of the same width can load. Nothing is run.
  std::string Compile(std::string_view source);
  // Compiles a chunk, source or precompiled, and drops it: raises what Load would for one that
  // does not compile, but runs nothing.
  void CheckSyntax(std::string_view chunk, const char* name);

  // Each calls a global function; the last one converts its first result.
  void CallGlobal(const char* name) { Call(name, {}); }
  void Call(const char* name, const VariantList& arguments);
  void Call(const char* name, const VariantList& arguments, Variant& result);

  // Calls a global function with copies of the top `argumentCount` values of `caller`, which is
  // inside a host function, and pushes copies of the results there. Returns their number. User
  // data that is no engine object throws LuaException among the arguments, as an argument error of
  // the caller's, and raises VORN_E_LUA_WRONG_TYPE among the results, which cannot be carried back.
  int CallFunction(LuaState& caller, const char* name, int argumentCount);

  std::optional<Variant> TryGetGlobal(const char* name) const;  // Nothing for nil.
  Variant GetGlobal(const char* name) const;  // VORN_E_LUA_GLOBAL_MISSING for nil.
  void SetGlobal(const char* name, const Variant& value);
  void SetPackagePath(const std::string& path);
  // Puts `searcher` before Lua's own searchers of `require`, as a closure over `context` whose
  // environment is the package table, as theirs is.
  void AddModuleSearcher(LuaFunction searcher, const void* context);

  // Makes a host function a global.
  void RegisterFunction(const char* name, LuaFunction function);

  // A global that host functions find an object of the host through, as a light user data.
  // Scripts see it and may overwrite it.
  void SetGlobalPointer(const char* name, void* object);

  // The rest works on the stack: see LuaStateBase.

  // The object of such a global. Any other value raises VORN_E_LUA_WRONG_TYPE, and a null one
  // VORN_E_UNEXPECTED.
  template <class T>
  T& GetGlobalPointer(const char* name) const {
    return *static_cast<T*>(ReadGlobalPointer(name));
  }

  // Reads the value at `index` as a T. Numbers and strings do not convert into each other, and a
  // value of the wrong type raises VORN_E_LUA_WRONG_TYPE.
  //   bool, double, std::string
  //   std::uint32_t                   the low 32 bits of the truncated number
  //   const char*, std::string_view   valid while the string is on the stack
  //   VariantMap, VariantList         a table's string keys; its elements 1 to n
  //   Variant                         a table is a list when it has a length, else a map; nil,
  //                                   functions and threads raise VORN_E_LUA_UNCONVERTIBLE
  //   std::shared_ptr<Class>          perhaps empty; throws boost::bad_get for an object of
  //                                   another class and LuaException for any other value
  template <class T>
  T Get(int index) const {
    return Read(index, std::type_identity<T>());
  }

  // The object that a method was called on; raises VORN_E_POINTER for an empty one.
  template <class Class>
  std::shared_ptr<Class> GetSelf() const {
    return VerifyPointer(Get<std::shared_ptr<Class>>(1));
  }

  // The value inside an engine object; none after a script has called its finalizer.
  std::optional<Variant> GetObject(int index) const;

  // Containers become tables, a set with true under each string. What Lua has no type for becomes
  // an engine object, an empty pointer too.
  void Push(const Variant& value) const { Push(value, 0); }
  void Push(const VariantList& list) const { Push(list, 0); }
  void Push(const VariantMap& map) const { Push(map, 0); }
  void Push(const SortedStrings& set) const;
  void PushString(std::string_view text) const;

  // Pushes a table of the elements, each pushed by `pushElement`.
  template <class Range, class PushElement>
  void PushArray(const Range& elements, PushElement pushElement) const {
    NewArray(elements.size());
    for (int key = 0; const auto& element : elements) {
      pushElement(element);
      SetElement(++key);
    }
  }

  // Push copies of values of another state. Functions, threads and light user data raise
  // VORN_E_LUA_WRONG_TYPE, and other user data than engine objects throws LuaException.
  void TransferStackEntry(const LuaState& source, int index) const { Transfer(source, index, 0); }
  void TransferStackEntries(const LuaState& source, int count) const;

 private:
  template <class T>
  using As = std::type_identity<T>;

  bool Read(int index, As<bool>) const;
  double Read(int index, As<double>) const;
  std::uint32_t Read(int index, As<std::uint32_t>) const { return LowWord(Get<double>(index)); }
  std::string_view Read(int index, As<std::string_view>) const;
  const char* Read(int index, As<const char*>) const { return Get<std::string_view>(index).data(); }
  std::string Read(int index, As<std::string>) const {
    return std::string(Get<std::string_view>(index));
  }
  Variant Read(int index, As<Variant>, int depth = 0) const;
  VariantMap Read(int index, As<VariantMap>, int depth = 0) const;
  VariantList Read(int index, As<VariantList>, int depth = 0) const;
  template <class Class>
  std::shared_ptr<Class> Read(int index, As<std::shared_ptr<Class>>) const {
    return VerifyPointer(GetObject(index))->Get<std::shared_ptr<Class>>();
  }

  void Push(const Variant& value, int depth) const;
  void Push(const VariantList& list, int depth) const;
  void Push(const VariantMap& map, int depth) const;
  void Transfer(const LuaState& source, int index, int depth) const;
  void TransferTable(const LuaState& source, int index, int depth) const;

  // Protected, counting on from the state whose host function runs on this thread, if any.
  void ProtectedForCaller(const std::function<void()>& body);

  void PushCall(const char* name, const VariantList& arguments) const;
  void NewArray(std::size_t size) const;
  void SetElement(int key) const;
  void* ReadGlobalPointer(const char* name) const;
  void Require(int index, LuaType type) const;
  void EnterTable(int depth, vorn_result tooDeep) const;
  int ToAbsolute(int index) const;

  std::string m_name;
  lua_State* m_unnested = nullptr;  // A thread that never runs, so its count stays 0.
};

}  // namespace ZazeDovo::Engine::Lua
