#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/forksafety.h"
#include "ruleset/loadedruleset.h"
#include "tests/testmanager.h"

namespace ZazeDovo::Engine::Updater {
class SharedCounterObserver;
}

namespace ZazeDovo::Engine::RuleSet {

// Owns the current rule set and replaces it when another appears: the revision that an updater
// publishes through the shared counter or, without a counter, the latest index on disk. A counter
// that names a revision whose index the folder lacks is not the folder's, and tells nothing of it.
// Any thread may call anything, and a child process forked at any moment may go on.
//
// While a set of the root is in force, a request that finds a newer set starts its load on the
// manager's loading thread and goes on with the set in force, as every request does until the new
// set is current. The new set replaces the old only once it is whole: every component of its index
// kept, every file mapped and loaded, every rules file run without error, every script and visible
// module compiled, and "core" present. A set that is not whole is left alone until the counter or
// the index on disk changes, a reload asks, or a second has passed. Without a set in force the
// request loads on its own thread, and the others wait for it.
//
// What each caller gets, by what it finds ("newer": a published revision or, without a counter, an
// index on disk that names other versions than the set in force):
//
//                           with a set in force           without one
//                           scan        reload            scan                start-up or reload
//   nothing newer           set         OK (1)            -                   -
//   newer and whole         set (2)     OK, new set       new set             OK, new set
//   newer, not mapped (3)   set         code, set stays   NO_RULE_SET         OK, no set
//   newer, fails to load    set         code, set stays   code, no set        code, no set
//   newer, fails check (4)  set         code, set stays   new set (5)         OK, new set (5)
//   foreign counter         set         OK                as without counter  as without counter
//   no root                 -           -                 NO_RULE_SET         NO_RULE_SET
//
//   (1) Without a counter a reload reads the index on disk again, as a newer one.
//   (2) The loading thread makes the new set current; a later scan gets it.
//   (3) A published revision that cannot be mapped, or whose index leaves out a component whose
//       manifest is lost or altered (VORN_E_RULESET_LOAD). From disk the latter is taken without
//       that component when no set is in force.
//   (4) A rules file that fails; a script or a visible module that does not compile, or a visible
//       module of a set from disk that cannot be read (VORN_E_CANNOT_OPEN_FILE); or no "core"
//       (VORN_E_UNEXPECTED). What the set in force holds alike is not compiled again, and a module
//       that it lists alike in a component folder that both sets share is not read: its scans
//       require that same file, so the module passes even when it cannot be read.
//   (5) Not checked, since there is nothing else to go on with; but a set without "core" raises
//       VORN_E_UNEXPECTED, once it is current, in the call that loaded it.
//
// A published revision that fails is tried once more when the counter moved meanwhile. A scan whose
// load cannot start, for want of a thread, goes on with the set in force, and a later one tries
// again.
class RulesManager final {
 public:
  using CoreChangedCallback = void (*)();

  RulesManager() = default;
  explicit RulesManager(const std::string& root) { LoadRuleSet(root); }
  // Stops a load on the loading thread at its next file, and waits for it.
  ~RulesManager() = default;
  RulesManager(const RulesManager&) = delete;
  RulesManager& operator=(const RulesManager&) = delete;

  // Turns to that root folder, and forgets the callback.
  void LoadRuleSet(const std::string& root);

  // Loads on the caller's thread, after a load in progress, and raises the failure of a newer set
  // that it could not take.
  void ReloadRuleSet();

  // Looks for a newer set first. The set stays usable after it has been replaced, but not beyond
  // the manager's life.
  std::shared_ptr<const LoadedRuleSet> GetRuleSet();

  // These two never load.
  DWORD GetRevision() const;
  std::string GetVersionString() const;

  // Called after a load that changed the version of "core", on the thread that loaded, which holds
  // the load lock but not the state lock that scans take. It may call the manager, and reload.
  void SetCoreChangedCallback(CoreChangedCallback callback);

  // For the end of the manager's use: waits for a callback that runs, runs none afterwards, stops
  // a load on the loading thread at its next file and waits for that thread. From then on no scan
  // starts a load beside the scans.
  void Stop();

 private:
  // A set that failed to load, which requests leave alone for a while as long as a set is in
  // force. A published revision is known by its number, one on disk by its latest index.
  template <class Key>
  struct Failure {
    Key key;
    std::chrono::steady_clock::time_point time;
    bool Covers(const Key& found) const;
  };
  struct DiskState {
    DWORD revision;
    std::optional<std::string> index;  // The bytes of that revision's index file.
    static DiskState Read(const std::string& root);
    bool operator==(const DiskState&) const = default;
  };

  // What a request needs to know, taken under one lock.
  struct Snapshot {
    std::shared_ptr<const LoadedRuleSet> inForce;  // Null unless a set of the root is in force.
    std::shared_ptr<const ComponentIndex> checkedIndex;
    std::optional<Failure<DWORD>> publishedFailure;
    std::shared_ptr<const Failure<DiskState>> diskFailure;
    std::uint64_t changes = 0;
    bool unfreed = false;  // Replaced sets wait with no loading thread to free them.
  };

  // What a request makes of the revision that the counter names.
  enum class Published { InForce, Failed, Foreign, New };

