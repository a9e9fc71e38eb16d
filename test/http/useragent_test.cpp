#include "http/useragent.h"

#include <ctime>
#include <thread>

#include "common/clibrary.h"
#include "support/httpserver.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Http {
namespace {

const std::string kOk = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody";

TEST(StatusLines, CountOnlyAheadOfTheFirstBody) {
  const struct {
    std::string head, rest;
    std::vector<int> codes;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n", "A: b\r\n\r\nbody", {200}},
      {"HTTP/1.1 200\r\n", "A: b\r\n", {200}},
      {"HTTP/10.25 \t 404\tNot Found\r\n\r\n\r\n", "", {404}},
      {"HTTP/1.0 200 Connected\r\n\r\nHTTP/1.1 304 Same\r\n", "A: b", {200, 304}},
      {"HTTP/1.0 200 Connected\r\nVia: x\r\n\r\nHTTP/1.1 100 \r\n", "", {200, 100}},
      {"HTTP/1.1 200 OK\r\n", "A: HTTP/1.1 304 x\r\nHTTP/1.1 304 x\r\n\r\n", {200}},
      {"HTTP/1.1 200 OK\r\n", "A: b\r\n\r\nbody\r\n\r\nHTTP/1.1 304 x\r\n", {200}},
      {"HTTP/1.1 200 OK\r\n", "A: b\n\nbody\r\n\r\nHTTP/1.1 304 x\r\n", {200}},
      {"", "A: b\r\n\r\nHTTP/1.1 304 x\r\n", {}},
      {"", " HTTP/1.1 200 OK\r\n", {}},
      {"", "HTTP/2 200 OK\r\n", {}},
      {"", "HTTP/1.1 2000 OK\r\n", {}},
      {"", "HTTP/1.1 200OK\r\n", {}},
      {"", "HTTP/1.1 200 OK\nA: b\r\n", {}},
      {"", "HTTP/1.1 200 OK", {}},
  };
  for (const auto& test : cases) {
    std::vector<int> codes;
    std::size_t end = 0;
    for (const StatusLine& line : FindStatusLines(test.head + test.rest)) {
      codes.push_back(line.code);
      end = line.end;
    }
    EXPECT_EQ(codes, test.codes) << test.head << test.rest;
    EXPECT_EQ(end, test.head.size()) << test.head << test.rest;
  }
}

class UserAgentTest : public testing::Test {
 protected:
  // A transfer whose answer does not come fails its test rather than hangs it.
  UserAgentTest() { m_agent.SetTimeout(kTestWait.count()); }

  static void SetUpTestSuite() { UserAgent::ThrowOnErr(UserAgent::GlobalInit()); }
  static void TearDownTestSuite() { UserAgent::GlobalCleanup(); }

  Response Fetch(const Uri& uri) {
    Response response;
    EXPECT_TRUE(m_agent.Request(uri, response));
    return response;
  }

  Response Exchange(const std::string& answer) {
    m_server.Answer(answer);
    return Fetch(m_server.GetUri("/rules?c=1"));
  }

