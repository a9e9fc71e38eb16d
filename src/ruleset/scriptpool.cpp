#include "ruleset/scriptpool.h"

#include <algorithm>
#include <cstdio>

#include "common/ioutils.h"
#include "common/sanitizers.h"
#include "common/threadstack.h"
#include "lua/luaapi.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

// Scripts call one another through new leases. Lua limits the recursion only within each state, so
// a runaway one would overflow the host's stack. A nested lease needs a level to spare and room on
// the thread's stack for all that one more level may do. The deepest of that is a regular
// expression that recurses as far as it may on the caller's stack. Measured from a lease, it takes
// 51.6 KiB in the optimised build, 37.3 KiB in the 32-bit one, 55.7 KiB under AddressSanitizer and
// 52.1 KiB under ThreadSanitizer; the reserve keeps 3.4 KiB or more to spare.
constexpr int kMaxNestedLeases = 100;
// Where the engine cannot learn how much stack is left, such as on a stack that the host made
// itself, leases nest only as deep as the smallest stack that a scan is documented to run on
// holds: 64 KiB (96 under AddressSanitizer), where regular expressions move to a stack of their
// own. Under AddressSanitizer the scan itself takes up to 28 KiB of it and each level 3.4 KiB.
constexpr int kMaxNestedLeasesOnUnknownStack = 16;
constexpr std::size_t kStackForNestedLease = std::size_t{kAddressSanitizer    ? 60
                                                         : kThreadSanitizer   ? 56
                                                         : sizeof(void*) == 4 ? 41
                                                                              : 55}
                                             << 10;
thread_local int openLeases = 0;

bool HasRoomForNestedLease() {
  if (openLeases > kMaxNestedLeases) return false;
  const std::optional<std::size_t> left = StackLeft();
  if (!left) return openLeases <= kMaxNestedLeasesOnUnknownStack;
  return *left >= kStackForNestedLease;
}

bool IsReadable(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// Lua's own file searcher, over the files that the pool holds: the same templates of package.path,
// taken in the same order, and the same chunk names and messages. A template whose file is not
// held but is on the disk ends the search, so that Lua's searcher takes that file, as it would.
int SearchHeldFiles(lua_State* state) {
  const auto& files =
      *static_cast<const ScriptPool::Files*>(lua_touserdata(state, lua_upvalueindex(1)));
  const char* name = luaL_checkstring(state, 1);
  const char* fileName = luaL_gsub(state, name, ".", "/");
  lua_getfield(state, LUA_ENVIRONINDEX, "path");
  const char* path = lua_tostring(state, -1);
  if (!path) return 0;
  for (std::string_view templates(path); !templates.empty();) {
    const std::size_t end = std::min(templates.find(';'), templates.size());
    const std::string_view pattern = templates.substr(0, end);
    templates.remove_prefix(std::min(end + 1, templates.size()));
    if (pattern.empty()) continue;
    lua_pushlstring(state, pattern.data(), pattern.size());
    const char* candidate = luaL_gsub(state, lua_tostring(state, -1), "?", fileName);
    const auto held = files.find(std::string_view(candidate));
    if (held == files.end()) {
      if (IsReadable(candidate)) return 0;
      lua_pop(state, 2);
      continue;
    }
    const std::string_view chunk = ScriptPool::AsModuleChunk(held->second);
    lua_pushfstring(state, "@%s", candidate);
    if (luaL_loadbuffer(state, chunk.data(), chunk.size(), lua_tostring(state, -1)) != 0) {
      luaL_error(state, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", name,
                 candidate, lua_tostring(state, -1));
    }
    return 1;
  }
  return 0;
}

}  // namespace

void ScriptPool::Load(const std::string& name, std::istream& stream) {
  const std::streamoff size = stream.seekg(0, std::ios::end).tellg();
  if (size <= 0) Raise(VORN_E_INVALID_ARGUMENT);
  std::string script = IOUtils::ReadToEnd(stream.seekg(0));
  if (std::ssize(script) < size) Raise(VORN_E_UNEXPECTED);
  m_scripts.try_emplace(name, std::move(script));
}

std::optional<std::string_view> ScriptPool::FindScript(std::string_view name) const {
  const auto script = m_scripts.find(name);
  if (script == m_scripts.end()) return std::nullopt;
  return script->second;
}

std::string_view ScriptPool::AsModuleChunk(std::string_view bytes) {
  if (!bytes.starts_with('#')) return bytes;
  const std::size_t end = bytes.find('\n');
  return end == std::string_view::npos ? "\n" : bytes.substr(end);
}

std::unique_ptr<Lua::LuaState> ScriptPool::Get(std::string_view name) const {
  auto state = TakeIdleState(name);
  return state ? std::move(state) : CreateState(name);
}

void ScriptPool::Release(std::unique_ptr<Lua::LuaState> state) const {
  if (!state) {
    VORN_TRACE("ScriptPool::Release()  Got the NULL stack to release");
    Raise(VORN_E_LUA_NULL_STATE);
  }
  const std::scoped_lock lock(m_idleMutex);
  auto& idle = m_idle[state->GetName()];
  idle.push_back(std::move(state));
}

std::unique_ptr<Lua::LuaState> ScriptPool::TakeIdleState(std::string_view name) const {
  const std::scoped_lock lock(m_idleMutex);
  const auto idle = m_idle.find(name);
  if (idle == m_idle.end() || idle->second.empty()) return nullptr;
  auto state = std::move(idle->second.front());
  idle->second.pop_front();
  return state;
}

std::unique_ptr<Lua::LuaState> ScriptPool::CreateState(std::string_view name) const {
  const auto script = m_scripts.find(name);
  if (script == m_scripts.end()) {
    VORN_TRACE("Couldn't find script ", name,
               ". ScriptPool::Get should be called after ScriptPool::Load");
    Raise(VORN_E_LUA_SCRIPT_NOT_FOUND);
  }
  const std::scoped_lock lock(m_creationMutex);
  auto state = std::make_unique<Lua::LuaState>(m_packagePath);
  if (!m_heldFiles.empty()) state->AddModuleSearcher(SearchHeldFiles, &m_heldFiles);
  state->SetName(script->first);
  try {
    state->Load(script->second, script->first.c_str());
  } catch (const VornResultException& error) {
    VORN_TRACE("Exception in loading the Script on stack", Hex{error.GetResult()});
    throw;
  }
  return state;
}

LuaStateRAII::LuaStateRAII(const ScriptPool& pool, std::string_view name) : m_pool(pool) {
  if (openLeases > 0 && !HasRoomForNestedLease()) Raise(VORN_E_LUA_RUNTIME);
  m_state = pool.Get(name);
  ++openLeases;
}

// The collection frees the scan's nodes now and on the scan's thread. A state whose collection
// fails is closed.
LuaStateRAII::~LuaStateRAII() {
  TraceAndGoOn([this] {
    m_state->CollectGarbage();
    m_pool.Release(std::move(m_state));
  });
  --openLeases;
}

}  // namespace ZazeDovo::Engine::RuleSet
