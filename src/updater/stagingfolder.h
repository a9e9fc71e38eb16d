#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Updater {

// The folder in which a component's next version is put together. A version folder is never built
// in place: it may be the installed one, whose files scanning processes have mapped.
//
// A failed write raises VORN_E_UNEXPECTED; other failures throw the file system's errors.
class StagingFolder final {
 public:
  // In the component's folder, followed by the process id: a place of each process's own, which no
  // other updater's run can fill or take. It is no number, so no version has it.
  static constexpr std::string_view kPrefix = "staging";

  // Starts empty, whatever an interrupted run of a process with that id has left.
  explicit StagingFolder(std::string componentFolder);
  // Removes what is there by then: an unfinished version, or the one that Install displaced.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  std::string GetPath(std::string_view file) const;

  // Creates the folders on the way too. Refuses a file that is already there.
  void Write(std::string_view file, std::string_view bytes) const;
  // The same for a copy of `from`, with its permission bits. A missing `from`, or a file that is
  // already there, fails with the file system's copy error.
  void Copy(const std::string& from, std::string_view file) const;

  // Makes it that version's folder, in one step. On return everything has reached the disk.
  void Install(std::int32_t version) const;

 private:
  std::string m_componentFolder;
  std::string m_path;
};

}  // namespace ZazeDovo::Engine::Updater
