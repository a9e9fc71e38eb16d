/*
 * Runs rules and scripts against one scan context and compares what Lua returns, and what the
 * report callback received, with literal text. Start writes a rule set folder from the prelude,
 * the test's rules and a helper script, loads it and publishes a new context to the fixture's Lua
 * state as ctx, so a test has to call it before it uses ctx. Statements then go through Run, while
 * fired rules arrive in OnRuleFired through the scanner pointer of the id and wait in m_reports
 * until Reports takes them.
 */
#include "scanner/scancontext.h"

#include "engineinterface/prefsset.h"
#include "lua/luadatatype.h"
#include "support/luascript.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Scanner {
namespace {

using Lines = std::vector<std::string>;

// R defines a regex rule that hits any text, unless the fields say otherwise.
constexpr const char* kRulesPrelude = R"lua(
  function R(group, name, score, fields)
    local rule = {group = group, name = name, score = score, type = "regex", params = Regex.new("")}
    for key, value in pairs(fields or {}) do rule[key] = value end
    Rule(rule)
  end
)lua";

// The global calls lasts as long as the pooled state that holds it. Entering descend with levels =
// 3 makes three nested calls, the first included; retest has no end of its own and relies on the
// engine to refuse a level.
constexpr const char* kHelper = R"lua(
  function echo(...) return ... end
  function run(statements, ...) return assert(loadstring(statements))(...) end
  function count() calls = (calls or 0) + 1 return false end
  function descend(ctx, levels)
    return levels == 1 or ctx:ExtFunc("helper.lua", "descend", ctx, levels - 1)
  end
  function retest(data, ctx)
    return ctx:ExecuteTest("scripttest", {"helper.lua", "retest", {ctx}}, data)
  end
)lua";

// Drives one context from Lua, where it is `ctx` and D makes node data.
class ScanContextTest : public testing::Test {
 protected:
  // A test may call this again: the rule set, the preferences and the context are replaced, so
  // scores start from zero, while other globals of m_lua stay.
  void Start(const std::string& rules, const std::string& prefs = "",
             const std::string& config = "") {
    m_folder.AddComponent("core", 1,
                          {{"rules", "rules.lua", kRulesPrelude + rules},
                           {"config", "config.lua", "config = {unused = 0, " + config + "}"},
                           {"script", "helper.lua", kHelper}});
    m_folder.WriteIndex();
    m_ruleSet = m_folder.Load();
    m_context = std::make_shared<ScanContext>("the message", m_ruleSet, m_id, nullptr, OnRuleFired,
                                              m_prefs.emplace(prefs), nullptr);
    m_lua.SetGlobal("ctx", m_context);
    Run("D = NodeData.new");
  }

  std::string Run(std::string_view statements) { return RunLua(m_lua, statements); }

  void Expect(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [statements, expected] : cases) {
      EXPECT_EQ(Run(statements), expected) << statements;
    }
  }

  // The reports since the last call.
  Lines Reports() { return std::exchange(m_reports, {}); }

  // A rule described as "refused" stands for a host whose callback fails; it raises before
  // anything is recorded.
  static void OnRuleFired(ScanId& id, double score, const char* name, const char* description) {
    if (description == "refused"sv) Raise(VORN_E_FAIL);
    static_cast<Lines*>(id.GetScanner())
        ->push_back(name + "="s + FormatGeneral(score, 6) + description);
  }

  RuleSetFolder m_folder;
  std::shared_ptr<const RuleSet::LoadedRuleSet> m_ruleSet;
  // Start builds this anew. It is declared ahead of m_context so that it is destroyed after the
  // context made with it.
  std::optional<EngineInterface::PrefsSet> m_prefs;
  Lines m_reports;
  // Hands the address of m_reports to the static callback, so m_reports has to be declared first.
  ScanId m_id{&m_reports};
  std::shared_ptr<ScanContext> m_context;
  Lua::LuaState m_lua{""};
};

