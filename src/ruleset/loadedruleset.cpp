#include "ruleset/loadedruleset.h"

#include <fstream>
#include <sstream>

#include "common/fileutils.h"
#include "obfusign/obfuscator.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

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

}  // namespace

LoadedRuleSet::LoadedRuleSet(const Tests::TestManager& tests, const std::string& root)
    : m_tests(tests), m_index(root, ComponentIndex::FileExist::MustExist) {
  MapFiles();
  Load();
}

LoadedRuleSet::LoadedRuleSet(const Tests::TestManager& tests, const std::string& root,
                             DWORD revision)
    : m_tests(tests), m_index(root, revision) {
  MapFiles();
}

void LoadedRuleSet::MapFiles() {
  for (const auto& [name, version] : m_index.GetComponents()) {
    const std::string folder = m_index.GetComponentDir(name, version);
    VORN_TRACE("Mapping component ", folder);
    ManifestFile& manifest = m_manifests[name];
    MapFile(folder, kManifestFileName);
    LoadFile(folder, kManifestFileName, manifest, false);
    for (const auto& [type, files] : manifest.GetFileDefs()) {
      for (const RuleSetFileDef& file : files) MapFile(folder, file.GetPath());
    }
  }
}

void LoadedRuleSet::MapFile(const std::string& folder, const std::string& path) {
  if (!m_index.IsMapped()) return;
  const std::string fullPath = FileUtils::JoinPath(folder, path);
  auto file = std::make_shared<const MappedFile>(fullPath);
  if (!m_mappedFiles.try_emplace(fullPath, std::move(file)).second) Raise(VORN_E_UNEXPECTED);
}

// No checksum is verified: the updater has done that, and folders edited by hand must load.
void LoadedRuleSet::Load() {
  m_scriptPool.ClearPackagePath();
  for (const auto& [name, version] : m_index.GetComponents()) {
    const std::string folder = m_index.GetComponentDir(name, version);
    VORN_TRACE("Loading component ", folder);
    LoadComponent(folder, m_manifests.at(name));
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
  m_scriptPool.AppendPackagePath(FileUtils::JoinPath(folder, "?;"));
  m_scriptPool.AppendPackagePath(FileUtils::JoinPath(folder, "?.lua;"));
  loadFilesOfType(RuleSetFileDef::Rules, m_loader);
}

void LoadedRuleSet::LoadFile(const std::string& folder, const std::string& path,
                             IRuleSetLoader& loader, bool hidden) const {
  VORN_TRACE("Loading file ", path);
  const std::string fullPath = FileUtils::JoinPath(folder, path);
  if (m_index.IsMapped()) {
    IMappedFileStream stream(m_mappedFiles.at(fullPath));
    LoadStream(stream, loader, path, hidden);
  } else {
    std::ifstream stream(fullPath, std::ios::binary);
    if (!stream || FileUtils::IsDirectory(fullPath)) Raise(VORN_E_CANNOT_OPEN_FILE);
    LoadStream(stream, loader, path, hidden);
  }
}

}  // namespace ZazeDovo::Engine::RuleSet
