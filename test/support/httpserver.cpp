#include "support/httpserver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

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

}  // namespace

HttpServer::HttpServer() : m_listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof(address);
  if (bind(m_listener, generic, size) != 0 || listen(m_listener, 8) != 0 ||
      getsockname(m_listener, generic, &size) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread(&HttpServer::Run, this);
}

HttpServer::~HttpServer() {
  m_stopping = true;
  m_thread.join();
  close(m_listener);
}

std::string HttpServer::GetUri(std::string_view path) const {
  return "http://" + GetAddress() + std::string(path);
}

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
  std::string head;
  while (!head.ends_with("\r\n\r\n")) {
    if (!WaitFor(connection, POLLIN)) return false;
    std::array<char, 4096> chunk;
    const ssize_t count = recv(connection, chunk.data(), chunk.size(), 0);
    if (count <= 0) return false;
    head.append(chunk.data(), count);
  }
  const std::scoped_lock lock(m_mutex);
  m_requests.push_back(ParseRequest(head));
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

}  // namespace ZazeDovo::Engine
