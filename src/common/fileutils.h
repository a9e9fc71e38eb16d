#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Common::Util {

class FileUtils final {
 public:
  FileUtils() = delete;

  static bool IsDirectory(const std::string& path);

  // 0 when the file's status cannot be read.
  static std::time_t GetLastWriteTime(const std::string& path);

  // A text that is nothing but the suffix stays as it is.
  static void StripSuffix(std::string& text, std::string_view suffix);

  // Unlike std::filesystem, keeps the folder when the name begins with "/".
  static std::string JoinPath(std::string_view folder, std::string_view name);

  // Removes the folders, from `folder` down, that hold no file; never removes a file. Raises
  // VORN_E_INVALID_ARGUMENT when `folder` is none, and passes on file-system errors.
  static void RmTree(const std::string& folder);

  // Not supported on POSIX: always the empty text.
  static std::string GetModuleFolderPath(const char* moduleName);

  // The whole file; nothing when it cannot be opened or read, as with a folder.
  static std::optional<std::string> ReadFile(const std::string& path);

  // Creates or truncates the file. True only when every byte has reached the disk.
  [[nodiscard]] static bool WriteFile(const std::string& path, std::string_view bytes);

  // Makes the file's content survive a power loss.
  [[nodiscard]] static bool SyncFile(const std::string& path);
  // Makes the folder's entries, such as a renamed file, survive a power loss.
  [[nodiscard]] static bool SyncFolder(const std::string& path);
};

}  // namespace ZazeDovo::Engine::Common::Util

namespace ZazeDovo::Engine {
using Common::Util::FileUtils;
}
