/*
 * Turns a package's descriptor, a Lua script, into the name, action, version and file table of an
 * update or a delete. The script is run once, then its globals are read and checked in turn. The
 * first bad one ends the construction with an exception, so a caller never holds a half-filled
 * object.
 */
#include "updater/componentinfo.h"

#include "common/fileutils.h"
#include "common/numeric.h"
#include "common/viewstream.h"
#include "lua/luastate.h"
#include "ruleset/componentindex.h"

namespace ZazeDovo::Engine::Updater {
namespace {

std::string GetStrFromGlobal(const Lua::LuaState& state, const char* name) {
  return std::string(state.GetGlobal(name).Get<QzString>().View());
}

std::string GetStrFromMap(const VariantMap& map, std::string_view key) {
  const Variant* value = FindValue(map, key);
  if (!value) Raise(VORN_E_UNEXPECTED);
  return std::string(value->Get<QzString>().View());
}

ComponentInfo::Action ParseAction(std::string_view text) {
  if (text == "update") return ComponentInfo::Action::Update;
  if (text == "delete") return ComponentInfo::Action::Delete;
  Raise(VORN_E_UNEXPECTED);
}

FileInfo::UpdateType GetUpdateType(std::string_view text) {
  if (text == "full") return FileInfo::UpdateType::Full;
  if (text == "gdiff") return FileInfo::UpdateType::GDiff;
  Raise(VORN_E_UNEXPECTED);
}

FileInfo ReadFileInfo(const VariantMap& fields) {
  std::string name = GetStrFromMap(fields, "file");
  const std::string update = GetStrFromMap(fields, "update");
  std::string checksum = GetStrFromMap(fields, "checksum");
  return {std::move(name), GetUpdateType(update), std::move(checksum)};
}

}  // namespace

ComponentInfo::ComponentInfo(std::string_view descriptor) {
  TraceAndRethrow([&] { PopulateComponent(descriptor); });
}

void ComponentInfo::PopulateComponent(std::string_view descriptor) {
  Lua::LuaState state{std::string()};
  ViewStream stream(descriptor);
  state.LoadFromStream(stream, nullptr);

  m_name = GetStrFromGlobal(state, "component");
  m_action = ParseAction(GetStrFromGlobal(state, "action"));
  // Checked ahead of the early return, so that the promise about GetName holds for a delete as
  // well.
  if (!RuleSet::ComponentIndex::IsComponentName(m_name)) Raise(VORN_E_UNEXPECTED);
  if (m_action == Action::Delete) return;

  const double version = state.GetGlobal("version").Get<double>();
  // The number arrives as a double, and casting one outside the target's range, such as
  // 3000000000, would be undefined, so the range is tested first.
  if (!FitsIn<std::int32_t>(version)) Raise(VORN_E_UNEXPECTED);
  m_version = static_cast<std::int32_t>(version);
  PopulateFiles(state);
}

// An empty table reads as a map, so an update must carry at least one file.
void ComponentInfo::PopulateFiles(const Lua::LuaState& state) {
  const Variant files = state.GetGlobal("files");
  for (const Variant& element : files.Get<VariantList>()) {
    FileInfo file = ReadFileInfo(element.Get<VariantMap>());
    std::string path = file.name;
    FileUtils::StripSuffix(path, ".diff");  // Even when the member is a full file.
    // A member "a.diff" is filed under "a" while its FileInfo keeps the full name for finding the
    // payload. If "a" and "a.diff" are both listed, the later one replaces the earlier.
    m_files.insert_or_assign(std::move(path), std::move(file));
  }
}

}  // namespace ZazeDovo::Engine::Updater
