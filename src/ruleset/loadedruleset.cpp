/*
 * Builds a rule set from the components of one index in three steps. MapFiles reads the manifests
 * and, for a mapped set, maps the files that they list; Load feeds the files to the loader for
 * their type; CheckWhole raises for what must not go into force. The order is fixed, since Load
 * takes manifests and mappings from MapFiles, and the checks read what Load has filled.
 * FindRefusal runs all three and turns a failure into a Refusal, using the component and the file
 * that the steps note as they go.
 */
#include "ruleset/loadedruleset.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "common/fileutils.h"
#include "lua/luastate.h"
#include "obfusign/obfuscator.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

// Decodes the file into memory, so the loader gets a plain istream even in a mapped set. An
// in-place loader then keeps a copy of the decoded bytes instead of pointing into the mapping,
// which holds the hidden form.
void LoadDeobfuscatedStream(std::istream& hidden, IRuleSetLoader& loader, const std::string& name) {
  std::stringstream clear;
  Obfusign::Obfuscator::Show(hidden, clear, true, *Obfusign::ObfuscatorKey::GetDefault());
  if (!clear.good()) Raise(VORN_E_UNEXPECTED);
  loader.Load(name, clear);
}

// The type of the stream chooses between the loader's two forms.
template <class Stream>
void LoadStream(Stream& stream, IRuleSetLoader& loader, const std::string& name, bool hidden) {
  if (hidden) {
    LoadDeobfuscatedStream(stream, loader, name);
  } else {
    loader.Load(name, stream);
  }
}

// The modules that the manifests of a set list: besides the scripts, which the pool finds by name,
// the only files that a check may take as passed. It refers to the manifests' strings.
class ListedModules final {
 public:
  explicit ListedModules(const LoadedRuleSet::Manifests& manifests) {
    for (const auto& [component, manifest] : manifests) {
      const auto* modules = manifest.GetFileDefs(RuleSetFileDef::Module);
      if (!modules) continue;
      for (const RuleSetFileDef& file : *modules) m_files.insert(MakeEntry(component, file));
    }
  }

  // Whether the component's manifest lists `file` as a module, at its path and of its visibility.
  bool Lists(std::string_view component, const RuleSetFileDef& file) const {
    // An entry holds no type, so the type is tested here; otherwise a file of another type at the
    // path of a listed module would match.
    return file.GetType() == RuleSetFileDef::Module && m_files.contains(MakeEntry(component, file));
  }

 private:
  struct Entry {
    std::string_view component;
    std::string_view path;
    bool hidden;
    bool operator==(const Entry&) const = default;
  };
  // Modules that share a component and a path differ in their visibility alone.
  struct HashOfPlace {
    std::size_t operator()(const Entry& entry) const {
      const std::hash<std::string_view> hash;
      // Without the shift, an entry whose path equals its component would hash to 0, and two
      // entries with path and component swapped would collide.
      return hash(entry.path) ^ (hash(entry.component) << 1);
    }
  };

  static Entry MakeEntry(std::string_view component, const RuleSetFileDef& file) {
    return {component, file.GetPath(), file.IsHidden()};
  }

  std::unordered_set<Entry, HashOfPlace> m_files;
};

}  // namespace

LoadedRuleSet::LoadedRuleSet(const Tests::TestManager& tests, const std::string& root,
                             std::stop_token stop)
    : m_tests(tests), m_stop(std::move(stop)), m_index(root, ComponentIndex::FileExist::MustExist) {
  MapFiles();
  Load();
}

LoadedRuleSet::LoadedRuleSet(const Tests::TestManager& tests, const std::string& root,
                             DWORD revision, std::stop_token stop)
    : m_tests(tests), m_stop(std::move(stop)), m_index(root, revision) {
  MapFiles();
}

LoadedRuleSet::LoadedRuleSet(const Tests::TestManager& tests, const std::string& root,
                             const ComponentIndex::ComponentMap& components)
    : LoadedRuleSet(tests, root, components, Unmapped{}) {
  MapFiles();
}

// Maps nothing yet: FindRefusal first puts in the manifests that it was given, and then maps
// inside its own try block, so that a failure there becomes a Refusal.
LoadedRuleSet::LoadedRuleSet(const Tests::TestManager& tests, const std::string& root,
                             const ComponentIndex::ComponentMap& components, Unmapped)
    : m_tests(tests), m_index(root, components) {}

