#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/filedescriptor.h"

namespace ZazeDovo::Engine::Updater {

// Keeps every other updater off a rules folder, in other processes and in this one's children,
// while a run of this process writes it. It is a record lock on a file of its own in the folder:
// it belongs to the process, is not inherited by a fork, and goes when its holder ends, however it
// ends. Closing any other descriptor of that file would drop it, so nothing else opens the file,
// and a process holds one at a time.
class FolderLock final {
 public:
  static constexpr std::string_view kFileName = ".updater.lock";

  // Waits up to `wait` while another updater holds the folder, then raises
  // VORN_E_UPDATER_RUNNING; a lock that the system refuses raises VORN_E_FAIL. A folder that is
  // missing, or on a file system that cannot be written, is not locked: nothing can write it, and
  // what tries fails as it would have. A lock file that cannot be opened otherwise raises
  // VORN_E_CANNOT_OPEN_FILE.
  FolderLock(const std::string& folder, std::chrono::milliseconds wait);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::optional<Common::IO::FileDescriptor> m_file;
};

}  // namespace ZazeDovo::Engine::Updater
