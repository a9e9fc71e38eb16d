/*
 * Assembles a component's new version folder from a package and the version now installed. The
 * installed manifest is read first, since it decides which folder old files come from and which of
 * them are stored hidden. The new manifest is then built like any other file and loaded from the
 * staging folder, and its list drives the rest: each path is taken or patched from the package,
 * converted between plain and hidden form, or copied. The staging folder is installed only after
 * the last file has succeeded.
 */
#include "updater/componentbuilder.h"

#include <map>
#include <optional>
#include <set>

#include "common/fileutils.h"
#include "common/viewstream.h"
#include "diff/bindiff.h"
#include "ruleset/componentindex.h"
#include "ruleset/manifestfile.h"
#include "updater/componentfile.h"
#include "updater/componentinfo.h"
#include "updater/stagingfolder.h"
#include "updater/tarmanager.h"

namespace ZazeDovo::Engine::Updater {
namespace {

using RuleSet::kManifestFileName;
using RuleSet::ManifestFile;
using RuleSet::RuleSetFileDef;

// Which files a manifest hides.
class HiddenFiles final {
 public:
  HiddenFiles() = default;

  explicit HiddenFiles(const ManifestFile& manifest) {
    for (const auto& [type, files] : manifest.GetFileDefs()) {
      for (const auto& file : files) m_hidden[file.GetPath()].try_emplace(type, file.IsHidden());
    }
  }

  // Whether the manifest lists a file of that type and path.
  bool Lists(const RuleSetFileDef& file) const {
    const auto entries = m_hidden.find(file.GetPath());
    return entries != m_hidden.end() && entries->second.contains(file.GetType());
  }

  // A file keeps its form when its type changes, so an entry of another type tells too.
  bool Contains(const RuleSetFileDef& file) const {
    const auto entries = m_hidden.find(file.GetPath());
    if (entries == m_hidden.end()) return false;
    const auto& byType = entries->second;
    const auto sameType = byType.find(file.GetType());
    // The inner map is never empty, because the constructor adds an entry to each one it makes, so
    // begin() is valid here. Without an entry of the same type, the one with the lowest type
    // decides.
    return (sameType != byType.end() ? sameType : byType.begin())->second;
  }

 private:
  std::map<std::string, std::map<RuleSetFileDef::Type, bool>> m_hidden;
};

// Left at their defaults, both flags mean plain content, which is how the manifest itself is
// built.
struct FileJob {
  std::string path;
  bool oldHidden = false;
  bool newHidden = false;
};

class ComponentBuilder final {
 public:
  ComponentBuilder(const ComponentInfo& info, const TarManager& package, std::string oldFolder,
                   const StagingFolder& staging)
      : m_info(info), m_package(package), m_oldFolder(std::move(oldFolder)), m_staging(staging) {}

  // Fills in the manifest and the files taken over as the installed version listed and stored them.
  void BuildComponentFiles(const HiddenFiles& oldHidden, BuiltVersion& built) const {
    BuildFile({kManifestFileName});
    built.manifest.Load(m_staging.GetPath(kManifestFileName));
    for (const auto& [type, files] : built.manifest.GetFileDefs()) {
      for (const auto& file : files) {
        // A manifest may list itself; it is already in the staging folder by now, stored plain
        // whatever that entry says.
        if (file.GetPath() == kManifestFileName) continue;
        const bool copied = BuildFile({file.GetPath(), oldHidden.Contains(file), file.IsHidden()});
        // Being copied is not enough: a path that was hidden under one type and is now hidden
        // under another has equal flags and is copied, but Lists is false for the new type, so it
        // does not count as taken over.
        if (copied && oldHidden.Lists(file)) built.takenOver.insert(file.GetPath());
      }
    }
  }

 private:
  // True when it copied the installed file.
  bool BuildFile(const FileJob& job) const {
    VORN_TRACE("Updating ", job.path);
    // What the package carries wins over the installed file. Otherwise differing flags force a
    // rewrite, as when a hidden file becomes plain, and equal flags let the stored bytes be copied
    // without using the key.
    const auto carried = m_info.GetFiles().find(job.path);
    if (carried != m_info.GetFiles().end()) {
      UpdateFile(job, carried->second);
    } else if (job.oldHidden != job.newHidden) {
      Store(job, ReadOldContent(job, VORN_E_UNEXPECTED));
    } else {
      CopyFile(job.path);
      return true;
    }
    return false;
  }

