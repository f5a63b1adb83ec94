/*
 * Exercises InetSession against an InetTestServer on the loopback, checking what Get and Post
 * return together with the status, error and body they leave. Each test starts its own server on a
 * free port and builds its sessions from InetOptions, so limits and host lists do not carry over
 * between tests. Two tests pass the server a handler that shares a local variable with the
 * server's thread. That variable is declared before the server, whose destructor joins the thread,
 * and is touched only between requests.
 */
#include <gtest/gtest.h>

#include "platform/inet/InetSession.h"
#include "platform/inet/InetTestServer.h"

// A 404 is still a completed transfer, so Get returns true for it. The redirect is followed, so
// its case sees the 200 and "hello" of /ok, not the 302.
TEST(InetSession, StatusAndBodyOfPlainAnswers) {
  InetTestServer server;
  InetSession s;
  struct {
    const char* path;
    long status;
    const char* body;
  } cases[] = {{"/ok", 200, "hello"}, {"/missing", 404, "no such page"}, {"/empty", 200, ""}, {"/redirect", 200, "hello"}};
  for (auto& c : cases) {
    InetResponse r;
    std::string body;
    EXPECT_TRUE(s.Get(server.Url(c.path), r, body)) << c.path;
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(body, c.body) << c.path;
  }
}

TEST(InetSession, ServerThatNeverAnswersTimesOut) {
  InetTestServer server;
  InetOptions o;
  // The server keeps the /hang connection open without writing, so the read limit is what ends the
  // call.
  o.readTimeoutMs = 1000;
  InetSession s(o);
  InetResponse r;
  std::string body;
  EXPECT_FALSE(s.Get(server.Url("/hang"), r, body));
  EXPECT_EQ(r.error, InetError::timeout);
}

TEST(InetSession, SizeCapStopsTheTransfer) {
  InetTestServer server;
  InetOptions o;
  // /big sends 1048576 bytes. Up to 1000 of them may already be in the body when the transfer
  // fails.
  o.maxBytes = 1000;
  InetSession s(o);
  InetResponse r;
  std::string body;
  EXPECT_FALSE(s.Get(server.Url("/big"), r, body));
  EXPECT_EQ(r.error, InetError::tooLarge);
  EXPECT_LE(body.size(), 1000u);
}

TEST(InetSession, HostAllowListHoldsForRequestsAndRedirects) {
  InetTestServer server;
  InetOptions o;
  // The entry has no port, and the server's relative "Location: /ok" stays on the same host.
  o.allowedHosts = {"127.0.0.1"};
  InetSession allowed(o);
  InetResponse r;
  std::string body;
  EXPECT_TRUE(allowed.Get(server.Url("/redirect"), r, body));
  EXPECT_EQ(body, "hello");
  // The leading dot admits subdomains and example.org itself, in any case. badexample.org ends in
  // the same letters but has no dot before them.
  o.allowedHosts = {".example.org"};
  InetSession denied(o);
  EXPECT_FALSE(denied.Get(server.Url("/ok"), r, body));
  EXPECT_EQ(r.error, InetError::denied);
  EXPECT_TRUE(denied.HostAllowed("https://tiles.example.org/a.png"));
  EXPECT_TRUE(denied.HostAllowed("https://EXAMPLE.org/a.png"));
  EXPECT_FALSE(denied.HostAllowed("https://badexample.org/a.png"));
}

// A redirect from an allowed host to a host that is not allowed is refused
// before a connection to it is opened: its listener is never reached, by
// whatever name of the loopback address the redirect uses.
TEST(InetSession, ARedirectToARefusedHostOpensNoConnection) {
  InetTestCountingListener refused;
  std::string target;
  InetTestServer allowed([&target](const InetTestRequest&) {
    InetTestReply reply;
    reply.status = "302 Found";
    reply.extraHeaders = "Location: " + target + "\r\n";
    return reply;
  });
  const std::string port = std::to_string(refused.Port());
  const struct {
    const char* why;
    std::string location;
  } cases[] = {
      {"another name", "http://localhost:" + port + "/"},
      {"the name in capitals", "http://LOCALHOST:" + port + "/probe"},
      {"the mapped IPv6 form", "http://[::ffff:127.0.0.1]:" + port + "/"},
      {"https", "https://localhost:" + port + "/"},
  };
  InetOptions o;
  // Only this spelling is listed, so the first request passes and the redirect is what gets
  // judged.
  o.allowedHosts = {"127.0.0.1"};
  o.connectTimeoutMs = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    target = c.location;
    InetSession session(o);
    InetResponse r;
    std::string body;
    EXPECT_FALSE(session.Get(allowed.Url("/start"), r, body));
    EXPECT_EQ(r.error, InetError::denied) << r.errorText;
    EXPECT_EQ(r.code, 12004);
    // Accepted() first waits for queued connections to be taken, so a late one is not missed.
    EXPECT_EQ(refused.Accepted(), 0) << "a connection reached the refused host's port";
  }
  // The same redirect with the host allowed reaches the listener: the test sees connections.
  target = "http://localhost:" + port + "/";
  o.allowedHosts = {"127.0.0.1", "localhost"};
  InetSession open(o);
  InetResponse r;
  std::string body;
  // The listener closes without an answer, so Get fails here too; the count is what differs.
  EXPECT_FALSE(open.Get(allowed.Url("/start"), r, body));
  EXPECT_GT(refused.Accepted(), 0);
}

TEST(InetSession, RedirectLimitAndSchemesAreEnforced) {
  InetTestServer server;
  InetSession s;
  InetResponse r;
  std::string body;
  // /loop redirects to itself, so only the session's redirect limit ends this call.
  EXPECT_FALSE(s.Get(server.Url("/loop"), r, body));
  EXPECT_EQ(r.error, InetError::protocol);
  EXPECT_FALSE(s.Get("file:///etc/passwd", r, body));
  EXPECT_EQ(r.error, InetError::badUrl);
  EXPECT_TRUE(body.empty());
}

TEST(InetSession, PostSendsItsBodyWithItsType) {
  InetTestRequest seen;
  InetTestServer server([&seen](const InetTestRequest& r) {
    seen = r;
    InetTestReply reply;
    reply.body = "got " + std::to_string(r.body.size());
    return reply;
  });
  InetSession s;
  InetResponse r;
  std::string body;
  const std::string form = "FilePath=a%20b&Compress=1";
  ASSERT_TRUE(s.Post(server.Url("/svc"), form, "application/x-www-form-urlencoded", r,
                     [&body](const char* data, size_t n) {
                       body.append(data, n);
                       return true;
                     }));
  EXPECT_EQ(r.status, 200);
  // "FilePath=a%20b" is 14 bytes, "&" 1 and "Compress=1" 10.
  EXPECT_EQ(body, "got 25");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/svc");
  EXPECT_EQ(seen.body, form);
  EXPECT_NE(seen.headers.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  // The server never sends an interim 100 answer, so a client announcing Expect would wait for
  // nothing.
  EXPECT_EQ(seen.headers.find("Expect:"), std::string::npos);
  // The same session still makes plain GETs afterwards.
  EXPECT_TRUE(s.Get(server.Url("/x"), r, body));
  // A method or body left over from the POST would show up here.
  EXPECT_EQ(seen.method, "GET");
  EXPECT_TRUE(seen.body.empty());
}
