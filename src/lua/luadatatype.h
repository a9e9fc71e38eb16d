#pragma once

#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

#include "lua/luastate.h"

// Binds engine classes into Lua. A class describes itself with one line for each function:
//
//   Lua::ClassDescription NodeData::GetMethods() {
//     using Bind = Lua::DataType<NodeData>;
//     return {"NodeData",
//             {{"new", Bind::LuaConstructor<Variant>}},
//             {{"Size", Bind::LuaMethod<&NodeData::Size>}}};
//   }
namespace ZazeDovo::Engine::Lua {

struct ClassDescription {
  struct Function {
    const char* name;
    LuaFunction function;
  };

  const char* name;
  std::vector<Function> statics;  // Go into the global table `name`.
  std::vector<Function> methods;  // Go into the metatable that all engine objects share.
};

// Works on the stack, and leaves it as it was.
void Register(lua_State* state, const ClassDescription& description);

// The work of a host function: reads its arguments, pushes its results and returns their number.
using HostBody = int (*)(LuaState&);

// The frame of every host function: whatever the body throws becomes a Lua error. Its text is
// `message` or, when that is null, one that names the result code or the kind of failure. The end
// of the thread passes (see CatchAll), but Lua's protected call, which catches everything, then
// aborts the process.
int RunHostFunction(lua_State* state, HostBody body, const char* message = nullptr);

template <HostBody Body>
int HostFunction(lua_State* state) {
  return RunHostFunction(state, Body);
}

// Host functions made from the functions of class T. Arguments are read by LuaState::Get, the
// object first and then the parameters from last to first; scripts can tell by the error they get.
template <class T>
class DataType final {
 public:
  DataType() = delete;

  static void Register(lua_State* state) { Lua::Register(state, T::GetMethods()); }

  template <auto Method>
  static int LuaMethod(lua_State* state) {
    return RunHostFunction(state, [](LuaState& lua) {
      const std::shared_ptr<T> self = lua.GetSelf<T>();
      return PushResult(lua, Invoke<Method>(lua, 2, *self));
    });
  }

  // Pushes nothing, so the script gets its last argument back: the object, when there is no other.
  template <auto Method>
  static int LuaMethodVoid(lua_State* state) {
    return RunHostFunction(state, [](LuaState& lua) {
      const std::shared_ptr<T> self = lua.GetSelf<T>();
      Invoke<Method>(lua, 2, *self);
      return 1;
    });
  }

  template <auto Function>
  static int LuaStaticMethod(lua_State* state) {
    return RunHostFunction(state,
                           [](LuaState& lua) { return PushResult(lua, Invoke<Function>(lua, 1)); });
  }

  template <class... Parameters>
  static int LuaConstructor(lua_State* state) {
    return LuaStaticMethod<Construct<Parameters...>>(state);
  }

 private:
  template <class... Parameters>
  static std::shared_ptr<T> Construct(Parameters... arguments) {
    return std::make_shared<T>(std::move(arguments)...);
  }

  // Never defined: only the type of the result is used.
  template <class Result, class... Parameters>
  static std::tuple<std::decay_t<Parameters>...> ArgumentsOf(Result (*)(Parameters...));
  template <class Result, class Class, class... Parameters>
  static std::tuple<std::decay_t<Parameters>...> ArgumentsOf(Result (Class::*)(Parameters...));
  template <class Result, class Class, class... Parameters>
  static std::tuple<std::decay_t<Parameters>...> ArgumentsOf(Result (Class::*)(Parameters...)
                                                                 const);

  template <std::size_t Count, class Arguments>
  static void ReadBackwards(const LuaState& lua, int firstIndex, Arguments& arguments) {
    if constexpr (Count > 0) {
      using Argument = std::tuple_element_t<Count - 1, Arguments>;
      std::get<Count - 1>(arguments) = lua.Get<Argument>(firstIndex + static_cast<int>(Count) - 1);
      ReadBackwards<Count - 1>(lua, firstIndex, arguments);
    }
  }

  template <auto Function, class... Self>
  static decltype(auto) Invoke(const LuaState& lua, int firstIndex, Self&... self) {
    decltype(ArgumentsOf(Function)) arguments;
    ReadBackwards<std::tuple_size_v<decltype(arguments)>>(lua, firstIndex, arguments);
    return std::apply(Function, std::tuple_cat(std::tie(self...), std::move(arguments)));
  }

  template <class Result>
  static int PushResult(const LuaState& lua, const Result& result) {
    if constexpr (std::is_enum_v<Result> ||
                  (std::is_integral_v<Result> && !std::is_same_v<Result, bool>)) {
      lua.Push(static_cast<double>(result));
    } else {
      lua.Push(result);
    }
    return 1;
  }
};

}  // namespace ZazeDovo::Engine::Lua
