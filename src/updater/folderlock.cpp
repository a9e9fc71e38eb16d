#include "updater/folderlock.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <thread>

#include "common/error.h"
#include "common/fileutils.h"
#include "common/trace.h"

namespace ZazeDovo::Engine::Updater {
namespace {

constexpr std::chrono::milliseconds kRetry{20};

// Not an open file description's lock: a forked child would share that one.
bool TryLock(int descriptor) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(descriptor, F_SETLK, &whole) == 0;
}

// A lock file that only the folder's permissions keep from being made. One that is there but not
// ours to write is another user's updater's, and is no reason to go on without the lock.
bool CannotBeWritten(const std::string& folder, int error) {
  if (error == EACCES) return access(folder.c_str(), W_OK) != 0;
  return error == ENOENT || error == ENOTDIR || error == EROFS;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds wait) {
  const std::string path = FileUtils::JoinPath(folder, kFileName);
  auto& file = m_file.emplace(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  if (!file.IsOpen()) {
    const int error = errno;
    m_file.reset();
    if (CannotBeWritten(folder, error)) return;
    VORN_TRACE("Unable to open ", path, ": ", error);
    Raise(VORN_E_CANNOT_OPEN_FILE);
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!TryLock(file.Get())) {
    const int error = errno;
    if (error != EAGAIN && error != EACCES && error != EINTR) {
      VORN_TRACE("Unable to lock ", path, ": ", error);
      Raise(VORN_E_FAIL);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      VORN_TRACE("Another updater holds ", folder);
      Raise(VORN_E_UPDATER_RUNNING);
    }
    std::this_thread::sleep_for(kRetry);
  }
}

// In decimal. A count only grows, so its text is never shorter than the one before.
std::uint64_t FolderLock::GetGeneration() const {
  if (!m_file) return 0;
  std::array<char, 24> text{};
  const ssize_t size = TEMP_FAILURE_RETRY(pread(m_file->Get(), text.data(), text.size(), 0));
  std::uint64_t generation = 0;
  if (size > 0) std::from_chars(text.data(), text.data() + size, generation);
  return generation;
}

std::uint64_t FolderLock::RaiseGeneration() const {
  if (!m_file) return 0;
  const std::uint64_t generation = GetGeneration() + 1;
  std::array<char, 24> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), generation).ptr;
  const auto size = static_cast<std::size_t>(end - text.data());
  if (TEMP_FAILURE_RETRY(pwrite(m_file->Get(), text.data(), size, 0)) !=
      static_cast<ssize_t>(size)) {
    Raise(VORN_E_UNEXPECTED);
  }
  return generation;
}

}  // namespace ZazeDovo::Engine::Updater
