#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ruleset/loadedruleset.h"
#include "tests/testmanager.h"

namespace ZazeDovo::Engine::Updater {
class SharedCounterObserver;
}

namespace ZazeDovo::Engine::RuleSet {

// Owns the current rule set and replaces it when another appears: the revision that an updater
// publishes through the shared counter or, without a counter, the latest index on disk. A counter
// that names a revision whose index the folder lacks is not the folder's: the set in force stays,
// and without one the latest index on disk is loaded. Any thread may call anything.
//
// While a set is in force, a request that finds a newer published revision starts its load on a
// thread of the manager's and goes on with the set in force, as every request does until the new
// set is current. It replaces the set only once it is whole: every component of its index kept,
// every file mapped and loaded, every rules file run without error, every script and module
// compiled, and "core" present. Otherwise the set stays, and the revision is tried again only
// when the counter moves, on a reload, or once a second has passed.
//
// Without a set in force, or without a counter, the request loads on its own thread and the
// others wait for it. A published revision that cannot be mapped or is not whole then leaves no
// set, and one that fails to load raises its failure; either is tried once more when the counter
// moved meanwhile. A load from disk releases the old set before it parses the new one, so its
// failure leaves none; then each request tries again. A new set without "core" becomes current
// there, but the load that made it so raises VORN_E_UNEXPECTED. Having no root folder or no rule
// set raises VORN_E_NO_RULE_SET.
class RulesManager final {
 public:
  using CoreChangedCallback = void (*)();

  RulesManager() = default;
  explicit RulesManager(const std::string& root) { LoadRuleSet(root); }
  // Waits for a load in progress.
  ~RulesManager() = default;
  RulesManager(const RulesManager&) = delete;
  RulesManager& operator=(const RulesManager&) = delete;

  // Turns to that root folder, and forgets the callback.
  void LoadRuleSet(const std::string& root);

  // Loads on the caller's thread, after a load in progress. Without a shared counter this loads
  // even when the index has not changed; with one, it raises the failure of a published revision
  // that it could not take, and the set in force stays.
  void ReloadRuleSet();

  // Looks for a newer set first. The set stays usable after it has been replaced, but not beyond
  // the manager's life.
  std::shared_ptr<const LoadedRuleSet> GetRuleSet();

  // These two never load.
  DWORD GetRevision() const;
  std::string GetVersionString() const;

  // Called after a load that changed the version of "core", on the thread that loaded and with no
  // lock held. It may call the manager.
  void SetCoreChangedCallback(CoreChangedCallback callback);

 private:
  // The published revision that last failed to load. Scans leave it alone for a while, as long as
  // a set is in force.
  struct Failure {
    DWORD revision;
    std::chrono::steady_clock::time_point time;
    // Whether to leave that revision alone for now.
    bool Covers(DWORD published) const;
  };

  // What a request makes of the revision that the counter names.
  enum class Published { InForce, Failed, Foreign, New };

  std::shared_ptr<const LoadedRuleSet> GetCurrent() const;
  std::shared_ptr<const LoadedRuleSet> GetCurrentIfUpToDate() const;
  std::shared_ptr<const LoadedRuleSet> GetSetOfRoot() const;  // Null when none is in force.
  Published Judge(DWORD revision, const LoadedRuleSet* inForce, bool force) const;

  void LoadOnThisThread(bool force);
  std::shared_ptr<const LoadedRuleSet> StartLoadBesideScans();
  void LoadBesideScans();
  void LoadNewRuleset(bool force);
  void LoadFromMemory(Updater::SharedCounterObserver& observer, bool force);
  void TakePublished(Updater::SharedCounterObserver& observer, DWORD revision,
                     const std::shared_ptr<const LoadedRuleSet>& inForce);
  std::shared_ptr<LoadedRuleSet> LoadPublished(Updater::SharedCounterObserver& observer,
                                               DWORD& revision, const LoadedRuleSet* inForce,
                                               bool& mapped) const;
  std::shared_ptr<LoadedRuleSet> LoadRevision(DWORD revision, const LoadedRuleSet* inForce,
                                              bool& mapped) const;
  void LoadFromDisk(bool force);
  void MakeCurrent(std::shared_ptr<const LoadedRuleSet> ruleSet, std::int32_t oldCore);
  bool ReleaseReplacedSet();
  std::shared_ptr<const LoadedRuleSet> TakeReplacedSet();
  void RememberFailure(DWORD revision);
  bool HasSetOfRoot() const;
  static bool HoldsRevision(const std::string& root, DWORD revision);
  static std::int32_t CoreVersionOf(const LoadedRuleSet* ruleSet);  // 0 without "core".

  const Tests::TestManager m_tests;

  // One load at a time. Recursive, since the callback may reload.
  std::recursive_mutex m_loadMutex;

  // Guards the members below; never held while loading or calling out.
  mutable std::mutex m_stateMutex;
  std::string m_root;
  std::shared_ptr<const LoadedRuleSet> m_current;
  // The set that the last load replaced, for the thread that loaded it to release.
  std::shared_ptr<const LoadedRuleSet> m_replaced;
  // The index last read from disk, as long as it names the components of the current set.
  std::shared_ptr<const ComponentIndex> m_checkedIndex;
  std::optional<Failure> m_failure;
  CoreChangedCallback m_coreChanged = nullptr;
  bool m_loadingBesideScans = false;
  // Last, so that it is joined before the rest goes.
  std::jthread m_loader;
};

}  // namespace ZazeDovo::Engine::RuleSet
