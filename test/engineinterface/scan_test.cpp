/*
 * Runs messages through the engine by way of scoped handles and compares the text that the
 * callbacks gather in Report::Latest(). That record is shared and grows with each report, so a
 * test that calls the scan functions directly clears it first. The tests cover callbacks, buffers,
 * failures, preferences, transport data, mail dumps, and scans that run while other rule sets are
 * loaded.
 */
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <limits>

#include "engineinterface/host.h"
#include "support/threads.h"

namespace ZazeDovo::Engine {
namespace {

constexpr std::string_view kSpam = "From: a@friends.example\r\n\r\ncheap login\r\n";
// The total adds the rule scores, 2 + 1.5 = 3.5; the phishing score is kept apart from it.
constexpr std::string_view kSpamSummary = "LOGIN 2, CHEAP 1.5, total 3.5, phishing 4";

class Scan : public testing::Test {
 protected:
  // The order matters: the engine reads the folder and the scanner needs the engine, so they are
  // destroyed scanner first and folder last.
  RuleSetFolder m_folder{SampleRules()};
  ScopedEngine m_engine{m_folder};
  ScopedScanner m_scanner;
};

TEST_F(Scan, ReportsTheRulesAndThenTheResult) {
  ScopedHandle<vorn_Policy, vorn_policy_delete> policy;
  EXPECT_OK(vorn_policy_new(nullptr, nullptr, policy.Address()));
  ScopedScanner scanner(policy);
  EXPECT_EQ(scanner.Scan(kSpam), kSpamSummary);
  EXPECT_EQ(Report::Latest().versions, "2.2.0.9309 : core <1>");
  // The narrow text arrives byte for byte, even with \xFF, which is not valid UTF-8. The wide form
  // of the same description ends before that byte, as L"cut" in the next test shows.
  EXPECT_THAT(Report::Latest().descriptions, ElementsAre("cut\xFFhere", "Café"));
  EXPECT_THAT(Report::Latest().handles,
              testing::Each(std::pair(*scanner.Address(), *policy.Address())));
}

TEST_F(Scan, CallsOnlyTheCallbacksThatItWasGiven) {
  EXPECT_EQ(m_scanner.Scan(kSpam), kSpamSummary);

  Report::Latest() = {};
  // A result callback is required here, while the rule callback may be null, as the last scan of
  // this test shows. The wide function refuses a null rule callback too. Neither refused call may
  // report anything, or the summary checked below would hold more than one scan.
  EXPECT_EQ(vorn_scanner_scan_data(nullptr, m_scanner, nullptr, Report::OnRule), VORN_E_POINTER);
  EXPECT_EQ(vorn_scanner_scan_data_wide(nullptr, m_scanner, Report::OnResult, nullptr),
            VORN_E_POINTER);
  EXPECT_OK(vorn_scanner_scan_data_wide(nullptr, m_scanner, Report::OnResult, Report::OnRuleWide));
  EXPECT_EQ(Report::Latest().summary, kSpamSummary);
  EXPECT_THAT(Report::Latest().wideDescriptions, ElementsAre(L"cut", L"Café"));

  Report::Latest() = {};
  EXPECT_OK(vorn_scanner_scan_data(nullptr, m_scanner, Report::OnResult, nullptr));
  EXPECT_EQ(Report::Latest().summary, "total 3.5, phishing 4");
}

TEST_F(Scan, ReadsTheLastBufferThatWasAccepted) {
  EXPECT_EQ(m_scanner.ScanAgain(), "total 0");
  std::string message = "\nclean";
  EXPECT_EQ(m_scanner.Scan(message), "total 0");

  // One more than the largest int. The size must be refused before the buffer is touched, since ""
  // has a single byte.
  const size_t tooLarge = size_t{std::numeric_limits<int>::max()} + 1;
  EXPECT_EQ(vorn_scanner_set_scan_data(nullptr, m_scanner, 1, nullptr), VORN_E_POINTER);
  EXPECT_EQ(vorn_scanner_set_scan_data(nullptr, m_scanner, tooLarge, ""), VORN_E_INVALID_ARGUMENT);
  // Overwrites the six bytes of "\nclean" in place. The next scan finds CHEAP without a new call
  // to set the data, so the scanner reads the caller's buffer at scan time, and the two refused
  // calls have not displaced it.
  std::ranges::copy("\ncheap"sv, message.begin());
  EXPECT_EQ(m_scanner.ScanAgain(), "CHEAP 1.5, total 1.5");
  EXPECT_EQ(m_scanner.Scan({}), "total 0");
}

TEST_F(Scan, AFailureLeavesTheEngineFitForTheNext) {
  // The rule reported before the script fails stays in the summary, and the failure stands where
  // the total would be.
  EXPECT_EQ(m_scanner.Scan("\ncheap crash"), "CHEAP 1.5" + Failure(VORN_E_LUA_RUNTIME));
  EXPECT_EQ(m_scanner.Scan(kSpam), kSpamSummary);
}

TEST_F(Scan, FollowsThePreferenceSetAndItsFilter) {
  ScopedPrefsSet prefs;
  EXPECT_OK(
      vorn_prefs_set_new(nullptr, L"score CHEAP 7\nwhitelist_from *@friends.*", prefs.Address()));
  EXPECT_OK(vorn_scanner_set_prefs_set(nullptr, m_scanner, prefs));
  const std::string_view preferred = "LOGIN 2, CHEAP 7, TRUSTED -5, total 4, phishing 4";
  EXPECT_EQ(m_scanner.Scan(kSpam), preferred);

  // Lua's # counts bytes, so the filter returns true only if the wide é reached it as the two
  // bytes of UTF-8. True means that the message is skipped, hence `total 0`. The scanner already
  // has the set and sees the change without being given it again.
  EXPECT_OK(
      vorn_prefs_set_assign_filter(nullptr, L"function filtertest() return #'é' == 2 end", prefs));
  EXPECT_EQ(m_scanner.ScanAgain(), "total 0");
  // A filter that does not compile still drops the former one: the next scan is no longer skipped,
  // while the scores of the set stay.
  EXPECT_EQ(vorn_prefs_set_assign_filter_narrow(nullptr, "function", prefs), VORN_E_LUA_SYNTAX);
  EXPECT_EQ(m_scanner.ScanAgain(), preferred);

  EXPECT_OK(vorn_scanner_set_prefs_set(nullptr, m_scanner, nullptr));
  EXPECT_EQ(m_scanner.ScanAgain(), kSpamSummary);
}

TEST_F(Scan, OnEightThreadsDuringReloadsGivesTheResultsOfOne) {
  constexpr int kScanners = 8, kReloads = 20;
  ScopedPrefsSet prefs;
  EXPECT_OK(
      vorn_prefs_set_new_narrow(nullptr, "score LOGIN 3\nwhitelist_from ?@*", prefs.Address()));
  EXPECT_OK(vorn_prefs_set_assign_filter_narrow(nullptr, R"(
    function filtertest(context)
      return context:GetDecompositionRoot():GetNode():GetData():find("skip") ~= nil
    end)",
                                                prefs));
  EXPECT_OK(vorn_scanner_set_prefs_set(nullptr, m_scanner, prefs));
  std::map<std::string_view, std::string> expected;
  // These take different paths: plain rules, a message that the filter skips, a script failure,
  // and HTML in which `cheap` is split by a tag and the l of `login` is a character reference. The
  // single-threaded results become the standard for the threads.
  for (const auto message : {kSpam, "\ncheap skip"sv, "\ncheap crash"sv,
                             "Content-Type: text/html\n\n<p>che<b>ap</b> &#108;ogin</p>"sv}) {
    expected[message] = m_scanner.Scan(message);
  }

