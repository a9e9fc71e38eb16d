#include "ruleset/rulesmanager.h"

#include <filesystem>

#include "common/scopedlock.h"
#include "updater/sharedcounter_posix.h"
#include "updater/sharedcounterkey.h"

namespace ZazeDovo::Engine::RuleSet {

using Threads::ScopedLock;
using Updater::SharedCounterKey;
using Updater::SharedCounterObserver;

namespace {

// Long enough that scans do not read a broken revision again and again, short enough that one
// whose files an updater mends in place is soon taken.
constexpr std::chrono::seconds kRetryFailedRevisionAfter{1};

}  // namespace

void RulesManager::LoadRuleSet(const std::string& root) {
  const ScopedLock lock(m_mutex);
  m_root = root;
  m_failure.reset();
  m_coreChanged = nullptr;
  LoadNewRuleset(false);
}

void RulesManager::ReloadRuleSet() {
  const ScopedLock lock(m_mutex);
  LoadNewRuleset(true);
}

std::shared_ptr<const LoadedRuleSet> RulesManager::GetRuleSet() {
  // The short way would leave out the trace lines of the check.
  if (!Trace::IsEnabled()) {
    if (auto current = GetCurrentIfUpToDate()) return current;
  }
  const ScopedLock lock(m_mutex);
  LoadNewRuleset(false);
  return GetCurrent();
}

DWORD RulesManager::GetRevision() const { return GetCurrent()->GetComponentIndex().GetRevision(); }

std::string RulesManager::GetVersionString() const {
  return GetCurrent()->GetComponentIndex().GetVersionString();
}

void RulesManager::SetCoreChangedCallback(CoreChangedCallback callback) {
  const ScopedLock lock(m_mutex);
  m_coreChanged = callback;
}

std::shared_ptr<const LoadedRuleSet> RulesManager::GetCurrent() const {
  const ScopedLock lock(m_mutex);
  if (!m_current) Raise(VORN_E_NO_RULE_SET);
  return m_current;
}

// Every scan comes this way, so it runs no Lua and makes its system calls outside the lock.
std::shared_ptr<const LoadedRuleSet> RulesManager::GetCurrentIfUpToDate() const {
  ScopedLock lock(m_mutex);
  if (!HasSetOfRoot()) return nullptr;
  auto current = m_current;
  const auto checkedIndex = m_checkedIndex;
  const auto failure = m_failure;
  lock.unlock();

  SharedCounterObserver observer(SharedCounterKey::Get());
  bool upToDate = false;
  if (observer.SetSemId()) {
    const DWORD published = observer.GetValue();
    upToDate = (failure && failure->Covers(published)) || !IsNewRevision(published, *current);
  } else {
    upToDate = checkedIndex && checkedIndex->MatchesDisk();
  }
  return upToDate ? std::move(current) : nullptr;
}

bool RulesManager::HasSetOfRoot() const {
  return m_current && m_current->GetComponentIndex().GetRootFolder() == m_root;
}

// The updater writes each index before it raises the counter, so a counter that names a revision
// whose index the folder lacks belongs to another installation, or was left by an updater that
// ended. It tells nothing of this folder.
bool RulesManager::IsNewRevision(DWORD revision, const LoadedRuleSet& current) {
  const ComponentIndex& index = current.GetComponentIndex();
  return revision != index.GetRevision() && HoldsRevision(index.GetRootFolder(), revision);
}

bool RulesManager::HoldsRevision(const std::string& root, DWORD revision) {
  std::error_code error;
  return std::filesystem::exists(ComponentIndex::GetIndexFileName(root, revision), error);
}

bool RulesManager::Failure::Covers(DWORD published) const {
  return published == revision &&
         std::chrono::steady_clock::now() - time < kRetryFailedRevisionAfter;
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

// The old core may be missing, so that a set without "core" can be replaced; the new one must not.
void RulesManager::MakeCurrent(std::shared_ptr<const LoadedRuleSet> ruleSet, std::int32_t oldCore) {
  m_current = std::move(ruleSet);
  m_failure.reset();
  const ComponentIndex& index = m_current->GetComponentIndex();
  m_checkedIndex =
      index.IsMapped() ? nullptr : std::shared_ptr<const ComponentIndex>(m_current, &index);
  if (index.GetCoreVersion() != oldCore && m_coreChanged) m_coreChanged();
}

std::int32_t RulesManager::CoreVersionOf(const LoadedRuleSet* ruleSet) {
  return ruleSet ? ruleSet->GetComponentIndex().FindCoreVersion().value_or(0) : 0;
}

// The force of a reload retries a revision that failed, but loads no other.
void RulesManager::LoadFromMemory(SharedCounterObserver& observer, bool force) {
  const DWORD revision = observer.GetValue();
  const bool hasSet = HasSetOfRoot();
  if (hasSet && GetRevision() == revision) return;
  if (hasSet && !force && m_failure && m_failure->Covers(revision)) return;
  if (!HoldsRevision(m_root, revision)) {
    VORN_TRACE("The shared counter names revision ", revision, ", whose index this folder lacks");
    if (!hasSet) LoadFromDisk(false);
    return;
  }
  VORN_TRACE("Loading from memory");
  auto ruleSet = LoadPublished(observer, revision, true);
  if (!ruleSet) {
    VORN_TRACE("Load from memory failed. Continuing with existing ruleset");
    return;
  }
  MakeCurrent(std::move(ruleSet), CoreVersionOf(m_current.get()));
}

// Null after a failure that the set in force, or the lack of one, outlives. An updater that
// publishes again may delete the files while they are read, so such a failure after the counter
// has moved is tried once more, with the new revision. Without a set in force, a mapped set that
// fails to load raises: there is nothing to go on with, and the caller learns why.
std::shared_ptr<const LoadedRuleSet> RulesManager::LoadPublished(SharedCounterObserver& observer,
                                                                 DWORD revision, bool retry) {
  std::shared_ptr<LoadedRuleSet> ruleSet;
  TraceAndGoOn([&] { ruleSet = MapWholeRevision(revision); });
  if (ruleSet && !HasSetOfRoot()) {
    ruleSet->Load();
    return ruleSet;
  }
  // Scripts compile on their first lease, after the set is current: one that would not compile
  // would fail every scan.
  const auto complete = [&] {
    ruleSet->Load();
    ruleSet->GetScriptPool().CheckSyntax();
  };
  if (ruleSet && !TraceAndGoOn(complete)) ruleSet.reset();
  if (ruleSet) return ruleSet;

  const DWORD moved = retry ? observer.GetValue() : revision;
  if (moved == revision) {
    m_failure = Failure{revision, std::chrono::steady_clock::now()};
    return nullptr;
  }
  VORN_TRACE("Retry load from memory");
  return LoadPublished(observer, moved, false);
}

// A component whose manifest has gone would take its rules and scripts with it.
std::shared_ptr<LoadedRuleSet> RulesManager::MapWholeRevision(DWORD revision) const {
  auto ruleSet = std::make_shared<LoadedRuleSet>(m_tests, m_root, revision);
  if (!ruleSet->GetComponentIndex().IsWhole()) {
    VORN_TRACE("Revision ", revision, " leaves out a component whose manifest is lost or altered");
    Raise(VORN_E_RULESET_LOAD);
  }
  return ruleSet;
}

// Releasing first keeps two parsed sets from filling the memory at once.
void RulesManager::LoadFromDisk(bool force) {
  VORN_TRACE("Loading from disk");
  if (!force && m_current) {
    auto index = std::make_shared<ComponentIndex>(m_root, ComponentIndex::FileExist::MustExist);
    if (HasSetOfRoot() && index->GetVersionString() == GetVersionString()) {
      m_checkedIndex = std::move(index);
      return;
    }
  }
  const std::int32_t oldCore = CoreVersionOf(m_current.get());
  m_checkedIndex.reset();
  m_current.reset();
  MakeCurrent(std::make_shared<LoadedRuleSet>(m_tests, m_root), oldCore);
}

}  // namespace ZazeDovo::Engine::RuleSet
