#include "updater/updateapplier.h"

#include "common/fileutils.h"
#include "ruleset/componentindex.h"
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
  for (const auto& [name, package] : files) {
    try {
      ProcessComponent(package);
    } catch (const std::exception& error) {
      onError(VORN_E_UPDATE_APPLY, error.what(), name);
    }
  }
  if (m_components.empty() && !m_index.IsChanged()) return false;
  Commit();
  return true;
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
