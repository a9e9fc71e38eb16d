#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "engineinterface/host.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/packagebuilder.h"
#include "support/threads.h"
#include "updater/updatesite.h"

namespace ZazeDovo::Engine {
namespace {

using Updater::CorePackage;
using Updater::SharedCounter;

constexpr std::string_view kMail = "Subject: hello\n\ntext\n";

// The versions that a scan reports, or its failure.
std::string Scan(const ScopedScanner& scanner) {
  const std::string summary = scanner.Scan(kMail);
  const auto failure = summary.find("<failure");
  return failure == std::string::npos ? Report::Latest().versions : summary.substr(failure);
}

// A scan that finds a newer published revision starts its load beside the scans, which go on with
// the set in force until the new set is current. Scans until a report is `expected`, for up to a
// minute, and gives the last report.
std::string ScanUntil(const ScopedScanner& scanner, const std::string& expected) {
  std::string report;
  WaitUntil(
      [&] {
        report = Scan(scanner);
        return report == expected;
      },
      std::chrono::minutes(1));
  return report;
}

// What a scan reports with that version of "core".
std::string Core(int version) { return "2.2.0.9309 : core <" + std::to_string(version) + ">"; }

int RulesVersion() {
  vorn_version_info_t version{};
  const vorn_result result = vorn_prefs_get_rules_version(nullptr, &version);
  return result == VORN_OK ? static_cast<int>(version.version) : -1;
}

// An engine and an updater that applies answers, in one process, on one rules folder.
class Updates : public testing::Test {
 protected:
  Updates() { EXPECT_EQ(m_site.Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED, ""), VORN_UPDATER_OK); }

  vorn_result Apply(std::string_view package) const {
    const std::string answer = AnswerBuilder(m_site.keys).Package("core", package).Build();
    return vorn_updater_apply(nullptr, answer.data(), answer.size());
  }

