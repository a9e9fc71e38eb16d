#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/debuginfo.h"
#include "common/forksafety.h"
#include "ruleset/componentindex.h"
#include "updater/backoff.h"
#include "updater/folderlock.h"
#include "updater/rulesetserver.h"
#include "updater/updaterequest.h"
#include "updater/zoclientsrvc.h"
#include "vorncore/updater.h"

namespace ZazeDovo::Engine::Updater {

class ZoDecoder;

// The object behind vorncore/updater.h, which says what its operations promise. The host reaches
// it through a Call, which lets in the calls of one thread at a time. While the request thread
// runs, all state belongs to that thread, so a call that is refused touches none of it.
class UpdateManager final {
 public:
  // As the host passes them; the first three must not be null.
  struct Settings {
    const char* baseUri;
    const char* namedChannel;
    const char* rulesFolderPath;
    vorn_update_mode mode;
    const char* proxy = nullptr;
    const char* proxyCredentials = nullptr;
    std::chrono::microseconds backOffSecond = std::chrono::seconds(1);
  };

  // One call of the host's, for the whole of it, and the manager of the process that it calls,
  // which is destroyed when the process exits. Raises VORN_E_UPDATER_NOT_INITIALIZED when there is
  // no manager (VORN_E_UPDATER_ALREADY_INITIALIZED when there is one, for a call that creates it),
  // and then VORN_E_UPDATER_RUNNING while a call is in progress. A thread inside a callback of the
  // updater's is let in: the operations refuse it themselves. The call's mark goes when it returns,
  // throws or ends its thread, and is forgotten in a child forked on another thread.
  class Call final {
   public:
    enum class Kind { Use, Create };

    explicit Call(const DebugInfo& site = DebugInfo::Here(), Kind kind = Kind::Use);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Not for a call of kind Create.
    UpdateManager* operator->() const { return m_manager; }

    // Makes the manager. Only for a call of kind Create.
    void Create(const Settings& settings);
    // Stops the service and destroys the manager before the call's mark goes, so that the next
    // call finds neither the manager nor its client.
    void Destroy();

   private:
    UpdateManager* m_manager = nullptr;
    bool m_marked = false;  // Whether this call took the mark, and gives it back.
  };

  explicit UpdateManager(const Settings& settings);

  // Each run that writes the folder holds it, and a second updater waits this long for it.
  static constexpr std::chrono::seconds kFolderWait{5};

  void Update(vorn_update_flags flags, vorn_update_progress_callback progress, void* context);
  void Start(vorn_update_flags flags, vorn_update_data_callback data, void* dataContext,
             vorn_update_progress_callback progress, void* progressContext);
  void Stop();
  void ApplyUpdate(const char* data, std::size_t size);

  // In a child: whether another thread of the parent ran a request of this manager's at the fork.
  bool WasRequestingAtFork() const { return m_client.WasRunningAtFork(); }
  // In a child: whether another thread of the parent was changing the index or the rule set at the
  // fork. Update, start and apply then refuse with VORN_E_UPDATER_RUNNING, as that thread's run
  // never ends here; stop and uninitialize still work.
  bool WasChangedAtFork() const { return m_changedAtFork; }
  // For a manager that a child keeps and never destroys, since another thread of the parent may
  // have left it half changed: a new one may then be made.
  void Abandon() { m_client.Abandon(); }

 private:
  struct HostCallbacks {
    vorn_update_progress_callback progress = nullptr;
    void* progressContext = nullptr;
    vorn_update_data_callback data = nullptr;
    void* dataContext = nullptr;
  };

  // The folder is held while its index is read and the counter is set for the first time.
  UpdateManager(const Settings& settings, const FolderLock& lock);

  bool IsLooping() const;
  bool IsServerMode() const;
  bool IsPublishing() const;
  bool IsPeriodic() const;

  ZoClientSrvc::Callbacks GetClientCallbacks();
  ComponentErrorCallback GetComponentErrorCallback();
  void ConfigureClient(const Settings& settings);
  void AddClientIdentifier();

  // Marks the calling thread, while it lives, as the one that changes the index and the rule set.
  class Changing;
  void NoteChangeOfParent();
  void RefuseHalfChanged() const;

  FolderLock LockFolder() const;
  bool FollowFolder(const FolderLock& lock);

  bool IsUpdateDue();
  void PrepareRequest(vorn_update_flags flags);
  Http::Uri BuildUri(RequestFlags flags = {}) const;

  bool ApplyUpdateCallback(const Http::Response& response, Http::Uri& uri);
  bool DoApplyUpdate(std::string_view response, Http::Uri* nextUri);
  bool Install(const ZoDecoder& decoder, Http::Uri* nextUri);
  bool AskAgain(Http::Uri& nextUri);
  void ReloadRulesetServer();
  void DoUpdateCallback(std::string_view response) const;
  void OnComponentError(vorn_result code, const char* message, const std::string& component);
  bool HandleUpdateError(vorn_result code);

  void NotifyProgress(vorn_update_progress value, bool force = false,
                      const vorn_update_info* info = nullptr);
  void ReportVersion(bool force);

  const Http::Uri m_baseUri;
  const std::string m_namedChannel;
  const std::string m_rulesFolderPath;
  const vorn_update_mode m_mode;

  RuleSet::ComponentIndex m_componentIndex;
  std::uint64_t
      m_folderGeneration;  // The folder's count of runs when this one last read or wrote it.
  std::optional<RuleSetServer> m_ruleSetServer;
  ComponentFailures m_failedComponents;  // Those of the last answer, for the next request.
  BackOff m_backOff;

  HostCallbacks m_host;
  vorn_update_progress m_lastProgress = VORN_UPDATE_UP_TO_DATE;
  bool m_started = false;
  int m_staleAnswers = 0;       // In a row: answers for what another updater had changed since.
  RequestFlags m_requestFlags;  // Those of the request in progress, which a stale answer repeats.

  std::atomic<std::thread::id> m_changer;  // The thread inside a Changing, or none.
  bool m_changedAtFork = false;
  const Threads::AfterForkInChild m_afterFork{[this] { NoteChangeOfParent(); }};

  ZoClientSrvc m_client;  // Last, so that its thread has ended before anything else goes.
};

}  // namespace ZazeDovo::Engine::Updater
