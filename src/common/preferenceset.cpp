#include "common/preferenceset.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "common/fileutils.h"
#include "common/forksafety.h"
#include "common/neverdestroyed.h"
#include "common/threadowned.h"
#include "lua/luastate.h"

namespace ZazeDovo::Engine::Common::Config {
namespace {

// A loaded set never changes: a load publishes a new one, and readers keep the old one alive.
// Scanning threads read settings for every node, so each thread keeps its own reference to the
// current set and looks at the shared state only when a load has bumped the generation.
class GlobalPreferences final {
 public:
  using Set = std::shared_ptr<const PreferenceSet>;

  static GlobalPreferences& Instance() {
    static const NeverDestroyed<GlobalPreferences> instance;
    return *instance;
  }

  void Publish(Set set) {
    const std::scoped_lock lock(m_mutex);
    m_set.swap(set);
    m_generation.fetch_add(1, std::memory_order_release);
  }

  // Calls `read` with the current set, which stays alive through the call.
  template <class Read>
  auto WithCurrent(Read read) {
    // Once the thread's snapshot has gone, its last reads take the shared set.
    Snapshot* snapshot = m_snapshots.Get();
    if (!snapshot) return read(CopyShared());
    if (snapshot->generation != m_generation.load(std::memory_order_acquire)) {
      Refresh(*snapshot);  // The old set it returns may die here, outside the lock.
    }
    return read(snapshot->set);
  }

 private:
  struct Snapshot {
    std::uint64_t generation = 0;
    Set set;
  };

  // Copies of the pointer count on a control block of this thread alone, not on a shared one.
  Set Refresh(Snapshot& snapshot) {
    const std::scoped_lock lock(m_mutex);
    Set owned = m_set ? Set(m_set.get(), [shared = m_set](const PreferenceSet*) {}) : nullptr;
    snapshot.generation = m_generation.load(std::memory_order_relaxed);
    return std::exchange(snapshot.set, std::move(owned));
  }

  Set CopyShared() {
    const std::scoped_lock lock(m_mutex);
    return m_set;
  }

  const ThreadOwned<Snapshot> m_snapshots;
  Threads::ForkSafeMutex m_mutex;
  Set m_set;
  std::atomic<std::uint64_t> m_generation = 0;
};

// Made with the library: its mutex may not be made where a thread holds one that a fork waits for,
// and settings are read anywhere.
[[maybe_unused]] const GlobalPreferences& preferencesAtLoad = GlobalPreferences::Instance();

const Variant* FindIn(const GlobalPreferences::Set& set, std::string_view key) {
  return set ? set->Get(key) : nullptr;
}

// Calls `use` with the value of `key`, or null, which stays valid through the call.
template <class Use>
auto UseValue(std::string_view key, Use use) {
  return GlobalPreferences::Instance().WithCurrent(
      [&](const GlobalPreferences::Set& set) { return use(FindIn(set, key)); });
}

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
  return GlobalPreferences::Instance().WithCurrent(
      [key](const GlobalPreferences::Set& set) -> std::shared_ptr<const Variant> {
        const Variant* value = FindIn(set, key);
        return value ? std::shared_ptr<const Variant>(set, value) : nullptr;
      });
}

bool GetConfigFlag(std::string_view key) {
  return UseValue(
      key, [](const Variant* value) { return value && value->Is<bool>() && value->Get<bool>(); });
}

std::optional<double> GetConfigNumber(std::string_view key) {
  return UseValue(key, [](const Variant* value) -> std::optional<double> {
    if (!value || !value->Is<double>()) return std::nullopt;
    return value->Get<double>();
  });
}

std::optional<std::string> GetConfigText(std::string_view key) {
  return UseValue(key, [](const Variant* value) -> std::optional<std::string> {
    if (!value || !value->Is<QzString>()) return std::nullopt;
    return std::string(value->Get<QzString>());
  });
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