// The preferences replace two scores, MUTED with 0 and phish_b with -2, and a custom rule worth 0
// is not reported. The total is 1.5 + 1.5 - 2 = 1. BODY lies outside the custom group, so Fire
// records its name without a score, and running its group afterwards neither reports it nor adds
// its 100.
TEST_F(ScanContextTest, FireScoresCustomRulesEachTimeAndTakesOtherNamesAsSubRules) {
  Start(R"lua(
    R("custom", "A", 1.5, {descriptions = {de = " etwas", en = " something"}})
    R("custom", "MUTED", 5)
    R("custom", "PHISH_A", 0)
    R("custom", "phish_b", -1, {phishscore = 2})
    R("body", "BODY", 100)
  )lua",
        "score MUTED 0\nscore phish_b -2");
  Run("for _, name in ipairs{'A', 'A', 'MUTED', 'PHISH_A', 'phish_b', 'BODY'} do ctx:Fire(name) end"
      " ctx:ExecuteRuleGroup('body', {D('text')})");
  EXPECT_THAT(Reports(), ElementsAre("A=1.5 something", "A=1.5 something", "phish_b=-2"));
  // RuleScore gives the 5 from the rule set, not the 0 from the preferences. For BODY it returns
  // no value at all, which is why the last result is a lone 5.
  Expect({{"return ctx:Score(), ctx:PhishScore(), ctx:PhishRuleCount()", "1, 2, 1"},
          {"return ctx:Fired()", "{A=true, BODY=true, MUTED=true, PHISH_A=true, phish_b=true}"},
          {"return ctx:RuleFired('BODY'), ctx:RuleFired('body')", "true, false"},
          {"return ctx:RuleScore('MUTED'), ctx:RuleScore('BODY')", "5"}});
}

// SUB is no rule of this set, yet it is reported as well, with a score of 0.
TEST_F(ScanContextTest, ReportAllRulesAddsThoseWorthNothing) {
  m_folder.Configure("reportAllRules = true");
  Start("R('custom', 'ZERO', 0)");
  Run("ctx:Fire('ZERO') ctx:Fire('SUB')");
  EXPECT_THAT(Reports(), ElementsAre("ZERO=0", "SUB=0"));
}

// The score is added before the callback runs, so its failure leaves 1 and 3 in the totals.
// ExecuteRuleGroup swallows that failure, whereas Fire passes it on to the script.
TEST_F(ScanContextTest, AFailedReportLosesNoScore) {
  Start("R('custom', 'PHISH_A', 1, {phishscore = 3, descriptions = {en = 'refused'}})");
  Expect({{"ctx:ExecuteRuleGroup('custom', {D('')})", ""},
          {"return ctx:Score(), ctx:PhishScore(), ctx:PhishRuleCount()", "1, 3, 1"},
          {"ctx:Fire('PHISH_A')", LuaError(VORN_E_FAIL)}});
}

// An underscore splits words, so foo_bar cannot hit, and neither can Upper, because the text is
// lowered but the trigger is not. Keys of a map, numbers and nested lists yield no words. A run of
// 128 characters still counts and one of 129 is ignored, not cut: x128 comes after caf, from the
// last node. A_NAMED has no trigger and runs after the triggered rules of all nodes.
TEST_F(ScanContextTest, TriggerWordsAreRunsOfAsciiLettersAndDigitsInLowerCase) {
  Start(R"lua(
    for _, word in ipairs{"42x", "baz", "bar", "foo", "caf", "Upper", "foo_bar", "absent"} do
      R("g", word, 1, {trigger = word})
    end
    for size = 127, 129 do R("g", "x" .. size, 1, {trigger = ("x"):rep(size)}) end
    R("g", "A_NAMED", 1)
  )lua");
  Run(R"lua(ctx:ExecuteRuleGroup("g", {D({key = "absent"}), D(("x"):rep(129)),
                                       D("Foo_bar-BAZ 42x caf\195\169 Upper"),
                                       D({5, {"absent"}, "." .. ("X"):rep(128)})}))lua");
  EXPECT_THAT(Reports(),
              ElementsAre("foo=1", "bar=1", "baz=1", "42x=1", "caf=1", "x128=1", "A_NAMED=1"));
}

