#pragma once

#include <string>

namespace ZazeDovo::Engine::Updater {

// One file that a package carries.
struct FileInfo {
  enum class UpdateType {
    Full = 1,
    GDiff = 2,  // A binary diff from the installed file's plain content.
  };

  std::string name;  // Of the package's member.
  UpdateType updateType;
  std::string checksum;  // The SHA-1 of the new plain content; upper-case digits never match.
};

}  // namespace ZazeDovo::Engine::Updater
