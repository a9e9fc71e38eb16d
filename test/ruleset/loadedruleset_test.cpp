#include "ruleset/loadedruleset.h"

#include <boost/variant/get.hpp>
#include <filesystem>
#include <optional>

#include "common/ascii.h"
#include "ree/ree.h"
#include "ruleset/rulesmanager.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/luascript.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

using Files = std::vector<RuleSetFolder::File>;

const std::string kIPv4List = IPv4ListFile({{"10.0.0.0", "10.0.0.255", 5}});

// The parameter tells whether the files are mapped.
class LoadedRuleSetTest : public testing::TestWithParam<bool> {
 protected:
  auto Load() const {
    folder.WriteIndex();
    return GetParam() ? folder.LoadMapped() : folder.Load();
  }

  auto Load(const Files& files) {
    folder.AddComponent("core", 1, files);
    return Load();
  }

  RuleSetFolder folder;
};

INSTANTIATE_TEST_SUITE_P(, LoadedRuleSetTest, testing::Bool(),
                         [](const auto& mode) { return mode.param ? "Mapped" : "FromDisk"; });

TEST_P(LoadedRuleSetTest, LoadsEveryTypeOfFilePlainOrHidden) {
  for (const bool hide : {false, true}) {
    const Files files = {
        {"rules", "a.rules", "SetRegexFile('x/rx') Rule{name='r', group='g', params=CrtRgx(1)}",
         hide},
        {"rules", "empty.rules", ""},
        {"script", "/main.lua", "answer = require('library')", hide},
        {"regex", "x/rx", RegexFile({"ham", "sp[a4]m"}), hide},
        {"hashes", "words", HashListFile({"pills", "watches"}), hide},
        {"config", "config.lua", "config = {limit = 3}", hide},
        {"module", "library.lua", "return 42"},
        {"module", "empty.lua", ""},
        {"ipv4blklst", "addresses", kIPv4List, hide},
        {"picture", "ignored", "\xFF"},
    };
    folder.AddComponent("core", 1, files);
    folder.WriteIndex();
    // As scanners get it: a mapped set is the revision that the shared counter publishes.
    std::optional<Updater::SharedCounter> counter;
    if (GetParam()) counter.emplace(folder.GetCounterKey(), 1);
    RulesManager manager(folder.GetRoot());
    const auto ruleSet = manager.GetRuleSet();
    EXPECT_EQ(ruleSet->GetComponentIndex().IsMapped(), GetParam());
    const LuaStateRAII script(ruleSet->GetScriptPool(), "/main.lua");
    std::filesystem::remove_all(folder.GetFolder().Path("core"));

    EXPECT_EQ(script.GetState().GetGlobal("answer"), Variant(42.0));
    const Rule* rule = VerifyPointer(ruleSet->GetLoader().GetRuleGroup("g"))->FindRule("r");
    EXPECT_TRUE(Ree::Search("sp4m", *VerifyPointer(rule)->params.Get<std::shared_ptr<Regex>>()));
    EXPECT_TRUE(VerifyPointer(ruleSet->GetHashLists().Get("words"))->Exists("pills"));
    EXPECT_EQ(ruleSet->GetIPv4BlackLists().Get("addresses").GetMask("10.0.0.7"), 5u);
    EXPECT_EQ(*VerifyPointer(ruleSet->GetConfig().Find("limit")), Variant(3.0));
    EXPECT_EQ(ruleSet->GetManifests().at("core").GetVersion(), 1);

    EXPECT_EQ(ruleSet->GetHashLists().Get("Words"), nullptr);
    EXPECT_EQ(ruleSet->GetConfig().Find("Limit"), nullptr);
    EXPECT_RAISES(VORN_E_UNEXPECTED, ruleSet->GetRegexes().Get("rx"));
    EXPECT_RAISES(VORN_E_UNEXPECTED, ruleSet->GetIPv4BlackLists().Get("Addresses"));
  }
}

