/*
 * Checks the rule tests that need no network: patterns, lists of names and addresses, and Lua
 * scripts. The fixture loads a small rule set with one list of each kind and one script, and Get
 * fetches the tests from it by name. Most checks are tables of parameters, data and outcome, which
 * Expect wraps as node data and runs in order. Where an error is expected beside data that is
 * wrong as well, the case also shows which of the two is examined first.
 */
#include "decomposition/rawmimenode.h"
#include "tests/regextest.h"
#include "tests/ruletesting.h"

namespace ZazeDovo::Engine::Tests {
namespace {

// Besides answering, these functions reveal how they are called. The parentheses around pcall keep
// only its first result, and the global counter in second shows whether the Lua state outlives a
// call.
constexpr const char* kScript = R"lua(
  function arguments(data, ...) return data:GetData() == table.concat({...}, ",") end
  function isnode(subject) return (pcall(subject.GetNode, subject)) end
  function second() calls = (calls or 0) + 1 return calls == 2 end
  function one() return 1 end
  function nothing() end
)lua";

class LocalTests : public RuleTest {
 protected:
  // The value 6 of the address range sets bits 2 and 4, on which the mask cases below rely.
  LocalTests()
      : RuleTest({{"hashes", "bad", HashListFile({"evil.example", "worse.example"})},
                  {"ipv4blklst", "nets", IPv4ListFile({{"10.0.0.0", "10.0.0.255", 6}})},
                  {"script", "s.lua", kScript}}) {}

  const ITest& Get(std::string_view name) const {
    return *VerifyPointer(m_ruleSet->GetTestManager().GetTest(name));
  }
};

TEST_F(LocalTests, RegexSearchesTextsAndListsOnly) {
  const Variant pattern = FromLua("P('o W')");
  // A list is searched one level deep and its other elements are skipped, so 5 does no harm and
  // the nested list is not entered. Lines are searched one by one: "o" and "W" are not joined into
  // a match.
  Expect(Get("regex"), {{pattern, "Hello World", kHit},
                        {pattern, "hello world", kMiss},
                        {pattern, FromLua("{'abc', 5, 'to Wit'}"), kHit},
                        {pattern, FromLua("{'abc', {'o W'}}"), kMiss},
                        {pattern, FromLua("{key = 'o W'}"), kMiss},
                        {pattern, StringSet{"o W"}, kMiss},
                        {pattern, Lines({"abc", "to Wit"}), kHit},
                        {pattern, Lines({"o", "W"}), kMiss},
                        {"o W", 5, kBadGet},
                        {std::shared_ptr<Regex>(), "", VORN_E_POINTER}});
}

TEST_F(LocalTests, RegexTracesItsHitsOnRequest) {
  const Variant pattern = FromLua("P('b')");
  const Variant lines = FromLua("{'miss', 'a\\tb', 'beyond'}");
  const ScopedTrace trace;
  // This value hits too, but the setting is not on yet, so it must leave no trace.
  Run(RegexTest(), pattern, Variant("before"));
  m_folder.Configure("traceRuleHit = true");
  // A new object is needed, since the constructor reads the setting. The first hit ends the
  // search, so 'beyond' is not traced, and the tab in the data is written as a backslash and a t.
  Run(RegexTest(), pattern, lines);
  EXPECT_THAT(trace.Read(), EndsWith("Rule hit on data:a\\tb\n"));
  EXPECT_THAT(trace.Read(), Not(HasSubstr("data:before")));

  m_folder.Configure("traceRuleHit = 1");
  // The setting must be a boolean; the number 1 already fails in the constructor.
  EXPECT_THROW(RegexTest(), boost::bad_get);
}

TEST_F(LocalTests, RegexNamedEvaluatesItsTreeLazily) {
  // FromLua puts its text after an equals sign, where only an expression may stand, so the local
  // definitions are wrapped in a function that is called at once. The part no has an empty pattern
  // and misses only because its name differs in case; broken raises as soon as it is evaluated.
  const auto tree = [](const std::string& expression) {
    const std::string parts = R"lua(
      local yes, no = {name = 'subject', value = P('win')}, {name = 'Subject', value = P('')}
      local broken = {name = 'subject'}
      local function op(name, ...) return {op = name, operand = {...}} end
    )lua";
    return FromLua("(function()" + parts + "return " + expression + " end)()");
  };
  const Variant data = FromLua("{subject = 'you win', list = {'win'}}");
  // OR stops at its first hit and AND at its first miss, before they reach broken. With AND of yes
  // and broken, nothing decides earlier, so the missing field raises. NOT takes exactly one
  // operand, and operators are matched in upper case.
  Expect(Get("regexnamed"), {{tree("yes"), data, kHit},
                             {tree("no"), data, kMiss},
                             {tree("yes"), "win", kMiss},
                             {tree("{name = 'list', value = P('win')}"), data, kMiss},
                             {tree("op('OR', no, yes, broken)"), data, kHit},
                             {tree("op('OR', no, no)"), data, kMiss},
                             {tree("op('AND', yes, no, broken)"), data, kMiss},
                             {tree("op('AND', op('NOT', no), yes)"), data, kHit},
                             {tree("op('AND', yes, broken)"), data, VORN_E_RULE_FIELD_MISSING},
                             {tree("{value = P('')}"), 5, VORN_E_RULE_FIELD_MISSING},
                             {tree("op('NOT', no, no)"), data, VORN_E_INVALID_ARGUMENT},
                             {tree("op('or', yes)"), data, VORN_E_INVALID_ARGUMENT},
                             {tree("{op = 'OR'}"), data, VORN_E_INVALID_ARGUMENT},
                             {tree("op('AND')"), data, VORN_E_POINTER},
                             {tree("op('OR', 'leaf')"), data, VORN_E_POINTER},
                             {tree("{op = 1}"), data, kBadGet},
                             {tree("{name = 'subject', value = 'win'}"), data, kBadGet}});
}

