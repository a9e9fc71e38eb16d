#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ruleset/loadedruleset.h"
#include "tests/testmanager.h"

namespace ZazeDovo::Engine::Updater {
class SharedCounterObserver;
}

namespace ZazeDovo::Engine::RuleSet {

// Owns the current rule set and replaces it when another appears: the revision that an updater
// publishes through the shared counter or, without a counter, the latest index on disk. A counter
// that names a revision whose index the folder lacks is not the folder's: the set in force stays,
// and without one the latest index on disk is loaded. Any thread may call anything. A load runs on
// the thread that notices the need, and the others wait for it.
//
// While a set is in force, a published revision replaces it only once it is whole: every
// component of its index kept, every file mapped and loaded, every script compiled. Otherwise the
// set stays, and the revision is tried again only when the counter moves, on a reload, or once a
// second has passed. Without a set in force, a published revision that cannot be mapped or is not
// whole leaves none, and one that fails to load raises its failure. A load from disk releases the
// old set before it parses the new one, so its failure leaves none; then each request tries again.
// A new set without "core" becomes current, but the load that made it so raises
// VORN_E_UNEXPECTED. Having no root folder or no rule set raises VORN_E_NO_RULE_SET.
class RulesManager final {
 public:
  using CoreChangedCallback = void (*)();

  RulesManager() = default;
  explicit RulesManager(const std::string& root) { LoadRuleSet(root); }

  // Turns to that root folder, and forgets the callback.
  void LoadRuleSet(const std::string& root);

  // Without a shared counter this loads even when the index has not changed.
  void ReloadRuleSet();

  // Looks for a newer set first. The set stays usable after it has been replaced, but not beyond
  // the manager's life.
  std::shared_ptr<const LoadedRuleSet> GetRuleSet();

  // These two never load.
  DWORD GetRevision() const;
  std::string GetVersionString() const;

  // Called after a load that changed the version of "core". It may call the manager.
  void SetCoreChangedCallback(CoreChangedCallback callback);

 private:
  std::shared_ptr<const LoadedRuleSet> GetCurrent() const;
  std::shared_ptr<const LoadedRuleSet> GetCurrentIfUpToDate() const;
  void LoadNewRuleset(bool force);
  void LoadFromMemory(Updater::SharedCounterObserver& observer, bool force);
  void LoadFromDisk(bool force);
  std::shared_ptr<const LoadedRuleSet> LoadPublished(Updater::SharedCounterObserver& observer,
                                                     DWORD revision, bool retry);
  std::shared_ptr<LoadedRuleSet> MapWholeRevision(DWORD revision) const;
  void MakeCurrent(std::shared_ptr<const LoadedRuleSet> ruleSet, std::int32_t oldCore);
  bool HasSetOfRoot() const;
  static bool IsNewRevision(DWORD revision, const LoadedRuleSet& current);
  static bool HoldsRevision(const std::string& root, DWORD revision);
  static std::int32_t CoreVersionOf(const LoadedRuleSet* ruleSet);  // 0 without "core".

  // The published revision that last failed to load. Scans leave it alone for a while, as long as
  // a set is in force.
  struct Failure {
    DWORD revision;
    std::chrono::steady_clock::time_point time;
    // Whether to leave that revision alone for now.
    bool Covers(DWORD published) const;
  };

  const Tests::TestManager m_tests;

  mutable std::recursive_mutex m_mutex;
  std::string m_root;
  std::shared_ptr<const LoadedRuleSet> m_current;
  // The index last read from disk, as long as it names the components of the current set.
  std::shared_ptr<const ComponentIndex> m_checkedIndex;
  std::optional<Failure> m_failure;
  CoreChangedCallback m_coreChanged = nullptr;
};

}  // namespace ZazeDovo::Engine::RuleSet
