#include "support/tempfolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/error.h"
#include "common/fileutils.h"

namespace ZazeDovo::Engine {

namespace fs = std::filesystem;

TempFolder::TempFolder() : m_path(fs::temp_directory_path() / "vorncore-XXXXXX") {
  VerifyPointer(mkdtemp(m_path.data()));
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

std::string TempFolder::Path(std::string_view name) const {
  return FileUtils::JoinPath(m_path, name);
}

std::string TempFolder::Write(std::string_view name, std::string_view bytes) const {
  const fs::path path = Path(name);
  fs::create_directories(path.parent_path());
  if (!(std::ofstream(path, std::ios::binary) << bytes << std::flush)) Raise(VORN_E_FAIL);
  return path;
}

std::string TempFolder::Read(std::string_view name) const {
  return FileUtils::ReadFile(Path(name)).value();
}

std::vector<std::string> TempFolder::List(std::string_view name) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Path(name))) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ZazeDovo::Engine
