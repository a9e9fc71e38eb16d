#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/variant.h"

namespace ZazeDovo::Engine::Lua {
class LuaState;
}

namespace ZazeDovo::Engine::RuleSet {

inline constexpr const char* kManifestFileName = "manifest";

// One index file, "vor_ui_<revision>" in the root folder of a rule set: the components with their
// versions, and the updater's bookkeeping. Any number of threads may read one that nobody changes.
//
// Reading leaves out a component whose name or version is bad, or whose manifest is missing or has
// another checksum. A broken file raises a VORN_E_LUA code or throws boost::bad_get.
class ComponentIndex final {
 public:
  using ComponentMap = std::map<std::string, std::int32_t>;

  enum class FileExist {
    MustExist,
    CreateIfMissing,  // Writes an empty revision 0 when the index is missing or unusable.
  };

  // Reads the latest revision.
  ComponentIndex(std::string root, FileExist policy);
  // Reads that revision through a mapping. One that cannot be mapped raises VORN_E_UNEXPECTED.
  ComponentIndex(std::string root, DWORD revision);
  // Those components, as of a revision that no file holds yet, whose files are to be mapped as a
  // published revision's are. It has revision 0, and is whole.
  ComponentIndex(std::string root, ComponentMap components)
      : m_root(std::move(root)), m_mapped(true), m_components(std::move(components)) {}
  ComponentIndex(const ComponentIndex&) = delete;
  ComponentIndex& operator=(const ComponentIndex&) = delete;
  ComponentIndex(ComponentIndex&&) = default;
  ComponentIndex& operator=(ComponentIndex&&) = default;

  // Whether the name is that of a single folder, and means nothing special in a Lua search path.
  static bool IsComponentName(std::string_view name);

  // The folder that holds one version of a component.
  std::string GetComponentDir(std::string_view name, std::int32_t version) const;

  const std::string& GetRootFolder() const { return m_root; }
  DWORD GetRevision() const { return m_revision; }
  std::string GetIndexPath() const { return GetIndexFileName(m_revision); }
  bool IsMapped() const { return m_mapped; }
  const ComponentMap& GetComponents() const { return m_components; }
  // False when reading left a component out.
  bool IsWhole() const { return m_whole; }

  // Raises VORN_E_UNEXPECTED without a component "core", after a trace line that names the
  // revision; FindCoreVersion gives nothing.
  std::int32_t GetCoreVersion() const;
  std::optional<std::int32_t> FindCoreVersion() const;

  // As in "core:5:spam:12".
  std::string GetVersionString() const;

  // The highest revision in the root folder; 0 when there is none.
  DWORD GetLatestRevision() const;
  static DWORD GetLatestRevision(const std::string& root);
  std::string GetIndexFileName(DWORD revision) const { return GetIndexFileName(m_root, revision); }
  static std::string GetIndexFileName(std::string_view root, DWORD revision);

  // Whether this is still the latest revision, and the file and the manifests that it names hold
  // the bytes that were last read or written. Far cheaper than reading the index again.
  bool MatchesDisk() const;

  // The manifest of the version that the index lists for that component, as long as its file
  // holds the bytes that were last read or written; nothing otherwise.
  std::optional<std::string> ReadManifest(const std::string& name) const;

  // The client identifier. It may hold any bytes, line ends too.
  const std::string& GetCguid() const { return m_cguid; }
  std::int64_t GetUpdateTime() const { return m_updateTime; }
  std::int32_t GetUpdatePeriod() const { return m_updatePeriod; }
  bool IsUpdateDue() const;

  // Ignores a negative period. After any other, IsChanged is true for good.
  void SetUpdatePeriod(std::int32_t seconds);
  bool IsChanged() const { return m_changed; }

  // These three write nothing. The first raises VORN_E_UNEXPECTED for a bad name.
  void SetComponentVersion(const std::string& name, std::int32_t version);
  void SetComponents(ComponentMap components) { m_components = std::move(components); }
  void RemoveComponent(const std::string& name) { m_components.erase(name); }

  // Stamps the update time, writes the index as that revision and adopts it. The file is replaced
  // in one step and has reached the disk on return. Raises VORN_E_MANIFEST_UNREADABLE or
  // VORN_E_UNEXPECTED, and passes on file-system errors.
  void WriteRevision(DWORD revision);

  // Likewise writes the current revision, but leaves the update time alone.
  void Rewrite() { WriteComponents(GetIndexPath()); }

  // Deletes the index files of all other revisions, as far as it can.
  void DeleteOldIndexFiles() const;

 private:
  using Sources = std::map<std::string, std::optional<std::string>>;

  void LoadFromFile();
  void LoadFromMappedMemory();
  void PopulateMap(const Lua::LuaState& state);
  bool AddEntry(const VariantMap& entry);  // Whether the component was taken.
  const std::optional<std::string>& ReadSource(const std::string& path);
  std::string GetManifestPath(std::string_view name, std::int32_t version) const;
  std::string Format(Sources& manifests) const;
  void WriteComponents(const std::string& path);

  std::string m_root;
  DWORD m_revision = 0;
  bool m_mapped = false;
  ComponentMap m_components;
  bool m_whole = true;

  std::string m_cguid;
  std::int64_t m_updateTime = 0;
  std::int32_t m_updatePeriod = 0;
  bool m_changed = false;

  // What each file held when the index was last read or written; nothing for one that could not
  // be read.
  Sources m_sources;
};

}  // namespace ZazeDovo::Engine::RuleSet
