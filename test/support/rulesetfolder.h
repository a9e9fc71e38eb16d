#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruleset/loadedruleset.h"
#include "support/scopedconfig.h"
#include "support/tempfolder.h"

namespace ZazeDovo::Engine {

// A temporary rule-set folder. While it lives, the loaded configuration gives it an obfuscation
// key and a shared counter of its own, whose semaphore goes with it.
//
//   const RuleSetFolder folder({{"config", "config.lua", "config = {thresholdDropout = true}"}});
//   const auto ruleSet = folder.Load();
class RuleSetFolder final {
 public:
  struct File {
    std::string type;  // As in a manifest.
    std::string path;
    std::string content;
    bool hide = false;
  };

  // Without a component or an index.
  RuleSetFolder();
  // With version 1 of "core" in revision 1.
  explicit RuleSetFolder(const std::vector<File>& coreFiles);
  ~RuleSetFolder();

  // Writes the files and a manifest that ends in those Lua statements. The next index lists it.
  void AddComponent(const std::string& name, std::int32_t version, const std::vector<File>& files,
                    std::string_view manifestStatements = "");
  void WriteIndex(DWORD revision = 1) const;

  // Loads the configuration anew, with more fields: Configure("gcForce = true").
  void Configure(std::string_view fields);
  // Holds "zazedovo.cfg", until the next Configure.
  std::string GetConfigFolder() const { return m_config->GetFolder().Path(); }

  std::string GetRoot() const { return m_root.Path(); }
  const TempFolder& GetFolder() const { return m_root; }
  const std::string& GetCounterKey() const { return m_counterKey; }
  // Removes the counter's semaphore, whoever made it, as a command of the administrator's would.
  void RemoveCounter() const;

  // The latest revision from disk, or the given one through mappings. The set has a test manager
  // of its own, and needs the folder only for Lua modules.
  std::shared_ptr<const RuleSet::LoadedRuleSet> Load() const;
  std::shared_ptr<const RuleSet::LoadedRuleSet> LoadMapped(DWORD revision = 1) const;

 private:
  TempFolder m_root;
  TempFolder m_keys;
  std::string m_counterKey;
  std::optional<ScopedConfig> m_config;
  std::map<std::string, std::string> m_indexEntries;  // By component.
};

// The contents of the binary files.
struct IPv4Range {
  const char* first;
  const char* last;
  DWORD mask;
};
std::string IPv4ListFile(const std::vector<IPv4Range>& ranges);
std::string HashListFile(const std::vector<std::string>& keys);
std::string RegexFile(const std::vector<std::string>& patterns);

}  // namespace ZazeDovo::Engine
