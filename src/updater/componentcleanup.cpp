#include "updater/componentcleanup.h"

#include <filesystem>
#include <vector>

#include "common/fileutils.h"
#include "ruleset/componentindex.h"
#include "ruleset/manifestfile.h"
#include "updater/stagingfolder.h"

namespace ZazeDovo::Engine::Updater {
namespace {

namespace fs = std::filesystem;

// The manifest goes last, and only with all its files, so that a later run can finish the work.
void DeleteManifestFiles(const std::string& versionFolder, const std::string& manifestPath) {
  const RuleSet::ManifestFile manifest(manifestPath);
  bool allRemoved = true;
  for (const auto& [type, files] : manifest.GetFileDefs()) {
    for (const auto& file : files) {
      const std::string path = FileUtils::JoinPath(versionFolder, file.GetPath());
      if (path != manifestPath) allRemoved &= TraceAndGoOn([&] { fs::remove(path); });
    }
  }
  if (allRemoved) fs::remove(manifestPath);
}

// A version without a manifest is what a kill between the manifest and the folders leaves: no
// later run could learn what it holds, so it goes whole.
void DeleteVersion(const std::string& versionFolder) {
  const std::string manifestPath = FileUtils::JoinPath(versionFolder, RuleSet::kManifestFileName);
  if (!fs::exists(fs::symlink_status(manifestPath))) {
    fs::remove_all(versionFolder);
    return;
  }
  DeleteManifestFiles(versionFolder, manifestPath);
  FileUtils::RmTree(versionFolder);
}

void DeleteComponentVersions(const std::string& componentFolder, const std::string& keep) {
  std::vector<std::string> obsolete;
  for (const auto& entry : fs::directory_iterator(componentFolder)) {
    // A link is no version of its own, and may lead to the one that is kept.
    if (!entry.is_symlink() && entry.is_directory() && entry.path().filename() != keep) {
      obsolete.push_back(entry.path());
    }
  }
  for (const auto& folder : obsolete) TraceAndGoOn([&] { DeleteVersion(folder); });
}

// Runs hold the folder's lock, so a staging folder that is there now is one that an interrupted run
// left.
void DeleteStagingFolders(const std::string& componentFolder) {
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(componentFolder)) {
    if (entry.path().filename().string().starts_with(StagingFolder::kPrefix)) {
      left.push_back(entry.path());
    }
  }
  for (const auto& folder : left) TraceAndGoOn([&] { fs::remove_all(folder); });
}

}  // namespace

void CleanUpComponent(const std::string& componentFolder, std::optional<std::int32_t> keep) {
  if (!FileUtils::IsDirectory(componentFolder)) return;
  TraceAndGoOn([&] { DeleteStagingFolders(componentFolder); });
  DeleteComponentVersions(componentFolder, keep ? std::to_string(*keep) : "");
  if (!keep) FileUtils::RmTree(componentFolder);
}

}  // namespace ZazeDovo::Engine::Updater
