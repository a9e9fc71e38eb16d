#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "common/forksafety.h"
#include "http/useragent.h"
#include "vorncore/result.h"

namespace ZazeDovo::Engine::Updater {

// Fetches answers from the update server: once on the caller's thread, or on a request thread of
// its own. It neither reads nor paces them; that is up to its callbacks. One thread at a time calls
// it, and never the request thread, except for IsRunning.
//
// A run belongs to the thread that makes its request, or to the caller that holds a Requester for
// it. In a child that a fork made on another thread, no request runs: the thread that made it is
// the parent's, and is never waited for. In one that the run's own thread made, the run ends when
// the callback that forked returns, and nothing of it reaches the parent's connections.
class ZoClientSrvc final {
 public:
  // Makes the calling thread the run's while it lives, for the callbacks that come before the
  // request, until Start hands the run to its thread. Only while the client is idle.
  class Requester final {
   public:
    explicit Requester(ZoClientSrvc& client);
    ~Requester();
    Requester(const Requester&) = delete;
    Requester& operator=(const Requester&) = delete;

   private:
    ZoClientSrvc& m_client;
  };

  // All four are required. All but `onTerminate` run on the thread that makes the request.
  struct Callbacks {
    // Takes an answer, and may set the URI of the next request. True asks again at once, in a
    // single run too.
    std::function<bool(const Http::Response& response, Http::Uri& uri)> applyUpdate;
    // Takes the failure of a transfer or of `applyUpdate`. True goes on; false or a throw gives up.
    std::function<bool(vorn_result code)> onError;
    // Called by Stop before it waits for the thread, to wake the other callbacks.
    std::function<void()> onTerminate;
    std::function<void(double total, double received)> onProgress;
  };

  // A process has at most one client; a second raises VORN_E_UNEXPECTED.
  ZoClientSrvc(Http::Uri uri, Callbacks callbacks);
  ~ZoClientSrvc();

  // While a request or the thread runs, all of these raise VORN_E_UNEXPECTED.
  void SetUri(Http::Uri uri);
  void SetProxy(const std::string& proxy);
  void SetProxy(const std::string& proxy, const std::string& credentials);
  void SetTimeout(long seconds);
  void AddHeader(const std::string& line);  // For the next request only.

  // Starts the thread, for a single request or until it is stopped or gives up.
  void Start(bool single);

  // One request on this thread. Raises VORN_E_FAIL when `onError` gives up.
  void DoSingleUpdate();

  // Breaks off a transfer and waits for the thread, if there is one. Tells whether it still ran.
  bool Stop();

  // Raises VORN_E_FAIL in a child that the thread of the run forked: the run is the parent's. Each
  // callback that may fork calls it when the host returns.
  void EndRunOfParent() const;

  bool IsRunning() const { return m_running; }
  // In a child: whether a run of another thread of the parent was in progress at the fork.
  bool WasRunningAtFork() const { return m_runningAtFork; }

  // Lets a new client be made while this one is never destroyed, and keeps its hold on the HTTP
  // library.
  void Abandon();
  bool HasFailed() const { return m_failed; }

 private:
  // The one client's hold on the HTTP library, which must outlast the user agent.
  class LibraryScope final {
   public:
    LibraryScope();
    ~LibraryScope();
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;
  };

  void RequireIdle() const;
  void BeginRun();
  void RequestThreadProc(bool loop);
  bool Request();
  void ErrorHandler(vorn_result code);
  bool ProgressCallback(double total, double received);
  void ForgetRequestOfParent();

  const Callbacks m_callbacks;
  LibraryScope m_library;
  Http::UserAgent m_agent;
  Http::Uri m_uri;  // Belongs to the running request.
  std::atomic<bool> m_stop = false;
  std::atomic<bool> m_running = false;
  std::atomic<bool> m_failed = false;
  std::atomic<std::thread::id> m_requester;  // The thread that the run belongs to.
  bool m_runOfParent = false;                // Read and written by that thread alone.
  bool m_runningAtFork = false;
  std::thread m_thread;
  const Threads::AfterForkInChild m_afterFork{[this] { ForgetRequestOfParent(); }};
};

}  // namespace ZazeDovo::Engine::Updater
