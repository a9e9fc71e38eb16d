#include "common/preferenceset.h"

#include <cstdlib>
#include <mutex>

#include "common/fileutils.h"
#include "common/neverdestroyed.h"
#include "lua/luastate.h"

namespace ZazeDovo::Engine::Common::Config {
namespace {

// A loaded set never changes: a load publishes a new one, and readers keep the old one alive.
class GlobalPreferences final {
 public:
  static GlobalPreferences& Instance() {
    static const NeverDestroyed<GlobalPreferences> instance;
    return *instance;
  }

  void Publish(std::shared_ptr<const PreferenceSet> set) {
    const std::scoped_lock lock(m_mutex);
    m_set.swap(set);
  }

  std::shared_ptr<const Variant> Get(std::string_view key) {
    const std::scoped_lock lock(m_mutex);
    const Variant* value = m_set ? m_set->Get(key) : nullptr;
    return value ? std::shared_ptr<const Variant>(m_set, value) : nullptr;
  }

 private:
  std::mutex m_mutex;
  std::shared_ptr<const PreferenceSet> m_set;
};

std::string FindConfigFile(const char* folder) {
  if (!folder) folder = std::getenv("OKT_CONFIG_PATH");
  if (!folder) folder = "/config";
  return FileUtils::JoinPath(*folder ? folder : ".", "zazedovo.cfg");
}

}  // namespace

bool PreferenceSet::Load(const std::string& path) {
  Lua::LuaState state("");
  try {
    state.LoadFromFile(path);
    m_values = state.GetGlobal("config");
    return true;
  } catch (const VornResultException& error) {
    m_values = VariantMap();
    VORN_TRACE("Failed to open config file ", path, Hex{error.GetResult()});
    return false;
  }
}

const Variant* PreferenceSet::Get(std::string_view key) const {
  const auto* map = m_values.GetIf<VariantMap>();
  return map ? FindValue(*map, key) : nullptr;
}

bool LoadConfigFile(const char* folder) {
  auto set = std::make_shared<PreferenceSet>();
  const bool loaded = set->Load(FindConfigFile(folder));
  GlobalPreferences::Instance().Publish(std::move(set));
  return loaded;
}

std::shared_ptr<const Variant> GetConfigValue(std::string_view key) {
  return GlobalPreferences::Instance().Get(key);
}

bool GetConfigFlag(std::string_view key) {
  const auto value = GetConfigValue(key);
  return value && value->Is<bool>() && value->Get<bool>();
}

std::optional<double> GetConfigNumber(std::string_view key) {
  const auto value = GetConfigValue(key);
  if (!value || !value->Is<double>()) return std::nullopt;
  return value->Get<double>();
}

std::optional<std::string> GetConfigText(std::string_view key) {
  const auto value = GetConfigValue(key);
  if (!value || !value->Is<QzString>()) return std::nullopt;
  return std::string(value->Get<QzString>());
}

}  // namespace ZazeDovo::Engine::Common::Config

namespace ZazeDovo::Engine::Common::Debug {

bool Trace::ConfigureFromConfig() {
  const auto integer = [](std::string_view key) -> std::int64_t {
    return Saturate<std::int32_t>(Config::GetConfigNumber(key).value_or(0));
  };
  TraceSettings settings;
  settings.enabled = integer("trace") != 0;
  settings.folder = Config::GetConfigText("tracePath").value_or(settings.folder);
  settings.sizeCap = integer("traceMaxFileSize") * 1024;
  settings.functionNames = integer("traceFuncNames") != 0;
  settings.copyToStdErr = Config::GetConfigFlag("traceToStdErr");
  return Configure(settings);
}

}  // namespace ZazeDovo::Engine::Common::Debug
