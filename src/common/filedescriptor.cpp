#include "common/filedescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ZazeDovo::Engine::Common::IO {

FileDescriptor::FileDescriptor(const std::string& path, int flags)
    : m_descriptor(open(path.c_str(), flags | O_CLOEXEC, 0666)) {}

FileDescriptor::~FileDescriptor() { Close(); }

bool FileDescriptor::Close() { return IsOpen() && close(std::exchange(m_descriptor, -1)) == 0; }

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = TEMP_FAILURE_RETRY(write(descriptor, bytes.data(), bytes.size()));
    if (written <= 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace ZazeDovo::Engine::Common::IO
