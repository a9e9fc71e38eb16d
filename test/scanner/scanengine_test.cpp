/*
 * Runs whole scans through the engine and checks which scripts run, what the host is told and what
 * pooled Lua states may carry from one scan to the next. The scanned message is itself Lua code:
 * the scripts load it to learn what their entry points should do, so a test scripts the engine by
 * choosing a message. Rule names reach the test's list while a scan runs, and the result line
 * follows if the scan completes. Later tests run the same scans on small stacks to find where
 * nested scripts, callbacks and regular expressions are stopped.
 */
#include "scanner/scanengine.h"

#include <algorithm>
#include <boost/variant/get.hpp>
#include <cstdio>

#include "common/sanitizers.h"
#include "engineinterface/prefsset.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Scanner {
namespace {

using DecompositionTree::NodeData;
using EngineInterface::PrefsSet;
using Lines = std::vector<std::string>;

// The scores differ by powers of ten, so a total tells which rules fired: 111 is all three and 110
// means that MAIN was missing.
constexpr const char* kRules = R"lua(
  Rule{group = "custom", name = "MAIN", score = 1}
  Rule{group = "custom", name = "FILTER", score = 10}
  Rule{group = "custom", name = "PHISH_A", score = 100, phishscore = 0.5}
)lua";

// The message is a Lua chunk, which may define what the two entry points do.
constexpr const char* kScript = R"lua(
  local function run(name, ctx, default)
    local steps = {}
    local message = ctx:GetDecompositionRoot():GetNode():GetData()
    assert(loadstring("local steps = ... " .. message))(steps)
    return (steps[name] or default)(ctx)
  end
  function main(ctx) run("main", ctx, function() ctx:Fire("MAIN") end) end
  function isphishex(ctx) return run("phish", ctx, function() return false end) end

  function descend(ctx, levels)
    return levels == 1 or ctx:ExtFunc("main.lua", "descend", ctx, levels - 1)
  end
  -- How many calls nest through string.gsub from here before Lua refuses one more.
  function gsubdepth()
    local depth = 0
    local function deeper()
      depth = depth + 1
      ("x"):gsub("x", deeper)
    end
    local ok, failure = pcall(deeper)
    assert(not ok and failure:find("C stack overflow"), failure)
    return depth
  end
  -- Calls itself until the engine refuses one more level, and matches there.
  function deepest(ctx, pattern, subject)
    local called, matched = pcall(ctx.ExtFunc, ctx, "main.lua", "deepest", ctx, pattern, subject)
    if called then return matched end
    return ctx:ExecuteTest("regex", Regex.new(pattern), NodeData.new(subject))
  end
)lua";

// Appends score, phishing score, phishing flag and engine text as one line, for example "1 0 0 "
// and then the versions.
void OnCompletion(ScanId& id, const char* text, double score, double phishScore, int isPhish) {
  static_cast<Lines*>(id.GetScanner())
      ->push_back(FormatGeneral(score, 6) + " " + FormatGeneral(phishScore, 6) + " " +
                  std::to_string(isPhish) + " " + text);
}

void OnRuleFired(ScanId& id, double /*score*/, const char* name, const char* /*description*/) {
  static_cast<Lines*>(id.GetScanner())->emplace_back(name);
}

class ScanEngineTest : public testing::Test {
 protected:
  ScanEngineTest() { Load({"main.lua", "phish.lua", "filter.lua"}); }

  // Every script gets the same source, so the list decides merely which names exist. Calling it
  // again replaces m_ruleSet, and with it the pool and whatever its states kept.
  void Load(const Lines& scripts) {
    std::vector<RuleSetFolder::File> files = {{"rules", "rules.lua", kRules}};
    for (const std::string& name : scripts) files.push_back({"script", name, kScript});
    m_folder.AddComponent("core", 7, files);
    m_folder.AddComponent("base", 12, {});
    m_folder.WriteIndex();
    m_ruleSet = m_folder.Load();
  }

