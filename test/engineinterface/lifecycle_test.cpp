/*
 * Tests how the engine starts, stops and changes its rule set, and how each C function reports its
 * outcome. The engine is shared by the whole process and counts its starts, so a test that left
 * one open would upset those that expect a stopped engine. Most tests therefore hold it in a
 * ScopedEngine, declared after the folder that it reads and before the scanners, which have to go
 * first. Rule sets change by way of numbered index files, which a reload, an endpoint or a shared
 * counter brings to the engine's notice.
 */
#include <filesystem>
#include <optional>
#include <thread>

#include "engineinterface/host.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/threads.h"

namespace ZazeDovo::Engine {
namespace {

// Calls the function with a zero or a null for every argument.
template <class... Arguments>
vorn_result CallBlank(vorn_result (*function)(vorn_result_info*, Arguments...),
                      vorn_result_info* info) {
  // The parameter types come from the function's own signature, and each is value-initialized,
  // which makes numbers zero and pointers null.
  return function(info, Arguments{}...);
}

TEST(Frame, ChecksTheEngineAndThePointersInEachFunctionsOrder) {
  struct Outcomes {
    vorn_result stopped, running;
  };
  // The pairs tell which check comes first. With the engine stopped and a null pointer, both
  // checks would fail, so the code returned names the earlier one; once the engine runs, only the
  // pointer can be at fault.
  constexpr Outcomes kEngineFirst{VORN_E_NOT_INITIALIZED, VORN_E_POINTER};
  constexpr Outcomes kPointerFirst{VORN_E_POINTER, VORN_E_POINTER};
  // Here a zero or null is acceptable for every argument, so the call succeeds once the engine
  // runs.
  constexpr Outcomes kNoPointer{VORN_E_NOT_INITIALIZED, VORN_OK};
// Expands to the first two fields of a case: the function's name as text, and a lambda without
// captures, which converts to the plain function pointer.
#define CALL(function) #function, [](vorn_result_info * info) { return CallBlank(function, info); }
  const struct {
    std::string name;
    vorn_result (*call)(vorn_result_info*);
    Outcomes expected;
  } cases[] = {
      {CALL(vorn_mailsizescan_info), kEngineFirst},
      {CALL(vorn_policy_delete), kEngineFirst},
      {CALL(vorn_policy_list_policies), kNoPointer},
      {CALL(vorn_policy_new), kEngineFirst},
      {CALL(vorn_policy_remove_policy), kNoPointer},
      {CALL(vorn_policy_set_spamd_endpoint), kEngineFirst},
      {CALL(vorn_prefs_delete), kEngineFirst},
      {CALL(vorn_prefs_get_pref_as_string_wide), kEngineFirst},
      {CALL(vorn_prefs_get_rules_as_string_wide), kEngineFirst},
      {CALL(vorn_prefs_get_rules_as_xml_string), kPointerFirst},
      {CALL(vorn_prefs_get_rules_version), kPointerFirst},
      {CALL(vorn_prefs_new), kEngineFirst},
      {CALL(vorn_prefs_set_assign_filter), kPointerFirst},
      {CALL(vorn_prefs_set_assign_filter_narrow), kPointerFirst},
      {CALL(vorn_prefs_set_delete), kEngineFirst},
      {CALL(vorn_prefs_set_new), kPointerFirst},
      {CALL(vorn_prefs_set_new_narrow), kEngineFirst},
      {CALL(vorn_scanner_delete), kEngineFirst},
      {CALL(vorn_scanner_new), kEngineFirst},
      {CALL(vorn_scanner_reload_ruleset), kNoPointer},
      {CALL(vorn_scanner_scan_data), kEngineFirst},
      {CALL(vorn_scanner_scan_data_wide), kEngineFirst},
      {CALL(vorn_scanner_set_cnxpnt_data), kNoPointer},
      {CALL(vorn_scanner_set_envelope_from), kEngineFirst},
      {CALL(vorn_scanner_set_envelope_to), kEngineFirst},
      {CALL(vorn_scanner_set_geo_loc), kEngineFirst},
      {CALL(vorn_scanner_set_helo), kEngineFirst},
      {CALL(vorn_scanner_set_ip_rep_score), kEngineFirst},
      {CALL(vorn_scanner_set_lang), kNoPointer},
      {CALL(vorn_scanner_set_msg_rep_score), kEngineFirst},
      {CALL(vorn_scanner_set_prefs_set), kEngineFirst},
      {CALL(vorn_scanner_set_scan_data), kEngineFirst},
      {CALL(vorn_scanner_set_sender_ip), kEngineFirst},
      {CALL(vorn_scanner_set_smtp_raw), kEngineFirst},
  };
#undef CALL
  // This loop needs the stopped engine, so it has to come before the ScopedEngine below.
  for (const auto& [name, call, expected] : cases) {
    vorn_result_info info{};
    EXPECT_EQ(call(&info), expected.stopped) << name;
    EXPECT_EQ(info.code, expected.stopped) << name;
    EXPECT_STREQ(info.file, "src/engineinterface/sdkwrapper.cpp") << name;
    EXPECT_GT(info.line, 0) << name;
    // Accepts the bare name as well as a whole signature, since compilers differ in what they give
    // for the current function.
    EXPECT_THAT(info.function, testing::ContainsRegex("^(vorn_result )?" + name + "(\\(.*\\))?$"));
  }
  RuleSetFolder folder(SampleRules());
  const ScopedEngine engine(folder);
  // The record is optional: with a null one, the code is still returned.
  for (const auto& [name, call, expected] : cases)
    EXPECT_EQ(call(nullptr), expected.running) << name;
}

TEST(Frame, DescribesEveryOutcomeInTheRecord) {
  RuleSetFolder folder(SampleRules());
  const ScopedEngine engine(folder);
  const ScopedScanner scanner;
  ScopedPrefsSet prefs;
  vorn_result_info info{};
  const auto recordIs = [](vorn_result code, const char* file, int line, const char* function) {
    return testing::FieldsAre(code, testing::StrEq(file), line, testing::StrEq(function));
  };

  // "high" is no number, so a standard exception leaves the parser. It carries no place in the
  // source, hence the placeholders in the record.
  vorn_prefs_set_new(&info, L"score A high", prefs.Address());
  EXPECT_THAT(info, recordIs(VORN_E_STD_EXCEPTION, "Unknown file", -1, "Unknown function"));

  // An int is no std::exception, so it ends in the code for unknown exceptions.
  const auto throwing = [](vorn_Scanner*, vorn_Policy*, const char*, double, double, int) -> int {
    throw 1;  // NOLINT(hicpp-exception-baseclass)
  };
  vorn_scanner_scan_data(&info, scanner, throwing, nullptr);
  EXPECT_THAT(info, recordIs(VORN_E_UNKNOWN_EXCEPTION, "Unknown file", -1, "Unknown function"));

  // The value lies above 0x10FFFF, the last Unicode code point. The library's own check refuses
  // it, so the record names a real file. The literal needs a wchar_t of 32 bits.
  EXPECT_EQ(vorn_prefs_set_new(&info, L"\x200000", prefs.Address()), VORN_E_CODE_POINT_RANGE);
  EXPECT_STREQ(info.file, "src/common/unicodetransform.cpp");

  // The wide function leaves the pointer check to the narrow one, whose name therefore appears in
  // the record.
  EXPECT_EQ(vorn_prefs_set_new(&info, L"", nullptr), VORN_E_POINTER);
  EXPECT_THAT(info.function, HasSubstr("vorn_prefs_set_new_narrow"));
  // None of the failed calls above has left a handle behind.
  EXPECT_EQ(*prefs.Address(), nullptr);

  // The record still holds the previous failure here; a success has to overwrite all four fields.
  vorn_prefs_set_new(&info, L"", prefs.Address());
  EXPECT_THAT(info, testing::FieldsAre(VORN_OK, nullptr, 0, nullptr));
}

TEST(Frame, TracesAFailedCheck) {
  RuleSetFolder folder;
  const TempFolder traces;
  const ScopedEngine engine(folder, "trace = 1, tracePath = [[" + traces.Path() + "]]");
  // The null scanner fails the pointer check. The trace should then show the check, the throw and
  // the catch at the interface, in that order.
  vorn_scanner_set_helo(nullptr, nullptr, "");
  const std::string code = FormatHex(VORN_E_POINTER);
  // The engine still runs at this point, so the lines must have reached the file without waiting
  // for the stop.
  EXPECT_THAT(
      traces.Read(traces.List().at(0)),
      testing::ContainsRegex("sdkwrapper.*: ASSERT: falsePointer verification failed\n"
                             ".*: Throwing vorn_result " +
                             code + "\n.*sdkwrapper.*: Unhandled .*VornResultException: " + code));
}

TEST(Lifecycle, CountsStartUps) {
  EXPECT_EQ(vorn_sdk_uninit(nullptr), VORN_E_UNEXPECTED);
  {
    RuleSetFolder folder(SampleRules());
    // The limit of 1 in this configuration doesn't hold for the engine's own starts: 255 of them
    // are accepted below.
    const ScopedEngine engine(folder, ConfigPath(folder) + "maxinitcount = 1");
    // The ScopedEngine made the first start, so the loop brings the count from 1 to 255. These
    // starts succeed with a folder that was never set up, as the engine already runs; the 256th is
    // refused.
    for (int count = 2; count <= 255; ++count) EXPECT_OK(vorn_sdk_init(nullptr, "/elsewhere"));
    EXPECT_EQ(vorn_sdk_init(nullptr, nullptr), VORN_E_UNEXPECTED);
    // Brings the count back to 1, so the engine must still scan. The scope's end takes the last
    // one.
    for (int count = 255; count >= 2; --count) EXPECT_OK(vorn_sdk_uninit(nullptr));
    EXPECT_EQ(ScopedScanner().Scan("\ncheap"), "CHEAP 1.5, total 1.5");
  }
  EXPECT_EQ(vorn_scanner_reload_ruleset(nullptr), VORN_E_NOT_INITIALIZED);
  EXPECT_EQ(vorn_sdk_uninit(nullptr), VORN_E_UNEXPECTED);
}

// Under AddressSanitizer, this is the test for leaks.
TEST(Lifecycle, RestartsAlsoAfterAFailedStart) {
  RuleSetFolder folder(SampleRules());
  for (int round = 0; round < 5; ++round) {
    folder.Configure("configpath = ''");
    EXPECT_EQ(vorn_sdk_init(nullptr, folder.GetConfigFolder().c_str()), VORN_E_EMPTY_RULE_SET_PATH);
    folder.Configure("configpath = '/nowhere'");
    EXPECT_EQ(vorn_sdk_init(nullptr, folder.GetConfigFolder().c_str()), VORN_E_LUA_FILE);
    // A failed start mustn't count, so there is nothing to undo. Otherwise the ScopedEngine below
    // would only raise the count and never load the good folder.
    EXPECT_EQ(vorn_sdk_uninit(nullptr), VORN_E_UNEXPECTED);

    const ScopedEngine engine(folder);
    EXPECT_EQ(ScopedScanner().Scan("\ncheap"), "CHEAP 1.5, total 1.5");
    EXPECT_OK(vorn_scanner_reload_ruleset(nullptr));
    // The text matches no rule, so nothing precedes the failure in the summary.
    EXPECT_EQ(ScopedScanner().Scan("\ncrash"), Failure(VORN_E_LUA_RUNTIME));
  }
}

// A start-up that loads no rule set that can scan says why, from the folder or from a revision
// that an updater has published.
TEST(Lifecycle, AStartUpWithoutARuleSetThatCanScanFailsWithTheLoadsCode) {
  std::string regexes = RegexFile({"cheap"});
  // Takes the last byte off an otherwise valid regex file, so that it ends too early.
  regexes.pop_back();
  std::vector<RuleSetFolder::File> cutRegexes = SampleRules();
  cutRegexes.push_back({"regex", "words", regexes});
  const struct {
    const char* name;
    std::optional<std::vector<RuleSetFolder::File>> core;  // Nothing: no component "core".
    bool published;
  } cases[] = {
      {"a regex file cut short, published", cutRegexes, true},
      {"no core, on disk", std::nullopt, false},
      {"no core, published", std::nullopt, true},
  };
  for (const auto& [name, core, published] : cases) {
    SCOPED_TRACE(name);
    RuleSetFolder folder;
    if (core) folder.AddComponent("core", 1, *core);
    folder.WriteIndex();
    std::optional<Updater::SharedCounter> counter;
    // The counter announces revision 1 as an updater would, and has to exist before the engine
    // starts. Without it, the engine finds the index on disk.
    if (published) counter.emplace(folder.GetCounterKey(), 1);
    folder.Configure(ConfigPath(folder));
    EXPECT_EQ(vorn_sdk_init(nullptr, folder.GetConfigFolder().c_str()), VORN_E_UNEXPECTED);
    EXPECT_EQ(vorn_sdk_uninit(nullptr), VORN_E_UNEXPECTED);
  }
}

// The set without "core" becomes current, but the scan that loaded it fails.
// Without a set in force, a rule set without "core" becomes current and fails the load that takes
// it; with one, it is refused.
TEST(Lifecycle, ARuleSetWithoutCoreFailsTheLoadThatTakesIt) {
  RuleSetFolder folder(SampleRules());
  const ScopedEngine engine(folder, "");
  const ScopedScanner scanner;
  // The index with the higher number replaces the first one, and this one lists no components.
  folder.GetFolder().Write("vor_ui_2", "components = {}");
  EXPECT_EQ(SetEndpoint("-configpath=" + folder.GetRoot()), VORN_E_UNEXPECTED);
  EXPECT_EQ(scanner.Scan("\ncheap"), Failure(VORN_E_LUA_SCRIPT_NOT_FOUND));
  // A copy of the first index under a higher number brings "core" back. The scanner keeps its
  // message through the failed scan, so ScanAgain needs no new one.
  folder.GetFolder().Write("vor_ui_3", folder.GetFolder().Read("vor_ui_1"));
  EXPECT_OK(vorn_scanner_reload_ruleset(nullptr));
  EXPECT_EQ(scanner.ScanAgain(), "CHEAP 1.5, total 1.5");
  folder.GetFolder().Write("vor_ui_4", "components = {}");
  EXPECT_EQ(vorn_scanner_reload_ruleset(nullptr), VORN_E_UNEXPECTED);
  EXPECT_EQ(scanner.ScanAgain(), "CHEAP 1.5, total 1.5");
}

// From the moment that the last uninit begins no callback of the host's runs, and a load that it
// finds on the engine's thread stops at its next file. The load waits in a rules file until the
// trace shows that the uninit has begun; the last rules file would leave a mark.
TEST(Lifecycle, TheLastUninitStopsALoadAndRunsNoCallback) {
  // Static, because the callback below is a plain function pointer and can capture nothing. The
  // reset on the next line serves repeated runs in one process.
  static int changes;
  changes = 0;
  RuleSetFolder folder;
  const TempFolder& root = folder.GetFolder();
  folder.AddComponent("core", 1, SampleRules(), "mailscansize = {default = 100}");
  folder.WriteIndex();
  const TempFolder traces;
  folder.Configure(ConfigPath(folder) + "trace = 1, tracePath = [[" + traces.Path() + "]]");
  Updater::SharedCounter counter(folder.GetCounterKey(), 1);
  // No ScopedEngine here, as the test has to make the last uninit itself and look at what follows
  // it.
  ASSERT_EQ(vorn_sdk_init(nullptr, folder.GetConfigFolder().c_str()), VORN_OK);
  vorn_Maxmailsizeinfo size{nullptr, 0};
  EXPECT_OK(vorn_mailsizescan_info(nullptr, &size, [] { ++changes; }));

  auto files = SampleRules();
  // Placed first, this file reports that the load has begun and then holds it until "go" appears.
  files.insert(files.begin(), {"rules", "hold.lua", "root = '" + root.Path() + "/'" + R"(
    io.open(root .. 'loading', 'w'):close()
    )" + LuaWaitForFile("root .. 'go'")});
  files.push_back({"rules", "mark.lua", "io.open('" + root.Path("marked") + "', 'w'):close()"});
  folder.AddComponent("core", 2, files, "mailscansize = {default = 200}");
  folder.WriteIndex(2);
  // The counter moves only once the component and its index are complete, since the engine may
  // start to load from then on.
  counter.Set(2);
  // The scan still gets revision 1, while revision 2 loads on the engine's thread and is held
  // there.
  EXPECT_EQ(ScopedScanner().Scan("\ncheap"), "CHEAP 1.5, total 1.5");
  ASSERT_TRUE(Appears(root.Path("loading")));
  // The uninit below blocks until the loading thread ends, so another thread has to let that one
  // go.
  std::jthread releaser([&] {
    const auto stopping = [&] {
      std::string trace;
      for (const std::string& file : traces.List()) trace += traces.Read(file);
      return trace.find("Waiting for the loading thread to stop") != std::string::npos;
    };
    // After ten seconds "go" is written in any case, so a missing trace line can't leave the load
    // waiting for ever.
    WaitUntil(stopping, std::chrono::seconds(10));
    root.Write("go", "");
  });
  EXPECT_OK(vorn_sdk_uninit(nullptr));
  releaser.join();
  // Revision 2 changes the mail size from 100 to 200, so a load that had run to its end would have
  // had a change to tell.
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(std::filesystem::exists(root.Path("marked"))) << "the load went on to its end";
}

TEST(Lifecycle, AnEndpointNamesTheRuleSetUnlessTheConfigurationDid) {
  RuleSetFolder folder(SampleRules());
  {
    // A number is no path, so the engine starts without a rule set and leaves the choice to an
    // endpoint.
    const ScopedEngine engine(folder, "configpath = 7");
    const vorn_endpoint_t withoutOptions{nullptr};
    EXPECT_OK(vorn_policy_set_spamd_endpoint(nullptr, nullptr, &withoutOptions));
    EXPECT_OK(SetEndpoint("-port=783"));
    // An option without a value counts as an empty path, unlike the missing option above, which
    // changes nothing.
    EXPECT_EQ(SetEndpoint("-configpath"), VORN_E_EMPTY_RULE_SET_PATH);
    EXPECT_EQ(ScopedScanner().Scan("\ncheap"), Failure(VORN_E_NO_RULE_SET));
    EXPECT_OK(SetEndpoint("-configpath=" + folder.GetRoot()));
    EXPECT_EQ(ScopedScanner().Scan("\ncheap"), "CHEAP 1.5, total 1.5");
  }
  const ScopedEngine engine(folder);
  // The configuration has named a rule set this time, so the endpoint's path is accepted but not
  // used; loading it would fail.
  EXPECT_OK(SetEndpoint("-configpath=/nowhere"));
  EXPECT_EQ(ScopedScanner().Scan("\ncheap"), "CHEAP 1.5, total 1.5");
}

}  // namespace
}  // namespace ZazeDovo::Engine
