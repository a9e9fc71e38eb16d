#include "support/httpserver.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "common/neverdestroyed.h"
#include "support/threads.h"

namespace ZazeDovo::Engine {
namespace {

// That of every RenegotiatingServer, once one is made.
std::atomic<X509*> trustedCertificate = nullptr;

// Waits a moment at most.
bool IsReady(int socket, short events) {
  pollfd watched{socket, events, 0};
  return poll(&watched, 1, 2) > 0;
}

HttpRequest ParseRequest(const std::string& head) {
  std::istringstream lines(head);
  HttpRequest request;
  std::string method, version;
  lines >> method >> request.target >> version;
  for (std::string line; std::getline(lines >> std::ws, line, '\r');) {
    request.headers.push_back(line);
  }
  return request;
}

void UnsetProxySettings() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
}

sockaddr_in LoopbackAddress(int port = 0) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// Gives the listener, and its port in `port`.
int ListenOnLoopback(int backlog, int& port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress();
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof(address);
  if (bind(listener, generic, size) != 0 || listen(listener, backlog) != 0 ||
      getsockname(listener, generic, &size) != 0) {
    close(listener);
    throw std::runtime_error("cannot listen on loopback");
  }
  port = ntohs(address.sin_port);
  return listener;
}

// The head of a request, up to its blank line. `receive` fills the start of the span that it is
// given and tells how many bytes it wrote; 0 when it gives up, or when the connection ends, and
// then there is nothing.
std::optional<std::string> ReadHead(const std::function<std::size_t(std::span<char>)>& receive) {
  std::string head;
  while (!head.ends_with("\r\n\r\n")) {
    std::array<char, 4096> chunk;
    const std::size_t count = receive(chunk);
    if (count == 0) return std::nullopt;
    head.append(chunk.data(), count);
  }
  return head;
}

// Takes what the connection has for it; 0 at its end or on failure.
std::size_t Receive(int connection, std::span<char> buffer) {
  const ssize_t count = recv(connection, buffer.data(), buffer.size(), 0);
  return count > 0 ? count : 0;
}

// False when the server stops first.
bool WaitFor(int socket, short events, const std::atomic<bool>& stopping) {
  while (!stopping) {
    if (IsReady(socket, events)) return true;
  }
  return false;
}

// Waits up to kTestWait.
bool IsReadyWithin(int socket, short events) {
  pollfd watched{socket, events, 0};
  return poll(&watched, 1, static_cast<int>(kTestWait / std::chrono::milliseconds(1))) > 0;
}

void AwaitOrThrow(int socket, short events, const char* failure) {
  if (!IsReadyWithin(socket, events)) throw std::runtime_error(failure);
}

std::string LoopbackUri(int port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

// TLS 1.2 keeps the type of each record in the clear.
constexpr unsigned char kAlertRecord = 21;

// A key and a certificate that it signs, for 127.0.0.1, valid from an hour ago for a day. Once
// made, it is trusted.
struct Credentials {
  Credentials();

  SimpleAutoPtr<EVP_PKEY, EVP_PKEY_free> key{EVP_EC_gen("P-256")};
  SimpleAutoPtr<X509, X509_free> certificate{X509_new()};
};

Credentials::Credentials() {
  X509* const made = certificate.get();
  X509_NAME* const name = X509_get_subject_name(made);
  const auto* const host = reinterpret_cast<const unsigned char*>("127.0.0.1");
  const SimpleAutoPtr<X509_EXTENSION, X509_EXTENSION_free> alternative(
      X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1"));
  if (!key || !made || !alternative || X509_set_version(made, 2) != 1 ||
      ASN1_INTEGER_set(X509_get_serialNumber(made), 1) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(made), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(made), 86'400) ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, host, -1, -1, 0) != 1 ||
      X509_set_issuer_name(made, name) != 1 || X509_add_ext(made, alternative.get(), -1) != 1 ||
      X509_set_pubkey(made, key.get()) != 1 || X509_sign(made, key.get(), EVP_sha256()) <= 0) {
    throw std::runtime_error("cannot make a certificate");
  }
  trustedCertificate = made;
}

// The same for the whole process, so that a store of certificates that the HTTP library keeps
// from one transfer to the next still trusts it.
const Credentials& GetCredentials() {
  static const NeverDestroyed<Credentials> credentials;
  return *credentials;
}

// Repeats `step`, an OpenSSL call, while it waits for the socket. False when it fails, or when the
// server stops first.
bool Drive(SSL* ssl, int connection, const std::atomic<bool>& stopping,
           const std::function<int()>& step) {
  for (;;) {
    const int result = step();
    if (result > 0) return true;
    const int error = SSL_get_error(ssl, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
    if (!WaitFor(connection, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, stopping)) {
      return false;
    }
  }
}

}  // namespace

HttpServer::HttpServer() {
  UnsetProxySettings();
  m_listener = ListenOnLoopback(8, m_port);
  m_thread = std::thread(&HttpServer::Run, this);
}

HttpServer::~HttpServer() {
  m_stopping = true;
  m_thread.join();
  close(m_listener);
}

std::string HttpServer::GetUri(std::string_view path) const { return LoopbackUri(m_port, path); }

std::vector<HttpRequest> HttpServer::GetRequests(std::size_t atLeast) const {
  std::unique_lock lock(m_mutex);
  if (!m_requestArrived.wait_for(lock, kTestWait, [&] { return m_requests.size() >= atLeast; })) {
    throw std::runtime_error("an expected request did not come");
  }
  return m_requests;
}

void HttpServer::Queue(ScriptedAnswer answer) {
  const std::scoped_lock lock(m_mutex);
  m_answers.push_back(std::move(answer));
}

auto HttpServer::TakeAnswer() -> std::optional<ScriptedAnswer> {
  const std::scoped_lock lock(m_mutex);
  if (m_answers.empty()) return std::nullopt;
  ScriptedAnswer answer = std::move(m_answers.front());
  m_answers.pop_front();
  return answer;
}

void HttpServer::Run() {
  while (WaitFor(m_listener, POLLIN, m_stopping)) {
    const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (ReadRequest(connection)) Serve(connection);
    close(connection);
  }
}

void HttpServer::Serve(int connection) {
  while (!m_stopping && !IsReady(connection, POLLRDHUP)) {
    if (const auto answer = TakeAnswer()) {
      if (Send(connection, answer->bytes) && answer->stall) {
        WaitFor(connection, POLLRDHUP, m_stopping);
      }
      return;
    }
  }
}

bool HttpServer::ReadRequest(int connection) {
  const auto head = ReadHead([&](std::span<char> buffer) {
    return WaitFor(connection, POLLIN, m_stopping) ? Receive(connection, buffer) : 0;
  });
  if (!head) return false;
  const std::scoped_lock lock(m_mutex);
  m_requests.push_back(ParseRequest(*head));
  m_requestArrived.notify_all();
  return true;
}

bool HttpServer::Send(int connection, std::string_view bytes) const {
  while (!bytes.empty() && WaitFor(connection, POLLOUT, m_stopping)) {
    const ssize_t count = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0) return false;
    bytes.remove_prefix(count);
  }
  return bytes.empty();
}

RenegotiatingServer::RenegotiatingServer(OnRefusal onRefusal)
    : m_onRefusal(onRefusal), m_context(SSL_CTX_new(TLS_server_method())) {
  UnsetProxySettings();
  const Credentials& credentials = GetCredentials();
  if (!m_context || SSL_CTX_set_max_proto_version(m_context.get(), TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate(m_context.get(), credentials.certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(m_context.get(), credentials.key.get()) != 1) {
    throw std::runtime_error("cannot make a TLS context");
  }
  // A renegotiation would otherwise take the session up again, without certificates.
  SSL_CTX_set_options(m_context.get(), SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
  m_listener = ListenOnLoopback(8, m_port);
  m_thread = std::thread(&RenegotiatingServer::Run, this);
}

RenegotiatingServer::~RenegotiatingServer() {
  m_stopping = true;
  m_thread.join();
  close(m_listener);
}

std::string RenegotiatingServer::GetUri(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void RenegotiatingServer::Answer(std::string bytes) {
  const std::scoped_lock lock(m_mutex);
  m_answers.push_back(std::move(bytes));
}

std::vector<HttpRequest> RenegotiatingServer::GetRequests(std::size_t atLeast) const {
  std::unique_lock lock(m_mutex);
  if (!m_changed.wait_for(lock, kTestWait, [&] { return m_requests.size() >= atLeast; })) {
    throw std::runtime_error("an expected request did not come");
  }
  return m_requests;
}

auto RenegotiatingServer::GetRenegotiations(std::size_t atLeast) const
    -> std::vector<Renegotiation> {
  std::unique_lock lock(m_mutex);
  if (!m_changed.wait_for(lock, kTestWait, [&] { return m_renegotiations.size() >= atLeast; })) {
    throw std::runtime_error("an expected renegotiation did not end");
  }
  return m_renegotiations;
}

void RenegotiatingServer::Run() {
  while (WaitFor(m_listener, POLLIN, m_stopping)) {
    const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) continue;
    const SimpleAutoPtr<SSL, SSL_free> ssl(SSL_new(m_context.get()));
    if (ssl && SSL_set_fd(ssl.get(), connection) == 1) Serve(ssl.get(), connection);
    close(connection);
  }
}

void RenegotiatingServer::Serve(SSL* ssl, int connection) {
  if (!Drive(ssl, connection, m_stopping, [&] { return SSL_accept(ssl); })) return;
  const auto head = ReadHead([&](std::span<char> buffer) {
    std::size_t count = 0;
    Drive(ssl, connection, m_stopping,
          [&] { return SSL_read_ex(ssl, buffer.data(), buffer.size(), &count); });
    return count;
  });
  if (!head) return;
  {
    const std::scoped_lock lock(m_mutex);
    m_requests.push_back(ParseRequest(*head));
    m_changed.notify_all();
  }
  if (!Renegotiate(ssl, connection)) return;
  std::optional<std::string> answer;
  while (!m_stopping && !IsReady(connection, POLLRDHUP)) {
    const std::scoped_lock lock(m_mutex);
    if (m_answers.empty()) continue;
    answer = std::move(m_answers.front());
    m_answers.pop_front();
    break;
  }
  std::size_t written = 0;
  if (!answer || !Drive(ssl, connection, m_stopping, [&] {
        return SSL_write_ex(ssl, answer->data(), answer->size(), &written);
      })) {
    return;
  }
  SSL_shutdown(ssl);
  // A refusal that the server did not read would make the system reset the connection.
  std::array<char, 4096> unread;
  while (Receive(connection, unread) > 0) {
  }
}

// The client takes the request for a new handshake up with a handshake record, or refuses it with
// an alert. OpenSSL takes the handshake in while it reads.
bool RenegotiatingServer::Renegotiate(SSL* ssl, int connection) {
  if (SSL_renegotiate(ssl) != 1 ||
      !Drive(ssl, connection, m_stopping, [&] { return SSL_do_handshake(ssl); }) ||
      !WaitFor(connection, POLLIN, m_stopping)) {
    return false;
  }
  unsigned char type = 0;
  if (recv(connection, &type, 1, MSG_PEEK) != 1) return false;
  char byte;
  if (type == kAlertRecord) {
    if (m_onRefusal == OnRefusal::Fail) SSL_read(ssl, &byte, 1);
    Record(Renegotiation::Refused);
    return m_onRefusal == OnRefusal::Answer;
  }
  while (SSL_renegotiate_pending(ssl)) {
    const int result = SSL_read(ssl, &byte, 1);
    if (result <= 0 && SSL_get_error(ssl, result) != SSL_ERROR_WANT_READ) return false;
    if (SSL_renegotiate_pending(ssl) && !WaitFor(connection, POLLIN, m_stopping)) return false;
  }
  Record(Renegotiation::Done);
  return true;
}

void RenegotiatingServer::Record(Renegotiation renegotiation) {
  const std::scoped_lock lock(m_mutex);
  m_renegotiations.push_back(renegotiation);
  m_changed.notify_all();
}

// With no room in its queue, the system drops a connection request.
LoopbackListener::LoopbackListener() {
  UnsetProxySettings();
  m_listener = ListenOnLoopback(0, m_port);
}

LoopbackListener::~LoopbackListener() {
  for (const int socket : {m_connection, m_filler, m_listener}) {
    if (socket >= 0) close(socket);
  }
}

std::string LoopbackListener::GetUri(std::string_view path) const {
  return LoopbackUri(m_port, path);
}

std::string LoopbackListener::TakeRequest() {
  if (m_connection < 0) {
    AwaitOrThrow(m_listener, POLLIN, "an expected request did not come");
    m_connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  auto head = ReadHead([&](std::span<char> buffer) {
    AwaitOrThrow(m_connection, POLLIN, "an expected request did not come");
    return Receive(m_connection, buffer);
  });
  if (!head) throw std::runtime_error("a request was cut short");
  return std::move(*head);
}

void LoopbackListener::Send(std::string_view bytes) const {
  if (send(m_connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("an answer was cut short");
  }
}

void LoopbackListener::Drop() { close(std::exchange(m_connection, -1)); }

// A connection request that the system drops is sent again for minutes, so the filler does not
// wait for it.
void LoopbackListener::Hold() {
  sockaddr_in address = LoopbackAddress(m_port);
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int error = 0;
  socklen_t size = sizeof(error);
  if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 &&
      errno != EINPROGRESS) {
    error = errno;
  }
  if (error == 0 && !IsReadyWithin(filler, POLLOUT)) error = ETIMEDOUT;
  if (error == 0) getsockopt(filler, SOL_SOCKET, SO_ERROR, &error, &size);
  if (error != 0) {
    close(filler);
    throw std::runtime_error("cannot fill the queue");
  }
  m_filler = filler;
}

// The connection that fills the queue was the first in it.
void LoopbackListener::Release() {
  AwaitOrThrow(m_listener, POLLIN, "the queue is empty");
  close(accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC));
  close(std::exchange(m_filler, -1));
}

// A client of the listener whose handshake waits: its remote end is the listener, and its state is
// SYN_SENT (2).
bool LoopbackListener::HasAHeldHandshake() const {
  std::array<char, 16> remote{};
  std::snprintf(remote.data(), remote.size(), "0100007F:%04X", m_port);
  return WaitUntil(
      [&] {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
          std::istringstream fields(line);
          std::string slot, local, peer, state;
          fields >> slot >> local >> peer >> state;
          if (peer == remote.data() && state == "02") return true;
        }
        return false;
      },
      kTestWait);
}

}  // namespace ZazeDovo::Engine

// Stands in for OpenSSL's function by which the HTTP library reads the system's store of
// certificates, so that the store also trusts the RenegotiatingServer's, once one is made.
extern "C" __attribute__((visibility("default"))) int X509_STORE_load_file(X509_STORE* store,
                                                                           const char* file) {
  static auto* const next =
      reinterpret_cast<decltype(&X509_STORE_load_file)>(dlsym(RTLD_NEXT, "X509_STORE_load_file"));
  const int loaded = next(store, file);
  X509* const trusted = ZazeDovo::Engine::trustedCertificate;
  return trusted ? X509_STORE_add_cert(store, trusted) : loaded;
}
