#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "updater/fileinfo.h"

namespace ZazeDovo::Engine::Lua {
class LuaState;
}

namespace ZazeDovo::Engine::Updater {

// What the descriptor of a package, its member "inventory", says.
class ComponentInfo final {
 public:
  enum class Action { Update, Delete };

  // Runs the descriptor with all of Lua's libraries, so it must come from a verified package.
  // Raises a VORN_E_LUA code, or VORN_E_UNEXPECTED for a bad value or a missing key; a value of
  // the wrong kind throws boost::bad_get.
  explicit ComponentInfo(std::string_view descriptor);

  // Always the name of a single folder.
  const std::string& GetName() const { return m_name; }
  Action GetAction() const { return m_action; }

  // For an update only. The files are filed under their paths in the component.
  std::int32_t GetVersion() const { return m_version; }
  const std::map<std::string, FileInfo>& GetFiles() const { return m_files; }

 private:
  void PopulateComponent(std::string_view descriptor);
  void PopulateFiles(const Lua::LuaState& state);

  std::string m_name;
  Action m_action = Action::Delete;
  std::int32_t m_version = 0;
  std::map<std::string, FileInfo> m_files;
};

}  // namespace ZazeDovo::Engine::Updater