  // Fills a list of the caller, so that what was reported before an exception can still be
  // examined.
  void Scan(const std::string& message, const std::string& filter, Lines& reports) const {
    PrefsSet prefs;
    prefs.AssignFilter(filter);
    ScanId id(&reports);
    ScanEngine().Scan(message, id, m_ruleSet, OnCompletion, OnRuleFired, prefs, m_connectionData);
  }

  // The names of the reported rules, and then the result.
  Lines Scan(const std::string& message, const std::string& filter = "") const {
    Lines reports;
    Scan(message, filter, reports);
    return reports;
  }

  RuleSetFolder m_folder;
  std::shared_ptr<const RuleSet::LoadedRuleSet> m_ruleSet;
  // Null unless a test sets it, in which case it goes into each scan.
  std::shared_ptr<NodeData> m_connectionData;
};

// The filter runs first, then the main script, then the phishing script. A filter that returns
// true skips the main script but not the phishing one, so the total drops from 111 to 110. The
// result text names the components in the order base, core, although core was added first.
TEST_F(ScanEngineTest, RunsFilterMainAndPhishingScriptsAndThenReports) {
  const std::string message = "function steps.phish(ctx) ctx:Fire('PHISH_A') return true end";
  const std::string filter = "function filtertest(ctx) ctx:Fire('FILTER') return ";
  EXPECT_THAT(
      Scan(message, filter + "false end"),
      ElementsAre("FILTER", "MAIN", "PHISH_A", "111 0.5 1 2.2.0.9309 : base <12> : core <7>"));
  EXPECT_THAT(Scan(message, filter + "true end"),
              ElementsAre("FILTER", "PHISH_A", StartsWith("110 0.5 1 ")));

  // A host may pass no callbacks and no scanner; the scan must still run to its end.
  ScanId id(nullptr);
  ScanEngine().Scan(message, id, m_ruleSet, nullptr, nullptr, PrefsSet::GetDefault(), nullptr);
}

// The filters run one after another in the same pooled state. The first defines a filtertest that
// returns true, so if it were left behind, "other = 1" would filter as well. The third does the
// same check after a filter that defined the function and then failed. A function that returns
// nothing also filters nothing.
TEST_F(ScanEngineTest, AFilterThatFailsFiltersNothingAndLeavesNoFunctionBehind) {
  const std::string defineFilter = "function filtertest() return true end ";
  const ScopedTrace trace;
  EXPECT_THAT(Scan("", "kept = true " + defineFilter), ElementsAre(StartsWith("0 0 0 ")));
  for (const std::string& filter :
       {"other = 1"s, defineFilter + "error('no')", "other = 2"s, "function filtertest() end"s}) {
    EXPECT_THAT(Scan("", filter), ElementsAre("MAIN", StartsWith("1 0 0 "))) << filter;
  }
  EXPECT_THAT(trace.Read(), HasSubstr("Failed to excute filter with error "));

  // A result of the wrong type does end the scan, but even then the function is removed, as the
  // next scan shows.
  EXPECT_THROW(Scan("", "function filtertest() return 1 end"), boost::bad_get);
  EXPECT_THAT(Scan("", "other = 3"), Contains("MAIN"));
  // Ordinary globals do stay: kept was set by the first filter, so this one returns true and MAIN
  // is skipped.
  EXPECT_THAT(Scan("", "function filtertest() return kept end"), Not(Contains("MAIN")));
}

// The host's function replaces the one from filter.lua for one scan. The second scan defines none
// and is filtered, so the original must have been put back.
TEST_F(ScanEngineTest, TheRuleSetsOwnFilterFunctionSurvivesAHostsFilter) {
  m_folder.AddComponent("base", 12,
                        {{"script", "filter.lua", "function filtertest() return true end"}});
  m_folder.WriteIndex();
  m_ruleSet = m_folder.Load();
  EXPECT_THAT(Scan("", "function filtertest() return false end"), Contains("MAIN"));
  EXPECT_THAT(Scan("", "other = 1"), Not(Contains("MAIN")));
}

