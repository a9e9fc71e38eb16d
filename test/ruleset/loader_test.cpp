/*
 * Feeds short Lua scripts to a rule loader and checks which rules end up in which group, under
 * which name or trigger, and with which values. The fixture keeps one loader for a whole test, so
 * later loads add to or replace what earlier ones filed and still see the regex list chosen
 * before. Lua errors caught inside a script come back to C++ as the params of a rule, because a
 * failing load is traced rather than thrown.
 */
#include "ruleset/loader.h"

#include <boost/variant/get.hpp>

#include "engineinterface/prefsset.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

class LoaderTest : public testing::Test {
 protected:
  void Load(std::string_view script) {
    ViewStream stream(script);
    loader.Load("some.rules", stream);
  }

  // The named rule of that name in the group "g".
  const Rule* Find(std::string_view name) const {
    // Null when the group does not exist as well as when it lacks the name, so callers that need
    // the rule wrap the result in VerifyPointer.
    const RuleGroup* group = loader.GetRuleGroup("g");
    return group ? group->FindRule(name) : nullptr;
  }

  // The message of the Lua error that the statement raises.
  std::string ErrorOf(const std::string& statement) {
    // pcall returns false and the message, and select(2, ...) keeps the message. The table is
    // built before the outer Rule call, so the statement has finished by the time 'error' is
    // filed. Each use replaces the previous 'error' rule.
    Load("Rule{name='error', group='g', params=select(2, pcall(function() " + statement +
         " end))}");
    return std::string(VerifyPointer(Find("error"))->params.Get<QzString>());
  }

  // The loader is built from the two members above it, so they must stay declared before it.
  const Tests::TestManager tests;
  Regexes regexes;
  Loader loader{tests, regexes};
};

TEST_F(LoaderTest, FilesRulesByNameOrByTrigger) {
  // An empty trigger counts as none, so the second b replaces the first by name. The triggered
  // rules named a leave the named a alone.
  Load(R"(
    Rule{name='a', group='g', score=1, phishscore=2, params={x='y'}, type='regex'}
    Rule{name='b', group='g', score=3, params=1}
    Rule{name='b', group='g', trigger='', type='unheard of'}
    Rule{name='a', group='g', trigger='word', score=4}
    Rule{name='a', group='g', trigger='word', score=5}
    Rule{name='c', group='G', trigger='word'})");
  const Rule& a = *VerifyPointer(Find("a"));
  EXPECT_EQ(a.score, 1);
  EXPECT_EQ(a.phishScore, 2);
  EXPECT_EQ(a.params, Variant(VariantMap{{"x", "y"}}));
  EXPECT_EQ(a.test, tests.GetTest("regex"));

  // The replacement starts afresh instead of merging: score 3 falls back to 0 and params 1 to
  // false. An unknown type leaves the test null without failing the rule.
  const Rule& replaced = *VerifyPointer(Find("b"));
  EXPECT_EQ(replaced.score, 0);
  EXPECT_EQ(replaced.params, Variant(false));
  EXPECT_EQ(replaced.test, nullptr);

  // Rules with the same name and trigger are both kept, in script order.
  EXPECT_THAT(*VerifyPointer(loader.GetRuleGroup("g")->FindFastRules("word")),
              ElementsAre(testing::Field(&Rule::score, 4), testing::Field(&Rule::score, 5)));
  EXPECT_EQ(loader.GetRuleGroup("g")->FindFastRules("Word"), nullptr);
  // The group G exists, but its rule c has a trigger and so cannot be found by name.
  EXPECT_EQ(VerifyPointer(loader.GetRuleGroup("G"))->FindRule("c"), nullptr);
}

TEST_F(LoaderTest, DescriptionsFallBackToEnglishAndScoresYieldToPreferences) {
  Load(R"(
    Rule{name='a', group='g', score=2, descriptions={en='Spam', de='Werbung', fr=1}}
    Rule{name='b', group='g', score=3, descriptions={de='Werbung'}})");
  const Rule& a = *VerifyPointer(Find("a"));
  const Rule& b = *VerifyPointer(Find("b"));
  EXPECT_STREQ(a.GetDescription("de"), "Werbung");
  EXPECT_STREQ(a.GetDescription("ja"), "Spam");
  EXPECT_STREQ(b.GetDescription("ja"), "");
  // The wrong type of the fr entry did not stop the load; it shows only when that language is
  // asked for.
  EXPECT_THROW(a.GetDescription("fr"), boost::bad_get);

  // A preference of 0 is a real score and overrides the rule's 2, while b, which the preferences
  // do not mention, keeps its 3.
  const EngineInterface::PrefsSet prefs("score a 0\n");
  EXPECT_EQ(a.GetScore(prefs), 0);
  EXPECT_EQ(b.GetScore(prefs), 3);
}

