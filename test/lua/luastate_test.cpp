/*
 * Exercises an embedded Lua interpreter through its C++ interface: loading chunks, turning values
 * into Variant and back, raising failures, calling from one state into another, and holding
 * memory. Most checks let a script store its result in a global and read that back with GetGlobal,
 * so the conversion is under test too. The fixture supplies a fresh state for each test, while the
 * memory and collector tests build their own, because configuration and memory readings must be in
 * place around construction. Failing calls are expected to raise a particular code and to leave
 * the stack empty.
 */
#include "lua/luastate.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "common/sanitizers.h"

#include "lua/luadatatype.h"
#include "support/luascript.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Lua {
namespace {

// newproxy(true) makes a userdata with a metatable of its own, a kind of value for which Lua runs
// __gc. The proxy is a local, so it is garbage once the chunk ends, and the next full collection
// or the closing of the state meets the error.
constexpr const char* kFailingFinalizer =
    "local proxy = newproxy(true) getmetatable(proxy).__gc = function() error('no') end";

// other(name, ...) calls a function of the state that the global OTHER points to.
int CallOther(LuaState& caller) {
  // Index 1 holds the name, so the arguments number one less than the top: other('echo', 1, nil)
  // has a top of 3 and passes 2.
  return caller.GetGlobalPointer<LuaState>("OTHER").CallFunction(caller, caller.Get<const char*>(1),
                                                                 caller.GetTop() - 1);
}

class LuaStateTest : public testing::Test {
 protected:
  // The chunk can succeed and the conversion still fail: a value without a Variant form raises
  // from GetGlobal, not from Load.
  Variant Evaluate(const std::string& expression) {
    m_state.Load("value = " + expression, "test");
    return m_state.GetGlobal("value");
  }

