#include "http/useragent.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <type_traits>

#include "common/error.h"
#include "common/trace.h"

namespace ZazeDovo::Engine::Http {
namespace {

constexpr int kLastNumberedError = 80;

// An endless answer fails the transfer before it has taken all the memory.
constexpr std::size_t kMaxResponseSize = std::numeric_limits<std::int32_t>::max();

// Puts the pieces of one transfer together.
class ResponseCollector final {
 public:
  explicit ResponseCollector(Response& response) : m_response(response) {}

  void AddHeaderLine(std::string_view line) {
    if (m_bodyBegun) return;  // A trailer is no part of the body that it follows.
    if (m_atBlockStart && !FindStatusLines(line).empty()) {
      VORN_TRACE("HTTP Response Code :", line);
      m_response.clear();
    }
    m_atBlockStart = line == "\r\n" || line == "\n";
    Append(line);
  }

  void AddBodyPiece(std::string_view piece) {
    m_bodyBegun = true;
    Append(piece);
  }

 private:
  void Append(std::string_view piece) {
    if (m_response.size() + piece.size() > kMaxResponseSize) Raise(VORN_E_UNEXPECTED);
    m_response += piece;
  }

  Response& m_response;
  bool m_atBlockStart = true;
  bool m_bodyBegun = false;
};

// No exception may pass through libcurl, which calls these two.

template <void (ResponseCollector::*Add)(std::string_view)>
std::size_t WriteDataCallbackProc(char* data, std::size_t size, std::size_t count, void* context) {
  const std::string_view piece(data, size * count);
  auto& collector = *static_cast<ResponseCollector*>(context);
  return TraceAndGoOn([&] { (collector.*Add)(piece); }) ? piece.size() : 0;
}

int ProgressCallbackProc(void* context, curl_off_t total, curl_off_t received,
                         curl_off_t /*uploadTotal*/, curl_off_t /*uploaded*/) {
  const auto& callback = *static_cast<UserAgent::ProgressCallback*>(context);
  bool stop = true;
  TraceAndGoOn([&] { stop = callback(static_cast<double>(total), static_cast<double>(received)); });
  return stop ? 1 : 0;
}

// A renegotiation is a second handshake, the certificates' times and all, once the connection is
// made and no longer marked. It holds for each TLS connection, an HTTPS proxy's too. A peer that
// insists on one fails the transfer.
CURLcode RefuseRenegotiation(CURL* /*handle*/, void* context, void* /*data*/) {
  SSL_CTX_set_options(static_cast<SSL_CTX*>(context), SSL_OP_NO_RENEGOTIATION);
  return CURLE_OK;
}

}  // namespace

template <class Value>
void UserAgent::SetOption(CURLoption option, Value value) {
  if (m_handleOfParent) LeaveHandleToParent();
  // The function is variadic, and reads every number as a long.
  using Argument = std::conditional_t<std::is_pointer_v<Value>, Value, long>;
  ThrowOnErr(curl_easy_setopt(m_handle.get(), option, static_cast<Argument>(value)));
}

CURLcode UserAgent::GlobalInit() { return curl_global_init(CURL_GLOBAL_ALL); }

void UserAgent::GlobalCleanup() { curl_global_cleanup(); }

void UserAgent::ThrowOnErr(int code) {
  if (code == CURLE_OK) return;
  Raise(code > 0 && code <= kLastNumberedError ? VORN_E_HTTP(code) : VORN_E_HTTP_OTHER);
}

UserAgent::UserAgent() : m_handle(VerifyPointer(curl_easy_init())) {
  SetOption(CURLOPT_HEADERFUNCTION, &WriteDataCallbackProc<&ResponseCollector::AddHeaderLine>);
  SetOption(CURLOPT_WRITEFUNCTION, &WriteDataCallbackProc<&ResponseCollector::AddBodyPiece>);
  SetOption(CURLOPT_XFERINFOFUNCTION, &ProgressCallbackProc);
  SetOption(CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  SetOption(CURLOPT_OPENSOCKETDATA, this);
  SetOption(CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
  SetOption(CURLOPT_CLOSESOCKETDATA, this);
  SetOption(CURLOPT_PREREQFUNCTION, &Connected);
  SetOption(CURLOPT_PREREQDATA, this);
  SetOption(CURLOPT_SSL_CTX_FUNCTION, &RefuseRenegotiation);
  // "HTTP/2 200" is no status line, while an answer without any is for the caller to judge.
  SetOption(CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  SetOption(CURLOPT_HTTP09_ALLOWED, true);
}

// The parent's handle is left as it is: cleaning it up would close the parent's connections, or
// write to them.
UserAgent::~UserAgent() {
  if (m_handleOfParent) KeepHandleOfParent();
}

// The copy has none of the connections.
void UserAgent::LeaveHandleToParent() {
  CURL* const copy = VerifyPointer(curl_easy_duphandle(m_handle.get()));
  KeepHandleOfParent();
  m_handle.reset(copy);
  m_handleOfParent = false;
}

void UserAgent::KeepHandleOfParent() {
  Threads::KeepInChild(std::shared_ptr<const void>(m_handle.release(), [](const void*) {}));
}

// A transfer may connect more than once: a request sent on a kept connection that closes before
// it answers is sent again on a new one. Each connection is marked up to the end of its handshake.
curl_socket_t UserAgent::OpenSocket(void* agent, curlsocktype, curl_sockaddr* address) {
  auto& self = *static_cast<UserAgent*>(agent);
  if (self.m_connecting) self.m_connecting->Begin();
  const curl_socket_t opened = socket(address->family, address->socktype, address->protocol);
  if (opened == CURL_SOCKET_BAD) return opened;
  if (!TraceAndGoOn([&] { self.m_sockets.push_back(opened); })) {
    close(opened);
    return CURL_SOCKET_BAD;
  }
  return opened;
}

int UserAgent::CloseSocket(void* agent, curl_socket_t socket) {
  std::erase(static_cast<UserAgent*>(agent)->m_sockets, socket);
  return close(socket);
}

// Called once the connection is made or taken up again, the TLS handshake included.
int UserAgent::Connected(void* agent, char* /*primaryIp*/, char* /*localIp*/, int /*primaryPort*/,
                         int /*localPort*/) {
  if (auto* const connecting = static_cast<UserAgent*>(agent)->m_connecting) connecting->End();
  return CURL_PREREQFUNC_OK;
}

// One unconnected socket stands in for every connection of the transfer. Only a child that has no
// descriptor left to spare keeps the parent's.
void UserAgent::OnFork() {
  m_handleOfParent = true;
  if (m_transferring != std::this_thread::get_id() || m_sockets.empty()) return;
  const int unconnected = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (unconnected < 0) return;
  for (const curl_socket_t connected : m_sockets) dup3(unconnected, connected, O_CLOEXEC);
  close(unconnected);
}

void UserAgent::SetProgressCallback(ProgressCallback callback) {
  m_progress = std::move(callback);
  SetOption(CURLOPT_NOPROGRESS, !m_progress);
}

void UserAgent::SetTimeout(long seconds) {
  SetOption(CURLOPT_NOSIGNAL, true);
  SetOption(CURLOPT_TIMEOUT, seconds);
}

void UserAgent::SetProxy(const std::string& proxy, curl_proxytype type) {
  SetOption(CURLOPT_PROXYTYPE, type);
  SetOption(CURLOPT_PROXY, proxy.c_str());
  SetOption(CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
}

void UserAgent::SetProxy(const std::string& proxy, const std::string& credentials,
                         curl_proxytype type) {
  SetProxy(proxy, type);
  SetOption(CURLOPT_PROXYUSERPWD, credentials.c_str());
}

void UserAgent::SetVerbose(bool verbose) { SetOption(CURLOPT_VERBOSE, verbose); }

bool UserAgent::Request(const Uri& uri, Response& response) {
  ResponseCollector collector(response);
  SetOption(CURLOPT_HEADERDATA, &collector);
  SetOption(CURLOPT_WRITEDATA, &collector);
  SetOption(CURLOPT_XFERINFODATA, &m_progress);
  SetOption(CURLOPT_URL, uri.c_str());
  SetOption(CURLOPT_HTTPHEADER, m_headers.GetHead());

  // While a connection is made, the TLS library checks the times of the server's certificates.
  Common::ZoneReadsOutsideTheMutex connecting;
  m_connecting = &connecting;
  m_transferring = std::this_thread::get_id();
  const CURLcode code = curl_easy_perform(m_handle.get());
  m_transferring = std::thread::id();
  m_connecting = nullptr;
  m_headers.Clear();
  if (code == CURLE_ABORTED_BY_CALLBACK) return false;
  ThrowOnErr(code);
  return true;
}

}  // namespace ZazeDovo::Engine::Http