// The word occurs seven times in these nodes, yet count runs twice. OTHER stays silent because the
// list element "other" lacks the trigger word, and the rule sees just the element that has it. OWN
// matches two elements but is reported once.
TEST_F(ScanContextTest, ATriggerRunsOncePerTextAndOnTheListElementItself) {
  Start(R"lua(
    R("g", "COUNT", 1, {trigger = "w", type = "scripttest", params = {"helper.lua", "count"}})
    R("g", "OWN", 1, {trigger = "w", params = Regex.new("own")})
    R("g", "OTHER", 1, {trigger = "w", params = Regex.new("other")})
  )lua");
  Run("ctx:ExecuteRuleGroup('g', {D('w W w'), D('w'), D({'w', 'other', 'w own', 'w own'})})");
  EXPECT_THAT(Reports(), ElementsAre("OWN=1"));
  // Reads the counter from the state that ran count: the leases follow one another, so the pool
  // needs a single state for helper.lua.
  EXPECT_EQ(Run("return ctx:ExtFunc('helper.lua', 'run', 'return calls')"), "2");
}

// The rule receives the whole line "the message", not the text from its trigger word on: WORD
// matches the start of the line although its trigger comes later. NONE would hit if the pattern
// were tried at any later word.
TEST_F(ScanContextTest, RulesReadTheLinesOfANodeAsAList) {
  Start(R"lua(
    R("g", "WORD", 1, {trigger = "message", params = Regex.new("^the m")})
    R("g", "LINE", 1, {params = Regex.new("e m")})
    R("g", "NONE", 1, {trigger = "the", params = Regex.new("^message")})
  )lua");
  Run(R"lua(
    local body = ctx:GetDecompositionRoot():GetChildren(NodeType.RawBody())[1]
    ctx:ExecuteRuleGroup("g", body:GetChildren(NodeType.MultilineNode()))
  )lua");
  EXPECT_THAT(Reports(), ElementsAre("WORD=1", "LINE=1"));
}

// A and B run first although they are defined last, and 3 + 2 reaches the threshold of 5, which
// skips C. The second group starts with the threshold already reached, and still y1 and x1 fire,
// one for each trigger in the order of the text, while y2 and x2 are skipped.
TEST_F(ScanContextTest, TheThresholdStopsNamedRulesButNotTheFirstRuleOfATrigger) {
  const std::string rules = R"lua(
    R("g", "C", 1) R("g", "B", 2) R("g", "A", 3)
    for _, name in ipairs{"x1", "x2", "y1", "y2"} do R("t", name, 1, {trigger = name:sub(1, 1)}) end
  )lua";
  const std::string statements = R"lua(
    ctx:ExecuteRuleGroup("g", {ctx:GetDecompositionRoot(), D("")})
    ctx:ExecuteRuleGroup("t", {D("y x")})
    return ctx:TopThresholdReached(), ctx:TopThreshold()
  )lua";
  Start(rules, "stop_at_threshold_value 5", "thresholdDropout = true");
  EXPECT_EQ(Run(statements), "true, 5");
  EXPECT_THAT(Reports(), ElementsAre("A=3", "B=2", "y1=1", "x1=1"));

  // Without the dropout setting the preference alone stops nothing: all 3 + 4 rules report, and
  // TopThresholdReached stays false even at a score of 10.
  Start(rules, "stop_at_threshold_value 5");
  EXPECT_EQ(Run(statements), "false, 5");
  EXPECT_THAT(Reports(), testing::SizeIs(7));

  // The setting must be a boolean; a number is refused while the context is being set up, not
  // taken as true.
  EXPECT_RAISES(VORN_E_WRONG_KIND, Start(rules, "", "thresholdDropout = 1"));
}

// The unknown type of A raises a result code, so the group goes on to B. The number given as
// params of C raises boost::bad_get, which reaches the script, so D does not run. A group that
// does not exist hands its list back without looking at the elements.
TEST_F(ScanContextTest, AResultCodeSkipsOneRuleAndAWrongKindEndsTheGroup) {
  Start(
      "R('g', 'A', 1, {type = 'unknown'}) R('g', 'B', 1) R('g', 'C', 1, {params = 5}) "
      "R('g', 'D', 1) R('fast', 'F', 1, {trigger = 'f'})");
  const ScopedTrace trace;
  Expect({{"ctx:ExecuteRuleGroup('g', {D('')})", kLuaBadGet},
          {"ctx:ExecuteRuleGroup('g', {'no node'})", kLuaBadGet},
          {"ctx:ExecuteRuleGroup('fast', {'no node'})", kLuaBadGet},
          {"return ctx:ExecuteRuleGroup('absent', {'no node'})", R"({"no node"})"}});
  EXPECT_THAT(Reports(), ElementsAre("B=1"));
  EXPECT_THAT(trace.Read(), HasSubstr("unable to execute rule: A - VornResultException: "));
  EXPECT_THAT(trace.Read(), HasSubstr("unable to execute rule: C- std::exception: boost::bad_get"));
}

