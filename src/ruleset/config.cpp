/*
 * Gives each configuration file a Lua state of its own and merges the global `config` that it
 * leaves there into one map of settings, which Find searches.
 */
#include "ruleset/config.h"

#include "lua/luastate.h"

namespace ZazeDovo::Engine::RuleSet {

void Config::Load(const std::string& name, std::istream& stream) {
  try {
    Lua::LuaState state("");
    state.LoadFromStream(stream, nullptr);
    // A first `config` that is no table of settings is accepted; only a further file fails.
    if (m_settings.Get<VariantMap>().empty()) {
      m_settings = state.GetGlobal("config");
    } else {
      CheckAndAdd(*VerifyPointer(state.GetGlobal("config").GetIf<VariantMap>()));
    }
  } catch (...) {
    VORN_TRACE("RuleSet::Config: Unable to load the file: ", name);
    throw;
  }
}

void Config::CheckAndAdd(const VariantMap& items) {
  for (const auto& item : items) {
    // insert leaves the value that is already there, so on a clash the earlier setting stands, and
    // the items added before the clash stay too.
    if (!m_settings.Get<VariantMap>().insert(item).second) Raise(VORN_E_DUPLICATE_KEY);
  }
}

const Variant* Config::Find(std::string_view key) const {
  // A first `config` may have left something other than a table here; every key then counts as
  // absent.
  const auto* settings = m_settings.GetIf<VariantMap>();
  return settings ? FindValue(*settings, key) : nullptr;
}

}  // namespace ZazeDovo::Engine::RuleSet
