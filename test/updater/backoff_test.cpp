/*
 * Checks the waits, in seconds or not, that BackOff draws after each recorded error: they double
 * while the same code repeats, and start anew when the code changes or the error is cleared.
 */
#include "updater/backoff.h"

#include <set>

#include "support/testing.h"

namespace ZazeDovo::Engine::Updater {
namespace {

std::vector<int> WaitsAfter(BackOff& backOff, vorn_result code, int repetitions) {
  std::vector<int> waits;
  for (int i = 0; i < repetitions; ++i) {
    backOff.RecordError(code);
    waits.push_back(backOff.DrawWait());
  }
  return waits;
}

TEST(BackOff, DoublesFiveTimesWhileTheFailureStaysTheSame) {
  BackOff backOff;
  EXPECT_THAT(WaitsAfter(backOff, VORN_E_HTTP(7), 7),
              ElementsAre(120, 240, 480, 960, 1920, 3840, 3840));
  // Another code starts at its own first wait, and five doublings take 60 to 1920.
  EXPECT_THAT(WaitsAfter(backOff, VORN_E_SERVER_ANSWER, 7),
              ElementsAre(60, 120, 240, 480, 960, 1920, 1920));
  backOff.ClearError();
  EXPECT_THAT(WaitsAfter(backOff, VORN_E_SERVER_ANSWER, 2), ElementsAre(60, 120));
}

TEST(BackOff, SpreadsTheWaitAfterComponentDamage) {
  std::set<int> waits;
  for (int i = 0; i < 1000; ++i) {
    // A new object each time, so that each draw is a first wait.
    BackOff backOff;
    waits.insert(WaitsAfter(backOff, VORN_E_UPDATE_APPLY, 1).front());
  }
  EXPECT_GT(waits.size(), 300u);
  EXPECT_GE(*waits.begin(), 120);
  EXPECT_LE(*waits.rbegin(), 719);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