TEST_P(LoadedRuleSetTest, MergesComponentsInTheOrderOfTheirNames) {
  for (const std::string name : {"b", "a"}) {
    folder.AddComponent(name, 2,
                        {{"script", "main.lua", "from = '" + name + "'"},
                         {"regex", "rx", RegexFile({name})},
                         {"hashes", "words", HashListFile({name})},
                         {"config", "config.lua", "config = {" + name + " = true}"}});
  }
  const auto ruleSet = Load();
  const LuaStateRAII script(ruleSet->GetScriptPool(), "main.lua");
  EXPECT_EQ(Ascii::ReplaceAll(RunLua(script.GetState(), "return from, package.path"),
                              folder.GetRoot(), ""),
            R"("a", "/a/2/?;/a/2/?.lua;/b/2/?;/b/2/?.lua;")");
  EXPECT_THAT(ruleSet->GetRegexes().Get("rx"),
              ElementsAre(testing::Pointee(Regex("a")), testing::Pointee(Regex("b"))));
  EXPECT_FALSE(ruleSet->GetHashLists().Get("words")->Exists("a"));
  EXPECT_TRUE(ruleSet->GetConfig().Find("a") && ruleSet->GetConfig().Find("b"));

  folder.AddComponent("a", 3, {{"ipv4blklst", "addresses", kIPv4List}});
  EXPECT_RAISES(VORN_E_UNEXPECTED, Load({{"ipv4blklst", "addresses", kIPv4List}}));
}

TEST_P(LoadedRuleSetTest, DamagedFileGivesItsResultCode) {
  const std::string patterns = RegexFile({"one", "two"});
  const RuleSetFolder::File settings = {"config", "first", "config = {a = 1}"};
  const struct {
    Files files;
    vorn_result expected;
  } cases[] = {
      {{{"regex", "empty", ""}}, VORN_E_UNEXPECTED},
      {{{"regex", "cut", patterns.substr(0, patterns.size() - 1)}}, VORN_E_UNEXPECTED},
      {{{"regex", "trailer", patterns + "R"}}, VORN_E_UNEXPECTED},
      {{{"regex", "altered", std::string(patterns).replace(30, 2, "??")}}, VORN_E_UNEXPECTED},
      {{{"hashes", "empty", ""}}, VORN_E_UNEXPECTED},
      {{{"hashes", "trailer", HashListFile({"a"}) + "!"}}, VORN_E_HASH_LIST_MALFORMED},
      {{{"ipv4blklst", "empty", ""}}, VORN_E_UNEXPECTED},
      {{{"ipv4blklst", "trailer", kIPv4List + "!"}}, VORN_E_UNEXPECTED},
      {{{"script", "empty", ""}}, VORN_E_INVALID_ARGUMENT},
      {{{"config", "empty", ""}}, VORN_E_LUA_GLOBAL_MISSING},
      {{settings, {"config", "repeats", "config = {a = 1}"}}, VORN_E_DUPLICATE_KEY},
      {{settings, {"config", "list", "config = {1}"}}, VORN_E_POINTER},
      {{{"config", "number", "config = 1"}}, VORN_OK},
      {{{"rules", "broken", "("}}, VORN_OK},
      {{{"module", "twice", ""}, {"module", "twice", ""}},
       GetParam() ? VORN_E_UNEXPECTED : VORN_OK},
  };
  for (const auto& test : cases) {
    const auto& file = test.files.back();
    EXPECT_RAISES(test.expected, Load(test.files)) << file.type << ' ' << file.path;
  }
  EXPECT_THROW(Load({{"config", "number", "config = 1"}, settings}), boost::bad_get);
}

TEST_P(LoadedRuleSetTest, HiddenFileNeedsItsKeyAndAllItsBytes) {
  folder.AddComponent("core", 1, {{"rules", "hidden", "-- nothing to see", true}});
  const std::string hidden = folder.GetFolder().Read("core/1/hidden");
  folder.GetFolder().Write("core/1/hidden", hidden.substr(0, 10));
  EXPECT_RAISES(VORN_E_CRYPTO_IO, Load());

  folder.GetFolder().Write("core/1/hidden", hidden);
  folder.Configure("obfuscationKeyFile = '/dev/null'");
  EXPECT_RAISES(VORN_E_UNEXPECTED, Load());
  folder.Configure("obfuscationKeyFile = false");
  EXPECT_RAISES(VORN_E_CRYPTO_IO, Load());
  EXPECT_RAISES(VORN_OK, Load({{"rules", "plain", ""}}));
}

