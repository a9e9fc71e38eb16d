#include "support/httpserver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "support/threads.h"

namespace ZazeDovo::Engine {
namespace {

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

// The head of a request, up to its blank line. `readable` waits until the connection can be read,
// and gives false when it gives up. Nothing when it does, or when the connection ends first.
std::optional<std::string> ReadHead(int connection, const std::function<bool()>& readable) {
  std::string head;
  while (!head.ends_with("\r\n\r\n")) {
    if (!readable()) return std::nullopt;
    std::array<char, 4096> chunk;
    const ssize_t count = recv(connection, chunk.data(), chunk.size(), 0);
    if (count <= 0) return std::nullopt;
    head.append(chunk.data(), count);
  }
  return head;
}

std::string LoopbackUri(int port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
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
  while (WaitFor(m_listener, POLLIN)) {
    const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (ReadRequest(connection)) Serve(connection);
    close(connection);
  }
}

void HttpServer::Serve(int connection) {
  while (!m_stopping && !IsReady(connection, POLLRDHUP)) {
    if (const auto answer = TakeAnswer()) {
      if (Send(connection, answer->bytes) && answer->stall) WaitFor(connection, POLLRDHUP);
      return;
    }
  }
}

bool HttpServer::ReadRequest(int connection) {
  const auto head = ReadHead(connection, [&] { return WaitFor(connection, POLLIN); });
  if (!head) return false;
  const std::scoped_lock lock(m_mutex);
  m_requests.push_back(ParseRequest(*head));
  m_requestArrived.notify_all();
  return true;
}

bool HttpServer::Send(int connection, std::string_view bytes) const {
  while (!bytes.empty() && WaitFor(connection, POLLOUT)) {
    const ssize_t count = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0) return false;
    bytes.remove_prefix(count);
  }
  return bytes.empty();
}

// False when the server stops first.
bool HttpServer::WaitFor(int socket, short events) const {
  while (!m_stopping) {
    if (IsReady(socket, events)) return true;
  }
  return false;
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
  const auto wait = [](int socket) {
    pollfd watched{socket, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(kTestWait / std::chrono::milliseconds(1))) <= 0) {
      throw std::runtime_error("an expected request did not come");
    }
  };
  if (m_connection < 0) {
    wait(m_listener);
    m_connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  auto head = ReadHead(m_connection, [&] {
    wait(m_connection);
    return true;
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

void LoopbackListener::Hold() {
  sockaddr_in address = LoopbackAddress(m_port);
  m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    throw std::runtime_error("cannot fill the queue");
  }
}

// The connection that fills the queue was the first in it.
void LoopbackListener::Release() {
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
