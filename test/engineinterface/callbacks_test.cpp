#include <unistd.h>

#include <atomic>
#include <functional>

#include "engineinterface/host.h"
#include "support/tempfolder.h"
#include "support/threads.h"

namespace ZazeDovo::Engine {
namespace {

// The call of the engine that the host's callbacks make, the first time that one runs.
struct Callee {
  static inline std::function<vorn_result()> call;
  static inline std::atomic<bool> entered = false;
  static inline std::atomic<bool> returned = false;
  static inline std::atomic<vorn_result> outcome = VORN_OK;

  static void Call() {
    if (entered.exchange(true)) return;
    outcome = call();
    returned = true;
  }
  static void OnChange() { Call(); }
  static int OnResult(vorn_Scanner*, vorn_Policy*, const char*, double, double, int) {
    Call();
    return 0;
  }
  static int OnRule(vorn_Scanner*, vorn_Policy*, double, const char*, const unsigned char*) {
    Call();
    return 0;
  }
};

// A rule set whose "core" gives a mail size, and the trace on.
class HostFolder final {
 public:
  HostFolder() {
    m_folder.AddComponent("core", 1, SampleRules(), "mailscansize = {default = 100}");
    m_folder.WriteIndex();
    m_folder.Configure(ConfigPath(m_folder) + "trace = 1, tracePath = [[" + m_traces.Path() + "]]");
  }

  vorn_result Start() const { return vorn_sdk_init(nullptr, m_folder.GetConfigFolder().c_str()); }

  // Sets the size callback and publishes another "core" on disk. A scan then starts its load on
  // the engine's loading thread, which takes it and calls the callback.
  void ChangeCoreOnTheLoadingThread() {
    vorn_Maxmailsizeinfo size{nullptr, 0};
    EXPECT_OK(vorn_mailsizescan_info(nullptr, &size, Callee::OnChange));
    m_folder.AddComponent("core", 2, SampleRules(), "mailscansize = {default = 200}");
    m_folder.WriteIndex(2);
    EXPECT_EQ(ScopedScanner().Scan("\ncheap"), "CHEAP 1.5, total 1.5");
  }

 private:
  RuleSetFolder m_folder;
  TempFolder m_traces;
};

// Whether the engine, started once, scans, ends at the next uninit and starts again.
bool StartedOnce(const HostFolder& folder) {
  EXPECT_EQ(ScopedScanner().Scan("\ncheap"), "CHEAP 1.5, total 1.5");
  EXPECT_OK(vorn_sdk_uninit(nullptr));
  EXPECT_EQ(vorn_sdk_uninit(nullptr), VORN_E_UNEXPECTED);
  EXPECT_OK(folder.Start());
  EXPECT_EQ(ScopedScanner().Scan("\ncheap"), "CHEAP 1.5, total 1.5");
  EXPECT_OK(vorn_sdk_uninit(nullptr));
  return !testing::Test::HasFailure();
}

// Each runs in a child: on the loading thread the last uninit would wait for its own thread and
// end the process, and in a scan it would pull the engine from under the scan.
TEST(CallsFromCallbacks, ACallbackThatStartsOrEndsTheEngineIsRefusedAndChangesNothing) {
  enum class Callback { Size, Result, Rule };
  const auto end = [] { return vorn_sdk_uninit(nullptr); };
  const struct {
    const char* name;
    Callback callback;
    bool starts;
  } cases[] = {
      {"the size callback ends the engine", Callback::Size, false},
      {"the size callback starts it", Callback::Size, true},
      {"the result callback ends it", Callback::Result, false},
      {"the result callback starts it", Callback::Result, true},
      {"a rule callback ends it", Callback::Rule, false},
  };
  for (const auto& [name, callback, starts] : cases) {
    SCOPED_TRACE(name);
    HostFolder folder;
    Callee::call = [&, starts] { return starts ? folder.Start() : end(); };
    EXPECT_EQ(RunInChild([&] {
                EXPECT_OK(folder.Start());
                if (callback == Callback::Size) {
                  folder.ChangeCoreOnTheLoadingThread();
                } else {
                  constexpr std::string_view kMessage = "\ncheap";
                  const ScopedScanner scanner;
                  EXPECT_OK(vorn_scanner_set_scan_data(nullptr, scanner, kMessage.size(),
                                                       kMessage.data()));
                  const bool onResult = callback == Callback::Result;
                  EXPECT_OK(vorn_scanner_scan_data(nullptr, scanner,
                                                   onResult ? Callee::OnResult : Report::OnResult,
                                                   onResult ? Report::OnRule : Callee::OnRule));
                }
                EXPECT_TRUE(WaitUntil([] { return Callee::returned.load(); }, kTestWait));
                EXPECT_EQ(Callee::outcome, VORN_E_UNEXPECTED);
                return StartedOnce(folder);
              }),
              ChildEnd::Succeeded);
  }
}

// The uninit holds the start lock while it waits for the callback, which then starts the engine.
TEST(CallsFromCallbacks, TheSizeCallbackCannotStartTheEngineThatAnotherThreadEnds) {
  HostFolder folder;
  static std::atomic<pid_t> ending = 0;  // The thread of the uninit, once it is called.
  Callee::call = [&] {
    EXPECT_TRUE(WaitUntil([] { return ending != 0; }, kTestWait));
    EXPECT_TRUE(WaitUntilAsleep(ending, kTestWait));  // In the uninit, waiting for this callback.
    return folder.Start();
  };
  EXPECT_EQ(RunInChild([&] {
              EXPECT_OK(folder.Start());
              folder.ChangeCoreOnTheLoadingThread();
              EXPECT_TRUE(WaitUntil([] { return Callee::entered.load(); }, kTestWait));
              ending = gettid();
              EXPECT_OK(vorn_sdk_uninit(nullptr));
              EXPECT_TRUE(Callee::returned);
              EXPECT_EQ(Callee::outcome, VORN_E_UNEXPECTED);
              EXPECT_EQ(vorn_scanner_reload_ruleset(nullptr), VORN_E_NOT_INITIALIZED);
              EXPECT_OK(folder.Start());
              return StartedOnce(folder);
            }),
            ChildEnd::Succeeded);
}

}  // namespace
}  // namespace ZazeDovo::Engine