std::optional<LoadedRuleSet::Refusal> LoadedRuleSet::FindRefusal(
    const Tests::TestManager& tests, const std::string& root,
    const ComponentIndex::ComponentMap& components, const PassedBefore& passed,
    const Manifests& read) {
  LoadedRuleSet set(tests, root, components, Unmapped{});
  for (const auto& [name, manifest] : read) {
    // The checks walk every manifest in the set, so one from a component outside `components`
    // would have its scripts and modules checked as well.
    if (components.contains(name)) set.m_manifests.insert_or_assign(name, manifest);
  }
  const auto refuseAs = [&](vorn_result code) {
    // A refusal that a check has noted names its own component and reason. Only a failure without
    // one is put down to the file in work, which by the time of the checks is just the last one
    // loaded.
    if (set.m_refusal) return *set.m_refusal;
    TraceLine reason;
    reason << "The file " << set.m_fileInWork << " does not load (component "
           << set.m_componentInWork << "): " << Hex{code};
    VORN_TRACE(reason.GetText());
    return Refusal{code, set.m_componentInWork, std::string(reason.GetText())};
  };
  try {
    set.MapFiles();
    set.Load();
    set.CheckWhole(passed);
    return std::nullopt;
  } catch (const VornResultException& error) {
    return refuseAs(error.GetResult());
  } catch (const std::exception& error) {
    VORN_TRACE("std::exception: ", error.what());
    return refuseAs(VORN_E_STD_EXCEPTION);
  }
}

void LoadedRuleSet::Refuse(vorn_result code, const std::string& component,
                           std::string reason) const {
  // The trace comes first because the next line moves the reason away.
  VORN_TRACE(reason);
  m_refusal = Refusal{code, component, std::move(reason)};
  Raise(code);
}

void LoadedRuleSet::MapFiles() {
  for (const auto& [name, version] : m_index.GetComponents()) {
    m_componentInWork = name;
    const std::string folder = m_index.GetComponentDir(name, version);
    VORN_TRACE("Mapping component ", folder);
    // For a manifest that FindRefusal has put in, try_emplace changes nothing and `unread` is
    // false, so it is mapped below but not parsed again.
    const auto [manifest, unread] = m_manifests.try_emplace(name);
    // This must come before LoadFile, which in a mapped set looks the file up among those already
    // mapped and throws when it is not there.
    MapFile(folder, kManifestFileName);
    if (unread) LoadFile(folder, kManifestFileName, manifest->second, false);
    // A manifest may list itself, as the updater allows; it is mapped already.
    for (const auto& [type, files] : manifest->second.GetFileDefs()) {
      for (const RuleSetFileDef& file : files) {
        if (file.GetPath() != kManifestFileName) MapFile(folder, file.GetPath());
      }
    }
  }
}

void LoadedRuleSet::StopIfAsked(const std::string& path) const {
  if (!m_stop.stop_requested()) return;
  VORN_TRACE("The load of ", m_index.GetRootFolder(), " stops before ", path);
  Raise(VORN_E_FAIL);
}

void LoadedRuleSet::MapFile(const std::string& folder, const std::string& path) {
  StopIfAsked(path);
  // The file is noted before the return for a set that is not mapped, and before the mapping that
  // may throw, so a refusal can name it.
  m_fileInWork = path;
  if (!m_index.IsMapped()) return;
  const std::string fullPath = FileUtils::JoinPath(folder, path);
  auto file = std::make_shared<const MappedFile>(fullPath);
  // In a mapped set a full path may come up once only: a manifest that lists one path both as a
  // script and as a module fails here.
  if (!m_mappedFiles.try_emplace(fullPath, std::move(file)).second) Raise(VORN_E_UNEXPECTED);
}

// No checksum is verified: the updater has done that, and folders edited by hand must load.
void LoadedRuleSet::Load() {
  m_scriptPool.ClearPackagePath();
  ScriptPool::Files held;
  // The pool gets views into the mappings. m_mappedFiles is declared before the pool and so is
  // destroyed after it, which keeps the views valid for the pool's whole life. For a set read from
  // disk the map is empty.
  for (const auto& [path, file] : m_mappedFiles) held.emplace(path, file->GetBytes());
  m_scriptPool.HoldFiles(std::move(held));
  for (const auto& [name, version] : m_index.GetComponents()) {
    const std::string folder = m_index.GetComponentDir(name, version);
    m_componentInWork = name;
    VORN_TRACE("Loading component ", folder);
    LoadComponent(folder, m_manifests.at(name));
    // The loader keeps a failure instead of ending the load, and goes on reporting it for the
    // components that follow. Only the first component after which it shows is to blame, so a name
    // once noted is not replaced.
    if (m_loader.GetFailure() && m_rulesFailureComponent.empty()) m_rulesFailureComponent = name;
  }
}

