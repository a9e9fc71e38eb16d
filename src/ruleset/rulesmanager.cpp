#include "ruleset/rulesmanager.h"

#include <filesystem>

#include "sharedcounter/sharedcounter_posix.h"
#include "sharedcounter/sharedcounterkey.h"

namespace ZazeDovo::Engine::RuleSet {

using Updater::SharedCounterKey;
using Updater::SharedCounterObserver;

namespace {

// Long enough that scans do not read a broken revision again and again, short enough that one
// whose files an updater mends in place is soon taken.
constexpr std::chrono::seconds kRetryFailedRevisionAfter{1};

// Scans take milliseconds; one that takes longer frees the set itself.
constexpr std::chrono::seconds kWaitForScansOfAReplacedSet{10};

}  // namespace

void RulesManager::LoadRuleSet(const std::string& root) {
  const std::scoped_lock load(m_loadMutex);
  {
    const std::scoped_lock state(m_stateMutex);
    m_root = root;
    m_failure.reset();
    m_coreChanged = nullptr;
  }
  LoadOnThisThread(false);
}

void RulesManager::ReloadRuleSet() { LoadOnThisThread(true); }

std::shared_ptr<const LoadedRuleSet> RulesManager::GetRuleSet() {
  // The short way would leave out the trace lines of the check.
  if (!Trace::IsEnabled()) {
    if (auto current = GetCurrentIfUpToDate()) return current;
  }
  if (auto inForce = StartLoadBesideScans()) return inForce;
  // A reload from disk on another thread would release the set between the load and the answer.
  const std::scoped_lock load(m_loadMutex);
  LoadOnThisThread(false);
  return GetCurrent();
}

DWORD RulesManager::GetRevision() const { return GetCurrent()->GetComponentIndex().GetRevision(); }

std::string RulesManager::GetVersionString() const {
  return GetCurrent()->GetComponentIndex().GetVersionString();
}

void RulesManager::SetCoreChangedCallback(CoreChangedCallback callback) {
  const std::scoped_lock state(m_stateMutex);
  m_coreChanged = callback;
}

std::shared_ptr<const LoadedRuleSet> RulesManager::GetCurrent() const {
  const std::scoped_lock state(m_stateMutex);
  if (!m_current) Raise(VORN_E_NO_RULE_SET);
  return m_current;
}

// Every scan comes this way, so it runs no Lua and makes its system calls outside the lock.
std::shared_ptr<const LoadedRuleSet> RulesManager::GetCurrentIfUpToDate() const {
  std::unique_lock state(m_stateMutex);
  if (!HasSetOfRoot()) return nullptr;
  auto current = m_current;
  const auto checkedIndex = m_checkedIndex;
  const auto failure = m_failure;
  state.unlock();

  SharedCounterObserver observer(SharedCounterKey::Get());
  bool upToDate = false;
  if (observer.SetSemId()) {
    const DWORD published = observer.GetValue();
    const ComponentIndex& index = current->GetComponentIndex();
    upToDate = (failure && failure->Covers(published)) || published == index.GetRevision() ||
               !HoldsRevision(index.GetRootFolder(), published);
  } else {
    upToDate = checkedIndex && checkedIndex->MatchesDisk();
  }
  return upToDate ? std::move(current) : nullptr;
}

std::shared_ptr<const LoadedRuleSet> RulesManager::GetSetOfRoot() const {
  const std::scoped_lock state(m_stateMutex);
  return HasSetOfRoot() ? m_current : nullptr;
}

bool RulesManager::HasSetOfRoot() const {
  return m_current && m_current->GetComponentIndex().GetRootFolder() == m_root;
}

// The updater writes each index before it raises the counter, so a counter that names a revision
// whose index the folder lacks belongs to another installation, or was left by an updater that
// ended. It tells nothing of this folder.
RulesManager::Published RulesManager::Judge(DWORD revision, const LoadedRuleSet* inForce,
                                            bool force) const {
  std::unique_lock state(m_stateMutex);
  if (inForce && inForce->GetComponentIndex().GetRevision() == revision) return Published::InForce;
  if (inForce && !force && m_failure && m_failure->Covers(revision)) return Published::Failed;
  const std::string root = m_root;
  state.unlock();
  if (HoldsRevision(root, revision)) return Published::New;
  VORN_TRACE("The shared counter names revision ", revision, ", whose index this folder lacks");
  return Published::Foreign;
}

bool RulesManager::HoldsRevision(const std::string& root, DWORD revision) {
  std::error_code error;
  return std::filesystem::exists(ComponentIndex::GetIndexFileName(root, revision), error);
}

bool RulesManager::Failure::Covers(DWORD published) const {
  return published == revision &&
         std::chrono::steady_clock::now() - time < kRetryFailedRevisionAfter;
}

// Gives the set in force, which the request goes on with, or null when the request must load on
// its own thread: no set of the root is in force, or there is no counter.
std::shared_ptr<const LoadedRuleSet> RulesManager::StartLoadBesideScans() {
  auto inForce = GetSetOfRoot();
  if (!inForce) return nullptr;
  SharedCounterObserver observer(SharedCounterKey::Get());
  if (!observer.SetSemId()) return nullptr;
  if (Judge(observer.GetValue(), inForce.get(), false) != Published::New) return inForce;

  std::jthread finished;  // Joined outside the lock: it ends after it has let go of the flag.
  const std::scoped_lock state(m_stateMutex);
  if (m_loadingBesideScans) return inForce;
  m_loadingBesideScans = true;
  finished = std::move(m_loader);
  m_loader = std::jthread([this] { LoadBesideScans(); });
  return inForce;
}

// The set that the load replaced goes with whatever the load raised, and its last scan frees it.
void RulesManager::LoadOnThisThread(bool force) {
  const std::scoped_lock load(m_loadMutex);
  const struct Release {
    RulesManager& manager;
    ~Release() { manager.TakeReplacedSet(); }
  } release{*this};
  LoadNewRuleset(force);
}

// The flag goes down even when the host's callback ends the thread.
void RulesManager::LoadBesideScans() {
  const struct Done {
    RulesManager& manager;
    ~Done() {
      const std::scoped_lock state(manager.m_stateMutex);
      manager.m_loadingBesideScans = false;
    }
  } done{*this};
  // Scans do not start a load while this one waits for the scans of the set that it replaced, so
  // it looks once more for what was published meanwhile.
  do {
    TraceAndGoOn([this] {
      const std::scoped_lock load(m_loadMutex);
      LoadNewRuleset(false);
    });
  } while (ReleaseReplacedSet());
}

// Unmapping thousands of files takes a while: the last scan that holds a replaced set would spend
// it, so the loader waits for those scans to end, for a while, and releases the set itself. False
// when the load replaced none.
bool RulesManager::ReleaseReplacedSet() {
  const auto replaced = TakeReplacedSet();
  const auto end = std::chrono::steady_clock::now() + kWaitForScansOfAReplacedSet;
  while (replaced && replaced.use_count() > 1 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return replaced != nullptr;
}

void RulesManager::LoadNewRuleset(bool force) {
  // An empty root would run whatever lies in the host's working folder.
  if (m_root.empty()) Raise(VORN_E_NO_RULE_SET);
  SharedCounterObserver observer(SharedCounterKey::Get());
  if (observer.SetSemId()) {
    LoadFromMemory(observer, force);
  } else {
    LoadFromDisk(force);
  }
}

// The force of a reload retries a revision that failed, but loads no other.
void RulesManager::LoadFromMemory(SharedCounterObserver& observer, bool force) {
  const DWORD revision = observer.GetValue();
  const auto inForce = GetSetOfRoot();
  switch (Judge(revision, inForce.get(), force)) {
    case Published::InForce:
    case Published::Failed:
      return;
    case Published::Foreign:
      if (!inForce) LoadFromDisk(false);
      return;
    case Published::New:
      VORN_TRACE("Loading from memory");
      TakePublished(observer, revision, inForce);
  }
}

// With a set in force, every failure keeps that set and raises. Without one there is nothing to go
// on with: a revision that fails to load raises, so that the caller learns why, and one that
// cannot be mapped or is not whole leaves no set.
void RulesManager::TakePublished(SharedCounterObserver& observer, DWORD revision,
                                 const std::shared_ptr<const LoadedRuleSet>& inForce) {
  bool mapped = false;
  std::shared_ptr<LoadedRuleSet> ruleSet;
  try {
    ruleSet = LoadPublished(observer, revision, inForce.get(), mapped);
  } catch (const std::exception&) {
    TraceCurrentException();
    VORN_TRACE("Load from memory failed. Continuing with existing ruleset");
    RememberFailure(revision);
    if (inForce || mapped) throw;
    return;
  }
  MakeCurrent(std::move(ruleSet), CoreVersionOf(inForce.get()));
}

// An updater that publishes again may delete the files while they are read, so a failure after the
// counter has moved is tried once more, with the new revision. `revision` ends as the one tried
// last, and `mapped` tells whether that one was mapped whole.
std::shared_ptr<LoadedRuleSet> RulesManager::LoadPublished(SharedCounterObserver& observer,
                                                           DWORD& revision,
                                                           const LoadedRuleSet* inForce,
                                                           bool& mapped) const {
  try {
    return LoadRevision(revision, inForce, mapped);
  } catch (const std::exception&) {
    const DWORD moved = observer.GetValue();
    if (moved == revision) throw;
    TraceCurrentException();
    VORN_TRACE("Retry load from memory");
    revision = moved;
  }
  return LoadRevision(revision, inForce, mapped);
}

// A component whose manifest has gone would take its rules and scripts with it. The check against
// the set in force compiles what the new revision changes.
std::shared_ptr<LoadedRuleSet> RulesManager::LoadRevision(DWORD revision,
                                                          const LoadedRuleSet* inForce,
                                                          bool& mapped) const {
  mapped = false;
  auto ruleSet = std::make_shared<LoadedRuleSet>(m_tests, m_root, revision);
  if (!ruleSet->GetComponentIndex().IsWhole()) {
    VORN_TRACE("Revision ", revision, " leaves out a component whose manifest is lost or altered");
    Raise(VORN_E_RULESET_LOAD);
  }
  mapped = true;
  ruleSet->Load();
  if (inForce) ruleSet->CheckWhole(inForce);
  return ruleSet;
}

// Releasing first keeps two parsed sets from filling the memory at once.
void RulesManager::LoadFromDisk(bool force) {
  VORN_TRACE("Loading from disk");
  if (const auto inForce = GetSetOfRoot(); inForce && !force) {
    auto index = std::make_shared<ComponentIndex>(m_root, ComponentIndex::FileExist::MustExist);
    if (index->GetVersionString() == inForce->GetComponentIndex().GetVersionString()) {
      const std::scoped_lock state(m_stateMutex);
      m_checkedIndex = std::move(index);
      return;
    }
  }
  std::shared_ptr<const LoadedRuleSet> released;
  {
    const std::scoped_lock state(m_stateMutex);
    m_checkedIndex.reset();
    released = std::move(m_current);
  }
  const std::int32_t oldCore = CoreVersionOf(released.get());
  released.reset();  // Outside the lock, which scans take to look.
  MakeCurrent(std::make_shared<LoadedRuleSet>(m_tests, m_root), oldCore);
}

// The old core may be missing, so that a set without "core" can be replaced. A new set without one
// becomes current too, and then raises.
void RulesManager::MakeCurrent(std::shared_ptr<const LoadedRuleSet> ruleSet, std::int32_t oldCore) {
  const ComponentIndex& index = ruleSet->GetComponentIndex();
  const auto core = index.FindCoreVersion();
  CoreChangedCallback callback = nullptr;
  {
    const std::scoped_lock state(m_stateMutex);
    m_checkedIndex =
        index.IsMapped() ? nullptr : std::shared_ptr<const ComponentIndex>(ruleSet, &index);
    m_replaced = std::exchange(m_current, std::move(ruleSet));
    m_failure.reset();
    if (core && *core != oldCore) callback = m_coreChanged;
  }
  if (!core) index.GetCoreVersion();  // Raises, and says why.
  if (callback) callback();
}

std::shared_ptr<const LoadedRuleSet> RulesManager::TakeReplacedSet() {
  const std::scoped_lock state(m_stateMutex);
  return std::exchange(m_replaced, nullptr);
}

void RulesManager::RememberFailure(DWORD revision) {
  const std::scoped_lock state(m_stateMutex);
  m_failure = Failure{revision, std::chrono::steady_clock::now()};
}

std::int32_t RulesManager::CoreVersionOf(const LoadedRuleSet* ruleSet) {
  return ruleSet ? ruleSet->GetComponentIndex().FindCoreVersion().value_or(0) : 0;
}

}  // namespace ZazeDovo::Engine::RuleSet
