#include "engineinterface/interface.h"

#include <atomic>
#include <optional>

#include "common/clibrary.h"
#include "common/forksafety.h"
#include "common/hostcallback.h"
#include "common/localeconfig.h"
#include "common/neverdestroyed.h"
#include "common/preferenceset.h"
#include "engineinterface/maildump.h"
#include "engineinterface/prefsset.h"
#include "html/entitymap.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

namespace Config = Common::Config;

constexpr DWORD kDefaultStartLimit = 255;

// Read without the mutex, by every C function.
constinit std::atomic<Interface*> instance = nullptr;

// Held across a load of the rule set, so a child forked meanwhile finds it free.
struct Starts {
  Threads::LongHeldMutex mutex;
  DWORD count = 0;
  std::optional<DWORD> limit;
};

Starts& GetStarts() {
  static const NeverDestroyed<Starts> starts;
  return *starts;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const Starts& startsAtLoad = GetStarts();

DWORD ReadStartLimit() {
  const auto limit = Config::GetConfigNumber("maxinitcount");
  return limit && !std::isnan(*limit) ? Narrow<DWORD>(*limit) : kDefaultStartLimit;
}

void SetUpProcess(const char* configFolder) {
  Common::SetLocaleFromEnvironment();
  Config::LoadConfigFile(configFolder);  // A missing or broken file is no error.
  if (!Trace::ConfigureFromConfig()) Raise(VORN_E_TRACE_SETUP);
  Config::LocaleConfig::Init();
}

// So that the first scan finds them ready.
void InitialiseDefaults() {
  PrefsSet::GetDefault();
  Html::GetEntityMap();
}

const RuleSet::ManifestFile& FindCoreManifest(const RuleSet::LoadedRuleSet& ruleSet) {
  const auto core = ruleSet.GetManifests().find("core");
  if (core == ruleSet.GetManifests().end()) Raise(VORN_E_UNEXPECTED);
  return core->second;
}

void DumpMailIfAsked(std::string_view message, const RuleSet::LoadedRuleSet& ruleSet) {
  const auto dumpMail = Config::GetConfigValue("dumpMail");
  if (!dumpMail || !dumpMail->Get<bool>()) return;
  DumpMailWithCompleteVersion(message, FindCoreManifest(ruleSet).GetVersion(),
                              ruleSet.GetComponentIndex().GetVersionString());
}

}  // namespace

// A callback of the engine's may neither start nor end it: the last uninit waits for the callback
// to return, and on the loading thread it would wait for its own thread.
void Interface::Create(const char* configFolder) {
  RefuseInCallbackOf(Caller::Engine);
  Starts& starts = GetStarts();
  const std::scoped_lock lock(starts.mutex);
  // Read once, and before the file is loaded: only a configuration that the updater has loaded
  // can set the limit.
  if (!starts.limit) starts.limit = ReadStartLimit();
  if (starts.count >= *starts.limit) Raise(VORN_E_UNEXPECTED);
  if (starts.count == 0) {
    SetUpProcess(configFolder);
    std::unique_ptr<Interface> engine(new Interface);
    InitialiseDefaults();
    instance = engine.release();
  }
  ++starts.count;
}

void Interface::Destroy() {
  RefuseInCallbackOf(Caller::Engine);
  Starts& starts = GetStarts();
  const std::scoped_lock lock(starts.mutex);
  if (starts.count == 0) Raise(VORN_E_UNEXPECTED);
  if (--starts.count > 0) return;
  // Before anything goes: from here on no callback of the host's runs, and a load on the engine's
  // thread ends at its next file, still with the engine there and the trace on.
  const std::unique_ptr<Interface> engine(instance.load());
  engine->m_rulesManager.Stop();
  instance = nullptr;
  Trace::Reset();
}

Interface& Interface::GetInstance(const DebugInfo& site) {
  Interface* engine = instance;
  if (!engine) Raise(VORN_E_NOT_INITIALIZED, site);
  return *engine;
}

Interface::Interface() {
  if (const auto folder = Config::GetConfigText("configpath")) {
    LoadRuleSet(*folder);
    m_loadedFromConfig = true;
  }
}

void Interface::Scan(Scanner::ScanId& scanId, std::string_view message,
                     Scanner::CompletionCallback onCompletion,
                     Scanner::RuleFiredCallback onRuleFired, const PrefsSet& prefs,
                     const std::shared_ptr<DecompositionTree::NodeData>& connectionData) {
  auto ruleSet = m_rulesManager.GetRuleSet();
  TraceAndGoOn([&] { DumpMailIfAsked(message, *ruleSet); });
  m_scanEngine.Scan(message, scanId, std::move(ruleSet), onCompletion, onRuleFired, prefs,
                    connectionData);
}

void Interface::LoadRuleSet(const std::string& folder) {
  if (m_loadedFromConfig) return;
  if (folder.empty()) Raise(VORN_E_EMPTY_RULE_SET_PATH);
  m_rulesManager.LoadRuleSet(folder);
}

void Interface::ReloadRuleSet() {
  TraceAndRethrow([this] { m_rulesManager.ReloadRuleSet(); });
}

std::string Interface::GetRulesAsXml() { return m_rulesManager.GetRuleSet()->GetRulesAsXml(); }

std::shared_ptr<const RuleSet::ManifestFile> Interface::GetCoreManifestFile() {
  const auto ruleSet = m_rulesManager.GetRuleSet();
  return {ruleSet, &FindCoreManifest(*ruleSet)};
}

}  // namespace ZazeDovo::Engine::EngineInterface