  LuaState m_state{"/scripts/?.lua"};
};

// Blocks move between the interpreter's own lists and malloc as they cross the size of a small one.
TEST_F(LuaStateTest, KeepsValuesWhileTheirBlocksGrowShrinkAndAreCollected) {
  // Texts run from 0 to 699 bytes and tables grow entry by entry, so blocks of many sizes are
  // taken and resized. Dropping two of every three entries leaves the survivors scattered among
  // freed blocks. A wrong t[j] sets value to -1, which the positive sum cannot equal.
  m_state.Load(R"lua(
    local numbers, texts, named = {}, {}, {}
    for i = 1, 3000 do
      numbers[i], texts[i], named["k" .. i] = i, string.rep("x", i % 700), i
    end
    for i = 3000, 1, -1 do
      if i % 3 ~= 0 then numbers[i], texts[i], named["k" .. i] = nil, nil, nil end
    end
    collectgarbage()
    -- Churn: blocks of every size are freed and taken again while others stay.
    local kept = {}
    for round = 1, 20 do
      for i = 1, 2000 do
        local t = {}
        for j = 1, (i * 7 + round) % 40 do t[j] = j end
        if (i + round) % 5 == 0 then kept[#kept + 1] = t end
      end
      collectgarbage("step")
    end
    collectgarbage()
    value = 0
    for i = 3, 3000, 3 do value = value + numbers[i] + #texts[i] + named["k" .. i] end
    for _, t in ipairs(kept) do
      for j = 1, #t do if t[j] ~= j then value = -1 end end
    end
  )lua",
               "test");
  // Each surviving i counts twice, from numbers and named, plus the length of its text: i = 702
  // gives 702 + 2 + 702 = 1406. The terms are whole and the total is far below 2^53, so the
  // doubles can be compared exactly.
  double expected = 0;
  for (int i = 3; i <= 3000; i += 3) expected += 2 * i + i % 700;
  EXPECT_EQ(m_state.GetGlobal("value"), Variant(expected));
}

// The first two fields of statm are the total and the resident size, both in pages; the first is
// read only to get past it. A double lets the caller subtract two readings without wrapping when
// memory shrinks.
double ResidentBytes() {
  std::size_t size = 0;
  std::size_t resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return static_cast<double>(resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
}

// What a collection frees goes back to the system but for a little, which the next interpreters
// keep at hand.
TEST(LuaMemory, CollectionsGiveBackWhatTheInterpreterNoLongerHolds) {
  if (kAddressSanitizer) GTEST_SKIP() << "Every block comes from malloc.";
  if (kThreadSanitizer) GTEST_SKIP() << "The sanitizer's shadow of the pages stays.";
  LuaState state("");
  // Taken after the state is built, so its own start-up memory does not count as growth.
  const double before = ResidentBytes();
  state.Load("held = {} for i = 1, 800000 do held[i] = {} end", "fill");
  const double filled = ResidentBytes();
  // Dropping the only reference frees nothing by itself; the tables go in the full collection that
  // follows.
  state.Load("held = nil", "drop");
  state.CollectGarbage();
  // Less than a quarter of the growth may remain: had filling added 80 MB, under 20 MB.
  EXPECT_LT(ResidentBytes() - before, (filled - before) / 4);
}

// A closed interpreter's memory serves the next ones, on any thread, and most of it goes back to
// the system first. Each interpreter here holds some 2 MB, more than the closed ones may keep at
// hand.
TEST(LuaMemory, InterpretersKeepTheirValuesWhileOthersCloseOnOtherThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 4;
  constexpr const char* kFill = R"lua(
    kept = {}
    for i = 1, 20000 do kept[i] = {i, "v" .. i} end
    function count()
      local intact = 0
      for i, value in ipairs(kept) do
        if value[1] == i and value[2] == "v" .. i then intact = intact + 1 end
      end
      return intact
    end
  )lua";
  const auto countIntact = [](LuaState& state) {
    Variant intact;
    state.Call("count", {}, intact);
    return intact;
  };
  // Guards handedOver alone. It is held just for the swap, so that building, checking and closing
  // interpreters overlap between threads.
  std::mutex handOverMutex;
  std::unique_ptr<LuaState> handedOver;
  // Atomic because the worker threads count damage at the same time; the result is judged once
  // they are done.
  std::atomic<int> damaged = 0;
  RunOnThreads(kThreads, [&](int) {
    for (int round = 0; round < kRounds; ++round) {
      auto state = std::make_unique<LuaState>("");
      state->Load(kFill, "fill");
      if (countIntact(*state) != Variant(20000.0)) ++damaged;
      {
        const std::scoped_lock lock(handOverMutex);
        // The very first swap gives back an empty pointer, hence the null check below. What a
        // round receives is closed when its state goes out of scope, outside the lock, and the
        // last interpreter stays in handedOver until the test returns.
        std::swap(state, handedOver);
      }
      // Another thread built it; this one closes it.
      if (state && countIntact(*state) != Variant(20000.0)) ++damaged;
    }
  });
  EXPECT_EQ(damaged, 0);
}

TEST_F(LuaStateTest, RunsChunksFromMemoryStreamsFilesAndCompiledForm) {
  const TempFolder folder;
  std::istringstream stream("log = log .. 's'");
  // Compiling must not run the chunk: log is still nil here, and concatenating to it would raise.
  const std::string compiled = m_state.Compile("log = log .. 'c'");
  // Sets the base that the next three chunks extend in order, so the final text proves both that
  // each ran and when: the path, then s, f and c. The null chunk name must be accepted.
  m_state.Load("log = package.path", nullptr);
  m_state.LoadFromStream(stream, "stream");
  m_state.LoadFromFile(folder.Write("file.lua", "log = log .. 'f'"));
  m_state.Load(compiled, "compiled");
  EXPECT_EQ(m_state.GetGlobal("log"), Variant("/scripts/?.luasfc"));
}

TEST_F(LuaStateTest, FailuresRaiseTheirCodeAndLeaveNothingOnTheStack) {
  const ScopedTrace trace;
  std::istringstream broken;
  // With badbit set beforehand, reading fails at once, which must not pass for an empty chunk.
  broken.setstate(std::ios::badbit);
  std::string otherWidth = m_state.Compile("x = 1");
  // Swapping 4 and 8 makes the header disagree with this build whichever width it has, so the
  // loader has to refuse the chunk.
  otherWidth[8] = sizeof(std::size_t) == 8 ? 4 : 8;  // The chunk header's size of size_t.
  Variant result;
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, m_state.Load("x = = 1", "chunk"));
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, m_state.Compile("end"));
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, m_state.Load(otherWidth, "precompiled by the other width"));
  // The %s must reach the trace as plain text and not be taken for a format. Level 0 keeps Lua
  // from putting a position before the message.
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, m_state.Load("error('100%s', 0)", "chunk"));
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, m_state.CallGlobal("missing"));
  EXPECT_RAISES(VORN_E_LUA_FILE, m_state.LoadFromFile("/no/such/file"));
  EXPECT_RAISES(VORN_E_UNEXPECTED, m_state.LoadFromStream(broken, nullptr));
  EXPECT_RAISES(VORN_E_LUA_GLOBAL_MISSING, m_state.GetGlobal("missing"));
  // The call itself succeeds: rawget finds nil in the empty table, and it is the nil result that
  // cannot be converted.
  EXPECT_RAISES(VORN_E_LUA_UNCONVERTIBLE, m_state.Call("rawget", {VariantMap(), 1}, result));
  // Checked once after all the failures, so a value left behind by any of them shows up here.
  EXPECT_EQ(m_state.GetTop(), 0);
  EXPECT_THAT(trace.Read(), HasSubstr("Luascript Error: 100%s\n"));
}

