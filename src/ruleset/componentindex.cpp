/*
 * Finds the index file with the highest revision, runs it as a Lua script and takes the components
 * and the updater's values from its globals. A component is accepted only if its manifest can be
 * read and agrees with any checksum listed. Files read through ReadSource are remembered in
 * m_sources, against which MatchesDisk and ReadManifest later compare the disk. Writing goes the
 * other way: Format turns the members into Lua text and gathers the manifests, and WriteComponents
 * puts the text in place and then replaces m_sources. The index path follows from m_revision, so
 * that must be set before loading.
 */
#include "ruleset/componentindex.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <vector>

#include "common/fileutils.h"
#include "common/glob.h"
#include "common/mappedfile.h"
#include "common/sha1.h"
#include "lua/luastate.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

using Common::Util::GlobItem;

// The pattern below repeats this prefix, and ParseRevision skips its length unchecked, so the
// three must change together.
constexpr std::string_view kIndexPrefix = "vor_ui_";

const Regex& GetIndexName() {
  // The anchors keep out the temporary files of WriteComponents, such as "vor_ui_12.tmp".
  static const Regex& indexName = Regex::Fixed(R"(^vor_ui_\d+$)");
  return indexName;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const Regex& indexNameAtLoad = GetIndexName();

std::vector<GlobItem> ListIndexFiles(const std::string& root) {
  std::vector<GlobItem> files;
  Common::Util::Glob glob(root, GetIndexName());
  while (const GlobItem* item = glob.Next()) {
    if (!item->IsDirectory()) files.push_back(*item);
  }
  return files;
}

// 0 for a number that is no revision.
DWORD ParseRevision(const std::string& fileName) {
  const char* end = fileName.data() + fileName.size();
  DWORD revision = 0;
  const auto parsed = std::from_chars(fileName.data() + kIndexPrefix.size(), end, revision);
  // "vor_ui_4294967296" fits the name pattern but not 32 bits, so it yields 0 and cannot become
  // the latest revision.
  if (parsed.ec == std::errc() && parsed.ptr == end) return revision;
  Trace::WriteAssert(DebugInfo::Here(), "Unable to extract version number of file " + fileName +
                                            ". Error: not a 32-bit number");
  return 0;
}

// The cases in which the constructor may replace the index with an empty one. Other codes are
// passed on even with CreateIfMissing.
bool MeansNoUsableIndex(vorn_result code) {
  return code == VORN_E_LUA_FILE || code == VORN_E_LUA_SYNTAX || code == VORN_E_LUA_GLOBAL_MISSING;
}

std::string GetManifestChecksum(const std::optional<std::string>& manifest) {
  // An empty manifest still has a checksum; only an unreadable one raises. AddEntry then drops the
  // component, while Format lets the whole write fail.
  if (!manifest) Raise(VORN_E_MANIFEST_UNREADABLE);
  return Sha1(*manifest).GetHex();
}

std::string QuoteForLua(std::string text) {
  // The backslash must come first. Otherwise the one that a line end has just received would be
  // doubled, and Lua would read back a backslash and an "n".
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kEscapes = {
      {{"\\", "\\\\"}, {"\"", "\\\""}, {"\r", "\\r"}, {"\n", "\\n"}}};
  for (const auto& [character, escape] : kEscapes) {
    text = Ascii::ReplaceAll(text, character, escape);
  }
  return '"' + text + '"';
}

// An index that cannot be mapped is reported as one that cannot be read, with a result code.
std::shared_ptr<const MappedFile> MapIndexFile(const std::string& path) {
  try {
    return std::make_shared<const MappedFile>(path);
  } catch (const std::ios_base::failure&) {
    Raise(VORN_E_UNEXPECTED);
  }
}

}  // namespace

ComponentIndex::ComponentIndex(std::string root, FileExist policy) : m_root(std::move(root)) {
  // Without any index file this is 0, so loading looks for "vor_ui_0" and fails with
  // VORN_E_LUA_FILE, which CreateIfMissing answers below.
  m_revision = GetLatestRevision();
  try {
    LoadFromFile();
  } catch (const VornResultException& error) {
    VORN_TRACE("Failed to read component index file with error ", Hex{error.GetResult()});
    if (policy == FileExist::MustExist || !MeansNoUsableIndex(error.GetResult())) throw;
    VORN_TRACE("Creating vor_ui_0 file with 0 components");
    // Also sets m_revision to 0, so the second load reads the file just written.
    WriteRevision(0);
    LoadFromFile();
  }
}

ComponentIndex::ComponentIndex(std::string root, DWORD revision)
    : m_root(std::move(root)), m_revision(revision), m_mapped(true) {
  LoadFromMappedMemory();
}

