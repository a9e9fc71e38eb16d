#include "common/glob.h"

#include "common/fileutils.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::Common::Util {

GlobItem::GlobItem(const std::string& folder, std::string name)
    : m_name(std::move(name)), m_path(FileUtils::JoinPath(folder, m_name)) {}

bool GlobItem::IsDirectory() const { return FileUtils::IsDirectory(m_path); }

bool GlobItem::IsDotOrDotDot() const { return (m_name == "." || m_name == "..") && IsDirectory(); }

Glob::Glob(std::string folder, Regex pattern)
    : m_folder(std::move(folder)),
      m_pattern(std::move(pattern)),
      m_stream(opendir(m_folder.c_str())) {}

const GlobItem* Glob::Next() {
  if (!m_stream) return nullptr;
  while (const dirent* entry = readdir(m_stream.get())) {
    if (Ree::Search(entry->d_name, m_pattern)) return &m_current.emplace(m_folder, entry->d_name);
  }
  return nullptr;
}

}  // namespace ZazeDovo::Engine::Common::Util
