// The Lua classes "Regex" and "RegexOptions".

#include "lua/luadatatype.h"
#include "ree/regex.h"

namespace ZazeDovo::Engine::RegexEngine {
namespace {

// Unlike a generated binding, reads the pattern first.
int NewWithOptions(Lua::LuaState& state) {
  // Stays valid until the function returns, since the string remains at index 1 of the stack.
  const auto* pattern = state.Get<const char*>(1);
  // An empty pointer is accepted and means default options; nil is no engine object and throws.
  const auto options = state.Get<std::shared_ptr<RegexOptions>>(2);
  // The conditional yields a temporary in both cases, so the constructor gets a copy and not the
  // script's own options object.
  state.Push(std::make_shared<Regex>(pattern, options ? *options : RegexOptions()));
  return 1;
}

}  // namespace

// A table has one value to a name, so the constructor with options needs a name of its own.
Lua::ClassDescription Regex::GetMethods() {
  return {"Regex",
          {{"new", Lua::DataType<Regex>::LuaConstructor<const char*>},
           {"new2", Lua::HostFunction<NewWithOptions>}},
          {}};
}

// A script makes the options with "new", changes them through the setters and passes them as
// argument 2 of "new2" of Regex.
Lua::ClassDescription RegexOptions::GetMethods() {
  using Bind = Lua::DataType<RegexOptions>;
  return {"RegexOptions",
          {{"new", Bind::LuaConstructor<>}},
          {{"SetNoOpts", Bind::LuaMethodVoid<&RegexOptions::SetNoOpts>},
           {"SetNoCase", Bind::LuaMethodVoid<&RegexOptions::SetNoCase>},
           {"SetDotAll", Bind::LuaMethodVoid<&RegexOptions::SetDotAll>},
           {"SetExMode", Bind::LuaMethodVoid<&RegexOptions::SetExMode>},
           {"SetMltLne", Bind::LuaMethodVoid<&RegexOptions::SetMltLne>},
           {"SetNewlCr", Bind::LuaMethodVoid<&RegexOptions::SetNewlCr>},
           {"SetNewlLf", Bind::LuaMethodVoid<&RegexOptions::SetNewlLf>},
           {"SetNlCrLf", Bind::LuaMethodVoid<&RegexOptions::SetNlCrLf>},
           {"SetNwlAny", Bind::LuaMethodVoid<&RegexOptions::SetNwlAny>}}};
}

}  // namespace ZazeDovo::Engine::RegexEngine