// The two MAIN entries come from the scans that failed in the phishing script, after the main
// script had fired its rule; the first scan failed before that. No result line follows any of
// them. An entry point that returns nothing and one that returns a number fail with different
// errors.
TEST_F(ScanEngineTest, AFailedScanReportsNoResultAndLeavesTheNextOneAlone) {
  const ScopedTrace trace;
  Lines reports;
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, Scan("function steps.main() error('no') end", "", reports));
  EXPECT_RAISES(VORN_E_LUA_UNCONVERTIBLE, Scan("function steps.phish() end", "", reports));
  EXPECT_THROW(Scan("function steps.phish() return 1 end", "", reports), boost::bad_get);
  EXPECT_THAT(reports, ElementsAre("MAIN", "MAIN"));
  EXPECT_THAT(trace.Read(), HasSubstr("Scanning failed (Unknown)- VornResultException: "));
  EXPECT_THAT(trace.Read(), HasSubstr("Scanning failed (Unknown)- std::exception: boost::"));
  EXPECT_THAT(trace.Read(), Not(HasSubstr("Completed Scan")));
  EXPECT_THAT(Scan(""), ElementsAre("MAIN", StartsWith("1 0 0 ")));
  EXPECT_THAT(trace.Read(), EndsWith("Completed Scan\n"));

  // Without filter.lua a scan that passes no filter still works; the script is looked up when a
  // filter is given.
  Load({"main.lua", "phish.lua"});
  EXPECT_THAT(Scan(""), Contains("MAIN"));
  EXPECT_RAISES(VORN_E_LUA_SCRIPT_NOT_FOUND, Scan("", "other = 1"));
  EXPECT_THAT(trace.Read(), HasSubstr("failed. Script is not loaded in the scriptpool. vorn_"));

  m_ruleSet.reset();
  EXPECT_RAISES(VORN_E_POINTER, Scan(""));
}

// The script stores the context and the tree root in globals of its pooled state and then fails.
// The use counts of 1 show that neither holds on to the connection data or the rule set once the
// scan is over.
TEST_F(ScanEngineTest, WhatAScriptKeepsHoldsNothingOfTheHostOrTheRuleSet) {
  m_connectionData = std::make_shared<NodeData>(VariantMap{{"X-HELO", "relay"s}});
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, Scan(R"lua(function steps.main(ctx)
    kept, root = ctx, ctx:GetDecompositionRoot()
    error("a failure closes the context too")
  end)lua"));
  EXPECT_EQ(m_connectionData.use_count(), 1);
  EXPECT_EQ(m_ruleSet.use_count(), 1);
  // Had kept been lost, indexing nil would raise outside pcall and fail the scan. So this proves
  // both that the state was reused and that the old context refuses to fire.
  EXPECT_THAT(Scan("function steps.main() assert(not pcall(kept.Fire, kept, 'MAIN')) end"),
              ElementsAre(StartsWith("0 0 0 ")));
}

// Both entry points keep their context in a global, and the pool is shared by all threads, so kept
// may come from a scan of another thread. The main and phishing scripts have states of their own,
// so a step does not meet the context of its own scan there.
TEST_F(ScanEngineTest, ConcurrentScansCannotReachOneAnotherThroughPooledStates) {
  const std::string message = R"lua(
    local function step(ctx)
      if kept and pcall(kept.Fire, kept, "FILTER") then error("reached another scan") end
      kept = ctx
      ctx:Fire("MAIN")
      return false
    end
    steps.main, steps.phish = step, step
  )lua";
  RunOnThreads(8, [&](int) {
    for (int i = 0; i < 50; ++i) {
      EXPECT_THAT(Scan(message), ElementsAre("MAIN", "MAIN", StartsWith("2 0 0 ")));
    }
  });
}

