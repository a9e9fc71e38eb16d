#include "lua/luaobject.h"

#include <new>
#include <optional>

#include "lua/luaapi.h"
#include "lua/luaexception.h"

namespace ZazeDovo::Engine::Lua {
namespace {

// Recognised by its size and tag, not by its metatable, which a script can put on any user data.
struct Object {
  static constexpr char kTag{};

  const char* tag = &kTag;
  std::optional<Variant> value;
};

Object* ToObject(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != sizeof(Object)) {
    return nullptr;
  }
  auto* object = static_cast<Object*>(lua_touserdata(state, index));
  return object->tag == &Object::kTag ? object : nullptr;
}

}  // namespace

void PushObject(lua_State* state, const Variant& value) {
  auto* object = new (lua_newuserdata(state, sizeof(Object))) Object;
  luaL_getmetatable(state, kMetatableName);
  if (!lua_istable(state, -1)) throw LuaException();
  lua_setmetatable(state, -2);
  object->value = value;  // Only now is there a finalizer to release it.
}

bool IsObject(lua_State* state, int index) { return ToObject(state, index) != nullptr; }

const Variant* GetObjectValue(lua_State* state, int index) {
  const Object* object = ToObject(state, index);
  if (!object) throw LuaException();
  return object->value ? &*object->value : nullptr;
}

int Finalizer(lua_State* state) {
  if (Object* object = ToObject(state, 1)) object->value.reset();
  return 0;
}

}  // namespace ZazeDovo::Engine::Lua