TEST_F(LocalTests, LookupReadsElementsAndMapValuesAsTheyAre) {
  const Variant params = FromLua("{list = 'bad'}");
  // Elements are read in order up to the first hit: a 5 after 'worse.example' is not reached, but
  // a 5 before it raises. Of a map only the values are looked up, not the keys. Missing or unknown
  // lists are reported before the data is read, hence the 5 there.
  Expect(Get("LocalBlackListLookup"),
         {{params, "evil.example", kHit},
          {params, "Evil.example", kMiss},
          {params, FromLua("{'a', 'worse.example', 5}"), kHit},
          {params, FromLua("{'a', 5, 'worse.example'}"), kBadGet},
          {params, FromLua("{key = 'evil.example'}"), kHit},
          {params, FromLua("{['evil.example'] = 'value'}"), kMiss},
          {params, StringSet{"a", "evil.example"}, kHit},
          {params, StringSet{"a"}, kMiss},
          {params, Lines({"a", "evil.example"}), kHit},
          {params, Lines({"Evil.example"}), kMiss},
          {params, std::make_shared<StringSet>(), VORN_E_INVALID_ARGUMENT},
          {"bad", "", VORN_E_POINTER},
          {FromLua("{}"), 5, VORN_E_UNEXPECTED},
          {FromLua("{list = 'other'}"), 5, VORN_E_UNEXPECTED}});
}

TEST_F(LocalTests, IPv4NeedsEveryBitOfTheMaskAndPassesOverMalformedAddresses) {
  const auto mask = [](const std::string& number) {
    return FromLua("{list = 'nets', mask = " + number + "}");
  };
  const auto set = [](std::initializer_list<QzString> addresses) { return StringSet(addresses); };
  const StringSet listed{"10.0.0.9"};
  Expect(Get("IPv4BlackList"), {{mask("2"), listed, kHit},
                                {mask("6.9"), listed, kHit},
                                {mask("2^32 + 4"), listed, kHit},
                                {mask("3"), listed, kMiss},
                                {mask("-1"), listed, kMiss},
                                {mask("2"), set({"10.0.1.1"}), kMiss},
                                {mask("0"), set({"10.0.1.1"}), kHit},
                                {mask("2"), set({"008.1.1.1", "10.0.0.9"}), kHit},
                                {mask("0"), set({"255.255.255.255", "abc"}), kMiss},
                                {mask("2"), "10.0.0.9", kMiss},
                                {mask("0/0"), listed, VORN_E_UNEXPECTED},
                                {mask("-1/0"), listed, VORN_E_UNEXPECTED},
                                {mask("2^63"), listed, VORN_E_UNEXPECTED},
                                {mask("nil"), listed, VORN_E_UNEXPECTED},
                                {mask("'2'"), listed, kBadGet},
                                {"nets", listed, kBadGet},
                                {FromLua("{list = 'other', mask = 2}"), 5, VORN_E_UNEXPECTED}});
}