// A label that is not a string raises even with no nodes to scan. Scanned text is traced in
// escaped form, so the tab appears as a backslash and a t, and the rule keeps its own name.
TEST_F(ScanContextTest, GroupTraceChangesOnlyTheLabel) {
  m_folder.Configure("traceScanned = true, grouptrace = {g = 'label', broken = 5}");
  Start("R('g', 'A', 1)");
  EXPECT_EQ(Run("ctx:ExecuteRuleGroup('broken', {})"), kLuaBadGet);

  const ScopedTrace trace;
  Run("ctx:ExecuteRuleGroup('g', {D('a\\tb')}) ctx:ExecuteRuleGroup('absent', {})");
  for (const char* line : {"Scanning rule group label\n", "label:a\\tb\n", "Rule A fired\n",
                           "Finished scanning rule group label\n", "empty rule group absent\n"}) {
    EXPECT_THAT(trace.Read(), HasSubstr(line));
  }
}

// In the calls with several bad arguments, the error shows which one was examined first: root
// fails as data before the nil is looked at, and with valid data the nil fails before the 5. This
// rule set has no custom group, so Fire and RuleScore raise. A direct ExecuteTest that hits
// records no rule, hence the empty table at the end.
TEST_F(ScanContextTest, MethodsCheckTheirArgumentsFromLastToFirst) {
  Start("R('g', 'A', 1)");
  Run("root = ctx:GetDecompositionRoot()");
  Expect({{"return ctx:RuleGroupExists('g'), ctx:RuleGroupExists('G')", "1"},
          {"ctx:Fire('A')", LuaError(VORN_E_UNEXPECTED)},
          {"ctx:RuleScore('A')", LuaError(VORN_E_UNEXPECTED)},
          {"ctx:RuleFired(42)", LuaError(VORN_E_LUA_WRONG_TYPE)},
          {"ctx.Score()", kLuaUnknownError},
          {"root:Score()", kLuaBadGet},
          {"return ctx:ExecuteTest('regex', Regex.new('^the m'), root:GetNode())", "true"},
          {"ctx:ExecuteTest(5, nil, root)", kLuaBadGet},
          {"ctx:ExecuteTest(5, nil, D(''))", LuaError(VORN_E_LUA_UNCONVERTIBLE)},
          {"ctx:ExecuteTest('Regex', 5, D(''))", LuaError(VORN_E_INVALID_ARGUMENT)},
          {"return ctx:Fired()", "{}"}});
}

// Writing to what GetAt returns raises nothing but leaves the list as it was, as GetData shows;
// SetValue is refused outright.
TEST_F(ScanContextTest, ScriptsCanReadButNotChangeTheAddressLists) {
  Start("",
        "blacklist_from a@x.org\nwhitelist_from b@x.org\n"
        "blacklist_to c@x.org\nwhitelist_to d@x.org");
  // The addresses run from a to d in the order of the preference lines above, so the lists in the
  // loop must keep that order.
  int letter = 'a';
  for (const std::string list : {"FromBlack", "FromWhite", "ToBlack", "ToWhite"}) {
    const std::string address = static_cast<char>(letter++) + "@x.org"s;
    Expect({{"list = ctx:Get" + list + "() list:GetAt(0).added = true", ""},
            {"list:SetValue('key', 1)", kLuaBadGet},
            {"return list:GetData()", "{{" + address + "=true}, {}}"}});
  }
}

