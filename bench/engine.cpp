/*
 * Drives the engine library through its C interface on rule sets written to a folder. Construction
 * writes the components, then the index, then starts the library; later revisions go through
 * WriteRevision and Publish, and HasTakenRevision compares the engine's answer with the version
 * kept here. The version and revision numbers in the object must therefore move together with the
 * files. Scanning and reloading are static, since they act on whichever engine the process has
 * running.
 */
#include "engine.h"

#include <malloc.h>

#include <utility>

#include "comparison.h"

namespace ZazeDovo::Engine::Bench {
namespace {

// Left open on purpose: CoreFiles appends the body and the closing "end". In children, the right
// side of the local statement still sees the parameter `kind`, because the new local comes into
// scope only afterwards.
constexpr const char* kPrelude = R"lua(
  local function children(nodes, kind)
    local found, kind = {}, NodeType[kind]()
    for _, node in ipairs(nodes) do
      for _, child in ipairs(node:GetChildren(kind)) do found[#found + 1] = child end
    end
    return found
  end
  function main(context)
    local root = {context:GetDecompositionRoot()}
)lua";

constexpr const char* kConfig = R"lua(
  config = {
    tlds = Regex.new[[(?i)^https?://(?:[^/?#]*[.@])?([a-z0-9-]+\.[a-z]+)(?:[:/?#]|$)]],
  }
)lua";

// One sum for each thread, so scans on several threads do not mix their scores. This relies on the
// callback running on the thread that called Scan.
thread_local double scoreSum = 0;

int AddScore(vorn_Scanner*, vorn_Policy*, const char*, double score, double, int) {
  scoreSum += score;
  return 0;
}

// Turns a failure code of the C interface into an exception, which main reports.
void Check(vorn_result result) {
  if (result != VORN_OK) throw std::runtime_error("The engine failed with " + FormatHex(result));
}

// A body whose last line is a Lua comment must end in a newline, or the comment would swallow the
// closing "end".
std::vector<RuleSetFolder::File> CoreFiles(const std::string& main, const std::string& rules) {
  return {{"config", "config.lua", kConfig},
          {"rules", "rules.lua", rules},
          {"script", "main.lua", kPrelude + main + " end"},
          {"script", "phish.lua", "function isphishex() return false end"}};
}

}  // namespace

// Results are dropped where nothing lies below them: asking for the children is the work being
// measured.
const char* const kBuildUsualNodes = R"lua(
  local headers = children(children(root, "RawHeaders"), "Headers")
  children(headers, "NormalizedHeaders")
  children(headers, "IpAddresses")
  local parts = children(children(root, "RawBody"), "Body")
  children(parts, "ParsedBody")
  children(children(parts, "Uris"), "DomainUris")
)lua";

// Walks down from the root by the table, one call for each node; a kind without an entry, such as
// Domains, ends the descent. Attachments are decoded before their children are asked for.
const char* const kBuildAllNodes = R"lua(
  local lines = {"MultilineNode"}
  local header = {"SubjectLine", "NormalizedHeaders", "IpAddresses", "ConnectionPoint"}
  local body = {"MultilineNode", "HtmlHistoryTags", "HtmlHistoryTagsAttr", "ParsedBody", "Uris",
                "UsedCharset"}
  local kinds_below = {
    Root = {"RawHeaders", "RawBody"},
    RawHeaders = {"Headers", "UTF8Headers"}, Headers = header, UTF8Headers = header,
    RawBody = {"Preamble", "Epilogue", "MultilineNode", "Body", "UTF8Body", "BinaryAttachment"},
    Body = body, UTF8Body = body, Preamble = lines, Epilogue = lines, ParsedBody = lines,
    HtmlHistoryTags = lines, HtmlHistoryTagsAttr = lines, MultilineNode = {"Sentence"},
    Uris = {"DomainUris"}, DomainUris = {"Domains"},
    BinaryAttachment = {"AttachmentInfo", "AllAttachmentInfo"},
  }
  local function build(node, kind)
    if kind == "BinaryAttachment" then BinaryAttachmentNode.DecodeAll(node) end
    if not kinds_below[kind] then return end
    for _, below in ipairs(kinds_below[kind]) do
      for _, child in ipairs(node:GetChildren(NodeType[below]())) do build(child, below) end
    end
  end
  build(root[1], "Root")
)lua";