// A load of many large scripts spends most of its time compiling them. The check asks whether a
// file has passed just before it compiles it, and the test asks for the stop then: the check
// compiles that file, and stops before the next one; the last one would fail to compile.
TEST_P(LoadedRuleSetTest, AStopThatComesWhileTheCheckCompilesEndsItBeforeTheNextFile) {
  std::string large;
  for (int line = 0; line < 2000; ++line) {
    large += "g" + std::to_string(line) + " = {function(a, b) return a > b and a * 3 or b end}\n";
  }
  for (const std::string type : {"script", "module"}) {
    SCOPED_TRACE(type);
    Files files;
    for (int i = 0; i < 30; ++i) files.push_back({type, "s" + std::to_string(i) + ".lua", large});
    files.push_back({type, "broken.lua", "return {"});
    folder.AddComponent("core", 1, files);
    folder.WriteIndex();
    const Tests::TestManager tests;
    std::stop_source stop;
    std::optional<LoadedRuleSet> ruleSet;
    if (GetParam()) {
      ruleSet.emplace(tests, folder.GetRoot(), 1, stop.get_token());
      ruleSet->Load();
    } else {
      ruleSet.emplace(tests, folder.GetRoot(), stop.get_token());
    }
    int asked = 0;
    const ScopedTrace trace;
    EXPECT_RAISES(VORN_E_FAIL, ruleSet->CheckWhole([&](const std::string&, const RuleSetFileDef&) {
      ++asked;
      stop.request_stop();
      return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_THAT(trace.Read(), HasSubstr(" stops before s1.lua"));
  }
}

TEST(LoadedRuleSet, ListedFileMustBeAFile) {
  for (const std::string path : {"missing", "folder"}) {
    RuleSetFolder folder;
    folder.AddComponent("core", 1, {{"module", "folder/file", ""}},
                        "File{type='hashes', path='" + path + "'}");
    folder.WriteIndex();
    EXPECT_RAISES(VORN_E_CANNOT_OPEN_FILE, folder.Load()) << path;
    EXPECT_THROW(folder.LoadMapped(), std::ios_base::failure) << path;
  }
}

std::string XmlOf(const std::string& rules) {
  return RuleSetFolder({{"rules", "rules", rules}}).Load()->GetRulesAsXml();
}

TEST(RulesAsXml, HasAFixedLayout) {
  const std::string xml =
      XmlOf("Rule{name='a<b', group='g', score=1/3, descriptions={en='R&D', de='F&E'}}");
  EXPECT_EQ(Ascii::ReplaceAll(xml, "\t", "  "), R"(<?xml version="1.0" encoding="utf-8"?>
<ruleset>
  <rule type="unknown">
    <name>a&lt;b</name>
    <tflags />
    <code />
    <scores>
      <score set="0" value="0.3333333333333333" orig="0.3333333333333333" on="1" />
      <score set="1" value="0.3333333333333333" orig="0.3333333333333333" />
    </scores>
    <descs>
      <desc lang="de" currentlocale="0">F&amp;E</desc>
      <desc lang="en" currentlocale="1">R&amp;D</desc>
    </descs>
  </rule>
</ruleset>
)");
  EXPECT_THAT(XmlOf("Rule{name='a', group='g'}"), Not(HasSubstr("desc")));
  EXPECT_THROW(XmlOf("Rule{name='a', group='g', descriptions={en=1}}"), boost::bad_get);
}

TEST(RulesAsXml, SortsGroupsAndTriggersAsSignedBytesButNamesAsUnsigned) {
  const std::string xml = XmlOf(R"(
    Rule{name='fifth', group='g', trigger='a'}
    Rule{name='fourth', group='g', trigger='\200'}
    Rule{name='\200third', group='g'}
    Rule{name='second', group='g'}
    Rule{name='first', group='\200'})");
  std::size_t position = 0;
  for (const char* name : {"first", "second", "third", "fourth", "fifth"}) {
    position = xml.find(name, position);
    ASSERT_NE(position, std::string::npos) << name;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::RuleSet