bool ComponentIndex::IsComponentName(std::string_view name) {
  // The length is given because the set itself contains a NUL, at which a plain literal would end.
  // ";" and "?" are the separator and the placeholder of Lua search paths. "..a" is allowed, ".."
  // is not.
  constexpr std::string_view kForbidden("/;?\0", 4);
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(kForbidden) == std::string_view::npos;
}

std::string ComponentIndex::GetComponentDir(std::string_view name, std::int32_t version) const {
  return FileUtils::JoinPath(m_root, FileUtils::JoinPath(name, std::to_string(version)));
}

std::string ComponentIndex::GetManifestPath(std::string_view name, std::int32_t version) const {
  return FileUtils::JoinPath(GetComponentDir(name, version), kManifestFileName);
}

std::string ComponentIndex::GetIndexFileName(std::string_view root, DWORD revision) {
  return FileUtils::JoinPath(root, std::string(kIndexPrefix) + std::to_string(revision));
}

DWORD ComponentIndex::GetLatestRevision() const { return GetLatestRevision(m_root); }

DWORD ComponentIndex::GetLatestRevision(const std::string& root) {
  DWORD latest = 0;
  for (const GlobItem& file : ListIndexFiles(root)) {
    // Compared as numbers, so 10 comes after 9.
    latest = std::max(latest, ParseRevision(file.GetName()));
  }
  return latest;
}

std::int32_t ComponentIndex::GetCoreVersion() const {
  const auto version = FindCoreVersion();
  if (!version) {
    VORN_TRACE("Revision ", m_revision, " of ", m_root, " has no component \"core\"");
    Raise(VORN_E_UNEXPECTED);
  }
  return *version;
}

std::optional<std::int32_t> ComponentIndex::FindCoreVersion() const {
  const auto core = m_components.find("core");
  if (core == m_components.end()) return std::nullopt;
  return core->second;
}

std::string ComponentIndex::GetVersionString() const {
  std::string text;
  // The map is sorted by name, so equal sets of components give equal strings.
  for (const auto& [name, version] : m_components) {
    if (!text.empty()) text += ':';
    text += name + ':' + std::to_string(version);
  }
  return text;
}

// Modification times are too coarse to show a file that is rewritten at once.
bool ComponentIndex::MatchesDisk() const {
  // The revision is compared first, so a newer index file spares reading the contents. A file that
  // could not be read before must still be unreadable to count as unchanged.
  return GetLatestRevision() == m_revision &&
         std::all_of(m_sources.begin(), m_sources.end(), [](const auto& source) {
           return FileUtils::ReadFile(source.first) == source.second;
         });
}

std::optional<std::string> ComponentIndex::ReadManifest(const std::string& name) const {
  const auto entry = m_components.find(name);
  if (entry == m_components.end()) return std::nullopt;
  const std::string path = GetManifestPath(name, entry->second);
  const auto source = m_sources.find(path);
  auto manifest = FileUtils::ReadFile(path);
  // A component set since the last read or write may have no source yet, and then gives nothing.
  if (source == m_sources.end() || manifest != source->second) return std::nullopt;
  return manifest;
}

const std::optional<std::string>& ComponentIndex::ReadSource(const std::string& path) {
  // A failed read is recorded as well. The reference stays valid while more files are added, since
  // a std::map does not move its entries.
  return m_sources[path] = FileUtils::ReadFile(path);
}

void ComponentIndex::LoadFromFile() {
  const std::string path = GetIndexPath();
  VORN_TRACE("Loading script from file path ", path);
  const std::optional<std::string>& text = ReadSource(path);
  if (!text) Raise(VORN_E_LUA_FILE);
  ViewStream stream(*text);
  Lua::LuaState state("");
  state.LoadFromStream(stream, path.c_str());
  PopulateMap(state);
}

void ComponentIndex::LoadFromMappedMemory() {
  IMappedFileStream stream(MapIndexFile(GetIndexPath()));
  Lua::LuaState state("");
  state.LoadFromStream(stream, nullptr);
  PopulateMap(state);
}

// The updater's values are optional, and a member whose global is absent keeps its value. The
// components are read last.
void ComponentIndex::PopulateMap(const Lua::LuaState& state) {
  if (const auto cguid = state.TryGetGlobal("cguid")) m_cguid = cguid->Get<QzString>().View();
  if (const auto time = state.TryGetGlobal("updatetime")) {
    // Lua numbers arrive as doubles, and a plain cast of one out of range would be undefined.
    m_updateTime = Saturate<std::int64_t>(time->Get<double>());
  }
  if (const auto period = state.TryGetGlobal("updateperiod")) {
    m_updatePeriod = Saturate<std::int32_t>(period->Get<double>());
  }
  const Variant components = state.GetGlobal("components");
  // A value that is no list leaves the index without components, yet whole.
  if (!components.Is<VariantList>()) return;
  for (const Variant& entry : components.Get<VariantList>()) {
    // One bad entry marks the index as incomplete, but the loop goes on with the others.
    if (!AddEntry(entry.Get<VariantMap>())) m_whole = false;
  }
}

