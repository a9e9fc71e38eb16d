#include <functional>
#include <thread>

#include "engineinterface/host.h"
#include "support/httpserver.h"
#include "updater/updatesite.h"

// From threadexit.c, a host written in C.
extern "C" {
int ExitOnResult(vorn_Scanner* scanner, vorn_Policy* policy, const char* versions, double score,
                 double phishScore, int isPhish);
void CancelOnProgress(vorn_update_progress progress, const vorn_update_info* info, void* context);
}

namespace ZazeDovo::Engine {
namespace {

// Runs `body` on a thread of its own. True when the thread ended inside it.
bool EndsItsThread(const std::function<void()>& body) {
  bool returned = false;
  std::thread([&] {
    body();
    returned = true;
  }).join();
  return !returned;
}

class ThreadExit : public testing::Test {
 protected:
  HttpServer m_server;
  Updater::UpdateSite m_site;
  ScopedEngine m_engine{m_site.rules, m_site.keys.GetConfig() + ConfigPath(m_site.rules)};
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
      vorn_updater_update(nullptr, 0, CancelOnProgress, &progress);
    })) << progress;
    EXPECT_EQ(m_site.GetInstalled(), "core:1");
  }

  m_server.Answer(m_site.CoreAnswer(2));
  EXPECT_EQ(vorn_updater_update(nullptr, 0, nullptr, nullptr), VORN_UPDATER_OK);
  EXPECT_EQ(m_site.GetInstalled(), "core:2");
  EXPECT_EQ(m_scanner.Scan("\nhello"), "total 0");
}

}  // namespace
}  // namespace ZazeDovo::Engine
