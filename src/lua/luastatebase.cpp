#include "lua/luastatebase.h"

#include <exception>

#include "common/ioutils.h"
#include "common/numeric.h"
#include "common/preferenceset.h"
#include "common/trace.h"
#include "lua/luaapi.h"
#include "lua/luaclasses.h"
#include "lua/luaclibrary.h"
#include "lua/luadatatype.h"
#include "lua/luaexception.h"
#include "lua/luamemory.h"

namespace ZazeDovo::Engine::Lua {
namespace {

// Half of Lua's own default: pooled states live long, and their garbage holds whole messages.
constexpr int kDefaultCollectorPause = 100;

struct ProtectedCall {
  const std::function<void()>& body;
  std::exception_ptr failure;
};

// Lua would swallow the engine's exceptions, so they are carried around it. Its own error is no
// standard exception and passes.
int RunProtectedCall(lua_State* state) {
  auto& call = *static_cast<ProtectedCall*>(lua_touserdata(state, 1));
  lua_pop(state, 1);
  try {
    call.body();
  } catch (const std::exception&) {
    call.failure = std::current_exception();
  }
  return 0;
}

double GetAddOperand(const LuaState& state, int index) {
  switch (state.GetType(index)) {
    case LuaType::Nil:
      return 0;
    case LuaType::Boolean:
      return state.Get<bool>(index) ? 1 : 0;
    case LuaType::Number:
      return state.Get<double>(index);
    default:
      Raise(VORN_E_BAD_OPERAND);
  }
}

int Add(LuaState& state) {
  const double left = GetAddOperand(state, 1);
  state.Push(left + GetAddOperand(state, 2));
  return 1;
}

// Lets rules count hits: true + true is 2, and nil counts as 0.
void EnableAdditionOfBooleans(lua_State* state) {
  lua_createtable(state, 0, 1);
  const int metatable = lua_gettop(state);
  lua_pushcfunction(state, HostFunction<Add>);
  lua_setfield(state, metatable, "__add");

  lua_pushboolean(state, false);
  lua_pushnumber(state, 0);
  lua_pushnil(state);
  for (int sample = metatable + 1; sample <= lua_gettop(state); ++sample) {
    lua_pushvalue(state, metatable);
    lua_setmetatable(state, sample);
  }
  lua_settop(state, metatable - 1);
}

int StringWriter(lua_State* /*state*/, const void* block, std::size_t size, void* output) {
  static_cast<std::string*>(output)->append(static_cast<const char*>(block), size);
  return 0;
}

}  // namespace

vorn_result LuaStatusToResult(int status) {
  switch (status) {
    case 0:
      return 0;
    case LUA_ERRRUN:
      return VORN_E_LUA_RUNTIME;
    case LUA_ERRSYNTAX:
      return VORN_E_LUA_SYNTAX;
    case LUA_ERRMEM:
      return VORN_E_LUA_MEMORY;
    case LUA_ERRERR:
      return VORN_E_LUA_ERROR_HANDLER;
    default:
      return VORN_E_LUA_OTHER;
  }
}

// Delegating makes the destructor close the interpreter when Initialize fails.
LuaStateBase::LuaStateBase() : LuaStateBase(std::make_unique<LuaMemory>()) {
  Protected([this] { Initialize(); });
}

LuaStateBase::LuaStateBase(std::unique_ptr<LuaMemory> memory)
    : m_memory(std::move(memory)),
      m_state(VerifyPointer(LuaMemory::NewState(*m_memory))),
      m_borrowed(false) {}

LuaStateBase::LuaStateBase(lua_State* state) : m_state(VerifyPointer(state)), m_borrowed(true) {}

LuaStateBase::~LuaStateBase() {
  if (!m_borrowed) TraceAndGoOn([this] { lua_close(m_state); });
}

void LuaStateBase::Initialize() const {
  luaL_openlibs(m_state);
  ReplaceForkUnsafeFunctions(m_state);
  RegisterEngineClasses(m_state);
  EnableAdditionOfBooleans(m_state);
  const double pause = Common::Config::GetConfigNumber("gcPause").value_or(kDefaultCollectorPause);
  lua_gc(m_state, LUA_GCSETPAUSE, Saturate<int>(pause));
}

void LuaStateBase::Protected(const std::function<void()>& body) const {
  ProtectedCall call{body, nullptr};
  if (const int status = lua_cpcall(m_state, RunProtectedCall, &call)) RaiseFailedCall(status);
  if (!call.failure) return;
  try {
    std::rethrow_exception(call.failure);
  } catch (const LuaException&) {
    Raise(VORN_E_LUA_UNCONVERTIBLE);
  }
}

void LuaStateBase::CollectGarbage() const {
  Protected([this] { lua_gc(m_state, LUA_GCCOLLECT, 0); });
  if (m_memory) m_memory->GiveBackEmptySlabs();
}

int LuaStateBase::GetTop() const { return lua_gettop(m_state); }

LuaType LuaStateBase::GetType(int index) const {
  switch (lua_type(m_state, index)) {
    case LUA_TBOOLEAN:
      return LuaType::Boolean;
    case LUA_TNUMBER:
      return LuaType::Number;
    case LUA_TSTRING:
      return LuaType::String;
    case LUA_TTABLE:
      return LuaType::Table;
    case LUA_TTHREAD:
      return LuaType::Thread;
    case LUA_TFUNCTION:
      return LuaType::Function;
    case LUA_TLIGHTUSERDATA:
      return LuaType::LightUserData;
    case LUA_TUSERDATA:
      return LuaType::UserData;
    default:
      return LuaType::Nil;
  }
}

void LuaStateBase::Execute(int argumentCount, int resultCount) const {
  if (const int status = lua_pcall(m_state, argumentCount, resultCount, 0)) RaiseFailedCall(status);
  if (Common::Config::GetConfigFlag("gcForce")) lua_gc(m_state, LUA_GCCOLLECT, 0);
}

// May run unprotected, so it must not let Lua turn a number into a string, which allocates.
void LuaStateBase::RaiseFailedCall(int status) const {
  if (status == LUA_ERRRUN && GetType(-1) == LuaType::String) {
    VORN_TRACE("Luascript Error: ", lua_tostring(m_state, -1));
  } else if (status == LUA_ERRRUN && GetType(-1) == LuaType::Number) {
    VORN_TRACE("Luascript Error: ", FormatGeneral(lua_tonumber(m_state, -1), 14));
  }
  lua_pop(m_state, 1);
  Raise(LuaStatusToResult(status));
}

void LuaStateBase::Error(lua_State* state, const char* message) {
  luaL_error(state, "%s", message);
  __builtin_unreachable();
}

void LuaStateBase::LoadChunk(std::string_view chunk, const char* name) const {
  if (const int status = luaL_loadbuffer(m_state, chunk.data(), chunk.size(), name)) {
    VORN_TRACE("Error in loading buffer: ", lua_tostring(m_state, -1));
    Raise(LuaStatusToResult(status));
  }
}

void LuaStateBase::LoadChunk(std::istream& stream, const char* name) const {
  const std::string chunk = IOUtils::ReadToEnd(stream);
  if (const int status = luaL_loadbuffer(m_state, chunk.data(), chunk.size(), name)) {
    VORN_TRACE("Error in loading from stream: ", lua_tostring(m_state, -1),
               " Error Code: ", Hex{LuaStatusToResult(status)});
    Raise(LuaStatusToResult(status));
  }
}

std::string LuaStateBase::Dump() const {
  std::string chunk;
  lua_dump(m_state, StringWriter, &chunk);
  return chunk;
}

}  // namespace ZazeDovo::Engine::Lua