// An error raised outside a protected call makes Lua run its panic function and then exit the
// process. That these operations raise instead shows that they run protected, even where a
// metamethod or a finalizer fails.
TEST_F(LuaStateTest, ErrorsOutsideOfScriptsDoNotExitTheProcess) {
  // With automatic collection stopped, the proxy waits for the explicit CollectGarbage and does
  // not fail inside Load.
  m_state.Load("collectgarbage('stop') "s + kFailingFinalizer, "test");
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, m_state.CollectGarbage());
  // The metamethods apply only to absent names. x is never stored, so each access to it below
  // reaches error.
  m_state.Load("setmetatable(_G, {__index = error, __newindex = error})", "test");
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, m_state.TryGetGlobal("x"));
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, m_state.SetGlobal("x", 1));
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, m_state.CallGlobal("x"));
  // The names used here exist in _G, so the metatable does not get in the way. The finalizer then
  // fails while the fixture destroys the state.
  m_state.Load("collectgarbage('stop') "s + kFailingFinalizer, "met when the state is closed");
}

TEST_F(LuaStateTest, TablesBecomeListsOrMaps) {
  // Entries 1 to n make a list, and the key x is dropped. Without them the string keys make a map
  // and the key 5 is dropped. An empty table has no key to decide by and becomes a map.
  EXPECT_EQ(Evaluate("{10, 'a\\0b', x = 1}"), Variant(VariantList{10.0, "a\0b"s}));
  EXPECT_EQ(Evaluate("{x = {true}, [5] = 2}"), Variant(VariantMap{{"x", VariantList{true}}}));
  EXPECT_EQ(Evaluate("{}"), Variant(VariantMap()));
  // The conversion follows the nesting of tables, so its depth has to be bounded for it to fit a
  // small stack; _G, which contains itself, would otherwise never end.
  RunOnSmallStack([&] {
    for (const char* expression : {"{1, nil, 3}", "{f = print}", "io.stdout", "_G"}) {
      EXPECT_RAISES(VORN_E_LUA_UNCONVERTIBLE, Evaluate(expression)) << expression;
    }
    // nest(0) is false and nest(1) is {false}, so nest(200) has 200 tables around false. That
    // depth passes in both directions, and one more level is refused both when pushing and when
    // reading.
    m_state.Load("function nest(n) return n > 0 and {nest(n - 1)} end", "test");
    m_state.SetGlobal("copy", Evaluate("nest(200)"));
    EXPECT_RAISES(VORN_E_LUA_UNCONVERTIBLE,
                  m_state.SetGlobal("copy", VariantList{Evaluate("copy")}));
    EXPECT_RAISES(VORN_E_LUA_UNCONVERTIBLE, Evaluate("nest(201)"));
  });
}

