#pragma once

#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Common::IO {

// An open file, closed at the end of the scope. Failures are results, with the cause in errno.
class FileDescriptor final {
 public:
  // Takes the flags of open(2); the host's child processes never inherit the file.
  FileDescriptor(const std::string& path, int flags);
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  bool IsOpen() const { return m_descriptor >= 0; }
  int Get() const { return m_descriptor; }

  // For writers: some file systems report a failed write only here.
  bool Close();

 private:
  int m_descriptor;
};

// Goes on after short and interrupted writes.
bool WriteAll(int descriptor, std::string_view bytes);

}  // namespace ZazeDovo::Engine::Common::IO
