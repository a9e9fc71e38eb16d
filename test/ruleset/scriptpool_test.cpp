/*
 * Checks how a pool of Lua states leases out a named script and takes the state back. Add
 * registers a script's text, and a lease that finds no idle state builds one by running that text.
 * Run leases a state, executes statements in it and gives it back before returning, so globals set
 * by one call can be read by a later call that gets the same state.
 */
#include "ruleset/scriptpool.h"

#include <filesystem>
#include <thread>

#include "support/luascript.h"
#include "support/scopedconfig.h"
#include "support/tempfolder.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

class ScriptPoolTest : public testing::Test {
 protected:
  void Add(const std::string& name, std::string_view script) {
    ViewStream stream(script);
    m_pool.Load(name, stream.seekg(0, std::ios::end));
  }

  std::string Run(std::string_view name, std::string_view statements) {
    return RunLua(LuaStateRAII(m_pool, name).GetState(), statements);
  }

  ScriptPool m_pool;
};

// The nested Run finds the first state leased, so it gets a second one, which goes back to the
// pool before outer does. The loop therefore reads 1 from the second state, 2 from the first, then
// 1 again.
TEST_F(ScriptPoolTest, TheLongestIdleStateIsLeasedWithItsGlobals) {
  m_pool.AppendPackagePath("/a/?;");
  Add("main.lua", "mark = package.path");
  Add("main.lua", "error('the first script of a name stays')");
  {
    const LuaStateRAII outer(m_pool, "main.lua");
    EXPECT_EQ(Run("main.lua", "local old = mark mark = 1 return old"), R"("/a/?;")");
    outer.GetState().SetGlobal("mark", 2);
  }
  for (const char* mark : {"1", "2", "1"}) EXPECT_EQ(Run("main.lua", "return mark"), mark);
}

TEST_F(ScriptPoolTest, UnusableScriptsRaiseTheirCode) {
  Add("failing.lua", "error('no')");
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, Add("empty.lua", ""));
  EXPECT_RAISES(VORN_E_LUA_SCRIPT_NOT_FOUND, m_pool.Get("empty.lua"));
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, m_pool.Get("failing.lua"));
  EXPECT_RAISES(VORN_E_LUA_NULL_STATE, m_pool.Release(nullptr));
}

// With the collector stopped by the script, it takes a collection at the end of the lease to drop
// the reference that take received and bring the count back to 1.
TEST_F(ScriptPoolTest, TheEndOfALeaseFreesItsGarbage) {
  Add("main.lua", "collectgarbage('stop') function take(object) end");
  const auto object = std::make_shared<StringSet>();
  LuaStateRAII(m_pool, "main.lua").GetState().Call("take", {object});
  EXPECT_EQ(object.use_count(), 1);
}

// The finalizer raises during that collection. Reading nil for mark proves that the next lease got
// a newly built state.
TEST_F(ScriptPoolTest, AStateWhoseCollectionFailsIsDropped) {
  Add("main.lua", "function spoil() mark = 1 getmetatable(newproxy(true)).__gc = error end");
  LuaStateRAII(m_pool, "main.lua").GetState().CallGlobal("spoil");
  EXPECT_EQ(Run("main.lua", "return mark"), "nil");
}

TEST_F(ScriptPoolTest, ThreadsLeaseMatchAndTraceAtOnce) {
  const ScopedTrace trace;
  Add("main.lua", "function count(regex) return Ree.Count(('ab'):rep(200), regex, 1) end");
  const auto regex = std::make_shared<Regex>("^(a|b)+$");
  RunOnThreads(8, [&](int thread) {
    for (int i = 0; i < 20; ++i) {
      Variant count;
      LuaStateRAII(m_pool, "main.lua").GetState().Call("count", {regex}, count);
      VORN_TRACE("thread ", thread, " counted ", count);
      EXPECT_EQ(count, Variant(1.0));
    }
  });
  EXPECT_THAT(trace.Read(), HasSubstr("thread 7 counted 1\n"));
}

// The first state's top-level code waits until it is let go, which it never is in the child.
TEST_F(ScriptPoolTest, AForkedChildBuildsAStateWhileAParentThreadBuildsOne) {
  const TempFolder folder;
  // The first state to run this finds no file and waits; a state built later, as in the child,
  // skips the block.
  Add("main.lua", "local root = '" + folder.Path() + R"(/'
    if not io.open(root .. 'building') then
      io.open(root .. 'building', 'w'):close()
      )" + LuaWaitForFile("root .. 'go'") +
                      "end");
  std::jthread builder([&] { const LuaStateRAII lease(m_pool, "main.lua"); });
  ASSERT_TRUE(Appears(folder.Path("building")));
  EXPECT_EQ(RunInChild([&] { return Run("main.lua", "return 1") == "1"; }), ChildEnd::Succeeded);
  // Lets the builder finish; its join comes before folder, declared earlier, is destroyed.
  folder.Write("go", "");
}

}  // namespace
}  // namespace ZazeDovo::Engine::RuleSet