  std::atomic<bool> reloading = true;
  std::latch started(kScanners + 1);
  RunOnThreads(kScanners + 1, [&](int thread) {
    started.arrive_and_wait();
    if (thread == kScanners) {
      for (int version = 2; version < 2 + kReloads; ++version) {
        // Each version carries the same rules, so a scan must give the same summary whichever set
        // it runs on.
        m_folder.AddComponent("core", version, SampleRules());
        m_folder.WriteIndex(version);
        EXPECT_OK(vorn_scanner_reload_ruleset(nullptr));
      }
      reloading = false;
      return;
    }
    const ScopedScanner scanner;
    EXPECT_OK(vorn_scanner_set_prefs_set(nullptr, scanner, prefs));
    // Tests the flag after the pass, so each scanner goes through the messages at least once even
    // if the reloads end first.
    do {
      for (const auto& [message, summary] : expected) EXPECT_EQ(scanner.Scan(message), summary);
    } while (reloading);
  });
}

TEST(TransportData, ReachesTheScriptsAndStaysForTheNextScan) {
  RuleSetFolder folder(TransportDataRules());
  const ScopedEngine engine(folder, ConfigPath(folder) + "reportAllRules = true");
  const ScopedScanner scanner;
  // The temporary string dies with this statement, so the scans below see `relay` only if the
  // setter made a copy.
  EXPECT_OK(vorn_scanner_set_helo(nullptr, scanner, std::string("relay").c_str()));
  EXPECT_OK(vorn_scanner_set_envelope_from(nullptr, scanner, "a@x"));
  EXPECT_OK(vorn_scanner_set_envelope_to(nullptr, scanner, "first@x"));
  EXPECT_OK(vorn_scanner_set_envelope_to(nullptr, scanner, "b@x"));
  EXPECT_OK(vorn_scanner_set_sender_ip(nullptr, scanner, "192.0.2.199", 9));
  EXPECT_OK(vorn_scanner_set_geo_loc(nullptr, scanner, "N\0Z", 3));
  EXPECT_OK(vorn_scanner_set_smtp_raw(nullptr, scanner, "QUIT", 4));
  EXPECT_OK(vorn_scanner_set_ip_rep_score(nullptr, scanner, -7));
  EXPECT_OK(vorn_scanner_set_msg_rep_score(nullptr, scanner, 8));
  // Refused calls leave the earlier values in place, as both scans below confirm.
  EXPECT_EQ(vorn_scanner_set_helo(nullptr, scanner, nullptr), VORN_E_POINTER);
  EXPECT_EQ(vorn_scanner_set_sender_ip(nullptr, scanner, nullptr, 0), VORN_E_POINTER);
  for (int scan = 0; scan < 2; ++scan) {
    EXPECT_THAT(scanner.Scan("\n"), StartsWith("relay|a@x|b@x|192.0.2.1|N_Z|QUIT|-7|8 "));
  }
}

class MailDump : public testing::Test {
 protected:
  void ScanWith(const std::string& dumpMail, const std::string& path) {
    const ScopedEngine engine(m_folder, ConfigPath(m_folder) + "dumpMail = " + dumpMail +
                                            ", dumpMailPath = [[" + path + "]]");
    EXPECT_EQ(ScopedScanner().Scan(kSpam), kSpamSummary);
  }

