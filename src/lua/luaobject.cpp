#include "lua/luaobject.h"

#include <array>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "lua/luaapi.h"
#include "lua/luaexception.h"

namespace ZazeDovo::Engine::Lua {
namespace {

constexpr std::size_t kAlternatives = std::variant_size_v<Variant::Value>;

template <class T>
struct IsSharedPointer : std::false_type {};
template <class T>
struct IsSharedPointer<std::shared_ptr<T>> : std::true_type {};

// Scripts hold many objects, and Lua's collector visits each of them again and again, so an
// object is small: a shared pointer of the value, as nodes and kinds are, stands in place; any
// other value is kept in a box of its own. Which it is, or that the object has been finalized,
// lies in the tag. An object is recognised by its size and tag, not by its metatable, which a
// script can put on any user data.
struct Object {
  static constexpr std::size_t kBoxed = kAlternatives;
  static constexpr std::size_t kFinalized = kAlternatives + 1;
  static constexpr char kTags[kAlternatives + 2]{};

  const char* tag;
  std::shared_ptr<const void> pointer;

  std::size_t GetAlternative() const { return static_cast<std::size_t>(tag - kTags); }
};

Object* ToObject(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != sizeof(Object)) {
    return nullptr;
  }
  auto* object = static_cast<Object*>(lua_touserdata(state, index));
  const std::less_equal<const char*> atMost;
  const bool tagged =
      atMost(Object::kTags, object->tag) && atMost(object->tag, Object::kTags + Object::kFinalized);
  return tagged ? object : nullptr;
}

// Sets the pointer and gives the alternative that it stands for.
std::size_t Store(const Variant& value, std::shared_ptr<const void>& pointer) {
  return std::visit(
      [&]<class T>(const T& alternative) {
        if constexpr (IsSharedPointer<T>::value) {
          pointer = alternative;
          return value.GetValue().index();
        } else {
          pointer = std::make_shared<const Variant>(value);
          return Object::kBoxed;
        }
      },
      value.GetValue());
}

Variant UnpackBoxed(const std::shared_ptr<const void>& pointer) {
  return *static_cast<const Variant*>(pointer.get());
}

template <std::size_t Alternative>
Variant Unpack(const std::shared_ptr<const void>& pointer) {
  using T = std::variant_alternative_t<Alternative, Variant::Value>;
  if constexpr (IsSharedPointer<T>::value) {
    using Element = typename T::element_type;
    return T(std::const_pointer_cast<Element>(std::static_pointer_cast<const Element>(pointer)));
  } else {
    return UnpackBoxed(pointer);  // Never stored in place.
  }
}

// The value of an object that is not finalized.
Variant Load(const Object& object) {
  using Loader = Variant (*)(const std::shared_ptr<const void>&);
  static constexpr auto kLoaders =
      []<std::size_t... Alternatives>(std::index_sequence<Alternatives...>) {
    return std::array<Loader, kAlternatives + 1>{Unpack<Alternatives>..., UnpackBoxed};
  }
  (std::make_index_sequence<kAlternatives>());
  return kLoaders[object.GetAlternative()](object.pointer);
}

}  // namespace

void PushObject(lua_State* state, const Variant& value) {
  auto* object =
      new (lua_newuserdata(state, sizeof(Object))) Object{Object::kTags + Object::kFinalized, {}};
  luaL_getmetatable(state, kMetatableName);
  if (!lua_istable(state, -1)) throw LuaException();
  lua_setmetatable(state, -2);
  // Only now is there a finalizer to release it.
  object->tag = Object::kTags + Store(value, object->pointer);
}

std::optional<Variant> GetObjectValue(lua_State* state, int index) {
  const Object* object = ToObject(state, index);
  if (!object) throw LuaException();
  if (object->GetAlternative() == Object::kFinalized) return std::nullopt;
  return Load(*object);
}

int Finalizer(lua_State* state) {
  if (Object* object = ToObject(state, 1)) {
    object->tag = Object::kTags + Object::kFinalized;
    object->pointer.reset();
  }
  return 0;
}

}  // namespace ZazeDovo::Engine::Lua