// Unlike a context, a kept root stays readable after its scan. The states of main.lua and
// phish.lua keep the same root and may be leased by two threads at once, which then ask for its
// children together. Building them twice would show as more than one headers node.
TEST_F(ScanEngineTest, ATreeThatTwoStatesKeepIsBuiltOnce) {
  const std::string message = R"lua(
    local function step(ctx)
      if root then
        local headers = root:GetChildren(NodeType.RawHeaders())
        assert(#headers == 1 and #headers[1]:GetChildren(NodeType.Headers()) == 1)
      end
      root = ctx:GetDecompositionRoot()
      return false
    end
    steps.main, steps.phish = step, step
  )lua";
  RunOnThreads(8, [&](int) {
    for (int i = 0; i < 100; ++i) EXPECT_NO_THROW(Scan(message));
  });
}

// The same 99 levels that pass on the ordinary stack must end in a Lua error on 128 KiB, not in a
// crash. The second message recurses until it is refused and then matches 2000 characters there,
// so the refusal has to come while there is still room for the regular expression.
TEST_F(ScanEngineTest, ScriptsCallingScriptsStopWhileTheThreadHasStackLeft) {
  const std::string nested =
      "function steps.main(ctx) ctx:ExtFunc('main.lua', 'descend', ctx, 99) ctx:Fire('MAIN') end";
  // Each repeat of the group is a level of the regex engine's recursion, which goes as deep as it
  // may on the caller's stack.
  const std::string deepest =
      "function steps.main(ctx) "
      "  if deepest(ctx, '^(?:a|b)*$', ('ab'):rep(1000)) then ctx:Fire('MAIN') end "
      "end";
  EXPECT_THAT(Scan(nested), Contains("MAIN"));
  RunOnStack(std::size_t{128} << 10, [&] {
    EXPECT_RAISES(VORN_E_LUA_RUNTIME, Scan(nested));
    EXPECT_THAT(Scan(deepest), Contains("MAIN"));
  });
  RunOnStack(std::size_t{64} << 10, [&] { EXPECT_THAT(Scan(""), Contains("MAIN")); });
}

// The callback runs below string.gsub's buffer of 8 KiB, where the regex engine has less room than
// it has in main.
constexpr const char* kDeepRegexInACallback = R"lua(
  function steps.main(ctx)
    ("x"):gsub("x", function()
      local subject = NodeData.new(("ab"):rep(5000))
      return tostring(ctx:ExecuteTest("regex", Regex.new("^(?:a|b)*$"), subject))
    end)
    ctx:Fire("MAIN")
  end)lua";

// The callback converts its result with tostring because string.gsub raises on a replacement of
// true. MAIN shows that the test returned and the script went on, whatever the pattern matched.
TEST_F(ScanEngineTest, ADeepRegexInALuaCallbackFitsASmallStack) {
  RunOnStack(std::size_t{64} << 10,
             [&] { EXPECT_THAT(Scan(kDeepRegexInACallback), Contains("MAIN")); });
}

// The engine cannot learn where such a stack ends, so it allows as many levels as the smallest
// such stack that hosts are told of holds.
TEST_F(ScanEngineTest, ScriptsCallingScriptsStopInTimeOnAStackOfTheHost) {
  const auto nested = [](int levels) {
    return "function steps.main(ctx) ctx:ExtFunc('main.lua', 'descend', ctx, " +
           std::to_string(levels) + ") ctx:Fire('MAIN') end";
  };
  // Twice the smallest stack does not buy 99 levels here, since the limit is fixed and not
  // measured.
  RunOnStackOfTheHost(std::size_t{128} << 10, [&] {
    EXPECT_RAISES(VORN_E_LUA_RUNTIME, Scan(nested(99)));
    EXPECT_THAT(Scan(kDeepRegexInACallback), Contains("MAIN"));
  });
  // Pins the limit from both sides: 16 nested calls pass and the 17th is refused. AddressSanitizer
  // enlarges stack frames, hence the larger stack for the same count.
  RunOnStackOfTheHost(std::size_t{kAddressSanitizer ? 96 : 64} << 10, [&] {
    EXPECT_THAT(Scan(nested(16)), Contains("MAIN"));
    EXPECT_RAISES(VORN_E_LUA_RUNTIME, Scan(nested(17)));
  });
}

