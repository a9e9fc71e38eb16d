/*
 * Runs a manifest script and keeps what it declares, which arrives in two ways. Calls of File
 * reach AddFile while the script runs; it finds the ManifestFile through a global pointer, and
 * AddFileDef sorts the entry by type. Plain settings are Lua globals, which Load can read only
 * once the script has ended. The lookups answer from the members filled in this way.
 */
#include "ruleset/manifestfile.h"

#include "common/fileutils.h"
#include "lua/luadatatype.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

// The manifest being filled, for File; a manifest that overwrites it makes its later calls fail.
constexpr char kManifestGlobal[] = "MANIFESTFILEPOINTER";

int AddFile(lua_State* state) {
  const auto body = [](Lua::LuaState& lua) {
    ManifestFile& manifest = lua.GetGlobalPointer<ManifestFile>(kManifestGlobal);
    // The first Get takes the argument, the second demands that it is a table. The entry is
    // checked while it is built, so a bad one throws before anything is listed.
    manifest.AddFileDef(RuleSetFileDef(lua.Get<Variant>(1).Get<VariantMap>()));
    return 0;
  };
  return Lua::RunHostFunction(state, body, "Unknown exception in C++ lua function");
}

}  // namespace

void ManifestFile::Load(const std::string& path) {
  const auto text = FileUtils::ReadFile(path);
  if (!text) Raise(VORN_E_MANIFEST_MISSING);
  ViewStream stream(*text);
  Load(path, stream);
}

void ManifestFile::Load(const std::string& name, std::istream& stream) {
  Lua::LuaState state("");
  state.RegisterFunction("File", AddFile);
  state.SetGlobalPointer(kManifestGlobal, this);
  // Only the files are cleared: a setting that the new manifest does not give keeps its earlier
  // value.
  m_fileDefs.clear();
  state.LoadFromStream(stream, nullptr);

  if (const auto version = state.TryGetGlobal("version")) {
    m_version = Saturate<std::int32_t>(version->Get<double>());
  }
  if (const auto date = state.TryGetGlobal("date")) m_date = date->Get<QzString>().View();
  if (const auto hide = state.TryGetGlobal("hide")) m_hide = hide->Get<bool>();
  if (auto sizes = state.TryGetGlobal("mailscansize")) m_mailScanSize = std::move(*sizes);
  VORN_TRACE("Loaded manifest file ", name);
}

void ManifestFile::AddFileDef(RuleSetFileDef file) {
  // The type is read before the move below empties the entry. The list is made with its first
  // file, and a file of an unrecognized type is listed too, under Unknown.
  auto& files = m_fileDefs[file.GetType()];
  files.push_back(std::move(file));
}

const std::vector<RuleSetFileDef>* ManifestFile::GetFileDefs(RuleSetFileDef::Type type) const {
  const auto files = m_fileDefs.find(type);
  return files == m_fileDefs.end() ? nullptr : &files->second;
}

bool ManifestFile::IsFileHidden(RuleSetFileDef::Type type, std::string_view path) const {
  const auto* files = GetFileDefs(type);
  if (!files) return false;
  for (const RuleSetFileDef& file : *files) {
    // Compares the paths as written, so an entry "/a.lua" is not found as "a.lua".
    if (file.GetPath() == path) return file.IsHidden();
  }
  return false;
}

int ManifestFile::GetMaxMailScanSize(std::string_view productId) const {
  // The setting is a table with one size for each product; a value of another kind counts as no
  // table, and gives -1.
  const auto* sizes = m_mailScanSize.GetIf<VariantMap>();
  const Variant* entry = sizes ? FindValue(*sizes, productId) : nullptr;
  const int size = entry ? Saturate<int>(entry->Get<double>()) : -1;
  VORN_TRACE("Max Scan Size for the Product Id", size, productId);
  return size;
}

}  // namespace ZazeDovo::Engine::RuleSet
