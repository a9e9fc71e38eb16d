#pragma once

#include <chrono>
#include <cstdint>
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
//
// The file also counts the runs that have written the folder, so that an updater can tell whether
// another has changed it since, without reading the index again.
class FolderLock final {
 public:
  static constexpr std::string_view kFileName = ".updater.lock";

  // Waits up to `wait` while another updater holds the folder, then raises
  // VORN_E_UPDATER_RUNNING; a lock that the system refuses raises VORN_E_FAIL. A folder that is
  // missing, that this process may not write, or on a file system that cannot be written, is not
  // locked: nothing of this process can write it, and what tries fails as it would have. A lock
  // file that cannot be opened otherwise raises VORN_E_CANNOT_OPEN_FILE.
  FolderLock(const std::string& folder, std::chrono::milliseconds wait);
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // How many runs have written the folder; 0 for one that is not locked.
  std::uint64_t GetGeneration() const;
  // Counts a run that is about to write the folder, and gives the new count. A failed write of the
  // count raises VORN_E_UNEXPECTED and leaves the count as it was.
  std::uint64_t RaiseGeneration() const;

 private:
  std::optional<Common::IO::FileDescriptor> m_file;
};

}  // namespace ZazeDovo::Engine::Updater