TEST_F(LocalTests, BlackWhiteFoldsOnlyTheMessagesAddresses) {
  // Here the message's addresses are the parameters and the list is the data. The addresses must
  // come as a shared pointer: a plain set raises.
  const auto from = [](std::initializer_list<QzString> addresses) {
    return std::make_shared<StringSet>(addresses);
  };
  const VariantList list{StringSet{"ann@a.example", "Bob@a.example"}, FromLua("{P('@b[.]ex')}")};
  Expect(Get("blackwhitetest"), {{from({"ANN@a.example"}), list, kHit},
                                 {from({"Bob@a.example"}), list, kMiss},
                                 {from({"al@c.example", "zed@B.Example"}), list, kHit},
                                 {from({}), VariantList{1, 2}, kMiss},
                                 {from({"a"}), VariantList{StringSet(), FromLua("{'a'}")}, kBadGet},
                                 {from({"a"}), VariantList{1, 2, 3}, VORN_E_INVALID_ARGUMENT},
                                 {StringSet{"ann@a.example"}, list, kBadGet}});
}

TEST_F(LocalTests, ScriptGetsItsSubjectAndMustAnswerWithABoolean) {
  const ITest& test = Get("scripttest");
  // The order matters: second answers false in its first case and true in the later one, as the
  // script's globals last from one run to the next. Another call of it in between would break
  // this. Without a list as third element the function gets no arguments, so their concatenation
  // equals the empty data.
  Expect(test, {{FromLua("{'s.lua', 'arguments', {1, 'x'}, {'ignored'}}"), "1,x", kHit},
                {FromLua("{'s.lua', 'arguments', 'no list'}"), "", kHit},
                {FromLua("{'s.lua', 'isnode'}"), "", kMiss},
                {FromLua("{'s.lua', 'second'}"), "", kMiss},
                {FromLua("{'s.lua', 'one'}"), "", kBadGet},
                {FromLua("{'s.lua', 'nothing'}"), "", VORN_E_LUA_UNCONVERTIBLE},
                {FromLua("{'s.lua', 'absent'}"), "", VORN_E_LUA_RUNTIME},
                {FromLua("{'s.lua', 'second'}"), "", kHit},
                {FromLua("{'absent.lua', 'one'}"), "", VORN_E_LUA_SCRIPT_NOT_FOUND},
                {FromLua("{'s.lua'}"), "", VORN_E_UNEXPECTED},
                {FromLua("{5, 'one'}"), "", VORN_E_UNEXPECTED},
                {"s.lua", "", VORN_E_UNEXPECTED}});

  const std::shared_ptr<DecompositionTree::DecompositionNode> node =
      DecompositionTree::RawMIMENode::Create("", m_ruleSet, nullptr);
  // Called through Run, since Expect would wrap the subject as node data and the script would find
  // no node in it.
  EXPECT_EQ(Run(test, FromLua("{'s.lua', 'isnode'}"), node), kHit);
}

// Here the value itself is the subject, not node data around it. The last four tests miss despite
// parameters of 0, which they would otherwise refuse, and the name lookup misses a listed name.
TEST_F(LocalTests, OnlyTheRegexTestsExamineAPlainValueAndNoneReadsMissingData) {
  const struct {
    const char* name;
    std::string params, value;
    Outcome onValue;
  } cases[] = {
      {"regex", "P('a')", "'a'", kHit},
      {"regexnamed", "{name = 'key', value = P('a')}", "{key = 'a'}", kHit},
      {"LocalBlackListLookup", "{list = 'bad'}", "'evil.example'", kMiss},
      {"IPv4BlackList", "0", "0", kMiss},
      {"blackwhitetest", "0", "0", kMiss},
      {"RblTest", "0", "0", kMiss},
      {"IsPhishTest", "0", "0", kMiss},
  };
  // A null pointer to node data must raise in all seven tests, also in those that ignore a plain
  // value.
  const std::shared_ptr<DecompositionTree::NodeData> missing;
  for (const auto& [name, params, value, onValue] : cases) {
    EXPECT_EQ(Run(Get(name), FromLua(params), FromLua(value)), onValue) << name;
    EXPECT_EQ(Run(Get(name), FromLua(params), missing), VORN_E_POINTER) << name;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Tests
