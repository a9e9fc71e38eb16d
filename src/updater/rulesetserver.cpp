/*
 * Keeps the index file and the current version of each component mapped, and publishes a new
 * revision through a shared counter once the mappings are in place. Checking walks the components
 * in the same way, but compares checksums and drops each component's mappings straight afterwards.
 * A failure within one component goes to the callback and the walk continues, while one outside
 * the walk becomes a single load error.
 */
#include "updater/rulesetserver.h"

#include "common/fileutils.h"
#include "ruleset/componentindex.h"
#include "ruleset/manifestfile.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "sharedcounter/sharedcounterkey.h"
#include "updater/componentfile.h"

namespace ZazeDovo::Engine::Updater {
namespace {

using RuleSet::ComponentIndex;

enum class Checksums { Ignore, Verify };

void CheckFile(const RuleSet::RuleSetFileDef& file, std::string_view bytes) {
  if (file.GetChecksum().empty()) return;
  // The checksum is that of the plain content, so a hidden file is converted first.
  VerifyChecksum(file.IsHidden() ? ShowContent(bytes) : bytes, file.GetChecksum());
}

// The manifest, then the files that it lists.
std::list<MappedFile> MapComponentToMemory(const std::string& folder, Checksums checksums) {
  const std::string manifestPath = FileUtils::JoinPath(folder, RuleSet::kManifestFileName);
  const RuleSet::ManifestFile manifest(manifestPath);
  // A manifest that lists nothing fails the component here, rather than letting it be held with
  // its manifest alone.
  if (manifest.GetFileDefs().empty()) Raise(VORN_E_MANIFEST_MISSING);

  std::list<MappedFile> mappings;
  mappings.emplace_back(manifestPath);
  for (const auto& [type, files] : manifest.GetFileDefs()) {
    for (const auto& file : files) {
      const auto& mapping = mappings.emplace_back(FileUtils::JoinPath(folder, file.GetPath()));
      if (checksums == Checksums::Verify) CheckFile(file, mapping.GetBytes());
    }
  }
  return mappings;
}

template <class Visit>
void ForEachComponent(const ComponentIndex& index, const ComponentErrorCallback& onError,
                      Visit visit) {
  auto components = index.GetComponents();  // A copy: the callback may remove entries.
  for (const auto& [name, version] : components) {
    try {
      visit(name, version);
    } catch (const std::exception& error) {
      // An exception that the callback itself throws is not caught here and ends the walk.
      if (onError) onError(VORN_E_RULESET_LOAD, error.what(), name);
    }
  }
}

template <class Body>
void RunOrRaiseServerFailure(Body body) {
  if (!TraceAndGoOn(body)) Raise(VORN_E_RULESET_LOAD);
}

}  // namespace

void RuleSetServer::Check(const ComponentIndex& index, const ComponentErrorCallback& onError) {
  RunOrRaiseServerFailure([&] {
    // Not read afterwards: it is mapped so that a missing index file fails the check as a whole.
    const MappedFile indexFile(index.GetIndexPath());
    ForEachComponent(index, onError, [&](const std::string& name, std::int32_t version) {
      MapComponentToMemory(index.GetComponentDir(name, version), Checksums::Verify);
    });
  });
}

RuleSetServer::RuleSetServer(const ComponentIndex& index, const ComponentErrorCallback& onError) {
  // The counter does not exist yet during this first load, so Reload publishes nothing, and a load
  // that fails leaves no counter made.
  Reload(index, onError);
  TraceAndRethrow([&] {
    m_sharedCounter = std::make_unique<SharedCounter>(SharedCounterKey::Get(), index.GetRevision());
  });
}

RuleSetServer::~RuleSetServer() = default;

void RuleSetServer::Reload(const ComponentIndex& index, const ComponentErrorCallback& onError) {
  RunOrRaiseServerFailure([&] {
    if (m_indexFile.emplace(index.GetIndexPath()).GetBytes().empty()) Raise(VORN_E_UNEXPECTED);
    MapComponentsToMemory(index, onError);
    // Published last, so that the new revision is not announced before the walk over the
    // components has ended.
    if (m_sharedCounter) m_sharedCounter->Publish(index.GetRevision());
  });
}

// A component whose new version fails keeps its old one, and is tried again the next time.
void RuleSetServer::MapComponentsToMemory(const ComponentIndex& index,
                                          const ComponentErrorCallback& onError) {
  std::erase_if(m_components,
                [&](const auto& entry) { return !index.GetComponents().contains(entry.first); });
  ForEachComponent(index, onError, [&](const std::string& name, std::int32_t version) {
    const auto held = m_components.find(name);
    if (held != m_components.end() && held->second.version == version) return;
    // Mapped in full before the entry is touched: with version 4 held and 5 failing, the exception
    // leaves 4 in place, and as 4 still differs from 5 the next Reload does not skip it.
    auto files = MapComponentToMemory(index.GetComponentDir(name, version), Checksums::Ignore);
    m_components.insert_or_assign(name, ComponentStreams{version, std::move(files)});
  });
}

}  // namespace ZazeDovo::Engine::Updater