  Updater::UpdateSite m_site;
  ScopedEngine m_engine{m_site.rules, m_site.GetConfig() + ConfigPath(m_site.rules)};
  ScopedScanner m_scanner;
};

TEST_F(Updates, ARevisionThatDoesNotLoadWholeLeavesTheSetInForce) {
  ASSERT_EQ(Apply(CorePackage(8)), VORN_UPDATER_OK);
  EXPECT_EQ(ScanUntil(m_scanner, Core(8)), Core(8));

  ASSERT_EQ(Apply(CorePackage(9)), VORN_UPDATER_OK);
  std::filesystem::remove(m_site.rules.GetFolder().Path("core/9/manifest"));
  EXPECT_EQ(vorn_scanner_reload_ruleset(nullptr), VORN_E_RULESET_LOAD);
  for (int scan = 0; scan < 2; ++scan) EXPECT_EQ(Scan(m_scanner), Core(8));
  EXPECT_EQ(Apply(CorePackage(9)), VORN_UPDATER_OK) << "the lost manifest is carried again";
  EXPECT_EQ(ScanUntil(m_scanner, Core(9)), Core(9));

  const std::string emptyScript = PackageBuilder("core", 10)
                                      .Manifest({{"script", "main.lua"}, {"script", "phish.lua"}})
                                      .Full("main.lua", "function main() end")
                                      .Full("phish.lua", "")
                                      .Build();
  ASSERT_EQ(Apply(emptyScript), VORN_E_INVALID_ARGUMENT) << "the updater does not publish it";
  EXPECT_EQ(Scan(m_scanner), Core(9));
  EXPECT_EQ(vorn_scanner_reload_ruleset(nullptr), VORN_OK);
  EXPECT_EQ(Scan(m_scanner), Core(9));
  ASSERT_EQ(Apply(CorePackage(11)), VORN_UPDATER_OK);
  EXPECT_EQ(ScanUntil(m_scanner, Core(11)), Core(11));
}

TEST_F(Updates, APackageWhoseScriptDoesNotCompileLeavesTheSetInForce) {
  ASSERT_EQ(Apply(CorePackage(8)), VORN_UPDATER_OK);
  EXPECT_EQ(ScanUntil(m_scanner, Core(8)), Core(8));
  const std::string unfinished = PackageBuilder("core", 9)
                                     .Manifest({{"script", "main.lua"}, {"script", "phish.lua"}})
                                     .Full("main.lua", "function main(ctx) ctx:Fire(")
                                     .Full("phish.lua", Updater::PhishScript(9))
                                     .Build();
  ASSERT_EQ(Apply(unfinished), VORN_E_LUA_SYNTAX) << "the updater does not publish it";
  EXPECT_EQ(vorn_scanner_reload_ruleset(nullptr), VORN_OK);
  for (int scan = 0; scan < 2; ++scan) EXPECT_EQ(Scan(m_scanner), Core(8));
  ASSERT_EQ(Apply(CorePackage(10)), VORN_UPDATER_OK);
  EXPECT_EQ(ScanUntil(m_scanner, Core(10)), Core(10));
}

// A hidden module never runs: `require` compiles what is stored, and the engine shows it nowhere.
// Its component is taken as one without it would be.
TEST_F(Updates, AComponentWithAHiddenModuleIsTaken) {
  ASSERT_EQ(Apply(CorePackage(8)), VORN_UPDATER_OK);
  EXPECT_EQ(ScanUntil(m_scanner, Core(8)), Core(8));
  const std::string withModule =
      PackageBuilder("core", 9)
          .Manifest(
              {{"script", "main.lua"}, {"script", "phish.lua", true}, {"module", "util.lua", true}})
          .Full("main.lua", "function main() end")
          .Full("phish.lua", Updater::PhishScript(9))
          .Full("util.lua", "return {}")
          .Build();
  ASSERT_EQ(Apply(withModule), VORN_UPDATER_OK);
  EXPECT_EQ(m_site.GetInstalled(), "core:9");
  EXPECT_EQ(ScanUntil(m_scanner, Core(9)), Core(9));
}

// The damaged manifest tells nothing of the hidden files, so the next package, which carries every
// file, is built as for a new component.
TEST_F(Updates, ADamagedManifestInForceGivesWayToTheNextPackage) {
  std::mt19937 random(7);
  const std::function<std::string(const std::string&)> damages[] = {
      [](const std::string& manifest) { return manifest.substr(0, manifest.size() / 2); },
      [&](const std::string&) {
        std::string bytes(300, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        return bytes;
      },
  };
  int version = 8;
  for (const auto& damage : damages) {
    SCOPED_TRACE(version);
    ASSERT_EQ(Apply(CorePackage(version)), VORN_UPDATER_OK);
    EXPECT_EQ(ScanUntil(m_scanner, Core(version)), Core(version));
    const std::string manifest = "core/" + std::to_string(version) + "/manifest";
    m_site.rules.GetFolder().Write(manifest, damage(m_site.rules.GetFolder().Read(manifest)));
    EXPECT_EQ(Scan(m_scanner), Core(version));
    EXPECT_EQ(Apply(CorePackage(version + 1)), VORN_UPDATER_OK);
    EXPECT_EQ(ScanUntil(m_scanner, Core(version + 1)), Core(version + 1));
    version += 2;
  }
}

TEST_F(Updates, ScansDuringAppliesRunTheOldSetOrTheNew) {
  constexpr int kScanners = 4, kApplies = 24, kVersions = 3;
  std::atomic<bool> applying = true;
  RunOnThreads(kScanners + 1, [&](int thread) {
    if (thread == kScanners) {
      // The versions wrap round, so that each is installed again after its clean-up.
      for (int apply = 0; apply < kApplies; ++apply) {
        EXPECT_EQ(Apply(CorePackage(2 + apply % kVersions)), VORN_UPDATER_OK);
      }
      applying = false;
      return;
    }
    const ScopedScanner scanner;
    do {
      EXPECT_THAT(Scan(scanner), testing::MatchesRegex(R"(2\.2\.0\.9309 : core <[1-4]>)"));
    } while (applying);
  });
  EXPECT_EQ(ScanUntil(m_scanner, Core(2 + (kApplies - 1) % kVersions)),
            Core(2 + (kApplies - 1) % kVersions));
}

// A counter under the same key that names a revision which the folder lacks: another
// installation's, or one that an updater has left behind.
TEST(ForeignCounter, NeitherStopsScansNorQueries) {
  RuleSetFolder folder;
  folder.AddComponent("core", 1, SampleRules(), "date = '2001-09-09 01:46:40'");
  folder.WriteIndex();
  for (const bool beforeStart : {true, false}) {
    SCOPED_TRACE(beforeStart ? "before the start" : "after the start");
    const TempFolder traces;
    std::optional<SharedCounter> foreign;
    if (beforeStart) foreign.emplace(folder.GetCounterKey(), 7);
    const ScopedEngine engine(
        folder, ConfigPath(folder) + "trace = 1, tracePath = [[" + traces.Path() + "]]");
    if (!beforeStart) foreign.emplace(folder.GetCounterKey(), 7);
    const ScopedScanner scanner;
    for (int scan = 0; scan < 2; ++scan) EXPECT_EQ(Scan(scanner), Core(1));
    EXPECT_EQ(RulesVersion(), 1);

    std::string trace;
    for (const std::string& file : traces.List()) trace += traces.Read(file);
    EXPECT_THAT(trace,
                HasSubstr("The shared counter names revision 7, whose index this folder lacks"));
  }
}

// Such a revision would leave every engine that has no set in force without rules: one that starts
// later, or any engine once the updater has gone with its counter.
TEST_F(Updates, ARevisionThatNoEngineCanUseIsNeverPublished) {
  constexpr std::string_view kMain = "function main() end";
  const struct {
    std::string_view broken;
    std::string package;
  } cases[] = {
      {"a script", PackageBuilder("core", 9)
                       .Manifest({{"script", "main.lua"}})
                       .Full("main.lua", "function main(ctx) ctx:Fire(")
                       .Build()},
      {"a hidden script", PackageBuilder("core", 9)
                              .Manifest({{"script", "main.lua", true}})
                              .Full("main.lua", "function main(ctx) ctx:Fire(")
                              .Build()},
      {"a rules file", PackageBuilder("core", 9)
                           .Manifest({{"script", "main.lua"}, {"rules", "rules.lua"}})
                           .Full("main.lua", kMain)
                           .Full("rules.lua", R"(Rule{name="M9", group="custom", score=1)")
                           .Build()},
      {"a required module",
       PackageBuilder("core", 9)
           .Manifest({{"script", "main.lua"}, {"module", "util.lua"}})
           .Full("main.lua", R"(local util = require("util") )" + std::string(kMain))
           .Full("util.lua", "return {")
           .Build()},
  };
  ASSERT_EQ(Apply(CorePackage(8)), VORN_UPDATER_OK);
  ASSERT_EQ(vorn_scanner_reload_ruleset(nullptr), VORN_OK);
  EXPECT_EQ(Scan(m_scanner), Core(8));
  const TempFolder& folder = m_site.rules.GetFolder();
  const auto files = folder.List();
  Updater::SharedCounterObserver counter(m_site.rules.GetCounterKey());
  ASSERT_TRUE(counter.SetSemId());
  const DWORD revision = counter.GetValue();
  for (const auto& [broken, package] : cases) {
    SCOPED_TRACE(broken);
    EXPECT_EQ(Apply(package), VORN_E_LUA_SYNTAX);
    EXPECT_EQ(folder.List(), files);
    EXPECT_THAT(folder.List("core"), ElementsAre("8"));
    EXPECT_EQ(m_site.GetInstalled(), "core:8");
    EXPECT_EQ(counter.GetValue(), revision);
    EXPECT_EQ(vorn_scanner_reload_ruleset(nullptr), VORN_OK);
    EXPECT_EQ(Scan(m_scanner), Core(8));
  }

  EXPECT_EQ(vorn_updater_uninitialize(nullptr), VORN_UPDATER_OK);
  for (int scan = 0; scan < 2; ++scan) EXPECT_EQ(Scan(m_scanner), Core(8));
  EXPECT_EQ(Scan(ScopedScanner()), Core(8));
}

}  // namespace
}  // namespace ZazeDovo::Engine
