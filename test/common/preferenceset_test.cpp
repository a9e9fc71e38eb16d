/*
 * Checks the configuration that LoadConfigFile reads from a Lua script and the GetConfig functions
 * hand out. ScopedConfig supplies a folder and a loaded configuration, and a test rewrites
 * `zazedovo.cfg` in that folder and loads it again. Several tests are about threads: a value must
 * outlive a later load, a finished load must be seen by other threads, and reading must still work
 * while a thread is ending. The last one follows configured numbers into the trace.
 */
#include "common/preferenceset.h"

#include <pthread.h>

#include <barrier>
#include <cstdlib>
#include <optional>
#include <thread>

#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ZazeDovo::Engine::Common::Config {
namespace {

TEST(Config, ValuesAreFoundByExactKeyAndKind) {
  const ScopedConfig config("number = 1.5, text = 'x', flag = true");
  EXPECT_EQ(GetConfigNumber("number"), 1.5);
  EXPECT_EQ(GetConfigText("text"), "x");
  EXPECT_TRUE(GetConfigFlag("flag"));
  // A value of another kind counts as absent: the number 1.5 is neither a true flag nor a text.
  // Keys are case sensitive, so "Text" finds nothing.
  EXPECT_FALSE(GetConfigFlag("number"));
  EXPECT_EQ(GetConfigText("number"), std::nullopt);
  EXPECT_EQ(GetConfigValue("Text"), nullptr);
}

TEST(Config, ABrokenFileIsTracedAndWipesTheKeys) {
  const struct {
    std::string_view script;
    vorn_result code;
  } cases[] = {
      {"config = {", VORN_E_LUA_SYNTAX},
      {"error('no')", VORN_E_LUA_RUNTIME},
      {"other = {}", VORN_E_LUA_GLOBAL_MISSING},
      {"config = {x = io.stdout}", VORN_E_LUA_UNCONVERTIBLE},
      {"config = {} config.x = config", VORN_E_LUA_UNCONVERTIBLE},
      {"setmetatable(_G, {__index = error})", VORN_E_LUA_RUNTIME},
  };
  for (const auto& [script, code] : cases) {
    // A fresh configuration for each script makes sure that `key` exists before the failing load,
    // so that its absence afterwards shows the wipe.
    const ScopedConfig config("key = 1");
    const ScopedTrace trace;
    const std::string path = config.GetFolder().Write("zazedovo.cfg", script);
    EXPECT_FALSE(LoadConfigFile(config.GetFolder().Path().c_str())) << script;
    EXPECT_EQ(GetConfigValue("key"), nullptr) << script;
    EXPECT_THAT(trace.Read(),
                EndsWith("Failed to open config file " + path + FormatHex(code) + '\n'));
  }
}

TEST(Config, WithoutAFolderTheEnvironmentNamesIt) {
  const ScopedConfig config("");
  config.GetFolder().Write("other/zazedovo.cfg", "config = {key = 2}");
  setenv("OKT_CONFIG_PATH", config.GetFolder().Path("other").c_str(), 1);
  EXPECT_TRUE(LoadConfigFile(nullptr));
  // EXPECT does not leave the test when it fails, so the variable is removed in either case and
  // cannot reach later tests.
  unsetenv("OKT_CONFIG_PATH");
  EXPECT_EQ(GetConfigNumber("key"), 2);
}

TEST(Config, ReadersKeepTheirValueAcrossLoads) {
  const ScopedConfig config("key = 'a text that does not fit into a small string'");
  RunOnThreads(4, [&](int thread) {
    for (int i = 0; i < 30; ++i) {
      // The pointer is taken before this thread or another one loads again, and read afterwards,
      // so it has to keep the old text alive. It is used without a null check: a reload must not
      // expose a moment in which the key is missing.
      const auto value = GetConfigValue("key");
      if (thread % 2 == 0) LoadConfigFile(config.GetFolder().Path().c_str());
      EXPECT_THAT(value->Get<QzString>().View(), EndsWith("string"));
    }
  });
}

TEST(Config, TheNextReadOnAnotherThreadSeesALoad) {
  const ScopedConfig config("key = 0");
  const std::string folder = config.GetFolder().Path();
  // Neighbouring entries differ, also from the last back to the first, so a reader that still sees
  // the previous load fails at every step.
  const struct {
    std::string_view script;
    std::optional<double> key;
  } loads[] = {
      {"config = {key = 1}", 1},
      {"config = {key = 2}", 2},
      {"config = {", std::nullopt},
      {"config = {key = 3}", 3},
  };
  std::barrier step(2);
  RunOnThreads(2, [&](int thread) {
    for (int round = 0; round < 50; ++round) {
      for (const auto& [script, key] : loads) {
        if (thread == 0) {
          config.GetFolder().Write("zazedovo.cfg", script);
          LoadConfigFile(folder.c_str());
        }
        // The first wait lets thread 1 read only after the load has finished, and the second keeps
        // thread 0 from loading again during the read. Both threads must arrive equally often, or
        // one would wait forever; an ASSERT that returned early from the lambda would cause just
        // that.
        step.arrive_and_wait();
        if (thread == 1) {
          EXPECT_EQ(GetConfigNumber("key"), key) << script;
          EXPECT_EQ(GetConfigValue("key") != nullptr, key.has_value()) << script;
        }
        step.arrive_and_wait();
      }
    }
  });
}

TEST(Config, AThreadReadsFromItsOwnExitHandlers) {
  const ScopedConfig config("key = 'a text that does not fit into a small string'");
  std::shared_ptr<const Variant> value;
  std::thread([&] {
    struct ReadAtExit {
      std::shared_ptr<const Variant>& value;
      ~ReadAtExit() { value = GetConfigValue("key"); }
    };
    // Objects of a thread are destroyed in reverse order of construction. `reader` is built before
    // this thread's first read, so its destructor runs after those of any thread_local objects
    // which that read creates.
    thread_local const ReadAtExit reader{value};
    EXPECT_NE(GetConfigValue("key"), nullptr);
  }).join();
  ASSERT_NE(value, nullptr);
  EXPECT_THAT(value->Get<QzString>().View(), EndsWith("string"));
}

// The destructors of pthread keys run after those of thread_local objects.
TEST(Config, AThreadWhoseFirstReadComesFromAKeyDestructorLeavesNothingBehind) {
  const ScopedConfig config("key = 'a text that does not fit into a small string'");
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key,
                               [](void* value) {
                                 *static_cast<std::shared_ptr<const Variant>*>(value) =
                                     GetConfigValue("key");
                               }),
            0);
  std::shared_ptr<const Variant> value;
  // The destructor of the key runs at thread exit, and only for a value that is not null. The key
  // may be deleted only after the join, because a deleted key no longer calls its destructor.
  std::thread([&] { pthread_setspecific(key, &value); }).join();
  pthread_key_delete(key);
  ASSERT_NE(value, nullptr);
  EXPECT_THAT(value->Get<QzString>().View(), EndsWith("string"));
  // While this pointer holds the value, the leak check would find it reachable and could not
  // report it.
  value.reset();
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST(Config, OnlyAWholeNumberSwitchesTheTraceOn) {
  // The number is cut to an integer before it is tested: 0.7 and NaN become 0, while 1e300 has to
  // saturate, since its low 32 bits are all zero. The first line is long so that a size limit
  // which shrank to something small would let "second" overwrite it; 2^22 + 1 times 1024, for
  // example, leaves only 1024 in 32 bits.
  const struct {
    std::string fields;
    bool enabled;
  } cases[] = {
      {"trace = true", false},
      {"trace = 0.7", false},
      {"trace = 0/0", false},
      {"trace = 1e300", true},
      {"trace = 1, traceMaxFileSize = 2^22 + 1", true},
  };
  for (const auto& [fields, enabled] : cases) {
    const ScopedTrace trace;
    const ScopedConfig config(fields + ", tracePath = '" + trace.GetFolder().Path() + "'");
    // ScopedTrace has already configured the trace, and a configuration holds until a reset, so
    // without this the fields would have no effect.
    Trace::Reset();
    EXPECT_TRUE(Trace::ConfigureFromConfig());
    VORN_TRACE("first", std::string(2000, '.'));
    VORN_TRACE("second");
    EXPECT_EQ(trace.Read().find("first") != std::string::npos, enabled) << fields;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Common::Config
