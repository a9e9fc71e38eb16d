// Children forked at any moment of another thread's first call into the library end: what that
// call would make once for the whole process is made before any thread can call. Each round is a
// process of its own (firstcall.cpp), whose first call that is.

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "common/sanitizers.h"
#include "engineinterface/host.h"
#include "support/threads.h"

extern char** environ;

namespace ZazeDovo::Engine {
namespace {

constexpr int kRounds = 100;
constexpr int kForksOfARound = 20;
constexpr int kBroken = 100;  // What the program gives when it could not run.

bool HasTwoCores() {
  cpu_set_t cores;
  return sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) >= 2;
}

// How many of its children hung, or nothing when the round did not run to its end.
std::optional<int> RunRound(const char* kind, const RuleSetFolder& folder) {
  const std::string config = folder.GetConfigFolder();
  const std::string rules = folder.GetRoot();
  char* const argv[] = {const_cast<char*>(FIRST_CALL_PROGRAM), const_cast<char*>(kind),
                        const_cast<char*>(config.c_str()), const_cast<char*>(rules.c_str()),
                        nullptr};
  pid_t round = 0;
  if (posix_spawn(&round, FIRST_CALL_PROGRAM, nullptr, nullptr, argv, environ) != 0) {
    return std::nullopt;
  }
  const std::optional<int> status = WaitForChild(round, kTestWait);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) >= kBroken) return std::nullopt;
  return WEXITSTATUS(*status);
}

// What hung in the rounds of one kind, or nothing. A round whose children hang takes seconds, so
// the first one ends them.
std::string HungChildren(const char* kind, const RuleSetFolder& folder) {
  for (int round = 0; round < kRounds; ++round) {
    const std::optional<int> hung = RunRound(kind, folder);
    if (!hung) return "round " + std::to_string(round) + " did not end";
    if (*hung > 0) {
      return std::to_string(*hung) + " of the " + std::to_string(kForksOfARound) +
             " children of round " + std::to_string(round);
    }
  }
  return "";
}

TEST(FirstCallForks, ChildrenForkedDuringAnotherThreadsFirstCallEnd) {
  if (!HasTwoCores()) GTEST_SKIP() << "The calling thread and the forking one need a core each.";
  if (kAddressSanitizer || kThreadSanitizer) {
    GTEST_SKIP() << "The sanitizers' allocators keep locks that a fork does not reset, and the "
                    "first call allocates all along.";
  }
  RuleSetFolder folder(SampleRules());
  folder.Configure(ConfigPath(folder));
  for (const char* kind : {"updater", "init"}) EXPECT_EQ(HungChildren(kind, folder), "") << kind;
}

}  // namespace
}  // namespace ZazeDovo::Engine