TEST_F(LoaderTest, BadRuleIsFiledOnlyOnceItsPlaceIsKnown) {
  for (const char* arguments : {"()", "'text'", "{group='h'}", "{name='a'}", "{name=1, group='h'}",
                                "{name='a', group='h', trigger=1}"}) {
    EXPECT_THAT(ErrorOf("Rule"s + arguments), EndsWith("Failed to create rule.")) << arguments;
  }
  // The bad name or trigger was refused before even the group was created.
  EXPECT_EQ(loader.GetRuleGroup("h"), nullptr);

  for (const char* field : {"phishscore='1'", "params=print", "descriptions='text'"}) {
    // Files a with score 0 first, so that the 2 found below can only come from the failing call:
    // the rule was already in place, with its score read, when the later field raised.
    Load("Rule{name='a', group='g'}");
    EXPECT_THAT(ErrorOf("Rule{name='a', group='g', score=2, "s + field + "}"),
                EndsWith("Failed to create rule."));
    EXPECT_EQ(VerifyPointer(Find("a"))->score, 2) << field;
  }
}

TEST_F(LoaderTest, FailingFileIsTracedAndKeepsWhatRan) {
  const ScopedTrace trace;
  // A syntax error stops the whole chunk before it runs, so even the well-formed first rule is not
  // filed.
  Load("Rule{name='unparsed', group='g'} (");
  Load("Rule{name='before', group='g'} Rule{name='bad'} Rule{name='after', group='g'}");
  EXPECT_EQ(Find("unparsed"), nullptr);
  EXPECT_NE(Find("before"), nullptr);
  EXPECT_EQ(Find("after"), nullptr);
  EXPECT_THAT(trace.Read(), HasSubstr("Failed to create rule bad"));
  EXPECT_THAT(trace.Read(), HasSubstr("Rules: Unable to load the file: some.rules - "
                                      "VornResultException: " +
                                      FormatHex(VORN_E_LUA_SYNTAX)));
}

TEST_F(LoaderTest, MetamethodMayDefineRulesWhileOneIsRead) {
  // Each absent field read from outer calls __index, which files 20 more rules under the same
  // trigger. A reference into that list held across a read could dangle if the list grows; the
  // score of 9 must still reach outer.
  Load(R"(
    Rule(setmetatable({name='outer', group='g', trigger='word'}, {__index = function(_, key)
      for i = 1, 20 do Rule{name='inner', group='g', trigger='word'} end
      if key == 'score' then return 9 end
    end})))");
  const RuleGroup& group = *VerifyPointer(loader.GetRuleGroup("g"));
  EXPECT_THAT(*group.FindFastRules("word"), Contains(testing::Field(&Rule::score, 9)));
}

TEST_F(LoaderTest, PatternsComeFromTheListLastChosenInAnyFile) {
  const std::string file = RegexFile({"zero", "one", "two"});
  ViewStream stream(file);
  regexes.Load("list", stream);

  EXPECT_THAT(ErrorOf("CrtRgx(0)"), EndsWith("Rule: Unable to CreateRegex."));
  Load("SetRegexFile('list')");
  EXPECT_THAT(ErrorOf("SetRegexFile(5)"), EndsWith("Unknown"));
  // The list chosen by an earlier load still applies, and the refused SetRegexFile(5) did not
  // clear it. The index 2.9 is cut to 2, the last of three patterns, so 3 is already out of range
  // below.
  Load("Rule{name='a', group='g', params=CrtRgx(2.9)}");
  EXPECT_EQ(VerifyPointer(Find("a"))->params.Get<std::shared_ptr<Regex>>(), regexes.Get("list")[2]);
  for (const char* call : {"CrtRgx(3)", "CrtRgx(-1)", "CrtRgx('0')", "CrtRgx()"}) {
    EXPECT_THAT(ErrorOf(call), EndsWith("Rule: Unable to CreateRegex.")) << call;
  }
}

TEST_F(LoaderTest, FunctionsFindTheLoaderThroughAGlobalThatScriptsCanBreak) {
  // The newproxy value is a userdata too, so checking the Lua type alone would not tell it from
  // the loader. The saved global must be restored before the last Rule call, or the collected
  // errors could not be filed.
  Load(R"(
    local loader = LUAGLOBALRULESPTR
    local errors = {type(loader)}
    for _, value in ipairs{1, false, newproxy()} do
      LUAGLOBALRULESPTR = value
      for _, call in ipairs{function() Rule{name='b', group='g'} end,
                            function() CrtRgx(0) end, function() SetRegexFile('list') end} do
        errors[#errors + 1] = select(2, pcall(call))
      end
    end
    LUAGLOBALRULESPTR = loader
    Rule{name='a', group='g', params=errors})");
  const auto errors = VerifyPointer(Find("a"))->params.Get<VariantList>();
  // One type name plus three wrong values times three calls makes 10; the triples start at indexes
  // 1, 4 and 7.
  ASSERT_EQ(errors.size(), 10);
  EXPECT_EQ(errors[0], Variant("userdata"));
  for (std::size_t i = 1; i < errors.size(); i += 3) {
    EXPECT_THAT(std::string(errors[i].Get<QzString>()), EndsWith("Failed to create rule."));
    EXPECT_THAT(std::string(errors[i + 1].Get<QzString>()), EndsWith("Unable to CreateRegex."));
    EXPECT_THAT(std::string(errors[i + 2].Get<QzString>()), EndsWith("Unknown"));
  }
  EXPECT_EQ(Find("b"), nullptr);
}

}  // namespace
}  // namespace ZazeDovo::Engine::RuleSet
