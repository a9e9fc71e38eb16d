#include "updater/stagingfolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/error.h"
#include "common/fileutils.h"

namespace ZazeDovo::Engine::Updater {
namespace {

namespace fs = std::filesystem;

void SyncFolder(const std::string& folder) {
  if (!FileUtils::SyncFolder(folder)) Raise(VORN_E_UNEXPECTED);
}

void SyncFolderTree(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_directory()) SyncFolder(entry.path());
  }
  SyncFolder(folder);
}

// For file systems that cannot exchange, such as NFS. Between the two renames there is no `target`.
void ExchangeInSteps(const std::string& staged, const std::string& target) {
  const std::string aside = staged + ".old";
  fs::remove_all(aside);
  fs::rename(target, aside);
  try {
    fs::rename(staged, target);
  } catch (...) {
    fs::rename(aside, target);
    throw;
  }
  TraceAndGoOn([&] { fs::rename(aside, staged); });
}

void Exchange(const std::string& staged, const std::string& target) {
  if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) Raise(VORN_E_UNEXPECTED);
  ExchangeInSteps(staged, target);
}

}  // namespace

StagingFolder::StagingFolder(std::string componentFolder)
    : m_componentFolder(std::move(componentFolder)),
      m_path(FileUtils::JoinPath(m_componentFolder,
                                 std::string(kPrefix) + "." + std::to_string(getpid()))) {
  fs::remove_all(m_path);
  fs::create_directories(m_path);
}

StagingFolder::~StagingFolder() {
  TraceAndGoOn([this] { fs::remove_all(m_path); });
}

std::string StagingFolder::GetPath(std::string_view file) const {
  return FileUtils::JoinPath(m_path, file);
}

void StagingFolder::Write(std::string_view file, std::string_view bytes) const {
  const fs::path path = GetPath(file);
  fs::create_directories(path.parent_path());
  if (fs::exists(path) || !FileUtils::WriteFile(path, bytes)) Raise(VORN_E_UNEXPECTED);
}

void StagingFolder::Copy(const std::string& from, std::string_view file) const {
  const fs::path path = GetPath(file);
  fs::create_directories(path.parent_path());
  fs::copy_file(from, path);
  if (!FileUtils::SyncFile(path)) Raise(VORN_E_UNEXPECTED);
}

void StagingFolder::Install(std::int32_t version) const {
  SyncFolderTree(m_path);
  SyncFolder(fs::path(m_componentFolder).parent_path());  // The component may be new.

  const std::string target = FileUtils::JoinPath(m_componentFolder, std::to_string(version));
  if (fs::exists(fs::symlink_status(target))) {
    Exchange(m_path, target);
  } else {
    fs::rename(m_path, target);
  }
  SyncFolder(m_componentFolder);
}

}  // namespace ZazeDovo::Engine::Updater
