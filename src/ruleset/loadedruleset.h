#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "ruleset/componentindex.h"
#include "ruleset/config.h"
#include "ruleset/hashlists.h"
#include "ruleset/ipv4blacklists.h"
#include "ruleset/loader.h"
#include "ruleset/manifestfile.h"
#include "ruleset/regexes.h"
#include "ruleset/scriptpool.h"
#include "tests/testmanager.h"

namespace ZazeDovo::Engine::RuleSet {

// One rule set in memory: every file of every component of one index. Once complete it never
// changes, and any number of scans share it. The test manager must outlive it.
class LoadedRuleSet final {
 public:
  using Manifests = std::map<std::string, ManifestFile, std::less<>>;  // By component.

  // Loads the latest revision from disk. A stop that is asked for ends the load at its next file,
  // with VORN_E_FAIL.
  LoadedRuleSet(const Tests::TestManager& tests, const std::string& root,
                std::stop_token stop = {});

  // Only maps the files of that revision; one call of Load completes the set.
  LoadedRuleSet(const Tests::TestManager& tests, const std::string& root, DWORD revision,
                std::stop_token stop = {});
  // Likewise for the revision that an updater is about to write, which no index file holds yet.
  LoadedRuleSet(const Tests::TestManager& tests, const std::string& root,
                const ComponentIndex::ComponentMap& components);
  void Load();

  // Why an engine would refuse a revision: the code, the component to blame ("core" when there is
  // none) and the line that was traced.
  struct Refusal {
    vorn_result code;
    std::string component;
    std::string reason;
  };
  // Whether a file of a component has passed the check before with the bytes that it has in this
  // set. Of a script only the first of its name is asked for: the pool keeps that one.
  using PassedBefore =
      std::function<bool(const std::string& component, const RuleSetFileDef& file)>;

  // Maps, loads and checks those components as an engine would before it puts them in force.
  // Nothing when it would take them. Raises nothing. `read` may hold the manifests of some of them,
  // as read from the folders that `components` names, which are then not read again.
  static std::optional<Refusal> FindRefusal(const Tests::TestManager& tests,
                                            const std::string& root,
                                            const ComponentIndex::ComponentMap& components,
                                            const PassedBefore& passed, const Manifests& read);

  // After Load, raises for what must not replace a set in force, after a trace line that says
  // why: a rules file that failed, a script or a plain module that does not compile (nothing of it
  // runs) or that cannot be read, or no "core". What has passed is not compiled again. Whether the
  // index left out a component is the index's to tell (IsWhole). A stop that is asked for ends it
  // before the next file that it compiles, with VORN_E_FAIL.
  void CheckWhole(const PassedBefore& passed) const;
  // What `inForce` holds as the same bytes has passed; a module only where `inForce` lists it as
  // a module of the same visibility.
  void CheckWhole(const LoadedRuleSet* inForce) const;

  const ComponentIndex& GetComponentIndex() const { return m_index; }
  const Manifests& GetManifests() const { return m_manifests; }
  const Config& GetConfig() const { return m_config; }
  const Regexes& GetRegexes() const { return m_regexes; }
  const IPv4BlackLists& GetIPv4BlackLists() const { return m_ipv4BlackLists; }
  const HashLists& GetHashLists() const { return m_hashLists; }
  const Loader& GetLoader() const { return m_loader; }
  const ScriptPool& GetScriptPool() const { return m_scriptPool; }
  const Tests::TestManager& GetTestManager() const { return m_tests; }

  // The name, score and descriptions of every rule. A description that is no text throws
  // boost::bad_get.
  std::string GetRulesAsXml() const;

 private:
  struct Unmapped {};
  LoadedRuleSet(const Tests::TestManager& tests, const std::string& root,
                const ComponentIndex::ComponentMap& components, Unmapped);

  void MapFiles();
  void StopIfAsked(const std::string& path) const;
  void MapFile(const std::string& folder, const std::string& path);
  void LoadComponent(const std::string& folder, const ManifestFile& manifest);
  void LoadFile(const std::string& folder, const std::string& path, IRuleSetLoader& loader,
                bool hidden) const;
  void CheckRulesFiles() const;
  void CheckScripts(const PassedBefore& passed) const;
  void CheckModules(const PassedBefore& passed) const;
  using FindChangedChunk = std::function<std::optional<std::string_view>(
      const std::string& component, const RuleSetFileDef& file)>;
  // Compiles, in one state, every file of that type for which `changed` gives a chunk. A stop that
  // is asked for ends it before the next file.
  void CompileEach(RuleSetFileDef::Type type, std::string_view kind,
                   const FindChangedChunk& changed) const;
  // Traces the reason, keeps it for FindRefusal and raises the code.
  [[noreturn]] void Refuse(vorn_result code, const std::string& component,
                           std::string reason) const;
  // The components whose folder both sets share; none unless both were read from disk. The views
  // point into this set's index.
  std::set<std::string_view> FindSharedFolders(const LoadedRuleSet& other) const;
  // The folder of a component of the set; nothing when it holds no such component.
  std::optional<std::string> FindComponentDir(const std::string& component) const;
  // The bytes of a file at its path in a component's folder: those that the set has mapped, or, for
  // a set read from disk, those that the file holds now, read into `read`. Nothing when there are
  // none.
  std::optional<std::string_view> FindFileBytes(const std::string& component,
                                                const std::string& path, std::string& read) const;

  const Tests::TestManager& m_tests;
  const std::stop_token m_stop;
  ComponentIndex m_index;
  // The component and the file that MapFiles or Load has reached.
  std::string m_componentInWork;
  mutable std::string m_fileInWork;
  std::string m_rulesFailureComponent;
  mutable std::optional<Refusal> m_refusal;
  std::map<std::string, std::shared_ptr<const MappedFile>> m_mappedFiles;  // By full path.
  Manifests m_manifests;
  Config m_config;
  Regexes m_regexes;
  IPv4BlackLists m_ipv4BlackLists;
  HashLists m_hashLists;
  Loader m_loader{m_tests, m_regexes};
  // Last, so that it goes first: closing its states runs the scripts' finalizers.
  ScriptPool m_scriptPool;
};

}  // namespace ZazeDovo::Engine::RuleSet
