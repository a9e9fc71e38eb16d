#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ZazeDovo::Engine {

// A new folder that is removed, with all in it, at the end of the scope. Names are relative to it.
class TempFolder final {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path(std::string_view name = "") const;

  // Creates the folders on the way too. Returns the file's path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;

  // The sorted names in one folder.
  std::vector<std::string> List(std::string_view name = "") const;

 private:
  std::string m_path;
};

}  // namespace ZazeDovo::Engine
