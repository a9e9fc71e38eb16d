#include "ruleset/rulesmanager.h"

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
  const bool upToDate = observer.SetSemId()
                            ? observer.GetValue() == current->GetComponentIndex().GetRevision()
                            : checkedIndex && checkedIndex->MatchesDisk();
  return upToDate ? std::move(current) : nullptr;
}

bool RulesManager::HasSetOfRoot() const {
  return m_current && m_current->GetComponentIndex().GetRootFolder() == m_root;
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

// Releasing first keeps two parsed sets from filling the memory at once.
template <class Build>
void RulesManager::Replace(Build build) {
  const auto oldCore = m_current ? m_current->GetComponentIndex().FindCoreVersion().value_or(0) : 0;
  m_checkedIndex.reset();
  m_current.reset();
  m_current = build();

  const ComponentIndex& index = m_current->GetComponentIndex();
  if (!index.IsMapped()) m_checkedIndex = {m_current, &index};
  if (index.GetCoreVersion() != oldCore && m_coreChanged) m_coreChanged();
}

void RulesManager::LoadFromMemory(SharedCounterObserver& observer) {
  if (HasSetOfRoot() && GetRevision() == observer.GetValue()) return;
  VORN_TRACE("Loading from memory");
  auto ruleSet = MapFiles(observer, true);
  if (!ruleSet) {
    VORN_TRACE("Load from memory failed. Continuing with existing ruleset");
    return;
  }
  Replace([&] {
    ruleSet->Load();
    return ruleSet;
  });
}

// Null after a failure. An updater that publishes again may delete the files while they are mapped.
std::shared_ptr<LoadedRuleSet> RulesManager::MapFiles(SharedCounterObserver& observer,
                                                      bool retry) const {
  const DWORD revision = observer.GetValue();
  std::shared_ptr<LoadedRuleSet> ruleSet;
  TraceAndGoOn([&] { ruleSet = std::make_shared<LoadedRuleSet>(m_tests, m_root, revision); });
  if (ruleSet || !retry || observer.GetValue() == revision) return ruleSet;
  VORN_TRACE("Retry load from memory");
  return MapFiles(observer, false);
}

void RulesManager::LoadFromDisk(bool force) {
  VORN_TRACE("Loading from disk");
  if (!force && m_current) {
    auto index = std::make_shared<ComponentIndex>(m_root, ComponentIndex::FileExist::MustExist);
    if (HasSetOfRoot() && index->GetVersionString() == GetVersionString()) {
      m_checkedIndex = std::move(index);
      return;
    }
  }
  Replace([this] { return std::make_shared<LoadedRuleSet>(m_tests, m_root); });
}

}  // namespace ZazeDovo::Engine::RuleSet
