/*
 * Maps a whole regular file read-only: the constructor opens, checks and maps it, and the
 * destructor unmaps the same range. The mapping stays valid once the descriptor is closed.
 */
#include "common/mappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/filedescriptor.h"
#include "common/numeric.h"

namespace ZazeDovo::Engine::Common::IO {
namespace {

[[noreturn]] void ThrowMappingFailure(const std::string& path, int error) {
  throw std::ios_base::failure("cannot map " + path, {error, std::generic_category()});
}

}  // namespace

MappedFile::MappedFile(const std::string& path) {
  const FileDescriptor file(path, O_RDONLY);
  struct stat status {};
  if (!file.IsOpen() || fstat(file.Get(), &status) != 0) ThrowMappingFailure(path, errno);
  // No call has failed here, so errno would say nothing useful.
  if (!S_ISREG(status.st_mode)) ThrowMappingFailure(path, ENODEV);
  // mmap refuses a length of zero; the view left empty also tells the destructor to unmap nothing.
  if (status.st_size == 0) return;

  const auto size = Narrow<std::size_t>(status.st_size);
  const void* start = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.Get(), 0);
  if (start == MAP_FAILED) ThrowMappingFailure(path, errno);
  m_bytes = {static_cast<const char*>(start), size};
}

MappedFile::~MappedFile() {
  if (!m_bytes.empty()) munmap(const_cast<char*>(m_bytes.data()), m_bytes.size());
}

}  // namespace ZazeDovo::Engine::Common::IO
