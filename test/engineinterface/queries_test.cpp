/*
 * Tests the functions that tell versions, rules, preferences and mail sizes. Those that copy text
 * share a protocol: the size argument brings the buffer's capacity and takes back the length
 * needed, so a caller can ask first and copy afterwards. Answers about rules depend on the rule
 * set in force, so these tests build folders with a known revision, date and size limit.
 */
#include "engineinterface/host.h"

namespace ZazeDovo::Engine {
namespace {

using testing::FieldsAre;

constexpr std::time_t kBuildDate = 1'320'929'801;

vorn_version_info_t VersionFrom(vorn_result (*query)(vorn_result_info*, vorn_version_info_t*)) {
  vorn_version_info_t version{};
  EXPECT_OK(query(nullptr, &version));
  return version;
}

TEST(Queries, TellTheVersions) {
  EXPECT_THAT(VersionFrom(vorn_get_major_version), FieldsAre(kBuildDate, 2));
  EXPECT_THAT(VersionFrom(vorn_get_minor_version), FieldsAre(kBuildDate, 2));
  EXPECT_THAT(VersionFrom(vorn_get_revision_version), FieldsAre(kBuildDate, 0));
  // The three queries above work without an engine, but this one needs it. The null call shows
  // that the pointer is checked before the engine.
  vorn_version_info_t version{};
  EXPECT_EQ(vorn_prefs_get_engine_version(nullptr, &version), VORN_E_NOT_INITIALIZED);
  EXPECT_EQ(vorn_prefs_get_engine_version(nullptr, nullptr), VORN_E_POINTER);

  RuleSetFolder folder;
  folder.AddComponent("core", 17, SampleRules(), "date = '2001-09-09 01:46:40'");
  folder.WriteIndex();
  const ScopedEngine engine(folder);
  EXPECT_THAT(VersionFrom(vorn_prefs_get_engine_version), FieldsAre(kBuildDate, 9309));
  // The date from the component's settings is read as UTC, which gives 1'000'000'000 seconds; 17
  // is the revision of "core".
  EXPECT_THAT(VersionFrom(vorn_prefs_get_rules_version), FieldsAre(1'000'000'000, 17));
}

TEST(Queries, CopyTheRulesAsXmlOnlyWhenTheyFit) {
  RuleSetFolder folder(SampleRules());
  const ScopedEngine engine(folder);
  size_t length = 0;
  // A capacity of 0 is too small, but the call stores the length needed. With that length the next
  // call succeeds, even without a buffer.
  EXPECT_EQ(vorn_prefs_get_rules_as_xml_string(nullptr, nullptr, nullptr, &length),
            VORN_E_BUFFER_TOO_SMALL);
  EXPECT_OK(vorn_prefs_get_rules_as_xml_string(nullptr, nullptr, nullptr, &length));

  // One byte more than needed, so that the last "?" shows that no terminator is written.
  std::string text(length + 1, '?');
  auto* buffer = reinterpret_cast<unsigned char*>(text.data());
  // With one byte too few, nothing is copied, not even a part, and the size is corrected to the
  // full length.
  size_t size = length - 1;
  EXPECT_EQ(vorn_prefs_get_rules_as_xml_string(nullptr, nullptr, buffer, &size),
            VORN_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(text, std::string(length + 1, '?'));
  EXPECT_EQ(size, length);

  EXPECT_OK(vorn_prefs_get_rules_as_xml_string(nullptr, nullptr, buffer, &size));
  EXPECT_THAT(text, HasSubstr("<name>CHEAP</name>"));
  EXPECT_THAT(text, EndsWith("</ruleset>\n?"));
}

TEST(Queries, ForWideTextsAreEmpty) {
  RuleSetFolder folder;
  const ScopedEngine engine(folder, "");
  wchar_t text[] = L"ab";
  size_t size = 2;
  // The empty text needs no room, so this sets the size to 0 and leaves the buffer alone. The next
  // query counts a terminator, for which 0 is too small.
  EXPECT_OK(vorn_prefs_get_rules_as_string_wide(nullptr, nullptr, text, &size));
  EXPECT_EQ(vorn_prefs_get_pref_as_string_wide(nullptr, nullptr, "name", text, &size),
            VORN_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(text, L"ab");

  // Enough capacity without a buffer is an error here, unlike for the XML, yet the size still
  // becomes 1, for the terminator.
  size = 2;
  EXPECT_EQ(vorn_prefs_get_pref_as_string_wide(nullptr, nullptr, "name", nullptr, &size),
            VORN_E_POINTER);
  EXPECT_EQ(size, 1);
  EXPECT_OK(vorn_prefs_get_pref_as_string_wide(nullptr, nullptr, "name", text, &size));
  EXPECT_STREQ(text, L"");
}

// The library fills in the name "default" when it gets a null one.
int MailSize(const char* product, void (*onChange)() = nullptr) {
  vorn_Maxmailsizeinfo sizeInfo{product, 0};
  EXPECT_OK(vorn_mailsizescan_info(nullptr, &sizeInfo, onChange));
  EXPECT_STREQ(sizeInfo.name, product ? product : "default");
  return sizeInfo.size;
}

TEST(Queries, TellTheMailSizeAndWhenItMayHaveChanged) {
  static int notifiedSize;
  notifiedSize = 0;
  RuleSetFolder folder;
  folder.AddComponent("core", 1, SampleRules(), "mailscansize = {default = 100.9, bad = 'x'}");
  folder.WriteIndex();
  const ScopedEngine engine(folder);

  vorn_Maxmailsizeinfo bad{"bad", 0};
  EXPECT_EQ(vorn_mailsizescan_info(nullptr, &bad, nullptr), VORN_E_STD_EXCEPTION);
  // 100.9 is cut to 100. The callback asks for the size itself, so the engine has to allow a query
  // from inside it, and the answer has to come from the new rule set.
  EXPECT_EQ(MailSize(nullptr, [] { notifiedSize = MailSize("default"); }), 100);
  // An unknown product gets -1, and its callback must not run in the later reloads.
  EXPECT_EQ(MailSize("unknown", [] { ADD_FAILURE(); }), -1);
  // A query without a callback leaves the registered one in place, as the 200 at the end shows.
  EXPECT_EQ(MailSize("default"), 100);
  // The revision hasn't changed, so this reload tells nobody.
  EXPECT_OK(vorn_scanner_reload_ruleset(nullptr));
  EXPECT_EQ(notifiedSize, 0);

  folder.AddComponent("core", 2, SampleRules(), "mailscansize = {default = 200}");
  folder.WriteIndex(2);
  EXPECT_OK(vorn_scanner_reload_ruleset(nullptr));
  EXPECT_EQ(notifiedSize, 200);
}

TEST(Queries, NeedARuleSetWithACore) {
  RuleSetFolder folder;
  folder.AddComponent("extra", 1, SampleRules());
  folder.WriteIndex();
  const ScopedEngine engine(folder, "");
  vorn_version_info_t version{};
  EXPECT_EQ(vorn_prefs_get_rules_version(nullptr, &version), VORN_E_NO_RULE_SET);
  // The option works without its leading dash too. The set has no "core", so the load fails, but
  // it is now current: the next query's code changes from "no rule set" to "unexpected".
  EXPECT_EQ(SetEndpoint("configpath=" + folder.GetRoot()), VORN_E_UNEXPECTED);
  EXPECT_EQ(vorn_prefs_get_rules_version(nullptr, &version), VORN_E_UNEXPECTED);
}

}  // namespace
}  // namespace ZazeDovo::Engine
