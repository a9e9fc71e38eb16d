#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ZazeDovo::Engine {

struct HttpRequest {
  std::string target;                // "/path?query", or the whole URI when it came for a proxy.
  std::vector<std::string> headers;  // "Name: value"
};

// An HTTP server on loopback that gives scripted answers, one to a connection. A request for which
// no answer is queued is held until one is, or until its client hangs up. As it answers whatever
// it is asked, it also serves as a proxy.
class HttpServer final {
 public:
  // Also takes the proxy settings out of the environment.
  HttpServer();
  ~HttpServer();

  std::string GetAddress() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string GetUri(std::string_view path = "/") const;

  // Queues bytes, status line and all, that are sent as they are. The connection is then closed.
  void Answer(std::string bytes) { Queue({std::move(bytes), false}); }
  // The same, but the connection stays open until the client gives up.
  void AnswerAndStall(std::string bytes) { Queue({std::move(bytes), true}); }

  // All requests so far. Throws when there are fewer than `atLeast` even after kTestWait.
  std::vector<HttpRequest> GetRequests(std::size_t atLeast = 0) const;

 private:
  struct ScriptedAnswer {
    std::string bytes;
    bool stall;
  };

  void Queue(ScriptedAnswer answer);
  std::optional<ScriptedAnswer> TakeAnswer();
  void Run();
  void Serve(int connection);
  bool ReadRequest(int connection);
  bool Send(int connection, std::string_view bytes) const;
  bool WaitFor(int socket, short events) const;

  int m_listener;
  int m_port = 0;
  std::atomic<bool> m_stopping = false;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_requestArrived;
  std::deque<ScriptedAnswer> m_answers;
  std::vector<HttpRequest> m_requests;
  std::thread m_thread;
};

}  // namespace ZazeDovo::Engine