// The rules are kept because WriteRevision writes "core" again with them. The counter, if wanted,
// is set up at revision 1 before the library starts.
Engine::Engine(const std::string& main, const std::string& rules, Updates updates,
               const Components& more)
    : m_rules(rules) {
  AddComponent("core", CoreFiles(main, rules));
  for (const auto& [name, files] : more) AddComponent(name, files);
  m_folder.WriteIndex(m_revision);
  if (updates == Updates::ThroughCounter) m_counter.emplace(m_folder.GetCounterKey(), m_revision);
  Start(m_folder.GetRoot());
}

// Writes only the configuration, so m_versions has no "core" and HasTakenRevision would throw.
Engine::Engine(ExampleRuleSet) { Start(VORNCORE_EXAMPLE_RULE_SET); }

Engine::~Engine() { Stop(); }

double Engine::Scan(std::span<const std::string> messages) {
  scoreSum = 0;
  Scan(messages, AddScore);
  return scoreSum;
}

// One scanner serves all messages of a call, so a timed call includes making and deleting it once.
void Engine::Scan(std::span<const std::string> messages, ResultCallback onResult) {
  vorn_Scanner* scanner = nullptr;
  Check(vorn_scanner_new(nullptr, nullptr, &scanner));
  for (const std::string& message : messages) {
    Check(vorn_scanner_set_scan_data(nullptr, scanner, message.size(), message.data()));
    Check(vorn_scanner_scan_data(nullptr, scanner, onResult, nullptr));
  }
  Check(vorn_scanner_delete(nullptr, &scanner));
}

void Engine::Reload() { Check(vorn_scanner_reload_ruleset(nullptr)); }

void Engine::Restart() {
  Stop();
  Check(vorn_sdk_init(nullptr, m_folder.GetConfigFolder().c_str()));
  // Set only after a successful start, so that Stop never shuts down a library that failed to
  // start.
  m_running = true;
}

void Engine::Stop() {
  // The exchange makes a second Stop do nothing, as when the destructor follows an explicit Stop.
  if (std::exchange(m_running, false)) vorn_sdk_uninit(nullptr);
}

void Engine::WriteRevision(const std::string& main, const Components& changed) {
  // "core" is written even if only other components change, which gives HasTakenRevision a new
  // version to wait for.
  AddComponent("core", CoreFiles(main, m_rules));
  for (const auto& [name, files] : changed) AddComponent(name, files);
  m_folder.WriteIndex(++m_revision);
}

// Throws if the engine was not made with Updates::ThroughCounter.
void Engine::Publish() { m_counter.value().Set(m_revision); }

bool Engine::HasTakenRevision() const {
  vorn_version_info_t core{};
  Check(vorn_prefs_get_rules_version(nullptr, &core));
  return static_cast<std::int32_t>(core.version) == m_versions.at("core");
}

// A query of the rules' version reads the date of the manifest of "core", and fails without one.
void Engine::AddComponent(const std::string& name, const std::vector<RuleSetFolder::File>& files) {
  // A new name starts from 0 in the map, so its first version is 1.
  m_folder.AddComponent(name, ++m_versions[name], files, "date = '2001-09-09 01:46:40'");
}

void Engine::Start(const std::string& ruleSetFolder) {
  // Long brackets keep backslashes in the path as they are, but the path must not contain "]]".
  m_folder.Configure("configpath = [[" + ruleSetFolder + "]]");
  Restart();
}

// The suffix keeps global names apart between scripts. For number 100 the weights run from 100 %
// 97 + 0 = 3 to 3 + 19 = 22.
std::string GenerateScript(int number, int tag) {
  constexpr int kWords = 20;  // Which make about 2 KB.
  const std::string suffix = std::to_string(number) + "_" + std::to_string(tag);
  std::string script = "local weights_" + suffix + " = {";
  for (int word = 0; word < kWords; ++word) {
    script += " w" + std::to_string(word) + " = " + std::to_string(number % 97 + word) + ",";
  }
  script += " }\nfunction score_" + suffix + "(text)\n  local score = 0\n";
  for (int word = 0; word < kWords; ++word) {
    // The search is plain, so "word12" also contains "word1" and adds both weights.
    script += "  if string.find(text, \"word" + std::to_string(word) +
              "\", 1, true) then score = score + weights_" + suffix + ".w" + std::to_string(word) +
              " end\n";
  }
  return script + "  return score\nend\n";
}

std::function<double()> TimeScan(Messages messages) {
  return [messages = std::move(messages)] {
    // Trimmed before the clock starts, so its cost stays out of the result.
    malloc_trim(0);
    return Seconds([&] { Engine::Scan(messages); });
  };
}

}  // namespace ZazeDovo::Engine::Bench
