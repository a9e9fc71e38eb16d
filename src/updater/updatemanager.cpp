#include "updater/updatemanager.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "common/clibrary.h"
#include "common/error.h"
#include "common/forksafety.h"
#include "common/hostcallback.h"
#include "common/neverdestroyed.h"
#include "common/numeric.h"
#include "common/preferenceset.h"
#include "common/trace.h"
#include "updater/updateapplier.h"
#include "updater/zodecoder.h"

namespace ZazeDovo::Engine::Updater {
namespace {

constexpr long kDefaultTimeout = 600;
// Answers in a row that other updaters make stale before a run gives up: asking more often would
// only wait for them.
constexpr int kStaleAnswers = 3;

// A call from the host's callback would make the request thread wait for itself, or pull the state
// from under the call that is in progress.
void RefuseInHostCallback(const DebugInfo& site = DebugInfo::Here()) {
  RefuseInCallbackOf(Caller::Updater, site);
}

// Runs `body`; whatever it throws is traced and raised as `code`.
template <class Body>
void FailAs(vorn_result code, Body&& body, const DebugInfo& site = DebugInfo::Here()) {
  if (!TraceAndGoOn(body, site)) Raise(code, site);
}

long GetConfiguredTimeout() {
  const double seconds = Common::Config::GetConfigNumber("sockConnTimeout").value_or(-1);
  if (!(seconds >= 0)) return kDefaultTimeout;
  return std::min(Saturate<long>(seconds), Http::UserAgent::kMaxTimeout);
}

// The manager, and the mark of the host's call in progress: the thread that makes it, or none.
// The lock is there for calls on other threads, and for the exit handler.
class Holder final {
 public:
  // What UpdateManager::Call is let in with, or the code that refuses it.
  struct Entry {
    std::optional<vorn_result> refusal;
    UpdateManager* manager = nullptr;
    bool marked = false;
  };

  Entry Enter(bool creates) {
    const bool inCallback = IsInCallbackOf(Caller::Updater);
    const std::thread::id self = std::this_thread::get_id();
    const std::scoped_lock lock(m_mutex);
    if (creates && m_manager) return {VORN_E_UPDATER_ALREADY_INITIALIZED};
    if (!creates && !m_manager) return {VORN_E_UPDATER_NOT_INITIALIZED};
    if (inCallback) return {std::nullopt, m_manager.get()};
    if (m_caller != std::thread::id()) return {VORN_E_UPDATER_RUNNING};
    m_caller = self;
    return {std::nullopt, m_manager.get(), true};
  }

  void Leave() {
    const std::scoped_lock lock(m_mutex);
    m_caller = std::thread::id();
  }

  bool HasManager() const {
    const std::scoped_lock lock(m_mutex);
    return m_manager != nullptr;
  }

  // The manager that it replaces is destroyed after the lock is let go, unless another thread of
  // the parent was inside it at the fork that made this process: that thread may have left it half
  // changed, so it is kept, and the parent's process-wide hold on libcurl with it. Giving that up
  // takes libcurl's lock, which may not nest in this one.
  void Set(std::unique_ptr<UpdateManager> manager) {
    bool inUseAtFork = false;
    {
      const std::scoped_lock lock(m_mutex);
      m_manager.swap(manager);
      m_owner = getpid();
      inUseAtFork = std::exchange(m_inUseAtFork, false);
    }
    if (manager && (inUseAtFork || manager->WasRequestingAtFork() || manager->WasChangedAtFork())) {
      manager->Abandon();
      Threads::KeepInChild(std::shared_ptr<UpdateManager>(std::move(manager)));
    }
  }

  bool WasSetByThisProcess() const { return m_owner == getpid(); }

 private:
  // The child has only the thread that forked. A call of another thread's goes on in the parent
  // alone; one of the forking thread's own ends in the child when its callback returns.
  void ForgetCallOfParent() {
    const std::scoped_lock lock(m_mutex);
    if (m_caller == std::this_thread::get_id()) return;
    m_inUseAtFork |= m_caller != std::thread::id();
    m_caller = std::thread::id();
  }

