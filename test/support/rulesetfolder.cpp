#include "support/rulesetfolder.h"

#include <arpa/inet.h>
#include <sys/sem.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "common/bytes.h"
#include "common/sha1.h"
#include "obfusign/obfuscator.h"
#include "sharedcounter/sharedcounter_posix.h"

namespace ZazeDovo::Engine {
namespace {

using RuleSet::LoadedRuleSet;

constexpr const char* kKeySourceName = "obfuscation.key";

std::string Quote(const std::string& text) { return "[==[" + text + "]==]"; }

// The semaphore's key comes from an inode number, which a killed test may have had before.
std::string CreateUnusedCounterKey(const TempFolder& folder) {
  for (int attempt = 0;; ++attempt) {
    std::string path = folder.Write("counter" + std::to_string(attempt), "");
    if (!Updater::SharedCounterObserver(path).SetSemId()) return path;
  }
}

std::string Hide(std::string_view content) {
  return Obfusign::Obfuscator::Hide(content, true, *Obfusign::ObfuscatorKey::GetDefault());
}

template <class... Revision>
std::shared_ptr<LoadedRuleSet> CreateRuleSet(const std::string& root, Revision... revision) {
  const auto tests = std::make_shared<Tests::TestManager>();
  return {new LoadedRuleSet(*tests, root, revision...),
          [tests](const LoadedRuleSet* ruleSet) { delete ruleSet; }};
}

}  // namespace

RuleSetFolder::RuleSetFolder() : m_counterKey(CreateUnusedCounterKey(m_keys)) {
  m_keys.Write(kKeySourceName, "The source of the key that hides the files of test rule sets.");
  Configure("");
}

RuleSetFolder::RuleSetFolder(const std::vector<File>& coreFiles) : RuleSetFolder() {
  AddComponent("core", 1, coreFiles);
  WriteIndex();
}

RuleSetFolder::~RuleSetFolder() { RemoveCounter(); }

void RuleSetFolder::AddComponent(const std::string& name, std::int32_t version,
                                 const std::vector<File>& files,
                                 std::string_view manifestStatements) {
  const std::string folder = name + "/" + std::to_string(version) + "/";
  std::string manifest = "version = " + std::to_string(version) + "\n";
  for (const File& file : files) {
    m_root.Write(folder + file.path, file.hide ? Hide(file.content) : file.content);
    manifest += "File{type = " + Quote(file.type) + ", path = " + Quote(file.path) +
                ", checksum = " + Quote(Sha1(file.content).GetHex()) +
                (file.hide ? ", hide = true}\n" : "}\n");
  }
  manifest += manifestStatements;
  m_root.Write(folder + RuleSet::kManifestFileName, manifest);
  m_indexEntries[name] = "{name = " + Quote(name) + ", version = " + std::to_string(version) +
                         ", checksum = " + Quote(Sha1(manifest).GetHex()) + "},\n";
}

// Renamed into place, for threads that are scanning.
void RuleSetFolder::WriteIndex(DWORD revision) const {
  std::string index = "components = {\n";
  for (const auto& [name, entry] : m_indexEntries) index += entry;
  std::filesystem::rename(m_root.Write("index.tmp", index + "}\n"),
                          m_root.Path("vor_ui_" + std::to_string(revision)));
}

void RuleSetFolder::RemoveCounter() const {
  const int id = semget(ftok(m_counterKey.c_str(), 'S'), 1, 0);
  if (id != -1) semctl(id, 0, IPC_RMID);
}

void RuleSetFolder::Configure(std::string_view fields) {
  m_config.emplace("sharedcounterkey = " + Quote(m_counterKey) + ", obfuscationKeyFile = " +
                   Quote(m_keys.Path(kKeySourceName)) + ", " + std::string(fields));
}

std::shared_ptr<const LoadedRuleSet> RuleSetFolder::Load() const {
  return CreateRuleSet(GetRoot());
}

std::shared_ptr<const LoadedRuleSet> RuleSetFolder::LoadMapped(DWORD revision) const {
  const auto ruleSet = CreateRuleSet(GetRoot(), revision);
  ruleSet->Load();
  return ruleSet;
}

std::string IPv4ListFile(const std::vector<IPv4Range>& ranges) {
  std::string file;
  for (const auto& [first, last, mask] : ranges) {
    for (const DWORD field : {ntohl(inet_addr(first)), ntohl(inet_addr(last)), mask}) {
      AppendLittleEndian(file, field);
    }
  }
  return file;
}

std::string HashListFile(const std::vector<std::string>& keys) {
  using namespace std::literals;
  constexpr DWORD kSha1 = 0, kSortedArray = 0;
  std::set<std::string> digests;
  for (const std::string& key : keys) digests.emplace(Sha1(key).GetBytes());
  std::string file = "QzHashes\0"s + "01\0"s;
  for (const DWORD field : {Narrow<DWORD>(digests.size()), kSha1, kSortedArray}) {
    AppendLittleEndian(file, field);
  }
  for (const std::string& digest : digests) file += digest;
  return file;
}

std::string RegexFile(const std::vector<std::string>& patterns) {
  std::ostringstream file;
  for (const std::string& pattern : patterns) Regex(pattern).Serialize(file);
  return file.str();
}

}  // namespace ZazeDovo::Engine
