#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/forksafety.h"
#include "lua/luastate.h"
#include "ruleset/irulesetloader.h"

namespace ZazeDovo::Engine::RuleSet {

// Keeps the scripts of a rule set, and Lua states that have already run them. One thread fills the
// pool; then any number lease from it. A state keeps its globals from one lease to the next.
class ScriptPool final : public IRuleSetLoader {
 public:
  // Bytes by full path, which the owner keeps for the pool's life.
  using Files = std::map<std::string, std::string_view, std::less<>>;

  using IRuleSetLoader::Load;

  // Stores the whole stream; the first script of a name stays. Raises VORN_E_INVALID_ARGUMENT for
  // an empty one.
  void Load(const std::string& name, std::istream& stream) override;

  // The package.path of the states.
  void ClearPackagePath() { m_packagePath.clear(); }
  void AppendPackagePath(std::string_view path) { m_packagePath += path; }

  // Files that `require` in the pool's states finds here first, where the package path would find
  // them on the disk, so that it needs nothing of the disk while they are there.
  void HoldFiles(Files files) { m_heldFiles = std::move(files); }

  // The stored script of that name.
  std::optional<std::string_view> FindScript(std::string_view name) const;

  // The chunk that `require` would compile from a file of these bytes: a first line that begins
  // with "#" counts as empty.
  static std::string_view AsModuleChunk(std::string_view bytes);

  // The state of that script that has been idle longest, or a new one. Raises
  // VORN_E_LUA_SCRIPT_NOT_FOUND, or the failure of the script's top-level code.
  std::unique_ptr<Lua::LuaState> Get(std::string_view name) const;
  void Release(std::unique_ptr<Lua::LuaState> state) const;

 private:
  std::unique_ptr<Lua::LuaState> TakeIdleState(std::string_view name) const;
  std::unique_ptr<Lua::LuaState> CreateState(std::string_view name) const;

  std::map<std::string, std::string, std::less<>> m_scripts;
  std::string m_packagePath;
  Files m_heldFiles;

  // States are built one at a time, without holding up the leases of idle ones. Building one runs
  // the script's top-level code, for as long as that takes, so a fork does not wait for it; it
  // reads only what the pool was filled with, and a child that the fork left without the building
  // thread builds its own.
  mutable Threads::LongHeldMutex m_creationMutex;
  mutable Threads::ForkSafeMutex m_idleMutex;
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