  mutable Threads::ForkSafeMutex m_mutex;
  std::unique_ptr<UpdateManager> m_manager;
  std::thread::id m_caller;
  bool m_inUseAtFork = false;  // In a child: another thread of the parent was inside the manager.
  std::atomic<pid_t> m_owner = 0;
  const Threads::AfterForkInChild m_afterFork{[this] { ForgetCallOfParent(); }};
};

Holder& GetHolder() {
  static const NeverDestroyed<Holder> holder;
  return *holder;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const Holder& holderAtLoad = GetHolder();

// A forked child has no request thread to wait for, and the shared counter is its parent's. While
// another thread's call is in progress, its refusal is traced and the exit goes on.
void DestroyAtExit() {
  if (GetHolder().WasSetByThisProcess() && GetHolder().HasManager()) {
    TraceAndGoOn([] { UpdateManager::Call().Destroy(); });
  }
}

// Exit handlers run in reverse order, and the request thread must end before OpenSSL's runs. Not
// with the library, so that the host's own handlers that come before the first updater run after
// it. A child forked while another thread registers it registers it anew: a once flag starts over
// in a child, where a static would wait for good.
constinit std::once_flag exitHandlerRegistered;

void RegisterExitHandler() {
  std::call_once(exitHandlerRegistered, [] {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    std::atexit(DestroyAtExit);
  });
}

FolderLock LockFolderOf(const UpdateManager::Settings& settings) {
  VerifyPointer(settings.baseUri);
  VerifyPointer(settings.namedChannel);
  return FolderLock(VerifyPointer(settings.rulesFolderPath), UpdateManager::kFolderWait);
}

RuleSet::ComponentIndex OpenIndex(const UpdateManager::Settings& settings) {
  VORN_TRACE("BaseUri=", HideUserInfo(settings.baseUri));
  VORN_TRACE("NamedChannel=", settings.namedChannel);
  VORN_TRACE("RulesFolderPath=", settings.rulesFolderPath);
  VORN_TRACE("UpdateMode=", static_cast<int>(settings.mode));
  return {settings.rulesFolderPath, RuleSet::ComponentIndex::FileExist::CreateIfMissing};
}

}  // namespace

UpdateManager::Call::Call(const DebugInfo& site, Kind kind) {
  const Holder::Entry entry = GetHolder().Enter(kind == Kind::Create);
  if (entry.refusal) Raise(*entry.refusal, site);
  m_manager = entry.manager;
  m_marked = entry.marked;
}

UpdateManager::Call::~Call() {
  if (m_marked) GetHolder().Leave();
}

void UpdateManager::Call::Create(const Settings& settings) {
  Common::SetLocaleFromEnvironment();
  GetHolder().Set(std::make_unique<UpdateManager>(settings));
  RegisterExitHandler();
}

// The thread ends first, so that its last callbacks still find the manager.
void UpdateManager::Call::Destroy() {
  RefuseInHostCallback();
  m_manager->m_client.Stop();
  m_manager = nullptr;
  GetHolder().Set(nullptr);
}

UpdateManager::UpdateManager(const Settings& settings)
    : UpdateManager(settings, LockFolderOf(settings)) {}

UpdateManager::UpdateManager(const Settings& settings, const FolderLock& lock)
    : m_baseUri(VerifyPointer(settings.baseUri)),
      m_namedChannel(VerifyPointer(settings.namedChannel)),
      m_rulesFolderPath(VerifyPointer(settings.rulesFolderPath)),
      m_mode(settings.mode),
      m_componentIndex(OpenIndex(settings)),
      m_folderGeneration(lock.GetGeneration()),
      m_backOff(settings.backOffSecond),
      m_client(BuildUri(), GetClientCallbacks()) {
  ConfigureClient(settings);
  if (IsPublishing()) m_ruleSetServer.emplace(m_componentIndex, GetComponentErrorCallback());
  if (IsPeriodic()) RuleSetServer::Check(m_componentIndex, GetComponentErrorCallback());
}

void UpdateManager::Update(vorn_update_flags flags, vorn_update_progress_callback progress,
                           void* context) {
  RefuseInHostCallback();
  if (IsServerMode() || m_client.IsRunning()) Raise(VORN_E_UNEXPECTED);
  RefuseHalfChanged();
  if (!IsUpdateDue()) return;

  m_host = {progress, context};
  const struct Forget {
    HostCallbacks& host;
    ~Forget() { host = {}; }
  } forget{m_host};
  const ZoClientSrvc::Requester requester(m_client);
  PrepareRequest(flags);
  m_client.DoSingleUpdate();
  if (m_backOff.GetLastError() != 0) Raise(m_backOff.GetLastError());
}

void UpdateManager::Start(vorn_update_flags flags, vorn_update_data_callback data,
                          void* dataContext, vorn_update_progress_callback progress,
                          void* progressContext) {
  if (!IsServerMode()) Raise(VORN_E_UNEXPECTED);
  if (m_client.IsRunning()) Raise(VORN_E_UPDATER_RUNNING);
  RefuseInHostCallback();
  RefuseHalfChanged();

  m_started = true;
  m_host = {progress, progressContext, data, dataContext};
  const ZoClientSrvc::Requester requester(m_client);
  if (m_componentIndex.FindCoreVersion()) ReportVersion(false);
  if (!IsLooping() && !IsUpdateDue()) return ReportVersion(true);
  PrepareRequest(flags);
  m_client.Start(!IsLooping());
}

void UpdateManager::Stop() {
  RefuseInHostCallback();
  if (!IsServerMode()) Raise(VORN_E_UNEXPECTED);
  if (!m_started) Raise(VORN_E_UPDATER_NOT_STARTED);
  m_client.Stop();
  m_started = false;
  m_host = {};
}

void UpdateManager::ApplyUpdate(const char* data, std::size_t size) {
  RefuseInHostCallback();
  VerifyPointer(data);
  if (m_mode != VORN_UPDATE_MODE_SINGLE_RELAYED) Raise(VORN_E_UNEXPECTED);
  RefuseHalfChanged();
  const ZoClientSrvc::Requester requester(m_client);
  DoApplyUpdate({data, size}, nullptr);
  if (!m_failedComponents.empty()) Raise(m_failedComponents.begin()->second);
}

bool UpdateManager::IsLooping() const {
  return m_mode == VORN_UPDATE_MODE_SERVICE || m_mode == VORN_UPDATE_MODE_SERVICE_RELAY;
}

bool UpdateManager::IsServerMode() const {
  return IsLooping() || m_mode == VORN_UPDATE_MODE_PERIODIC_SERVICE;
}

bool UpdateManager::IsPublishing() const {
  return IsLooping() || m_mode == VORN_UPDATE_MODE_SINGLE ||
         m_mode == VORN_UPDATE_MODE_SINGLE_RELAYED;
}

bool UpdateManager::IsPeriodic() const {
  return m_mode == VORN_UPDATE_MODE_PERIODIC_SINGLE || m_mode == VORN_UPDATE_MODE_PERIODIC_SERVICE;
}

ZoClientSrvc::Callbacks UpdateManager::GetClientCallbacks() {
  return {
      .applyUpdate = std::bind_front(&UpdateManager::ApplyUpdateCallback, this),
      .onError =
          [this](vorn_result code) {
            bool goOn = false;
            TraceAndGoOn([&] { goOn = HandleUpdateError(code); });
            return goOn;
          },
      .onTerminate = [this] { m_backOff.Terminate(); },
      .onProgress =
          [this](double /*total*/, double received) {
            if (received > 0) NotifyProgress(VORN_UPDATE_RECEIVING);
          },
  };
}

ComponentErrorCallback UpdateManager::GetComponentErrorCallback() {
  return std::bind_front(&UpdateManager::OnComponentError, this);
}

void UpdateManager::ConfigureClient(const Settings& settings) {
  if (settings.proxy) {
    VORN_TRACE("Proxy=", HideUserInfo(settings.proxy));
    if (settings.proxyCredentials) {
      m_client.SetProxy(settings.proxy, settings.proxyCredentials);
    } else {
      m_client.SetProxy(settings.proxy);
    }
  }
  if (IsPeriodic()) AddClientIdentifier();
  m_client.SetTimeout(GetConfiguredTimeout());
}

// It goes with the first request only, even if that fails. A line end in it would begin a header of
// the index file's choosing.
void UpdateManager::AddClientIdentifier() {
  const std::string& identifier = m_componentIndex.GetCguid();
  if (identifier.empty() || identifier.find_first_of("\r\n") != std::string::npos) return;
  const std::string line = "X-ZO3-Client-UID: " + identifier;
  VORN_TRACE("Setting HTTP Header: ", line);
  m_client.AddHeader(line);
}

class UpdateManager::Changing final {
 public:
  explicit Changing(UpdateManager& manager) : m_manager(manager) {
    m_manager.m_changer = std::this_thread::get_id();
  }
  ~Changing() { m_manager.m_changer = std::thread::id(); }
  Changing(const Changing&) = delete;
  Changing& operator=(const Changing&) = delete;