TEST_F(LuaStateTest, ValuesComeBackAsLuaKnowsThem) {
  const Variant shared = std::make_shared<StringSet>();
  // Lua has one number type, so 7 returns as a double. A set is pushed as a table of true values
  // and an empty list as an empty table, and both are read back as maps. Wide strings and shared
  // pointers, null included, return unchanged.
  const std::pair<Variant, Variant> cases[] = {
      {7, 7.0},
      {VariantList(), VariantMap()},
      {StringSet{"a"}, VariantMap{{"a", true}}},
      {WideQzString(L"wide"), WideQzString(L"wide")},
      {shared, shared},
      {std::shared_ptr<StringSet>(), std::shared_ptr<StringSet>()},
  };
  for (const auto& [pushed, expected] : cases) {
    m_state.SetGlobal("value", pushed);
    EXPECT_EQ(m_state.GetGlobal("value"), expected);
  }
}

TEST_F(LuaStateTest, CallsAcrossStatesCopyArgumentsAndResults) {
  LuaState other("");
  other.Load("function echo(...) return ... end function handle() return io.stdout end", "other");
  m_state.RegisterFunction("other", HostFunction<CallOther>);
  // The caller holds a bare pointer, so other must outlive every call made through it.
  m_state.SetGlobalPointer("OTHER", &other);

  // Passing 500 values and getting them back needs far more than the 20 slots Lua guarantees a C
  // function, on both stacks. A Regex may cross, while a function, a table that is its own key and
  // a file handle may not; the handle gives another error when it sits inside a table.
  const std::pair<const char*, std::string> cases[] = {
      {"return other('echo', 1, nil, {'a', k = {}}, Regex.new('x'))",
       R"(1, nil, {"a", k={}}, object)"},
      {"return select('#', other('echo', string.rep('x', 500):byte(1, -1)))", "500"},
      {"other('echo', print)", LuaError(VORN_E_LUA_WRONG_TYPE)},
      {"local t = {} t[t] = t other('echo', t)", LuaError(VORN_E_LUA_WRONG_TYPE)},
      {"other('handle')", LuaError(VORN_E_LUA_WRONG_TYPE)},
      {"other('echo', 1, {io.stdout})", kLuaUnknownError},
      {"other('missing')", LuaError(VORN_E_LUA_RUNTIME)},
  };
  for (const auto& [script, expected] : cases)
    EXPECT_EQ(RunLua(m_state, script), expected) << script;
  // Failed calls must clean up the callee's stack just as successful ones do.
  EXPECT_EQ(other.GetTop(), 0);
}

TEST(LuaCollector, FollowsTheConfiguration) {
  // setpause returns the previous setting, which reveals what the state was built with. The
  // configuration has to be in place before the state is constructed.
  const auto pauseWith = [](std::string_view fields) {
    const ScopedConfig config(fields);
    LuaState state("");
    return RunLua(state, "return collectgarbage('setpause', 1)");
  };
  EXPECT_EQ(pauseWith("gcPause = 150.9"), "150");
  // A quoted figure does not count as a number, so the pause is 100 and not 150.
  EXPECT_EQ(pauseWith("gcPause = '150'"), "100");

  const ScopedConfig config("gcForce = true");
  LuaState state("");
  // With automatic collection stopped, the weak entry would survive and GetGlobal would give a map
  // holding k. Only a forced collection empties it.
  state.Load("collectgarbage('stop') weak = setmetatable({k = {}}, {__mode = 'v'})", "test");
  EXPECT_EQ(state.GetGlobal("weak"), Variant(VariantMap()));
}

}  // namespace
}  // namespace ZazeDovo::Engine::Lua
