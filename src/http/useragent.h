#pragma once

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/autoptr.h"
#include "common/clibrary.h"
#include "common/forksafety.h"
#include "http/curlslist.h"
#include "http/response.h"

namespace ZazeDovo::Engine::Http {

// Makes GET requests, one at a time and on the calling thread. It follows no redirection, checks
// certificates against the system's store, and refuses to renegotiate TLS. Every libcurl failure
// raises as ThrowOnErr does.
class UserAgent final {
 public:
  // Takes the bytes expected (0 while unknown) and received. Returning true, or throwing, stops the
  // transfer. It is called about once a second even while nothing arrives.
  using ProgressCallback = std::function<bool(double total, double received)>;

  // An agent is made after the first and destroyed before the second. The first gives libcurl's
  // result, for ThrowOnErr.
  static CURLcode GlobalInit();
  static void GlobalCleanup();

  // Raises VORN_E_HTTP or VORN_E_HTTP_OTHER for any libcurl result but 0.
  static void ThrowOnErr(int code);

  UserAgent();
  ~UserAgent();
  UserAgent(const UserAgent&) = delete;
  UserAgent& operator=(const UserAgent&) = delete;

  void SetProgressCallback(ProgressCallback callback);

  // Limits the whole transfer; 0 is no limit. libcurl refuses more than kMaxTimeout.
  static constexpr long kMaxTimeout = 2147483;
  void SetTimeout(long seconds);

  // The credentials are "user:password", for basic authentication.
  void SetProxy(const std::string& proxy, curl_proxytype type = CURLPROXY_HTTP);
  void SetProxy(const std::string& proxy, const std::string& credentials,
                curl_proxytype type = CURLPROXY_HTTP);

  // For debugging only: libcurl then prints everything, the proxy's credentials too.
  void SetVerbose(bool verbose);

  // "Name: value", without a line end. It goes with the next request only, even if that fails.
  void AddHeader(const std::string& line) { m_headers.Append(line); }

  // Collects the last answer of the transfer in `response`, whatever its status; interim answers
  // and a proxy's are dropped. False when the progress callback stopped the transfer.
  bool Request(const Uri& uri, Response& response);

 private:
  void KeepHandleOfParent();
  template <class Value>
  void SetOption(CURLoption option, Value value);
  void LeaveHandleToParent();
  static curl_socket_t OpenSocket(void* agent, curlsocktype purpose, curl_sockaddr* address);
  static int CloseSocket(void* agent, curl_socket_t socket);
  static int Connected(void* agent, char* primaryIp, char* localIp, int primaryPort, int localPort);
  void OnFork();

  ProgressCallback m_progress;
  CurlSList m_headers;
  // Before the handle, whose cleanup closes its sockets.
  std::vector<curl_socket_t> m_sockets;  // Those of the handle, open.
  SimpleAutoPtr<CURL, curl_easy_cleanup> m_handle;
  // In a child that a fork made, the handle's connections are the parent's, and so may be a
  // transfer in progress in it. The child goes on with a handle of the same settings. When the
  // fork came from a callback of the transfer, which goes on in the child, its sockets are
  // replaced there by unconnected ones, so that the rest of it can neither read nor write the
  // parent's connections.
  bool m_handleOfParent = false;
  std::atomic<std::thread::id> m_transferring;
  // Marks the transfer's thread while one of its connections is made.
  Common::ZoneReadsOutsideTheMutex* m_connecting = nullptr;
  const Threads::AfterForkInChild m_afterFork{[this] { OnFork(); }};
};

}  // namespace ZazeDovo::Engine::Http
