#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "lua/luastate.h"
#include "ruleset/irulesetloader.h"

namespace ZazeDovo::Engine::RuleSet {

// Keeps the scripts of a rule set, and Lua states that have already run them. One thread fills the
// pool; then any number lease from it. A state keeps its globals from one lease to the next.
class ScriptPool final : public IRuleSetLoader {
 public:
  using IRuleSetLoader::Load;

  // Stores the whole stream; the first script of a name stays. Raises VORN_E_INVALID_ARGUMENT for
  // an empty one.
  void Load(const std::string& name, std::istream& stream) override;

  // The package.path of the states.
  void ClearPackagePath() { m_packagePath.clear(); }
  void AppendPackagePath(std::string_view path) { m_packagePath += path; }

  // Compiles every script and runs none. Raises what compiling raises for the first that does not
  // compile, after a trace line that names it.
  void CheckSyntax() const;

  // The state of that script that has been idle longest, or a new one. Raises
  // VORN_E_LUA_SCRIPT_NOT_FOUND, or the failure of the script's top-level code.
  std::unique_ptr<Lua::LuaState> Get(std::string_view name) const;
  void Release(std::unique_ptr<Lua::LuaState> state) const;

 private:
  std::unique_ptr<Lua::LuaState> TakeIdleState(std::string_view name) const;
  std::unique_ptr<Lua::LuaState> CreateState(std::string_view name) const;

  std::map<std::string, std::string, std::less<>> m_scripts;
  std::string m_packagePath;

  // States are built one at a time, without holding up the leases of idle ones.
  mutable std::mutex m_creationMutex;
  mutable std::mutex m_idleMutex;
  mutable std::map<std::string, std::deque<std::unique_ptr<Lua::LuaState>>, std::less<>> m_idle;
};

// The lease of one state, within one scope. The pool must outlive it.
class LuaStateRAII final {
 public:
  // Raises what Get does, or VORN_E_LUA_RUNTIME when the thread's leases nest too deeply: beyond
  // 100 levels, with too little of the thread's stack left for one more, or beyond 16 levels on a
  // stack whose bounds the engine cannot learn.
  LuaStateRAII(const ScriptPool& pool, std::string_view name);
  ~LuaStateRAII();
  LuaStateRAII(const LuaStateRAII&) = delete;
  LuaStateRAII& operator=(const LuaStateRAII&) = delete;

  Lua::LuaState& GetState() const { return *m_state; }

 private:
  const ScriptPool& m_pool;
  std::unique_ptr<Lua::LuaState> m_state;
};

}  // namespace ZazeDovo::Engine::RuleSet
