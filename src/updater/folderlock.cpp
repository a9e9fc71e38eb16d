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
// ours to write is another user's updater's, and is no reason to go on without the lock. Asked
// with the rights that the open had: a host may have given up only its effective user's.
bool CannotBeWritten(const std::string& folder, int error) {
  if (error == EACCES) return faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0;
  return error == ENOENT || error == ENOTDIR || error == EROFS;
}

// Writes `count` in decimal at the start of the file. False when it is not written whole; then
// `partly` tells whether a part of it is, as "1" of "10" over "9".
bool WriteCount(int descriptor, std::uint64_t count, bool& partly) {
  std::array<char, 24> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), count).ptr;
  const auto size = static_cast<ssize_t>(end - text.data());
  const ssize_t written = TEMP_FAILURE_RETRY(pwrite(descriptor, text.data(), size, 0));
  partly = written > 0 && written < size;
  return written == size;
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
  bool partly = false;
  if (!WriteCount(m_file->Get(), generation, partly)) {
    // A part would lower the count. The old text covers it and needs no more room, so it goes back.
    if (partly) WriteCount(m_file->Get(), generation - 1, partly);
    Raise(VORN_E_UNEXPECTED);
  }
  return generation;
}

}  // namespace ZazeDovo::Engine::Updater