  void UpdateFile(const FileJob& job, const FileInfo& info) const {
    std::string_view content = m_package.GetPayload(info.name);
    // Declared outside the branch because content may become a view of it, which Store still reads
    // afterwards.
    std::string patched;
    if (info.updateType == FileInfo::UpdateType::GDiff) {
      patched = Diff::BinDiff::Apply(ReadOldContent(job, VORN_E_PATCH_SOURCE), content);
      content = patched;
    }
    // Compared in plain form and before anything is written, so a diff applied to a different
    // installed file than it was made from fails here at the latest.
    VerifyChecksum(content, info.checksum);
    Store(job, content);
  }

  void CopyFile(const std::string& path) const { m_staging.Copy(GetOldPath(path), path); }

  void Store(const FileJob& job, std::string_view plain) const {
    m_staging.Write(job.path, job.newHidden ? HideContent(plain) : plain);
  }

  std::string ReadOldContent(const FileJob& job, vorn_result unreadable) const {
    auto bytes = FileUtils::ReadFile(GetOldPath(job.path));
    if (!bytes) Raise(unreadable);
    if (job.oldHidden) return ShowContent(*bytes);
    return std::move(*bytes);
  }

  std::string GetOldPath(std::string_view path) const {
    return FileUtils::JoinPath(m_oldFolder, path);
  }

  const ComponentInfo& m_info;
  const TarManager& m_package;
  std::string m_oldFolder;
  const StagingFolder& m_staging;
};

// The manifest of the installed version, when the index vouches for it and it loads.
std::optional<ManifestFile> ReadInstalledManifest(const RuleSet::ComponentIndex& index,
                                                  const std::string& component) {
  if (!index.GetComponents().contains(component)) return std::nullopt;
  const auto bytes = index.ReadManifest(component);
  ManifestFile manifest;
  if (bytes && TraceAndGoOn([&] {
        ViewStream stream(*bytes);
        manifest.Load(component, stream);
      })) {
    return manifest;
  }
  VORN_TRACE("The manifest of the installed ", component, " is missing or damaged");
  return std::nullopt;
}

InstalledScripts ListScripts(const RuleSet::ComponentIndex& index, const std::string& component,
                             const std::optional<ManifestFile>& installed) {
  // This test has to come first: installed is empty both for a component that the index does not
  // name and for one with a damaged manifest, and only the first may be reported as having no
  // scripts.
  if (!index.GetComponents().contains(component)) return std::set<std::string>();
  if (!installed) return std::nullopt;
  std::set<std::string> scripts;
  if (const auto* files = installed->GetFileDefs(RuleSetFileDef::Script)) {
    for (const RuleSetFileDef& file : *files) scripts.insert(file.GetPath());
  }
  return scripts;
}

}  // namespace

BuiltVersion BuildComponentVersion(const RuleSet::ComponentIndex& index,
                                   const std::string& ruleSetFolder, const ComponentInfo& info,
                                   const TarManager& package) {
  const std::string componentFolder = FileUtils::JoinPath(ruleSetFolder, info.GetName());
  // Without the installed manifest the package must carry every file, as for a new component.
  const auto installed = ReadInstalledManifest(index, info.GetName());
  // The lookup with at() cannot throw, since a manifest is returned only for a component that the
  // index contains.
  const std::string oldFolder = FileUtils::JoinPath(
      componentFolder, installed ? std::to_string(index.GetComponents().at(info.GetName())) : "");

  BuiltVersion built;
  built.staging = std::make_unique<StagingFolder>(componentFolder);
  built.installedScripts = ListScripts(index, info.GetName(), installed);
  ComponentBuilder(info, package, oldFolder, *built.staging)
      .BuildComponentFiles(installed ? HiddenFiles(*installed) : HiddenFiles(), built);
  // No earlier than this may the version folder be replaced: if version 7 is installed and the
  // descriptor names 7 again, oldFolder is that very folder, and files were read from it up to
  // here.
  built.staging->Install(info.GetVersion());
  return built;
}

InstalledScripts FindInstalledScripts(const RuleSet::ComponentIndex& index,
                                      const std::string& component) {
  return ListScripts(index, component, ReadInstalledManifest(index, component));
}

}  // namespace ZazeDovo::Engine::Updater