// Rules come last because they refer to the regex lists. Modules are left to `require`.
void LoadedRuleSet::LoadComponent(const std::string& folder, const ManifestFile& manifest) {
  const auto loadFilesOfType = [&](RuleSetFileDef::Type type, IRuleSetLoader& loader) {
    const auto* files = manifest.GetFileDefs(type);
    if (!files) return;
    for (const auto& file : *files) LoadFile(folder, file.GetPath(), loader, file.IsHidden());
  };
  loadFilesOfType(RuleSetFileDef::Config, m_config);
  loadFilesOfType(RuleSetFileDef::Regex, m_regexes);
  loadFilesOfType(RuleSetFileDef::IPv4BlackList, m_ipv4BlackLists);
  loadFilesOfType(RuleSetFileDef::Hashes, m_hashLists);
  loadFilesOfType(RuleSetFileDef::Script, m_scriptPool);
  // Lua splits the package path at the semicolons and puts the module's name in place of the
  // question mark. For a module `a` and a folder `/r/x`, `/r/x/a` is tried before `/r/x/a.lua`,
  // and the folders are tried in the order in which the components load.
  m_scriptPool.AppendPackagePath(FileUtils::JoinPath(folder, "?;"));
  m_scriptPool.AppendPackagePath(FileUtils::JoinPath(folder, "?.lua;"));
  loadFilesOfType(RuleSetFileDef::Rules, m_loader);
}

// A module has passed only where the set in force lists it as a module of the same visibility,
// with the same bytes: those are what its scans require. Two sets read from disk that share the
// component's folder share the file.
void LoadedRuleSet::CheckWhole(const LoadedRuleSet* inForce) const {
  // With no set in force nothing has passed, so each script that the pool keeps and each plain
  // module is compiled.
  if (!inForce) return CheckWhole([](const std::string&, const RuleSetFileDef&) { return false; });
  const ListedModules listedInForce(inForce->m_manifests);
  const std::set<std::string_view> sharedFolders = FindSharedFolders(*inForce);
  CheckWhole([&](const std::string& component, const RuleSetFileDef& file) {
    if (file.GetType() == RuleSetFileDef::Script) {
      // Scripts are compared by what the two pools keep under the name, whichever component it
      // came from. A script that moves to another component with the same bytes is not compiled
      // again.
      return inForce->m_scriptPool.FindScript(file.GetPath()) ==
             m_scriptPool.FindScript(file.GetPath());
    }
    if (!listedInForce.Lists(component, file)) return false;
    if (sharedFolders.contains(component)) return true;
    std::string read;
    // Each set needs a string of its own: for a set read from disk the returned view points into
    // it, and both views must last until they are compared.
    std::string readInForce;
    const auto bytes = FindFileBytes(component, file.GetPath(), read);
    // The test of `bytes` keeps two missing files from comparing as equal. A module that this set
    // cannot read has not passed, and CheckModules gets to report it.
    return bytes && inForce->FindFileBytes(component, file.GetPath(), readInForce) == bytes;
  });
}

std::set<std::string_view> LoadedRuleSet::FindSharedFolders(const LoadedRuleSet& other) const {
  std::set<std::string_view> shared;
  if (m_index.IsMapped() || other.m_index.IsMapped()) return shared;
  for (const auto& [component, version] : m_index.GetComponents()) {
    // A component that the other set lacks gives nothing there, which does not equal a folder, so
    // it is not shared.
    if (FindComponentDir(component) == other.FindComponentDir(component)) shared.insert(component);
  }
  return shared;
}

void LoadedRuleSet::CheckWhole(const PassedBefore& passed) const {
  // When several things are wrong, this order decides which is reported: the rules files, then the
  // scripts, the modules and last the missing core.
  CheckRulesFiles();
  CheckScripts(passed);
  CheckModules(passed);
  if (!m_index.FindCoreVersion()) {
    // This only notes the refusal; the call of GetCoreVersion below raises. Without the note,
    // FindRefusal would blame the last file that was loaded.
    m_refusal = Refusal{VORN_E_UNEXPECTED, "core", "The revision has no component \"core\""};
  }
  m_index.GetCoreVersion();
}

void LoadedRuleSet::CheckRulesFiles() const {
  const auto& failure = m_loader.GetFailure();
  if (!failure) return;
  TraceLine reason;
  reason << "The rules file " << failure->file << " fails (component " << m_rulesFailureComponent
         << "): " << Hex{failure->code};
  Refuse(failure->code, m_rulesFailureComponent, std::string(reason.GetText()));
}

