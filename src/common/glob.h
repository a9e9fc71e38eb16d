#pragma once

#include <dirent.h>

#include <optional>
#include <string>

#include "common/autoptr.h"
#include "ree/regex.h"

namespace ZazeDovo::Engine::Common::Util {

class GlobItem final {
 public:
  GlobItem(const std::string& folder, std::string name);

  const std::string& GetName() const { return m_name; }
  const std::string& GetPath() const { return m_path; }
  bool IsDirectory() const;
  bool IsDotOrDotDot() const;

 private:
  std::string m_name;
  std::string m_path;
};

// Lists the entries of a folder in whose names a pattern is found: unsorted, "." and ".."
// included. A folder that cannot be opened has no entries.
class Glob final {
 public:
  Glob(std::string folder, RegexEngine::Regex pattern);

  // Null at the end. The item is valid until the next call.
  const GlobItem* Next();

 private:
  std::string m_folder;
  RegexEngine::Regex m_pattern;
  SimpleAutoPtr<DIR, closedir> m_stream;
  std::optional<GlobItem> m_current;
};

}  // namespace ZazeDovo::Engine::Common::Util
