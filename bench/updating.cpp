// What an answer of the update server costs the updater that installs it.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/fileutils.h"
#include "comparison.h"
#include "engine.h"
#include "ruleset/componentindex.h"
#include "support/packagebuilder.h"
#include "support/rulesetfolder.h"
#include "updater/componentbuilder.h"
#include "updater/componentcleanup.h"
#include "updater/componentinfo.h"
#include "updater/gunzip.h"
#include "updater/stagingfolder.h"
#include "updater/tarmanager.h"
#include "updater/updateapplier.h"

namespace ZazeDovo::Engine::Bench {
namespace {

using benchmark::State;
using RuleSet::ComponentIndex;
using Updater::UpdateApplier;

constexpr int kScripts = 3'000;
constexpr const char* kComponent = "scripts";

std::string ScriptName(int number) { return "s" + std::to_string(number) + ".lua"; }

// "core" and a component of 3,000 scripts of about 2 KB, as an updater has installed them. Each
// package that it makes brings the component's next version, in which the first script has new
// bytes and the others are taken over from the installed version.
class Installation final {
 public:
  Installation() {
    std::vector<RuleSetFolder::File> scripts;
    for (int number = 0; number < kScripts; ++number) {
      scripts.push_back({"script", ScriptName(number), GenerateScript(number, m_version)});
    }
    m_folder.AddComponent(kComponent, m_version, scripts);
    m_folder.WriteIndex();
    m_index.emplace(m_folder.GetRoot(), ComponentIndex::FileExist::MustExist);
  }

  // The updater's apply of the next package, which loads and checks the revision first.
  double Apply() {
    const std::string package = NextPackage();
    UpdateApplier applier(*m_index, m_folder.GetRoot(), UpdateApplier::Counter::NotOwned);
    bool refused = false;
    const double seconds = ThreadSeconds([&] {
      applier.ApplyUpdate({{kComponent, package}},
                          [&](vorn_result, const char*, const std::string&) { refused = true; });
    });
    if (refused) throw std::runtime_error("The updater refused a package.");
    applier.DeleteObsoleteFiles();
    return seconds;
  }

  // The same for an updater that checks nothing: it builds the version's folder and writes the
  // index.
  double Install() {
    const std::string package = NextPackage();
    const double seconds = ThreadSeconds([&] {
      const std::string archive = Updater::Gunzip(package, Updater::TarManager::kMaxArchiveSize);
      const Updater::TarManager members(archive);
      const Updater::ComponentInfo info(members.GetPayload("inventory"));
      Updater::BuildComponentVersion(*m_index, m_folder.GetRoot(), info, members);
      m_index->SetComponentVersion(info.GetName(), info.GetVersion());
      m_index->WriteRevision(m_index->GetRevision());
    });
    Updater::CleanUpComponent(FileUtils::JoinPath(m_folder.GetRoot(), kComponent), m_version);
    return seconds;
  }

 private:
  std::string NextPackage() {
    ++m_version;
    return PackageBuilder(kComponent, m_version)
        .Full(ScriptName(0), GenerateScript(0, m_version))
        .Build();
  }

  RuleSetFolder m_folder{{{"script", "main.lua", "function main(context) end"}}};
  std::optional<ComponentIndex> m_index;
  int m_version = 1;
};

// An apply that changes one script of 3,000, against the same install without a check, which is
// what an apply cost the updater of commit 4ae0228. Both are the applying thread's processor time:
// the waits for the disk, which each file's sync brings, are the machine's and alike in both.
void ApplyOfOneScript(State& state) {
  Installation installation;
  const Bests bests = Compare(
      state, 1.5, [&] { return installation.Apply(); }, [&] { return installation.Install(); });
  state.counters["apply_ms"] = bests.work * 1e3;
  state.counters["install_ms"] = bests.yardstick * 1e3;
}
BENCHMARK(ApplyOfOneScript)->Apply(Rounds<10>);

}  // namespace
}  // namespace ZazeDovo::Engine::Bench
