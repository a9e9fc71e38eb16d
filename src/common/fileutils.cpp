#include "common/fileutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "common/error.h"
#include "common/filedescriptor.h"
#include "common/trace.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

bool Sync(const std::string& path, int flags) {
  const IO::FileDescriptor file(path, flags);
  return file.IsOpen() && fsync(file.Get()) == 0;
}

}  // namespace

bool FileUtils::IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::time_t FileUtils::GetLastWriteTime(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

void FileUtils::StripSuffix(std::string& text, std::string_view suffix) {
  if (text.size() > suffix.size() && text.ends_with(suffix)) {
    text.resize(text.size() - suffix.size());
  }
}

std::string FileUtils::JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!folder.empty() && !folder.ends_with('/') && !name.empty() && !name.starts_with('/')) {
    path += '/';
  }
  path += name;
  return path;
}

void FileUtils::RmTree(const std::string& folder) {
  if (!IsDirectory(folder)) Raise(VORN_E_INVALID_ARGUMENT);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // A link counts as a file: what it points to is not part of this tree.
    if (entry.is_directory() && !entry.is_symlink()) RmTree(entry.path());
  }
  if (std::filesystem::is_empty(folder)) std::filesystem::remove(folder);
}

std::string FileUtils::GetModuleFolderPath(const char* /*moduleName*/) {
  Trace::WriteAssert(DebugInfo::Here(), "Unsupported Platform: POSIX");
  return {};
}

std::optional<std::string> FileUtils::ReadFile(const std::string& path) {
  const IO::FileDescriptor file(path, O_RDONLY);
  if (!file.IsOpen()) return std::nullopt;
  std::string bytes;
  std::array<char, 16384> chunk;
  while (const ssize_t count = TEMP_FAILURE_RETRY(read(file.Get(), chunk.data(), chunk.size()))) {
    if (count < 0) return std::nullopt;
    bytes.append(chunk.data(), count);
  }
  return bytes;
}

bool FileUtils::WriteFile(const std::string& path, std::string_view bytes) {
  IO::FileDescriptor file(path, O_WRONLY | O_CREAT | O_TRUNC);
  return file.IsOpen() && IO::WriteAll(file.Get(), bytes) && fsync(file.Get()) == 0 && file.Close();
}

bool FileUtils::SyncFile(const std::string& path) { return Sync(path, O_RDONLY); }

bool FileUtils::SyncFolder(const std::string& path) { return Sync(path, O_RDONLY | O_DIRECTORY); }

}  // namespace ZazeDovo::Engine::Common::Util
