#include "ruleset/rulesmanager.h"

#include <filesystem>

#include "common/scopedlock.h"
#include "updater/sharedcounter_posix.h"
#include "updater/sharedcounterkey.h"

namespace ZazeDovo::Engine::RuleSet {

using Threads::ScopedLock;
using Updater::SharedCounterKey;
using Updater::SharedCounterObserver;

void RulesManager::LoadRuleSet(const std::string& root) {
  const ScopedLock lock(m_mutex);
  m_root = root;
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
  lock.unlock();

  SharedCounterObserver observer(SharedCounterKey::Get());
  const bool upToDate = observer.SetSemId() ? !IsNewRevision(observer.GetValue(), *current)
                                            : checkedIndex && checkedIndex->MatchesDisk();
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

void RulesManager::LoadNewRuleset(bool force) {
  // An empty root would run whatever lies in the host's working folder.
  if (m_root.empty()) Raise(VORN_E_NO_RULE_SET);
  SharedCounterObserver observer(SharedCounterKey::Get());
  if (observer.SetSemId()) {
    LoadFromMemory(observer);
  } else {
    LoadFromDisk(force);
  }
}

void RulesManager::MakeCurrent(std::shared_ptr<const LoadedRuleSet> ruleSet, std::int32_t oldCore) {
  m_current = std::move(ruleSet);
  const ComponentIndex& index = m_current->GetComponentIndex();
  m_checkedIndex =
      index.IsMapped() ? nullptr : std::shared_ptr<const ComponentIndex>(m_current, &index);
  if (CoreVersionOf(m_current.get()) != oldCore && m_coreChanged) m_coreChanged();
}

std::int32_t RulesManager::CoreVersionOf(const LoadedRuleSet* ruleSet) {
  return ruleSet ? ruleSet->GetComponentIndex().FindCoreVersion().value_or(0) : 0;
}

// The set in force stays until the new one has loaded whole.
void RulesManager::LoadFromMemory(SharedCounterObserver& observer) {
  const DWORD revision = observer.GetValue();
  const bool hasSet = HasSetOfRoot();
  if (hasSet && GetRevision() == revision) return;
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

// Null after a failure. An updater that publishes again may delete the files while they are read,
// so a failure after the counter has moved is tried once more, with the new revision.
std::shared_ptr<const LoadedRuleSet> RulesManager::LoadPublished(SharedCounterObserver& observer,
                                                                 DWORD revision, bool retry) const {
  std::shared_ptr<LoadedRuleSet> ruleSet;
  TraceAndGoOn([&] {
    auto loaded = std::make_shared<LoadedRuleSet>(m_tests, m_root, revision);
    // A component whose manifest has gone would take its rules and scripts with it.
    if (!loaded->GetComponentIndex().IsWhole()) Raise(VORN_E_RULESET_LOAD);
    loaded->Load();
    ruleSet = std::move(loaded);
  });
  if (ruleSet || !retry) return ruleSet;
  const DWORD moved = observer.GetValue();
  if (moved == revision) return nullptr;
  VORN_TRACE("Retry load from memory");
  return LoadPublished(observer, moved, false);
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