// So what a thread needs for one script's nesting is what it needs for any rule set.
TEST_F(ScanEngineTest, ScriptsThatCallOneAnotherShareLuasLimitOnNestedCalls) {
  const std::string message = R"lua(
    function steps.main(ctx)
      local alone, together, levels = gsubdepth(), nil, 0
      local function deeper()
        levels = levels + 1
        if levels < 100 then
          ("x"):gsub("x", deeper)
        else
          together = levels + ctx:ExtFunc("main.lua", "gsubdepth")
          assert(not pcall(ctx.ExtFunc, ctx, "main.lua", "error", "a failure deep down"))
        end
      end
      deeper()
      assert(alone > 190 and together <= alone and together > alone - 4, alone .. " " .. together)
      ctx:Fire("MAIN")
    end)lua";
  // The failure raised deep down comes after the measurement, so a count that it left too high
  // would show in the next scan, which uses the same pooled states.
  for (int scan = 0; scan < 3; ++scan) EXPECT_THAT(Scan(message), Contains("MAIN"));
}

// What a thread needs for any rule set: Lua refuses a script the 200th call that nests through C,
// and the ways to nest differ in the stack that each level takes. Each level also runs a regular
// expression, as deep as the engine lets it there. The figures go into vorncore.h and
// docs/embedding.md; ctest -V prints them.
TEST_F(ScanEngineTest, LuasDeepestNestingFitsTheStackThatHostsAreTold) {
  // As RunOnStack takes it: ThreadSanitizer's own state of the thread comes on top.
  constexpr std::size_t kStackForAnyRuleSet = std::size_t{2} << 20;
  // Each snippet calls deeper once through a different C function. pcall and coroutine.resume
  // catch the overflow, so they raise it again, with level 0 to leave the message unchanged;
  // otherwise the outermost pcall would succeed and MAIN would not fire.
  const struct {
    std::string_view kind, nest;
  } cases[] = {
      {"string.gsub callbacks", "('x'):gsub('x', deeper)"},
      {"pcall", "local ok, e = pcall(deeper) if not ok then error(e, 0) end"},
      {"coroutine.resume",
       "local ok, e = coroutine.resume(coroutine.create(deeper)) if not ok then error(e, 0) end"},
      {"table.sort comparators", "table.sort({1, 2}, function() deeper() end)"},
      {"__index functions", "local t = setmetatable({}, {__index = deeper}) local _ = t.x"},
  };
  for (const auto& [kind, nest] : cases) {
    // The semicolon after ExecuteTest is needed: the gsub snippet begins with a parenthesis, which
    // Lua would otherwise read as a call of the result before it.
    const std::string message = R"lua(
      local regex, subject = Regex.new("^(?:a|b)*$"), NodeData.new(("ab"):rep(100))
      function steps.main(ctx)
        local function deeper()
          ctx:ExecuteTest("regex", regex, subject);
          )lua" + std::string(nest) +
                                R"lua(
        end
        local ok, failure = pcall(deeper)
        if not ok and failure:find("C stack overflow") then ctx:Fire("MAIN") end
      end)lua";
    // A stack size counts as enough when the script ended in Lua's own overflow error and fired
    // MAIN exactly once. The search stops at 16 MiB, and the assertion guards the dereferences
    // below against an empty result.
    const auto needed = SmallestStackFor(
        [&] { return std::ranges::count(Scan(message), "MAIN") == 1; }, std::size_t{16} << 20);
    ASSERT_TRUE(needed) << kind;
    // The copy into a std::string supplies the terminating null that %s needs and a string_view
    // does not promise.
    std::printf("200 nested %s take a thread of %zu KiB\n", std::string(kind).c_str(),
                *needed >> 10);
    EXPECT_LE(*needed, kStackForAnyRuleSet) << kind;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Scanner
