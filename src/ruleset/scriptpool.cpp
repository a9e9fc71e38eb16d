#include "ruleset/scriptpool.h"

#include "common/ioutils.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

// Scripts call one another through new leases. Lua limits the recursion only within each state, so
// a runaway one would overflow the host's stack.
constexpr int kMaxNestedLeases = 100;
thread_local int openLeases = 0;

}  // namespace

void ScriptPool::Load(const std::string& name, std::istream& stream) {
  const std::streamoff size = stream.seekg(0, std::ios::end).tellg();
  if (size <= 0) Raise(VORN_E_INVALID_ARGUMENT);
  std::string script = IOUtils::ReadToEnd(stream.seekg(0));
  if (std::ssize(script) < size) Raise(VORN_E_UNEXPECTED);
  m_scripts.try_emplace(name, std::move(script));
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
  if (openLeases > kMaxNestedLeases) Raise(VORN_E_LUA_RUNTIME);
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