  HttpServer m_server;
  UserAgent m_agent;
};

TEST_F(UserAgentTest, CollectsAnyAnswerAsItCame) {
  const std::string answers[] = {
      kOk + "\0\xFF\r\n"s + std::string(100'000, 'x'),
      "HTTP/1.1 500\r\n\r\nsorry",
      "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n",
      "HTTP/1.1 200 OK\r\nHTTP/1.1 304 a: b\r\n\r\nHTTP/1.1 304 Not Modified\r\n\r\n",
      "no status line at all",
  };
  for (const auto& answer : answers) EXPECT_EQ(Exchange(answer), answer);
  EXPECT_EQ(m_server.GetRequests().size(), std::size(answers));
  EXPECT_EQ(m_server.GetRequests()[0].target, "/rules?c=1");
}

TEST_F(UserAgentTest, DropsInterimAnswersAndChunkFraming) {
  const ScopedTrace trace;
  EXPECT_EQ(Exchange("HTTP/1.1 100 Continue\r\nC: d\r\n\r\n" + kOk), kOk);
  EXPECT_THAT(trace.Read(), HasSubstr("HTTP Response Code :HTTP/1.1 100 Continue"));

  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  EXPECT_EQ(Exchange(head + "2\r\nab\r\n1\r\nc\r\n0\r\nHTTP/1.1 304 a: b\r\n\r\n"), head + "abc");
}

TEST_F(UserAgentTest, HeaderLinesGoWithOneRequestEvenIfItFails) {
  m_agent.AddHeader("X-One: 1");
  m_agent.AddHeader("X-Two: 2");
  EXPECT_RAISES(VORN_E_HTTP(CURLE_GOT_NOTHING), Exchange(""));
  Exchange(kOk);
  const auto requests = m_server.GetRequests();
  EXPECT_THAT(requests[0].headers, testing::IsSupersetOf({"X-One: 1", "X-Two: 2"}));
  EXPECT_THAT(requests[1].headers, Not(Contains(StartsWith("X-"))));
}

TEST_F(UserAgentTest, AsksTheLastProxyWithBasicCredentials) {
  m_agent.SetProxy("replaced.invalid:1");
  m_agent.SetProxy(m_server.GetAddress(), "user:secret");
  m_server.Answer(kOk);
  EXPECT_EQ(Fetch("http://updates.invalid/rules"), kOk);
  const HttpRequest request = m_server.GetRequests().at(0);
  EXPECT_EQ(request.target, "http://updates.invalid/rules");
  EXPECT_THAT(request.headers, Contains("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ="));
}

TEST_F(UserAgentTest, TheProgressCallbackStopsATransfer) {
  const std::string begun = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd";
  m_server.AnswerAndStall(begun);
  m_agent.SetProgressCallback(
      [](double total, double received) { return total == 10 && received == 4; });
  Response response;
  EXPECT_FALSE(m_agent.Request(m_server.GetUri(), response));
  EXPECT_EQ(response, begun);

  m_agent.SetProgressCallback([](double, double) -> bool { throw std::runtime_error("host"); });
  EXPECT_FALSE(m_agent.Request(m_server.GetUri(), response));

  m_agent.SetProgressCallback({});
  EXPECT_EQ(Exchange(kOk), kOk);
}

// The TLS library reads the zone outside the engine's lock only while a transfer connects. A child
// forked on another thread while the agent waits for the answer reads the zone as any child does.
TEST_F(UserAgentTest, OnceConnectedATransferLeavesTheZoneToAChildForkedBesideIt) {
  const std::time_t tomorrow = std::time(nullptr) + 86'400;
  ScopedZone zone("UTC0");
  ASSERT_EQ(Common::GetZoneOffset(tomorrow - 900), 0);
  std::jthread waiting([&] { EXPECT_EQ(Fetch(m_server.GetUri()), kOk); });
  m_server.GetRequests(1);
  zone.Set("<+0545>-05:45");
  EXPECT_EQ(RunInChild([&] { return Common::GetZoneOffset(tomorrow) == 5 * 3600 + 45 * 60; }),
            ChildEnd::Succeeded);
  m_server.Answer(kOk);
}

// A request sent on a kept connection that closes before it answers is sent again on a new one,
// inside the same transfer. That connection's handshake is marked as the first one's was, so that
// a child forked beside it keeps the offset that it had.
TEST_F(UserAgentTest, AChildForkedBesideTheHandshakeOfAnotherConnectionOfTheTransferKeepsTheZone) {
  const std::time_t tomorrow = std::time(nullptr) + 86'400;
  ScopedZone zone("UTC0");
  ASSERT_EQ(Common::GetZoneOffset(tomorrow - 900), 0);
  LoopbackListener listener;
  const std::string kept = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nkept";
  std::jthread transfers([&] {
    EXPECT_EQ(Fetch(listener.GetUri()), kept);
    EXPECT_EQ(Fetch(listener.GetUri()), kOk);
  });
  listener.TakeRequest();
  listener.Send(kept);
  listener.Hold();
  listener.TakeRequest();
  listener.Drop();
  ASSERT_TRUE(listener.HasAHeldHandshake());
  zone.Set("<+0545>-05:45");
  EXPECT_EQ(RunInChild([&] { return Common::GetZoneOffset(tomorrow) == 0; }), ChildEnd::Succeeded);
  listener.Release();
  listener.TakeRequest();
  listener.Send(kOk);
  listener.Drop();
}

// A second handshake would check the certificates' times once the connection is made, where no
// mark covers the zone reads. A server that insists fails the transfer; one that takes the refusal
// answers.
TEST_F(UserAgentTest, RefusesToRenegotiate) {
  using Server = RenegotiatingServer;
  {
    Server insisting(Server::OnRefusal::Fail);
    insisting.Answer(kOk);
    Response response;
    EXPECT_RAISES(VORN_E_HTTP(CURLE_RECV_ERROR), m_agent.Request(insisting.GetUri(), response));
    EXPECT_THAT(insisting.GetRenegotiations(1), ElementsAre(Server::Renegotiation::Refused));
  }
  Server yielding(Server::OnRefusal::Answer);
  yielding.Answer(kOk);
  EXPECT_EQ(Fetch(yielding.GetUri()), kOk);
  EXPECT_THAT(yielding.GetRenegotiations(1), ElementsAre(Server::Renegotiation::Refused));
}

// A test that fills the queue twice, or empties it when it is empty, fails rather than hangs.
TEST(LoopbackListener, GivesUpOnTheQueueOfConnections) {
  LoopbackListener listener;
  EXPECT_THROW(listener.Release(), std::runtime_error);
  listener.Hold();
  EXPECT_THROW(listener.Hold(), std::runtime_error);
  listener.Release();
}

TEST_F(UserAgentTest, FailuresBecomeResultCodes) {
  EXPECT_RAISES(VORN_E_HTTP(CURLE_PARTIAL_FILE),
                Exchange("HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\n\r\ncut"));
  EXPECT_RAISES(VORN_E_HTTP(CURLE_URL_MALFORMAT), Fetch(m_server.GetUri("/a b")));
  EXPECT_RAISES(VORN_E_HTTP(CURLE_COULDNT_CONNECT), Fetch("http://127.0.0.1:1/"));

  EXPECT_RAISES(VORN_OK, m_agent.SetTimeout(UserAgent::kMaxTimeout));
  EXPECT_RAISES(VORN_E_HTTP(CURLE_BAD_FUNCTION_ARGUMENT), m_agent.SetTimeout(-1));
  m_agent.SetTimeout(1);
  EXPECT_RAISES(VORN_E_HTTP(CURLE_OPERATION_TIMEDOUT), Fetch(m_server.GetUri()));

  EXPECT_RAISES(VORN_E_HTTP(80), UserAgent::ThrowOnErr(80));
  EXPECT_RAISES(VORN_E_HTTP_OTHER, UserAgent::ThrowOnErr(81));
  EXPECT_RAISES(VORN_E_HTTP_OTHER, UserAgent::ThrowOnErr(-1));
}

}  // namespace
}  // namespace ZazeDovo::Engine::Http
