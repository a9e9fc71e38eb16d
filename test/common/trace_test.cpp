/*
 * Checks the errors that carry a result code and the trace that records them. ScopedTrace switches
 * the trace on with a folder of its own, so a test can read back what VORN_TRACE or a caught
 * exception left there. The later tests cover the state that the process shares: the first
 * configuration stays until a reset, threads may write during one, and a forked child gets its own
 * file.
 */
#include "common/trace.h"

#include <unistd.h>

#include "common/numeric.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine {
namespace {

using testing::ContainsRegex;
using testing::MatchesRegex;

TEST(Raise, CarriesTheCodeAndThePlaceOfTheCall) {
  // The error must name the line of the VerifyPointer call, two below this one, so nothing may be
  // inserted between them.
  const unsigned line = __LINE__ + 2;
  try {
    VerifyPointer(std::shared_ptr<int>());
    FAIL();
  } catch (const VornResultException& error) {
    EXPECT_STREQ(error.what(), "VornResultException");
    EXPECT_EQ(error.GetResult(), VORN_E_POINTER);
    EXPECT_STREQ(error.GetInfo().file, "test/common/trace_test.cpp");
    EXPECT_EQ(error.GetInfo().line, line);
    EXPECT_THAT(error.GetInfo().function, HasSubstr("TestBody"));
  }
}

TEST(Trace, EvaluatesNothingWhileOff) {
  int evaluations = 0;
  // Arguments are not evaluated while the trace is off, so a traced expression must not have
  // effects that the program needs.
  VORN_TRACE(++evaluations);
  EXPECT_EQ(evaluations, 0);
}

TEST(Trace, LinesHaveTimeAndPlaceInTheFileButNotOnStandardError) {
  const ScopedTrace trace({.copyToStdErr = true});
  testing::internal::CaptureStderr();
  // `Hex` applies to its own value only, and the 17 after it stays decimal.
  VORN_TRACE("code ", Hex{VORN_E_HASH_TABLE_FULL}, ' ', 17);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "code 8004221 17\n");
  EXPECT_THAT(trace.Read(),
              MatchesRegex(R"(../../.. ..:..:.. trace_test.cpp \([0-9]+\): code 8004221 17.)"));
  EXPECT_THAT(trace.GetFolder().List(),
              ElementsAre(MatchesRegex("zazedovo_" + FormatHex(getpid()) + "(_[0-9a-f]+){2}.log")));
}

TEST(Trace, FailuresAreTracedWhereTheyAreRaisedAndWhereTheyPass) {
  const ScopedTrace trace({.functionNames = true});
  EXPECT_FALSE(TraceAndGoOn([] { RaiseNullPointer(); }));
  // The inner wrapper traces the exception and throws it on, the outer one traces it again and
  // returns false. That is why its line is expected twice.
  EXPECT_FALSE(TraceAndGoOn([] { TraceAndRethrow([] { throw std::logic_error("why"); }); }));
  EXPECT_THAT(trace.Read(), ContainsRegex("ASSERT: falsePointer verification failed\n"
                                          ".*: Throwing vorn_result 80004006\n"
                                          ".*TestBody.*VornResultException: 80004006\n"
                                          "(.*: std::exception: why\n){2}"));
  EXPECT_THAT(trace.Read(), Not(HasSubstr(" ZazeDovo::Engine::{")));
}

TEST(Trace, AFullFileIsOverwrittenFromItsStart) {
  const ScopedTrace trace({.sizeCap = 1024});
  VORN_TRACE(std::string(2000, 'x'));
  const std::size_t size = trace.Read().size();
  VORN_TRACE("second");
  // The file is not cut when writing starts over: "second" replaces the first bytes, and the old
  // x's follow directly after its line.
  EXPECT_EQ(trace.Read().size(), size);
  EXPECT_THAT(trace.Read(), HasSubstr(": second\nxxx"));
}

TEST(Trace, TheFirstConfigurationHoldsUntilAReset) {
  const ScopedTrace trace;
  // This reports success although it changes nothing, as the line "kept" shows.
  EXPECT_TRUE(Trace::Configure({}));
  VORN_TRACE("kept");
  Trace::Reset();
  VORN_TRACE("lost");
  EXPECT_THAT(trace.Read(), EndsWith("kept\n"));
}

TEST(Trace, ThreadsWriteWhileItIsReset) {
  const ScopedTrace trace;
  RunOnThreads(8, [&](int thread) {
    for (int i = 0; i < 200; ++i) {
      VORN_TRACE("thread ", thread);
      // Only thread 0 resets, and it writes before it does so. Lines of the other threads may fall
      // between a reset and the next configuration and be lost, so the test looks only for those
      // of thread 0.
      if (thread != 0) continue;
      Trace::Reset();
      Trace::Configure({.enabled = true, .folder = trace.GetFolder().Path()});
    }
  });
  EXPECT_THAT(trace.Read(), HasSubstr("thread 0\n"));
}

TEST(Trace, AForkedChildWritesAFileOfItsOwn) {
  const ScopedTrace trace;
  VORN_TRACE("parent");
  const pid_t child = fork();
  if (child == 0) {
    VORN_TRACE("child");
    // `_exit` runs no destructors, so the child neither cleans up the folder that the parent still
    // reads nor goes on with the remaining tests.
    _exit(0);
  }
  EXPECT_EQ(WaitForChild(child), std::optional(0));
  EXPECT_THAT(trace.GetFolder().List(),
              UnorderedElementsAre(StartsWith("zazedovo_" + FormatHex(getpid()) + '_'),
                                   StartsWith("zazedovo_" + FormatHex(child) + '_')));
}

}  // namespace
}  // namespace ZazeDovo::Engine