 private:
  UpdateManager& m_manager;
};

// Only the thread that forked goes on in a child. A change that another thread was making stays
// half made there, and the index and the rule set with it.
void UpdateManager::NoteChangeOfParent() {
  const std::thread::id changer = m_changer;
  if (changer == std::thread::id() || changer == std::this_thread::get_id()) return;
  m_changedAtFork = true;
  m_changer = std::thread::id();
}

void UpdateManager::RefuseHalfChanged() const {
  if (m_changedAtFork) Raise(VORN_E_UPDATER_RUNNING);
}

FolderLock UpdateManager::LockFolder() const { return {m_rulesFolderPath, kFolderWait}; }

// True when another updater has changed the folder since this one last read or wrote it: the
// index is then read again.
bool UpdateManager::FollowFolder(const FolderLock& lock) {
  const std::uint64_t generation = lock.GetGeneration();
  if (generation == m_folderGeneration) return false;
  VORN_TRACE("Another updater has changed ", m_rulesFolderPath, ": reading its index again");
  m_componentIndex = RuleSet::ComponentIndex(m_rulesFolderPath,
                                             RuleSet::ComponentIndex::FileExist::CreateIfMissing);
  m_folderGeneration = generation;
  return true;
}

// Stores the removal of failed components first. That is no update, and must not put the next off.
bool UpdateManager::IsUpdateDue() {
  if (!m_failedComponents.empty()) {
    const Changing changing(*this);
    const FolderLock lock = LockFolder();
    if (!FollowFolder(lock)) {
      m_folderGeneration = lock.RaiseGeneration();
      m_componentIndex.Rewrite();
    }
  }
  return m_componentIndex.IsUpdateDue();
}

void UpdateManager::PrepareRequest(vorn_update_flags flags) {
  m_requestFlags = {.full = (flags & VORN_UPDATE_FULL) != 0, .keepAlive = IsLooping()};
  m_client.SetUri(BuildUri(m_requestFlags));
  NotifyProgress(VORN_UPDATE_CHECKING, true);
  m_backOff.Rearm();
  m_staleAnswers = 0;
}

Http::Uri UpdateManager::BuildUri(RequestFlags flags) const {
  const std::string query =
      BuildQuery(m_namedChannel, m_componentIndex.GetComponents(), m_failedComponents, flags);
  VORN_TRACE("Built uri: ", HideUserInfo(m_baseUri), query);
  return m_baseUri + query;
}

bool UpdateManager::ApplyUpdateCallback(const Http::Response& response, Http::Uri& uri) {
  const bool again = DoApplyUpdate(response, &uri);
  if (m_failedComponents.empty()) m_backOff.ClearError();
  return again;
}

bool UpdateManager::DoApplyUpdate(std::string_view response, Http::Uri* nextUri) {
  NotifyProgress(VORN_UPDATE_RECEIVING);
  bool installed = false;
  {
    const Changing changing(*this);
    m_failedComponents.clear();
    const ZoDecoder decoder(response, GetComponentErrorCallback());
    installed = Install(decoder, nextUri);
    if (!installed) m_failedComponents.clear();  // Those of an answer that is not installed.
  }
  if (!installed) return AskAgain(*nextUri);
  m_staleAnswers = 0;

  if (!m_failedComponents.empty()) {
    const vorn_result first = m_failedComponents.begin()->second;
    if (!HandleUpdateError(first)) Raise(first);
  }
  ReportVersion(false);
  DoUpdateCallback(response);
  if (IsLooping()) NotifyProgress(VORN_UPDATE_CHECKING);
  return false;
}

// From the index to the clean-up, under the folder's lock, but not its back-off or the host's last
// callbacks. False, with nothing installed, when the answer was fetched and brings packages, and
// the folder has changed since this updater read it: they were made for what it held then. An
// answer that the host hands in is applied to the folder as it is.
bool UpdateManager::Install(const ZoDecoder& decoder, Http::Uri* nextUri) {
  const FolderLock lock = LockFolder();
  if (FollowFolder(lock) && nextUri && !decoder.GetZoFiles().empty()) return false;
  if (IsPeriodic()) m_componentIndex.SetUpdatePeriod(decoder.GetUpdatePeriod());

  using Counter = UpdateApplier::Counter;
  UpdateApplier applier(m_componentIndex, m_rulesFolderPath,
                        IsPublishing() ? Counter::Owned : Counter::NotOwned);
  bool committed = false;
  FailAs(VORN_E_UPDATE_APPLY, [&] {
    NotifyProgress(VORN_UPDATE_APPLYING);
    // Counted before anything is written, so that a run that fails half-way is counted too.
    if (!decoder.GetZoFiles().empty() || m_componentIndex.IsChanged()) {
      m_folderGeneration = lock.RaiseGeneration();
    }
    committed = applier.ApplyUpdate(decoder.GetZoFiles(), GetComponentErrorCallback());
  });
  // Up to here a failure repeats the request. From here on that would ask for what is installed.
  if (nextUri) {
    m_requestFlags = {};
    *nextUri = BuildUri(m_requestFlags);
  }
  if (committed) {
    ReloadRulesetServer();
    applier.DeleteObsoleteFiles();
  }
  return true;
}

// The request is made again, with its own flags, for the folder as it is now, unless no update is
// due any more. True asks again.
bool UpdateManager::AskAgain(Http::Uri& nextUri) {
  nextUri = BuildUri(m_requestFlags);
  if (!IsLooping() && !m_componentIndex.IsUpdateDue()) {
    ReportVersion(false);
    return false;
  }
  if (++m_staleAnswers == kStaleAnswers) {
    m_staleAnswers = 0;  // A service asks as many times again after its back-off.
    Raise(VORN_E_UPDATER_RUNNING);
  }
  NotifyProgress(VORN_UPDATE_CHECKING);
  return true;
}

void UpdateManager::ReloadRulesetServer() {
  FailAs(VORN_E_UPDATE_RELOAD, [this] {
    NotifyProgress(VORN_UPDATE_RELOADING);
    if (m_ruleSetServer) m_ruleSetServer->Reload(m_componentIndex);
  });
}

void UpdateManager::DoUpdateCallback(std::string_view response) const {
  if (m_mode != VORN_UPDATE_MODE_SERVICE_RELAY) return;
  FailAs(VORN_E_UPDATE_CALLBACK, [&] {
    CallHost<Caller::Updater>(m_host.data, response.data(), response.size(), m_host.dataContext);
  });
  m_client.EndRunOfParent();
}

// A damaged component leaves the index, even if its old version is sound: a request without a
// version for it is how the server is asked for all of it.
void UpdateManager::OnComponentError(vorn_result code, const char* message,
                                     const std::string& component) {
  m_failedComponents[component] = code;
  VORN_TRACE(m_ruleSetServer ? "Update of " : "Load of ", component, " Failed with error ",
             message ? message : "?", " ", Hex{code});
  if (IsComponentDamage(code)) m_componentIndex.RemoveComponent(component);
}

// False when the service must end.
bool UpdateManager::HandleUpdateError(vorn_result code) {
  const vorn_update_info info{code, nullptr, 0};
  NotifyProgress(VORN_UPDATE_FAILED, false, &info);
  m_backOff.RecordError(code);
  if (IsStopCode(code)) return false;
  if (IsLooping()) {
    m_backOff.Wait(m_backOff.DrawWait());
    NotifyProgress(VORN_UPDATE_CHECKING, true);
  }
  return true;
}

void UpdateManager::NotifyProgress(vorn_update_progress value, bool force,
                                   const vorn_update_info* info) {
  if (value == m_lastProgress && !force) return;
  m_lastProgress = value;
  CallHost<Caller::Updater>(m_host.progress, value, info, m_host.progressContext);
  m_client.EndRunOfParent();
}

// A delete package or a damaged component can take "core" out of the index: its version is then 0.
void UpdateManager::ReportVersion(bool force) {
  const std::string versions = m_componentIndex.GetVersionString();
  const vorn_update_info info{0, versions.c_str(), m_componentIndex.FindCoreVersion().value_or(0)};
  NotifyProgress(VORN_UPDATE_UP_TO_DATE, force, &info);
}

}  // namespace ZazeDovo::Engine::Updater
