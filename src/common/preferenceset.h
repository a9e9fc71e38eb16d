#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/variant.h"

// The process-wide settings from the configuration file. Any thread may read and load them. Reads
// lock nothing except a thread's first after a load, and see every load that happened before them.
namespace ZazeDovo::Engine::Common::Config {

// The `config` table of one configuration file.
class PreferenceSet final {
 public:
  // Runs the Lua script at `path`. A missing or broken one gives false and leaves the set empty.
  bool Load(const std::string& path);

  // Null when the key is absent.
  const Variant* Get(std::string_view key) const;

 private:
  Variant m_values;
};

// Replaces all settings by those of "zazedovo.cfg" in `folder`, or, when that is null, in
// $OKT_CONFIG_PATH or "/config". After a failure every key is absent.
bool LoadConfigFile(const char* folder);

// Null when the key is absent. The value stays valid across later loads.
std::shared_ptr<const Variant> GetConfigValue(std::string_view key);

// For these three, a value of another kind counts as absent.
bool GetConfigFlag(std::string_view key);
std::optional<double> GetConfigNumber(std::string_view key);
std::optional<std::string> GetConfigText(std::string_view key);

}  // namespace ZazeDovo::Engine::Common::Config