// Of scripts that share a name the pool keeps the first, and only that one ever runs.
void LoadedRuleSet::CheckScripts(const PassedBefore& passed) const {
  std::set<std::string_view> names;
  CompileEach(RuleSetFileDef::Script, "script",
              [&](const std::string& component,
                  const RuleSetFileDef& file) -> std::optional<std::string_view> {
                // The name is inserted before `passed` is asked, so it counts as seen even when
                // its script has passed. If two components list `a.lua`, the first entry stands
                // for the kept script and the second gives nothing.
                if (!names.insert(file.GetPath()).second || passed(component, file)) return {};
                // LoadFile has decoded a hidden script on its way into the pool, so it can be
                // compiled here, unlike a hidden module.
                return m_scriptPool.FindScript(file.GetPath());
              });
}

// `require` compiles a module's stored bytes, and a hidden module's are no Lua: it is never shown,
// so no scan can run it, and its component loads as one without it would. A set read from disk
// holds no module, so each is read from its file, as `require` would read it.
void LoadedRuleSet::CheckModules(const PassedBefore& passed) const {
  std::string read;  // The module being compiled, until the next one is read.
  CompileEach(RuleSetFileDef::Module, "module",
              [&](const std::string& component,
                  const RuleSetFileDef& file) -> std::optional<std::string_view> {
                if (file.IsHidden() || passed(component, file)) return {};
                if (const auto bytes = FindFileBytes(component, file.GetPath(), read)) {
                  return ScriptPool::AsModuleChunk(*bytes);
                }
                if (m_index.IsMapped()) return {};
                TraceLine reason;
                reason << "The module " << file.GetPath() << " cannot be read (component "
                       << component << ")";
                Refuse(VORN_E_CANNOT_OPEN_FILE, component, std::string(reason.GetText()));
              });
}

// Nothing of them runs.
void LoadedRuleSet::CompileEach(RuleSetFileDef::Type type, std::string_view kind,
                                const FindChangedChunk& changed) const {
  // The state is made for the first chunk that needs one and then reused; when everything has
  // passed, none is opened.
  std::optional<Lua::LuaState> lua;
  for (const auto& [component, manifest] : m_manifests) {
    const auto* files = manifest.GetFileDefs(type);
    if (!files) continue;
    for (const RuleSetFileDef& file : *files) {
      StopIfAsked(file.GetPath());
      // This stays outside the try block, so a refusal that `changed` raises for an unreadable
      // module is not reported again as a compile error.
      const auto chunk = changed(component, file);
      if (!chunk) continue;
      try {
        (lua ? *lua : lua.emplace(std::string())).CheckSyntax(*chunk, file.GetPath().c_str());
      } catch (const VornResultException& error) {
        TraceLine reason;
        reason << "The " << kind << " " << file.GetPath() << " does not compile (component "
               << component << "): " << Hex{error.GetResult()};
        Refuse(error.GetResult(), component, std::string(reason.GetText()));
      }
    }
  }
}

std::optional<std::string> LoadedRuleSet::FindComponentDir(const std::string& component) const {
  const auto version = m_index.GetComponents().find(component);
  if (version == m_index.GetComponents().end()) return std::nullopt;
  return m_index.GetComponentDir(component, version->second);
}

std::optional<std::string_view> LoadedRuleSet::FindFileBytes(const std::string& component,
                                                             const std::string& path,
                                                             std::string& read) const {
  const auto folder = FindComponentDir(component);
  if (!folder) return std::nullopt;
  const std::string fullPath = FileUtils::JoinPath(*folder, path);
  if (!m_index.IsMapped()) {
    auto bytes = FileUtils::ReadFile(fullPath);
    if (!bytes) return std::nullopt;
    // The result points into `read`, so another call with the same string makes the earlier view
    // invalid.
    read = std::move(*bytes);
    return read;
  }
  const auto file = m_mappedFiles.find(fullPath);
  if (file == m_mappedFiles.end()) return std::nullopt;
  return file->second->GetBytes();
}

void LoadedRuleSet::LoadFile(const std::string& folder, const std::string& path,
                             IRuleSetLoader& loader, bool hidden) const {
  StopIfAsked(path);
  m_fileInWork = path;
  VORN_TRACE("Loading file ", path);
  const std::string fullPath = FileUtils::JoinPath(folder, path);
  if (m_index.IsMapped()) {
    // From this stream an in-place loader uses the mapped bytes themselves and shares the
    // ownership of the mapping; from the file stream below it makes a copy.
    IMappedFileStream stream(m_mappedFiles.at(fullPath));
    LoadStream(stream, loader, path, hidden);
  } else {
    std::ifstream stream(fullPath, std::ios::binary);
    // Opening a directory as a stream can succeed on Linux and fail only at the first read, so a
    // folder at the path is ruled out separately.
    if (!stream || FileUtils::IsDirectory(fullPath)) Raise(VORN_E_CANNOT_OPEN_FILE);
    LoadStream(stream, loader, path, hidden);
  }
}

}  // namespace ZazeDovo::Engine::RuleSet