bool ComponentIndex::AddEntry(const VariantMap& entry) {
  const Variant* nameField = FindValue(entry, "name");
  const Variant* versionField = FindValue(entry, "version");
  if (!nameField || !versionField) return false;
  const std::string name(nameField->Get<QzString>());
  const double number = versionField->Get<double>();
  // The name is checked before it becomes part of a path, and the number before it is cast.
  if (!IsComponentName(name) || !FitsIn<std::int32_t>(number)) return false;

  const auto version = static_cast<std::int32_t>(number);
  try {
    const Variant checksum = GetManifestChecksum(ReadSource(GetManifestPath(name, version)));
    const Variant* listed = FindValue(entry, "checksum");
    // An entry without a checksum is taken as long as its manifest can be read.
    if (listed && *listed != checksum) Raise(VORN_E_CHECKSUM_MISMATCH);
    // Of two good entries with the same name, the later one wins.
    m_components[name] = version;
    return true;
  } catch (const VornResultException&) {
    // The rest of the rule set stays in use, and the updater fetches this component again.
  }
  return false;
}

bool ComponentIndex::IsUpdateDue() const {
  const std::int64_t now = std::time(nullptr);
  // With an update at 1000 and a period of 300, the next is due from 1300 on, as 1300 - 300 >=
  // 1000. The period is subtracted from `now` because a stored time near the top of the range
  // would overflow if it were added there. An update time in the future counts as due.
  return m_cguid.empty() || m_updatePeriod == 0 || now < m_updateTime ||
         now - m_updatePeriod >= m_updateTime;
}

void ComponentIndex::SetUpdatePeriod(std::int32_t seconds) {
  // Zero is accepted, and makes IsUpdateDue true at any time.
  if (seconds < 0) return;
  m_updatePeriod = seconds;
  m_changed = true;
}

void ComponentIndex::SetComponentVersion(const std::string& name, std::int32_t version) {
  // The name becomes a folder in the manifest's path, so it must pass the same test as one read
  // from a file.
  if (!IsComponentName(name)) Raise(VORN_E_UNEXPECTED);
  m_components[name] = version;
}

void ComponentIndex::WriteRevision(DWORD revision) {
  // Stamped before writing, because Format puts the time into the text. m_revision follows only
  // after success, so a failed write leaves the old revision current.
  m_updateTime = std::time(nullptr);
  WriteComponents(GetIndexFileName(revision));
  m_revision = revision;
}

// Adds each manifest that the text vouches for to `manifests`.
std::string ComponentIndex::Format(Sources& manifests) const {
  std::string text;
  // Without an identifier the time and the period are not stored either; an index read back from
  // such a file is due for an update.
  if (!m_cguid.empty()) {
    text += "cguid=" + QuoteForLua(m_cguid) + "\n";
    text += "updatetime=" + std::to_string(m_updateTime) + "\n";
    text += "updateperiod=" + std::to_string(m_updatePeriod) + "\n";
  }
  text += "components={\n";
  for (const auto& [name, version] : m_components) {
    const std::string path = GetManifestPath(name, version);
    // The bytes remembered are the same ones that the checksum is computed from, so a later
    // comparison with the disk refers to exactly what was vouched for.
    const auto& manifest = manifests[path] = FileUtils::ReadFile(path);
    text += "    {\n";
    text += "        name=" + QuoteForLua(name) + ",\n";
    text += "        version=" + std::to_string(version) + ",\n";
    text += "        checksum=" + QuoteForLua(GetManifestChecksum(manifest)) + "\n";
    text += "    },\n";
  }
  return text + "}\n";
}

void ComponentIndex::WriteComponents(const std::string& path) {
  // Lies in the same folder as the target, so that the rename can replace the old file in one
  // step. Readers see either the old text or the new one.
  const std::string temporary = path + ".tmp";
  Sources sources;
  try {
    std::string text = Format(sources);
    if (!FileUtils::WriteFile(temporary, text)) Raise(VORN_E_UNEXPECTED);
    std::filesystem::rename(temporary, path);
    sources[path] = std::move(text);
  } catch (...) {
    unlink(temporary.c_str());
    throw;
  }
  // The rename is an entry in the folder, which needs its own sync to last. m_sources changes only
  // after that, so a failure leaves the earlier record in place.
  if (!FileUtils::SyncFolder(m_root)) Raise(VORN_E_UNEXPECTED);
  m_sources = std::move(sources);
}

void ComponentIndex::DeleteOldIndexFiles() const {
  const std::string current = GetIndexPath();
  for (const GlobItem& file : ListIndexFiles(m_root)) {
    // The paths are compared as strings. A file that cannot be deleted is passed over, and the
    // rest are still tried.
    if (file.GetPath() != current) unlink(file.GetPath().c_str());
  }
}

}  // namespace ZazeDovo::Engine::RuleSet
