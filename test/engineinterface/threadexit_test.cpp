/*
 * Checks that the engine and the updater go on working after a host callback ends the thread that
 * called it. Each test lets a C callback exit or cancel a separate thread, then uses the same
 * engine from other threads, where a lock or a half-made change left behind would show. With glibc
 * such an end unwinds the stack through the library's C++ frames.
 */
#include <functional>
#include <thread>

#include "engineinterface/host.h"
#include "support/httpserver.h"
#include "support/tempfolder.h"
#include "updater/updatesite.h"

// From threadexit.c, a host written in C.
extern "C" {
// These repeat the definitions in threadexit.c by hand, and C linkage carries no parameter types,
// so a mismatch would still link. Change both together.
int ExitOnResult(vorn_Scanner* scanner, vorn_Policy* policy, const char* versions, double score,
                 double phishScore, int isPhish);
void CancelOnProgress(vorn_update_progress progress, const vorn_update_info* info, void* context);
void ExitOnChange(void);
}

namespace ZazeDovo::Engine {
namespace {

// Runs `body` on a thread of its own. True when the thread ended inside it.
bool EndsItsThread(const std::function<void()>& body) {
  // Stays false when the thread ends inside `body`, because the assignment after it is never
  // reached. The join comes before the read, so a plain bool is enough.
  bool returned = false;
  std::thread([&] {
    body();
    returned = true;
  }).join();
  return !returned;
}

// The trace is on: it looks at every exception that it traces.
std::string TraceSettings(const TempFolder& traces) {
  // Ends in a comma so that further settings can follow it directly.
  return "trace = 1, tracePath = [[" + traces.Path() + "]], ";
}

class ThreadExit : public testing::Test {
 protected:
  TempFolder m_traces;
  HttpServer m_server;
  Updater::UpdateSite m_site;
  // Built from the site and the trace folder, so it must be declared after both.
  ScopedEngine m_engine{m_site.rules,
                        m_site.GetConfig() + TraceSettings(m_traces) + ConfigPath(m_site.rules)};
  ScopedScanner m_scanner;
};

TEST_F(ThreadExit, AThreadThatEndsInTheResultCallbackLeavesTheEngineServing) {
  constexpr std::string_view kMessage = "Subject: hello\r\n\r\nhello\r\n";
  EXPECT_OK(vorn_scanner_set_scan_data(nullptr, m_scanner, kMessage.size(), kMessage.data()));
  EXPECT_TRUE(EndsItsThread(
      [&] { vorn_scanner_scan_data(nullptr, m_scanner, ExitOnResult, Report::OnRule); }));
  EXPECT_EQ(m_scanner.ScanAgain(), "total 0, phishing 0");
  EXPECT_OK(vorn_scanner_reload_ruleset(nullptr));
  std::thread([&] { EXPECT_EQ(m_scanner.ScanAgain(), "total 0, phishing 0"); }).join();
}

TEST_F(ThreadExit, AThreadThatIsCancelledInAnUpdaterCallbackLeavesTheUpdaterServing) {
  ASSERT_EQ(m_site.Initialize(VORN_UPDATE_MODE_SINGLE, m_server.GetUri("/zo")), VORN_UPDATER_OK);
  for (vorn_update_progress progress : {VORN_UPDATE_APPLYING}) {
    m_server.Answer(m_site.CoreAnswer(2));
    EXPECT_TRUE(EndsItsThread([&] {
      // The callback reads `progress` through this pointer on the other thread; the join inside
      // EndsItsThread keeps the variable alive long enough.
      vorn_updater_update(nullptr, 0, CancelOnProgress, &progress);
    })) << progress;
    // Cancelled while applying, the update must leave version 1 installed; the same answer, served
    // again below, then installs version 2.
    EXPECT_EQ(m_site.GetInstalled(), "core:1");
  }

  m_server.Answer(m_site.CoreAnswer(2));
  EXPECT_EQ(vorn_updater_update(nullptr, 0, nullptr, nullptr), VORN_UPDATER_OK);
  EXPECT_EQ(m_site.GetInstalled(), "core:2");
  EXPECT_OK(vorn_scanner_reload_ruleset(nullptr));
  EXPECT_EQ(m_scanner.Scan("\nhello"), "total 0");
}

TEST(ThreadExitOnChange, AThreadThatEndsInTheNoticeOfAnotherCoreLeavesTheEngineServing) {
  RuleSetFolder folder;
  folder.AddComponent("core", 1, SampleRules(), "mailscansize = {default = 100}");
  folder.WriteIndex();
  const TempFolder traces;
  const ScopedEngine engine(folder, TraceSettings(traces) + ConfigPath(folder));
  vorn_Maxmailsizeinfo size{nullptr, 0};
  EXPECT_OK(vorn_mailsizescan_info(nullptr, &size, ExitOnChange));

  folder.AddComponent("core", 2, SampleRules(), "mailscansize = {default = 200}");
  folder.WriteIndex(2);
  EXPECT_TRUE(EndsItsThread([] { vorn_scanner_reload_ruleset(nullptr); }));
  EXPECT_OK(vorn_mailsizescan_info(nullptr, &size, nullptr));
  // The 200 comes from version 2: the new set is in force although the thread that loaded it ended
  // during the notice.
  EXPECT_EQ(size.size, 200);
  const ScopedScanner scanner;
  EXPECT_EQ(scanner.Scan("\ncheap"), "CHEAP 1.5, total 1.5");
}

}  // namespace
}  // namespace ZazeDovo::Engine
