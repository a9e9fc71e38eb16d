/*
 * Drives the sa_ functions as a host would, first with no engine running, then through one whole
 * session. The session makes a policy, prefs and a scanner, scans twice into the shared
 * Report::Latest() and deletes the handles before it shuts down. Some calls report success as 1,
 * others with a result that EXPECT_OK takes, so each expectation pins its own function's
 * convention.
 */
#include "vorncore/sa.h"

#include <cstdlib>

#include "engineinterface/host.h"

namespace ZazeDovo::Engine {
namespace {

TEST(OlderInterface, AnswersWithoutAnEngine) {
  EXPECT_EQ(sa_sdk_uninit(), 0);
  EXPECT_EQ(sa_scanner_new(nullptr), nullptr);
  EXPECT_EQ(sa_scanner_set_prefs_set(nullptr, nullptr), 0);
  EXPECT_EQ(sa_scanner_set_helo(nullptr, ""), VORN_E_NOT_INITIALIZED);
  // Without prefs the result is the size passed in, here 5, not 0 or an error code.
  EXPECT_EQ(sa_prefs_get_rules_as_xml_string(nullptr, nullptr, 5), 5);
  EXPECT_THAT((std::array{sa_get_major_version(), sa_get_minor_version(), sa_get_micro_version()}),
              ElementsAre(1, 2, 0));
}

TEST(OlderInterface, ServesAHostFromStartToEnd) {
  RuleSetFolder folder;
  folder.AddComponent("core", 3, TransportDataRules(), "date = '2020-01-01 00:00:00'");
  folder.WriteIndex();
  folder.Configure("reportAllRules = true");
  setenv("OKT_CONFIG_PATH", folder.GetConfigFolder().c_str(), 1);
  ASSERT_EQ(sa_sdk_init(), 1);
  unsetenv("OKT_CONFIG_PATH");

  vorn_Policy* policy = sa_policy_new("default");
  // The endpoint holds a bare pointer into this string, which must therefore outlive the call
  // below.
  const std::string options = "-configpath=" + folder.GetRoot();
  const vorn_endpoint_t endpoint{options.c_str()};
  EXPECT_EQ(sa_policy_set_spamd_endpoint(policy, &endpoint), 1);

  vorn_Prefs* prefs = sa_prefs_new(policy);
  vorn_version_info_t rules{}, engine{};
  EXPECT_EQ(sa_prefs_get_rules_version(prefs, &rules), 1);
  EXPECT_EQ(sa_prefs_get_engine_version(prefs, &engine), 1);
  EXPECT_EQ(rules.version, 3);
  EXPECT_EQ(engine.version, 9309);
  // The call without a buffer returns the size needed, and the second call must return the same.
  std::vector<unsigned char> xml(sa_prefs_get_rules_as_xml_string(prefs, nullptr, 0));
  EXPECT_EQ(sa_prefs_get_rules_as_xml_string(prefs, xml.data(), xml.size()), xml.size());
  EXPECT_EQ(xml.at(0), '<');
  EXPECT_EQ(sa_prefs_get_rules_as_string_wide(prefs, nullptr, 5), 0);

  vorn_PrefsSet* prefsSet = sa_prefs_set_new(L"score CHEAP 1");
  vorn_Scanner* scanner = sa_scanner_new(policy);
  EXPECT_EQ(sa_scanner_set_prefs_set(scanner, prefsSet), 1);
  EXPECT_OK(sa_scanner_set_scan_data(scanner, 1, "\n"));
  EXPECT_OK(sa_scanner_set_helo(scanner, "helo"));
  EXPECT_OK(sa_scanner_set_envelope_from(scanner, "from"));
  EXPECT_OK(sa_scanner_set_envelope_to(scanner, "to"));
  EXPECT_OK(sa_scanner_set_sender_ip(scanner, "ip", 2));
  EXPECT_OK(sa_scanner_set_geo_loc(scanner, "geo", 3));
  EXPECT_OK(sa_scanner_set_smtp_raw(scanner, "raw", 3));
  EXPECT_OK(sa_scanner_set_ip_rep_score(scanner, 1));
  EXPECT_OK(sa_scanner_set_msg_rep_score(scanner, 2));
  // Cleared once for both scans, because their reports add up in one summary: the first has no
  // rule callback and gives just `total 0`, the second adds the rule, whose name joins the eight
  // values set above, and its own total.
  Report::Latest() = {};
  EXPECT_EQ(sa_scanner_scan_data(scanner, Report::OnResult, nullptr), 1);
  EXPECT_EQ(sa_scanner_scan_data_wide(scanner, Report::OnResult, Report::OnRuleWide), 1);
  EXPECT_EQ(Report::Latest().summary, "total 0, helo|from|to|ip|geo|raw|1|2 0, total 0");

  EXPECT_OK(sa_scanner_delete(scanner));
  EXPECT_OK(sa_prefs_set_delete(prefsSet));
  EXPECT_OK(sa_prefs_delete(prefs));
  EXPECT_OK(sa_policy_delete(policy));
  EXPECT_EQ(sa_sdk_uninit(), 1);
}

}  // namespace
}  // namespace ZazeDovo::Engine
