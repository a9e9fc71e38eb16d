#include "updater/updateapplier.h"

#include <filesystem>

#include "common/fileutils.h"
#include "ruleset/loadedruleset.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "sharedcounter/sharedcounterkey.h"
#include "tests/testmanager.h"
#include "updater/componentbuilder.h"
#include "updater/componentcleanup.h"
#include "updater/componentinfo.h"
#include "updater/gunzip.h"
#include "updater/stagingfolder.h"
#include "updater/tarmanager.h"

namespace ZazeDovo::Engine::Updater {

UpdateApplier::UpdateApplier(RuleSet::ComponentIndex& index, std::string ruleSetFolder,
                             Counter counter)
    : m_index(index), m_ruleSetFolder(std::move(ruleSetFolder)), m_counter(counter) {}

UpdateApplier::~UpdateApplier() = default;

bool UpdateApplier::ApplyUpdate(const ZoFiles& files, const ComponentErrorCallback& onError) {
  VerifyPointer(onError);
  m_components.clear();
  m_built.clear();
  std::set<std::string> failed;
  for (const auto& [name, package] : files) {
    try {
      ProcessComponent(package);
    } catch (const std::exception& error) {
      onError(VORN_E_UPDATE_APPLY, error.what(), name);
      failed.insert(name);
    }
  }
  // An answer that changes no component publishes the installed versions again, which is no
  // revision that engines have not had: there is nothing to load.
  if (!m_components.empty()) WithdrawRefused(onError, failed);
  m_built.clear();
  if (m_components.empty() && !m_index.IsChanged()) return false;
  Commit();
  return true;
}

// A revision that scanning processes would refuse must never be published: an engine that starts
// later, or loses its set in force, would have no rule set at all. Each round withdraws the change
// to blame and loads the rest again.
void UpdateApplier::WithdrawRefused(const ComponentErrorCallback& onError,
                                    const std::set<std::string>& failed) {
  const Tests::TestManager tests;
  const auto passed = [this](const std::string& component, const RuleSet::RuleSetFileDef& file) {
    return WasInstalled(component, file);
  };
  const auto builtManifests = [this] {
    RuleSet::LoadedRuleSet::Manifests manifests;
    for (const auto& [name, built] : m_built) {
      if (built.staging) manifests.emplace(name, built.manifest);
    }
    return manifests;
  };
  while (const auto refusal = RuleSet::LoadedRuleSet::FindRefusal(
             tests, m_ruleSetFolder, GetNextComponents(), passed, builtManifests())) {
    const auto change = m_components.find(refusal->component);
    // Withdrawn before the callback, which may take the component out of the index: the index
    // tells Withdraw whether the component's folder is new.
    if (change == m_components.end()) {
      while (!m_components.empty()) Withdraw(m_components.begin());
      if (!failed.contains(refusal->component)) {
        onError(refusal->code, refusal->reason.c_str(), refusal->component);
      }
      return;
    }
    Withdraw(change);
    onError(refusal->code, refusal->reason.c_str(), refusal->component);
  }
}

// What the new version's folder replaced comes back, so that the folders are as before the answer;
// a folder that was new goes.
void UpdateApplier::Withdraw(Changes::iterator change) {
  const std::string& name = change->first;
  const std::optional<std::int32_t>& version = change->second;
  if (version) {
    TraceAndGoOn([&] {
      const auto built = m_built.find(name);
      if (built != m_built.end() && FileUtils::IsDirectory(built->second.staging->GetPath(""))) {
        built->second.staging->Install(*version);
        return;
      }
      const std::string folder = FileUtils::JoinPath(m_ruleSetFolder, name);
      std::filesystem::remove_all(FileUtils::JoinPath(folder, std::to_string(*version)));
      if (!m_index.GetComponents().contains(name)) FileUtils::RmTree(folder);
    });
  }
  m_built.erase(name);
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

// The installed versions passed the check when they were installed, and so did the files that a new
// version took over from them. Of scripts that share a name the pool keeps the first, in the order
// of the components: where an earlier component of the answer had one of this name, that one was
// compiled, and this one may never have been.
bool UpdateApplier::WasInstalled(const std::string& component,
                                 const RuleSet::RuleSetFileDef& file) const {
  if (m_components.contains(component)) {
    const auto built = m_built.find(component);
    if (built == m_built.end() || !built->second.takenOver.contains(file.GetPath())) return false;
  }
  if (file.GetType() != RuleSet::RuleSetFileDef::Script) return true;
  for (const auto& [name, built] : m_built) {
    if (name >= component) break;
    if (!built.installedScripts || built.installedScripts->contains(file.GetPath())) return false;
  }
  return true;
}

void UpdateApplier::ProcessComponent(std::string_view package) {
  const std::string archive = Gunzip(package, TarManager::kMaxArchiveSize);
  const TarManager members(archive);
  const ComponentInfo info(members.GetPayload("inventory"));
  VORN_TRACE("Processing update for component ", info.GetName());
  if (m_components.contains(info.GetName())) Raise(VORN_E_INVALID_ARGUMENT);

  if (info.GetAction() == ComponentInfo::Action::Update) {
    m_built[info.GetName()] = BuildComponentVersion(m_index, m_ruleSetFolder, info, members);
    m_components.emplace(info.GetName(), info.GetVersion());
  } else {
    m_built[info.GetName()].installedScripts = FindInstalledScripts(m_index, info.GetName());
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

// Scanners switch only to a revision other than the one they hold: the rule-set server makes a
// counter that has gone again at the revision after the index's.
DWORD UpdateApplier::GetNextRevision() const {
  if (m_counter == Counter::NotOwned) return m_index.GetRevision();
  SharedCounterObserver counter(SharedCounterKey::Get());
  if (counter.SetSemId()) return counter.GetNextValue();
  return SharedCounter::GetValueAfter(m_index.GetRevision());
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
