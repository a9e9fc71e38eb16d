#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/viewstream.h"

namespace ZazeDovo::Engine::Common::IO {

// A whole file, mapped read-only. It holds no descriptor, and the file may be empty.
class MappedFile final {
 public:
  // Throws std::ios_base::failure when the file cannot be opened or mapped.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view GetBytes() const { return m_bytes; }

 private:
  std::string_view m_bytes = "";
};

// An input stream over a mapped file.
class IMappedFileStream final : public ViewStream {
 public:
  explicit IMappedFileStream(const std::string& path)
      : IMappedFileStream(std::make_shared<const MappedFile>(path)) {}
  explicit IMappedFileStream(std::shared_ptr<const MappedFile> file)
      : ViewStream(file->GetBytes()), m_file(std::move(file)) {}

  // Whoever keeps a view of the bytes keeps this with it.
  const std::shared_ptr<const MappedFile>& GetFile() const { return m_file; }

 private:
  std::shared_ptr<const MappedFile> m_file;
};

}  // namespace ZazeDovo::Engine::Common::IO

namespace ZazeDovo::Engine {
using Common::IO::IMappedFileStream;
using Common::IO::MappedFile;
}  // namespace ZazeDovo::Engine
