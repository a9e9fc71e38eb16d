#include "updater/updateapplier.h"

#include <filesystem>

#include "common/fileutils.h"
#include "ruleset/loadedruleset.h"
#include "tests/testmanager.h"
#include "updater/componentbuilder.h"
#include "updater/componentcleanup.h"
#include "updater/componentinfo.h"
#include "updater/gunzip.h"
#include "updater/sharedcounter_posix.h"
#include "updater/sharedcounterkey.h"
#include "updater/tarmanager.h"

namespace ZazeDovo::Engine::Updater {

UpdateApplier::UpdateApplier(RuleSet::ComponentIndex& index, std::string ruleSetFolder,
                             Counter counter)
    : m_index(index), m_ruleSetFolder(std::move(ruleSetFolder)), m_counter(counter) {}

bool UpdateApplier::ApplyUpdate(const ZoFiles& files, const ComponentErrorCallback& onError) {
  VerifyPointer(onError);
  m_components.clear();
  std::set<std::string> failed;
  for (const auto& [name, package] : files) {
    try {
      ProcessComponent(package);
    } catch (const std::exception& error) {
      onError(VORN_E_UPDATE_APPLY, error.what(), name);
      failed.insert(name);
    }
  }
  const auto isUnchanged = [this] { return m_components.empty() && !m_index.IsChanged(); };
  if (isUnchanged() || !WithdrawRefused(onError, failed) || isUnchanged()) return false;
  Commit();
  return true;
}

// A revision that scanning processes would refuse must never be published: an engine that starts
// later, or loses its set in force, would have no rule set at all. Each round withdraws the change
// to blame and loads the rest again.
bool UpdateApplier::WithdrawRefused(const ComponentErrorCallback& onError,
                                    const std::set<std::string>& failed) {
  const Tests::TestManager tests;
  while (const auto refusal =
             RuleSet::LoadedRuleSet::FindRefusal(tests, m_ruleSetFolder, GetNextComponents())) {
    const auto change = m_components.find(refusal->component);
    // Withdrawn before the callback, which may take the component out of the index: the index
    // tells Withdraw which folder is the installed one.
    if (change == m_components.end()) {
      while (!m_components.empty()) Withdraw(m_components.begin());
      if (!failed.contains(refusal->component)) {
        onError(refusal->code, refusal->reason.c_str(), refusal->component);
      }
      return false;
    }
    Withdraw(change);
    onError(refusal->code, refusal->reason.c_str(), refusal->component);
  }
  return true;
}

// The installed version's own folder stays: a package of the same version has replaced it.
void UpdateApplier::Withdraw(Changes::iterator change) {
  const auto& [name, version] = *change;
  const auto installed = m_index.GetComponents().find(name);
  const bool isInstalled = installed != m_index.GetComponents().end();
  if (version && !(isInstalled && installed->second == *version)) {
    TraceAndGoOn([&] {
      const std::string folder = FileUtils::JoinPath(m_ruleSetFolder, name);
      std::filesystem::remove_all(FileUtils::JoinPath(folder, std::to_string(*version)));
      if (!isInstalled) FileUtils::RmTree(folder);
    });
  }
  m_components.erase(change);
}

RuleSet::ComponentIndex::ComponentMap UpdateApplier::GetNextComponents() const {
  auto components = m_index.GetComponents();
  for (const auto& [name, version] : m_components) {
    if (version) {
      components.insert_or_assign(name, *version);
    } else {
      components.erase(name);
    }
  }
  return components;
}

void UpdateApplier::ProcessComponent(std::string_view package) {
  const std::string archive = Gunzip(package, TarManager::kMaxArchiveSize);
  const TarManager members(archive);
  const ComponentInfo info(members.GetPayload("inventory"));
  VORN_TRACE("Processing update for component ", info.GetName());
  if (m_components.contains(info.GetName())) Raise(VORN_E_INVALID_ARGUMENT);

  if (info.GetAction() == ComponentInfo::Action::Update) {
    BuildComponentVersion(m_index, m_ruleSetFolder, info, members);
    m_components.emplace(info.GetName(), info.GetVersion());
  } else {
    m_components.emplace(info.GetName(), std::nullopt);
  }
}

void UpdateApplier::Commit() {
  auto backup = m_index.GetComponents();
  try {
    for (const auto& [name, version] : m_components) {
      if (version) {
        m_index.SetComponentVersion(name, *version);
      } else {
        m_index.RemoveComponent(name);
      }
    }
    m_index.WriteRevision(GetNextRevision());
  } catch (...) {
    m_index.SetComponents(std::move(backup));
    throw;
  }
}

DWORD UpdateApplier::GetNextRevision() const {
  if (m_counter == Counter::Owned) {
    SharedCounterObserver counter(SharedCounterKey::Get());
    if (counter.SetSemId()) return counter.GetNextValue();
  }
  return m_index.GetRevision();
}

void UpdateApplier::DeleteObsoleteFiles() const noexcept {
  TraceAndGoOn([this] {
    // After the counter's wrap the old index has the highest number and wins at a restart, so it
    // must be gone for good before the versions that it names.
    m_index.DeleteOldIndexFiles();
    if (!FileUtils::SyncFolder(m_ruleSetFolder)) Raise(VORN_E_UNEXPECTED);
    if (m_index.GetLatestRevision() != m_index.GetRevision()) Raise(VORN_E_UNEXPECTED);

    for (const auto& component : m_components) {
      const std::string folder = FileUtils::JoinPath(m_ruleSetFolder, component.first);
      TraceAndGoOn([&] { CleanUpComponent(folder, component.second); });
    }
  });
}

}  // namespace ZazeDovo::Engine::Updater
