/*
 * Supplies the scripted rule sets, the callbacks and the scope helpers with which the tests drive
 * the library through its C interface. A scan clears this thread's report, passes the library two
 * of the static callbacks, and reads back the summary that they built up call by call. As the
 * report belongs to a thread, the callbacks have to run on the thread that scans, or the scan's
 * text stays empty.
 */
#include "engineinterface/host.h"

namespace ZazeDovo::Engine {
namespace {

// The raw string leaves the backslashes to Lua, which reads them as decimal bytes: \195\169 is an
// "é" in UTF-8, while \255 can't occur in UTF-8 at all. TRUSTED has neither type nor pattern, so
// it takes a Fire from the main script.
constexpr const char* kRules = R"(
  Rule{name = "CHEAP", group = "text", type = "regex", params = Regex.new("cheap"), score = 1.5,
       descriptions = {en = "Caf\195\169"}}
  Rule{name = "LOGIN", group = "text", type = "regex", params = Regex.new("login"), score = 2,
       trigger = "login", phishscore = 4, descriptions = {en = "cut\255here"}}
  Rule{name = "TRUSTED", group = "custom", score = -5})";

// Gives nil when there is no child of that kind, so a nested call on the result raises a Lua
// error.
constexpr const char* kChild = R"(
  local function child(node, kind) return node:GetChildren(NodeType[kind]())[1] end)";

constexpr const char* kMain = R"(
  function main(context)
    local root = context:GetDecompositionRoot()
    context:ExecuteRuleGroup("text", {child(child(child(root, "RawBody"), "Body"), "ParsedBody")})
    assert(not root:GetNode():GetData():find("crash"))
    local headers = child(child(child(root, "RawHeaders"), "Headers"), "NormalizedHeaders")
    local senders = headers:GetNode():GetValue("from:addrs")
    if senders and context:ExecuteTest("blackwhitetest", senders, context:GetFromWhite()) then
      context:Fire("TRUSTED")
    end
  end)";

// The extra parentheses around gsub drop its second result, the number of replacements, so that
// Fire gets the name alone.
constexpr const char* kTransportMain = R"(
  function main(context)
    local headers = child(child(context:GetDecompositionRoot(), "RawHeaders"), "Headers")
    local fields = headers:GetNode():GetData()
    local point = child(headers, "ConnectionPoint"):GetNode():GetData()
    local values = {point.helo, fields["X-Envelope-From"], fields["X-Envelope-To"],
                    point["Sender-IP"], point["RV-GEO-LOC"], point.smtpraw,
                    point["RV-IP-REP"], point["RV-MSG-REP"]}
    context:Fire((table.concat(values, "|"):gsub("%z", "_")))
  end)";

// The helper and the main script form one chunk, as the helper is a local function that another
// chunk couldn't see.
std::vector<RuleSetFolder::File> RulesWithMain(const char* script) {
  return {
      {"rules", "rules.lua", kRules},
      {"script", "filter.lua", "-- Empty."},
      {"script", "main.lua", kChild + std::string(script)},
      {"script", "phish.lua", "function isphishex(context) return context:PhishScore() > 0 end"}};
}

// Adds "name score" to the summary, after a comma unless it is the first, and returns the report
// so that each callback can add its own field.
Report& NoteCall(vorn_Scanner* scanner, vorn_Policy* policy, std::string_view name, double score) {
  Report& report = Report::Latest();
  report.handles.emplace_back(scanner, policy);
  if (!report.summary.empty()) report.summary += ", ";
  report.summary += std::string(name) + ' ' + FormatGeneral(score, 17);
  return report;
}

}  // namespace

std::vector<RuleSetFolder::File> SampleRules() { return RulesWithMain(kMain); }

std::vector<RuleSetFolder::File> TransportDataRules() { return RulesWithMain(kTransportMain); }

// Lua's long brackets take the path without escapes. The trailing comma lets a caller append
// further settings, such as "maxinitcount = 1".
std::string ConfigPath(const RuleSetFolder& folder) {
  return "configpath = [[" + folder.GetRoot() + "]], ";
}

vorn_result SetEndpoint(const std::string& options) {
  // The endpoint only borrows the text, which lives as long as the caller's string.
  const vorn_endpoint_t endpoint{options.c_str()};
  return vorn_policy_set_spamd_endpoint(nullptr, nullptr, &endpoint);
}

Report& Report::Latest() {
  thread_local Report report;
  return report;
}

// The engine must ignore what the callbacks return.

int Report::OnResult(vorn_Scanner* scanner, vorn_Policy* policy, const char* versions, double score,
                     double phishScore, int isPhish) {
  NoteCall(scanner, policy, "total", score).versions = versions;
  if (isPhish) Latest().summary += ", phishing " + FormatGeneral(phishScore, 17);
  return -1;
}

int Report::OnRule(vorn_Scanner* scanner, vorn_Policy* policy, double score, const char* name,
                   const unsigned char* description) {
  NoteCall(scanner, policy, name, score)
      .descriptions.emplace_back(reinterpret_cast<const char*>(description));
  return 0;
}

int Report::OnRuleWide(vorn_Scanner* scanner, vorn_Policy* policy, double score, const char* name,
                       const wchar_t* description) {
  NoteCall(scanner, policy, name, score).wideDescriptions.emplace_back(description);
  return 1;
}

ScopedEngine::ScopedEngine(RuleSetFolder& folder, std::string_view settings) {
  folder.Configure(settings);
  EXPECT_OK(vorn_sdk_init(nullptr, folder.GetConfigFolder().c_str()));
}

std::string ScopedScanner::Scan(std::string_view message) const {
  EXPECT_OK(vorn_scanner_set_scan_data(nullptr, *this, message.size(), message.data()));
  return ScanAgain();
}

std::string ScopedScanner::ScanAgain() const {
  // Without this, the calls of an earlier scan would stay in the summary. Rules that fired before
  // a failure do stay, as in "CHEAP 1.5<failure ...>".
  Report::Latest() = {};
  const vorn_result result =
      vorn_scanner_scan_data(nullptr, *this, Report::OnResult, Report::OnRule);
  return Report::Latest().summary + (result == VORN_OK ? "" : Failure(result));
}

std::string Failure(vorn_result code) { return "<failure " + FormatHex(code) + '>'; }

}  // namespace ZazeDovo::Engine