  // A load of a published revision: the set, or the failure and how far the load came.
  struct PublishedLoad {
    std::shared_ptr<LoadedRuleSet> ruleSet;
    std::exception_ptr failure;
    DWORD revision = 0;   // The one tried last.
    bool mapped = false;  // Whether that one was mapped whole.
  };

  using Replaced = std::shared_ptr<const LoadedRuleSet>;

  // What ends the loading thread's wait for work.
  enum class Wake { LookAgain, AllFreed, Stopped, Failed };

  // What the manager shares with the sets that it hands out: each tells the loading thread when its
  // last reference has gone, also once the manager has gone.
  struct Shared {
    // Guards the members of the manager below; never held while loading or calling out. A set's
    // last reference is never dropped under it, since unmapping a set takes a while and every
    // scan takes the lock.
    Threads::ForkSafeMutex stateMutex{Threads::ForkSafeMutex::Nesting::Outer};
    Threads::ForkSafeCondition wake;  // For the loading thread.
  };
  // The deleter of a set in force: it holds the set itself, and wakes the loading thread.
  struct Release {
    std::shared_ptr<const LoadedRuleSet> set;
    std::shared_ptr<Shared> shared;
    void operator()(const LoadedRuleSet*) noexcept;
  };

  std::shared_ptr<const LoadedRuleSet> GetCurrent() const;
  Snapshot TakeSnapshot() const;
  bool LooksNewer(const Snapshot& snapshot, bool readAgain);
  bool HasNewerSet(const Snapshot& snapshot, bool readAgain, const std::string& counterKey);
  bool NamesTheSetInForce(const LoadedRuleSet& inForce);
  Published Judge(DWORD revision, const LoadedRuleSet* inForce, bool force) const;

  std::shared_ptr<const LoadedRuleSet> StartLoadBesideScans();
  void LoadBesideScans(const std::stop_token& stop, bool look);
  void LoadAndKeepReplaced(const std::stop_token& stop, bool look);
  Wake WaitForWork(const std::stop_token& stop, std::unique_lock<Threads::ForkSafeMutex>& state);
  Replaced LoadNewRuleset(bool force, const std::stop_token& stop, const std::string& counterKey);
  Replaced LoadFromMemory(Updater::SharedCounterObserver& observer, bool force,
                          const std::stop_token& stop);
  Replaced TakePublished(Updater::SharedCounterObserver& observer, DWORD revision,
                         const std::shared_ptr<const LoadedRuleSet>& inForce,
                         const std::stop_token& stop);
  PublishedLoad LoadPublished(Updater::SharedCounterObserver& observer, DWORD revision,
                              const LoadedRuleSet* inForce, const std::stop_token& stop) const;
  PublishedLoad LoadRevision(DWORD revision, const LoadedRuleSet* inForce,
                             const std::stop_token& stop) const;
  Replaced LoadFromDisk(bool force, const std::stop_token& stop);
  Replaced TakeFromDisk(bool force, const std::shared_ptr<const LoadedRuleSet>& inForce,
                        const std::stop_token& stop);
  Replaced ReplaceFromDisk(const std::stop_token& stop);
  Replaced MakeCurrent(std::shared_ptr<const LoadedRuleSet> ruleSet, std::int32_t oldCore);
  void CallCoreChanged();
  void RememberFailure(DWORD revision);
  void RememberFailure(DiskState read);
  void ForgetLoaderInChild();
  bool HasSetOfRoot() const;
  static bool HoldsRevision(const std::string& root, DWORD revision);
  static std::int32_t CoreVersionOf(const LoadedRuleSet* ruleSet);  // 0 without "core".

  const Tests::TestManager m_tests;

  // One load at a time. Recursive, since the callback may reload.
  Threads::LongHeldMutex m_loadMutex;
  // Held while the callback runs, so that Stop can wait for it.
  Threads::LongHeldMutex m_callbackMutex;

  const std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
  Threads::ForkSafeMutex& m_stateMutex = m_shared->stateMutex;
  // m_root changes under the load lock too, so a load reads it without the state lock.
  std::string m_root;
  std::shared_ptr<const LoadedRuleSet> m_current;
  // The index last read from disk, as long as it names the components of the current set.
  std::shared_ptr<const ComponentIndex> m_checkedIndex;
  std::optional<Failure<DWORD>> m_publishedFailure;
  std::shared_ptr<const Failure<DiskState>> m_diskFailure;
  CoreChangedCallback m_coreChanged = nullptr;
  // Counts the changes of the members above, so that a scan can tell that its snapshot is old.
  std::uint64_t m_changes = 0;
  bool m_loadingBesideScans = false;
  bool m_lookAgain = false;  // A scan found a newer set while the loading thread ran.
  bool m_stopped = false;
  // The sets that loads on the loading thread replaced, as their deleters hold them: each is
  // freed there once no scan holds it.
  std::vector<std::shared_ptr<const LoadedRuleSet>> m_replaced;
  // The loading thread, last but one so that it is joined before the rest goes.
  std::unique_ptr<std::jthread> m_loader;
  // Last, so that no child forked while the rest goes runs it.
  const Threads::AfterForkInChild m_forgetLoader{[this] { ForgetLoaderInChild(); }};
};

}  // namespace ZazeDovo::Engine::RuleSet
