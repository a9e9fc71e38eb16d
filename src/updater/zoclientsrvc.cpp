#include "updater/zoclientsrvc.h"

#include <mutex>
#include <new>
#include <optional>

#include "common/error.h"
#include "common/neverdestroyed.h"
#include "common/trace.h"

namespace ZazeDovo::Engine::Updater {
namespace {

constinit bool s_initialised = false;

// Held while libcurl starts or ends, which a fork waits for. Its failures are raised after it,
// since the trace takes a lock of the same kind.
Threads::ForkSafeMutex& GetLibraryMutex() {
  static const NeverDestroyed<Threads::ForkSafeMutex> mutex;
  return *mutex;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const Threads::ForkSafeMutex& libraryMutexAtLoad = GetLibraryMutex();

ZoClientSrvc::Callbacks Verified(ZoClientSrvc::Callbacks callbacks) {
  VerifyPointer(callbacks.applyUpdate);
  VerifyPointer(callbacks.onError);
  VerifyPointer(callbacks.onTerminate);
  VerifyPointer(callbacks.onProgress);
  return callbacks;
}

// Traces the exception that is being handled and gives the code that the error callback knows it
// by. Call it only inside a handler.
vorn_result TraceCurrentFailure() {
  try {
    throw;
  } catch (const VornResultException& error) {
    VORN_TRACE(error.what());
    return error.GetResult();
  } catch (const std::exception& error) {
    VORN_TRACE(error.what());
    return VORN_E_FAIL;
  } catch (...) {
    VORN_TRACE("Unknown exception");
    return VORN_E_UNKNOWN_EXCEPTION;
  }
}

// Runs `body`. An exception gives its code; the end of the thread passes (see CatchAll).
template <class Body>
std::optional<vorn_result> Attempt(Body&& body) {
  return CatchAll(
      [&] {
        body();
        return std::optional<vorn_result>();
      },
      [] { return std::optional(TraceCurrentFailure()); });
}

}  // namespace

ZoClientSrvc::LibraryScope::LibraryScope() {
  bool second = false;
  CURLcode started = CURLE_OK;
  {
    const std::scoped_lock lock(GetLibraryMutex());
    second = s_initialised;
    if (!second) started = Http::UserAgent::GlobalInit();
    s_initialised = second || started == CURLE_OK;
  }
  if (second) Raise(VORN_E_UNEXPECTED);
  Http::UserAgent::ThrowOnErr(started);
}

ZoClientSrvc::LibraryScope::~LibraryScope() {
  const std::scoped_lock lock(GetLibraryMutex());
  Http::UserAgent::GlobalCleanup();
  s_initialised = false;
}

ZoClientSrvc::Requester::Requester(ZoClientSrvc& client) : m_client(client) {
  client.m_runOfParent = false;
  client.m_requester = std::this_thread::get_id();
}

// Start has handed the run over, or it has ended.
ZoClientSrvc::Requester::~Requester() {
  std::thread::id self = std::this_thread::get_id();
  m_client.m_requester.compare_exchange_strong(self, std::thread::id());
}

ZoClientSrvc::ZoClientSrvc(Http::Uri uri, Callbacks callbacks)
    : m_callbacks(Verified(std::move(callbacks))), m_uri(std::move(uri)) {
  m_agent.SetProgressCallback(std::bind_front(&ZoClientSrvc::ProgressCallback, this));
}

ZoClientSrvc::~ZoClientSrvc() {
  TraceAndGoOn([this] { Stop(); });
}

void ZoClientSrvc::SetUri(Http::Uri uri) {
  RequireIdle();
  m_uri = std::move(uri);
}

void ZoClientSrvc::SetProxy(const std::string& proxy) {
  RequireIdle();
  m_agent.SetProxy(proxy);
}

void ZoClientSrvc::SetProxy(const std::string& proxy, const std::string& credentials) {
  RequireIdle();
  m_agent.SetProxy(proxy, credentials);
}

void ZoClientSrvc::SetTimeout(long seconds) {
  RequireIdle();
  m_agent.SetTimeout(seconds);
}

void ZoClientSrvc::AddHeader(const std::string& line) {
  RequireIdle();
  m_agent.AddHeader(line);
}

void ZoClientSrvc::Start(bool single) {
  BeginRun();
  try {
    m_thread = std::thread(&ZoClientSrvc::RequestThreadProc, this, !single);
    // Unless the thread has taken the run already, or even ended it.
    std::thread::id self = std::this_thread::get_id();
    m_requester.compare_exchange_strong(self, m_thread.get_id());
  } catch (...) {
    TraceCurrentException();
    m_failed = true;
    m_running = false;
    throw;
  }
}

void ZoClientSrvc::DoSingleUpdate() {
  BeginRun();
  RequestThreadProc(false);
  if (m_failed) Raise(VORN_E_FAIL);
}

bool ZoClientSrvc::Stop() {
  if (!m_thread.joinable()) return false;
  const bool wasRunning = m_running;
  m_stop = true;
  TraceAndGoOn(m_callbacks.onTerminate);
  m_thread.join();
  return wasRunning;
}

void ZoClientSrvc::RequireIdle() const {
  if (m_running) Raise(VORN_E_UNEXPECTED);
}

void ZoClientSrvc::BeginRun() {
  RequireIdle();
  if (m_thread.joinable()) m_thread.join();  // It has ended by itself.
  m_stop = false;
  m_failed = false;
  m_runOfParent = false;
  m_running = true;
}

// There is no pause between requests: the server paces them by holding each until it has news.
void ZoClientSrvc::RequestThreadProc(bool loop) {
  // Also when a callback ends the thread.
  m_requester = std::this_thread::get_id();
  const struct Ended {
    ZoClientSrvc& client;
    ~Ended() {
      client.m_requester = std::thread::id();
      client.m_running = false;
    }
  } ended{*this};
  while (!m_stop) {
    bool again = false;
    if (const auto failure = Attempt([&] { again = Request(); })) ErrorHandler(*failure);
    if (!loop && !again) break;
  }
}

bool ZoClientSrvc::Request() {
  Http::Response response;
  if (!m_agent.Request(m_uri, response)) m_stop = true;
  return !m_stop && m_callbacks.applyUpdate(response, m_uri);
}

void ZoClientSrvc::EndRunOfParent() const {
  if (m_runOfParent) Raise(VORN_E_FAIL);
}

void ZoClientSrvc::ErrorHandler(vorn_result code) {
  if (m_runOfParent) return;
  bool goOn = false;
  Attempt([&] { goOn = m_callbacks.onError(code); });
  if (goOn) return;
  m_stop = true;
  m_failed = true;
}

bool ZoClientSrvc::ProgressCallback(double total, double received) {
  Attempt([&] { m_callbacks.onProgress(total, received); });
  return m_stop;
}

// Of the parent's threads only the one that forked goes on in the child. The handle of another is
// forgotten without its destructor, which would end the process: joining it would wait for ever.
// Where the run's own thread forked, from a callback, the run is the parent's: it ends, with a
// failure, once the callback returns, before its request or with the transfer in progress broken
// off without a word to the server. Otherwise the thread that would end the run is gone.
void ZoClientSrvc::ForgetRequestOfParent() {
  const std::thread::id self = std::this_thread::get_id();
  if (m_thread.get_id() != self) new (&m_thread) std::thread;
  if (m_requester == self) {
    m_runOfParent = true;
    m_stop = true;
    m_failed = true;
    return;
  }
  m_requester = std::thread::id();
  m_runningAtFork |= m_running.load();
  m_running = false;
}

void ZoClientSrvc::Abandon() {
  const std::scoped_lock lock(GetLibraryMutex());
  s_initialised = false;
}

}  // namespace ZazeDovo::Engine::Updater
