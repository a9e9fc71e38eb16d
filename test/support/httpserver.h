#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/autoptr.h"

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

  int m_listener;
  int m_port = 0;
  std::atomic<bool> m_stopping = false;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_requestArrived;
  std::deque<ScriptedAnswer> m_answers;
  std::vector<HttpRequest> m_requests;
  std::thread m_thread;
};

// A TLS 1.2 server on loopback that asks for a renegotiation, a second full handshake, once it has
// read a request, and then gives the answer queued for it, held until there is one, as HttpServer
// does. Its certificate is for 127.0.0.1, and once one is made, the HTTP library's store of
// certificates trusts it besides the system's.
class RenegotiatingServer final {
 public:
  // What it does when the client refuses to renegotiate: end the connection with a fatal alert,
  // as OpenSSL's servers do, or answer all the same.
  enum class OnRefusal { Fail, Answer };
  enum class Renegotiation { Done, Refused };

  // Also takes the proxy settings out of the environment.
  explicit RenegotiatingServer(OnRefusal onRefusal);
  ~RenegotiatingServer();
  RenegotiatingServer(const RenegotiatingServer&) = delete;
  RenegotiatingServer& operator=(const RenegotiatingServer&) = delete;

  std::string GetUri(std::string_view path = "/") const;

  // Queues bytes, status line and all, that are sent as they are. The connection is then closed.
  void Answer(std::string bytes);

  // All requests so far. Throws when there are fewer than `atLeast` even after kTestWait.
  std::vector<HttpRequest> GetRequests(std::size_t atLeast = 0) const;
  // How the renegotiations that have ended did, in their order. The same for `atLeast`.
  std::vector<Renegotiation> GetRenegotiations(std::size_t atLeast = 0) const;

 private:
  void Run();
  void Serve(SSL* ssl, int connection);
  bool Renegotiate(SSL* ssl, int connection);
  void Record(Renegotiation renegotiation);

  const OnRefusal m_onRefusal;
  SimpleAutoPtr<SSL_CTX, SSL_CTX_free> m_context;
  int m_listener;
  int m_port = 0;
  std::atomic<bool> m_stopping = false;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::deque<std::string> m_answers;
  std::vector<HttpRequest> m_requests;
  std::vector<Renegotiation> m_renegotiations;
  std::thread m_thread;
};

// A listener on loopback that the test drives itself, on its own thread, one connection at a time.
// Hold fills the queue of connections that wait to be taken, so that the system drops every new
// connection request: a client's handshake then hangs, resent now and then, until Release empties
// the queue. Each wait gives up after kTestWait, and throws then.
class LoopbackListener final {
 public:
  // Also takes the proxy settings out of the environment.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::string GetUri(std::string_view path = "/") const;

  // Reads the head of a request, up to its blank line, from the open connection, or from the next
  // one when none is open.
  std::string TakeRequest();
  // Sends bytes on the open connection, which stays open.
  void Send(std::string_view bytes) const;
  // Closes the open connection without a word.
  void Drop();

  void Hold();
  void Release();
  // Whether a client's handshake with the listener hangs within kTestWait.
  bool HasAHeldHandshake() const;

 private:
  int m_listener;
  int m_port = 0;
  int m_connection = -1;
  int m_filler = -1;  // The client end of the connection that fills the queue.
};

}  // namespace ZazeDovo::Engine