  RuleSetFolder m_folder{SampleRules()};
  TempFolder m_dumps;
};

TEST_F(MailDump, HoldsTheVersionsAndTheMessageAndNeverFailsAScan) {
  ScanWith("false", m_dumps.Path());
  // The number 1 does not switch dumps on; only the Lua value true does. A missing dump folder,
  // tried next, costs the dump but not the scan.
  ScanWith("1", m_dumps.Path());
  ScanWith("true", m_dumps.Path("missing"));
  EXPECT_THAT(m_dumps.List(), IsEmpty());

  ScanWith("true", m_dumps.Path());
  ASSERT_THAT(m_dumps.List(), ElementsAre(testing::MatchesRegex("maildump(_[0-9]+){4}\\.log")));
  EXPECT_EQ(m_dumps.Read(m_dumps.List()[0]),
            "2.2.0.9309 RuleSetVersion : 1core:1\r\n" + std::string(kSpam));
}

TEST_F(MailDump, DoesNotFollowAPlantedLink) {
  constexpr std::size_t kSeconds = 300;
  const TempFolder victim;
  std::srand(1);
  // Builds the names in the pattern that dumps follow: process, thread, second and a number below
  // 100,000. The links cover 300 seconds from now, so the engine's start and scan fall within
  // them.
  const std::string start =
      "maildump_" + std::to_string(getpid()) + '_' + std::to_string(pthread_self()) + '_';
  const std::string end = '_' + std::to_string(std::rand() % 100'000) + ".log";
  const std::time_t now = std::time(nullptr);
  for (std::size_t second = 0; second < kSeconds; ++second) {
    std::filesystem::create_symlink(victim.Path("file"),
                                    m_dumps.Path(start + std::to_string(now + second) + end));
  }

  // Seeding again makes the next rand() repeat the number used in the link names, so a dump name
  // drawn from it would meet a link.
  std::srand(1);
  ScanWith("true", m_dumps.Path());
  // The links point to a file that does not exist, so writing through one would create it here.
  // The 300 links and one dump make 301 entries.
  EXPECT_THAT(victim.List(), IsEmpty());
  EXPECT_EQ(m_dumps.List().size(), kSeconds + 1);
}

}  // namespace
}  // namespace ZazeDovo::Engine
