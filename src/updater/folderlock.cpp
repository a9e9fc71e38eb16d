#include "updater/folderlock.h"

#include <fcntl.h>

#include <cerrno>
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

bool CannotBeWritten(int error) { return error == ENOENT || error == ENOTDIR || error == EROFS; }

}  // namespace

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds wait) {
  const std::string path = FileUtils::JoinPath(folder, kFileName);
  auto& file = m_file.emplace(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  if (!file.IsOpen()) {
    const int error = errno;
    m_file.reset();
    if (CannotBeWritten(error)) return;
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

}  // namespace ZazeDovo::Engine::Updater