// The first component that differs decides, so 2.1.9.99999 is older than 2.2.0.9309 and the -1
// after a 3 does not matter. Fractions are cut towards zero: 2.9 counts as 2 and -0.5 as 0. NaN
// and 2^31, which no 32-bit int can hold, raise.
TEST_F(ScanContextTest, EngineIsCompatibleWithItsOwnVersionAndEarlierOnes) {
  const std::pair<std::string, std::string> cases[] = {
      {"2, 2, 0, 9309", "true"},
      {"2, 2, 0, 9310", "false"},
      {"2, 2, 1, 0", "false"},
      {"2, 1, 9, 99999", "true"},
      {"3, -1, 0, 0", "false"},
      {"2.9, 2, -0.5, 9309", "true"},
      {"1, 0, 0, 2^31", kLuaUnknownError},
      {"0/0, 0, 0, 0", kLuaUnknownError},
      {"'2', 2, 0, 0", LuaError(VORN_E_LUA_WRONG_TYPE)},
  };
  for (const auto& [version, expected] : cases) {
    EXPECT_EQ(Run("return ScanContext.IsEngineCompatible(" + version + ")"), expected) << version;
  }
}

// A nil between other values keeps its place. The 3000 values go far beyond the 20 stack slots
// that Lua guarantees a C function, in both directions. Tables that contain themselves are refused
// on the way in and on the way out, so conversion cannot recurse without end. The context passed
// to run is the same one, so the caller sees its score.
TEST_F(ScanContextTest, ExtFuncCarriesValuesBothWays) {
  Start("R('custom', 'A', 1)");
  Run("function ext(...) return ctx:ExtFunc('helper.lua', ...) end");
  const std::string wrongType = LuaError(VORN_E_LUA_WRONG_TYPE);
  Expect({{"return ext('echo')", ""},
          {"return ext('echo', 1, nil, 'a', {{true}, k = 2})", R"(1, nil, "a", {{true}, k=2})"},
          {"return select('#', ext('echo', ('x'):rep(3000):byte(1, -1)))", "3000"},
          {"return ext('run', 'return (...):Fire([[A]])', ctx), ctx:Score()", R"("A", 1)"},
          {"local t = {} t.t = t ext('echo', t)", wrongType},
          {"ext('run', 'local t = {} t[1] = t return t')", wrongType},
          {"ext('run', 'return io.stdout')", wrongType},
          {"ext('echo', io.stdout)", kLuaUnknownError},
          {"ext('echo', print)", wrongType},
          {"ext()", wrongType},
          {"ext('absent')", LuaError(VORN_E_LUA_RUNTIME)},
          {"ctx:ExtFunc('absent.lua')", LuaError(VORN_E_LUA_SCRIPT_NOT_FOUND)}});
}

// The limit lies between 100 and 101 nested calls. The case that succeeds comes last, which also
// proves that the refused recursions gave their levels back.
TEST_F(ScanContextTest, RunawayRecursionThroughScriptsFailsEvenOnASmallStack) {
  RunOnSmallStack([this] {
    Start("");
    // The entry point of a scan holds a lease too.
    const RuleSet::LuaStateRAII entry(m_ruleSet->GetScriptPool(), "helper.lua");
    const std::string tooDeep = LuaError(VORN_E_LUA_RUNTIME);
    Expect({{"return ctx:ExtFunc('helper.lua', 'descend', ctx, 101)", tooDeep},
            {"return ctx:ExtFunc('helper.lua', 'retest', D(''), ctx)", tooDeep},
            {"return ctx:ExtFunc('helper.lua', 'descend', ctx, 100)", "true"}});
  });
}

// Walking the method table covers methods added later too. The arguments need not suit them,
// because the check of thread and state comes first.
TEST_F(ScanContextTest, EveryMethodRefusesAnotherThreadAndAClosedContext) {
  Start("R('custom', 'A', 1)");
  const auto expectRefusals = [this] {
    for (const auto& method : ScanContext::GetMethods().methods) {
      EXPECT_EQ(Run("ctx:"s + method.name + "('A', {})"), LuaError(VORN_E_POINTER)) << method.name;
    }
  };
  RunOnThreads(1, [&](int) { expectRefusals(); });
  // The context still works on its own thread, and the refused Fire added nothing: A would have
  // made this 1.
  EXPECT_EQ(Run("return ctx:Score()"), "0");

  // Lua still holds the context itself, so it takes Close, not destruction, to let go of the tree.
  const std::weak_ptr root = m_context->GetDecompositionRoot();
  m_context->Close();
  EXPECT_TRUE(root.expired());
  expectRefusals();
}

}  // namespace
}  // namespace ZazeDovo::Engine::Scanner
