#include "updater/zoclientsrvc.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/trace.h"
#include "support/tempfolder.h"
#include "support/testing.h"
#include "support/threads.h"

namespace {

// While it is set, libcurl's start fails, once the thread of that number forks and waits.
std::atomic<pid_t> s_failStartDuringForkOf = 0;
std::atomic<bool> s_starting = false;
std::atomic<bool> s_forking = false;

}  // namespace

// Stands in for libcurl's, which it calls unless a test asks for a failure.
extern "C" CURLcode curl_global_init(long flags) {
  using ZazeDovo::Engine::kTestWait;
  if (s_failStartDuringForkOf == 0) {
    static const auto original =
        reinterpret_cast<CURLcode (*)(long)>(dlsym(RTLD_NEXT, "curl_global_init"));
    return original(flags);
  }
  s_starting = true;
  ZazeDovo::Engine::WaitUntil([] { return s_forking.load(); }, kTestWait);
  ZazeDovo::Engine::WaitUntilAsleep(s_failStartDuringForkOf, kTestWait);
  return CURLE_FAILED_INIT;
}

namespace ZazeDovo::Engine::Updater {
namespace {

ZoClientSrvc::Callbacks NoCallbacks() {
  return {
      .applyUpdate = [](const Http::Response&, Http::Uri&) { return false; },
      .onError = [](vorn_result) { return false; },
      .onTerminate = [] {},
      .onProgress = [](double, double) {},
  };
}

// The start of libcurl holds a lock that a fork waits for, and the trace takes another. A failure
// traced under the first would wait for the fork, which holds the second and waits for the first.
TEST(ZoClientSrvc, AFailedStartOfTheHttpLibraryIsTracedOnceAForkCanGoOn) {
  const TempFolder traces;
  EXPECT_EQ(RunInChild([&] {
              Trace::Reset();
              EXPECT_TRUE(Trace::Configure({.enabled = true, .folder = traces.Path()}));
              s_failStartDuringForkOf = gettid();
              vorn_result failure = VORN_OK;
              std::jthread starter([&] {
                try {
                  const ZoClientSrvc client("http://127.0.0.1:1/", NoCallbacks());
                } catch (const VornResultException& error) {
                  failure = error.GetResult();
                }
              });
              EXPECT_TRUE(WaitUntil([] { return s_starting.load(); }, kTestWait));
              s_forking = true;
              EXPECT_EQ(RunInChild([] { return true; }, kTestWait), ChildEnd::Succeeded);
              starter.join();
              EXPECT_EQ(failure, VORN_E_HTTP(CURLE_FAILED_INIT));
              return !testing::Test::HasFailure();
            }),
            ChildEnd::Succeeded);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
