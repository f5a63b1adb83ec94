// The generic socket server: runs, peer filter, idle connections, reply
// pieces and shutting down with open connections.
#include "net/sockserver/CGenericServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/sockserver/RawClient.h"
#include "util/HxConf.h"

namespace {

// A text server that answers every request with `replySize` bytes of 'x'
// and records its log messages and the pieces it sends.
class EchoServer : public CGenericServer {
public:
  size_t replySize = 10;
  int busyMs = 0;
  // Written by the handler's thread and polled by the test's, hence atomic.
  std::atomic<bool> busyStarted{false};
  // Guards messages and pieces, which the server's threads append to.
  std::mutex lock;
  std::vector<std::u16string> messages;
  std::vector<size_t> pieces;

  // Stores the text and its origin joined by a bar, as in "Server already running.|Run", with null
  // taken as empty. The lock is released before the base class is called.
  int LogEvent(const char16_t* message, const char16_t* where, int code) override {
    {
      std::lock_guard<std::mutex> g(lock);
      messages.push_back(std::u16string(message ? message : u"") + u"|" + (where ? where : u""));
    }
    return CGenericServer::LogEvent(message, where, code);
  }

protected:
  // A newline anywhere completes a request; without one the server goes on waiting for more.
  int IsTextComplete(const std::string& request) override { return request.find('\n') != std::string::npos; }
  int HandleText(const std::string&, ServerBuffer& reply, int& keepAlive, const std::string&) override {
    if (busyMs) {
      // Set before the sleep, so a test that sees it knows the handler is still inside.
      busyStarted = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
    }
    reply.assign(replySize, 'x');
    // Asks for the connection to be closed after the reply, which is what ends the client's
    // ReadAll.
    keepAlive = 0;
    return 1;
  }
  // Records the size asked for once per call, before any partial sends, so the recorded pieces
  // show how the server cuts a reply and not how much the socket took at a time.
  long SendPiece(int socket, const uint8_t* bytes, size_t size) override {
    {
      std::lock_guard<std::mutex> g(lock);
      pieces.push_back(size);
    }
    // The whole piece, waiting while the socket is full.
    size_t sent = 0;
    while (sent < size) {
      const long n = CGenericServer::SendPiece(socket, bytes + sent, size - sent);
      // A full non-blocking socket is not a failure: the same remainder is tried again after a
      // millisecond.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (n <= 0) return n;
      sent += static_cast<size_t>(n);
    }
    return static_cast<long>(sent);
  }
};

// The statistics once `ready` holds for them (or after a generous bound).
template <class Ready>
GenericServerStatistics WaitForStatistics(CGenericServer& server, Ready ready) {
  // Polls up to 2000 times with 5 ms between, about 10 seconds. The last sample is returned even
  // if `ready` never held, so the caller must check it.
  GenericServerStatistics s;
  for (int i = 0; i < 2000; ++i) {
    server.GetStatistics(s);
    if (ready(s)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return s;
}

}  // namespace

TEST(GenericServer, SecondRunIsRefusedWithALogLine) {
  EchoServer server;
  ASSERT_EQ(server.Run(0, 0), 1);
  EXPECT_GT(server.GetPort(), 0);
  EXPECT_EQ(server.Run(0, 0), 0);
  {
    // The block ends before Shutdown is called, since a LogEvent during it would need this same
    // mutex.
    std::lock_guard<std::mutex> g(server.lock);
    ASSERT_FALSE(server.messages.empty());
    EXPECT_EQ(server.messages.back(), u"Server already running.|Run");
  }
  EXPECT_EQ(server.Shutdown(), 1);
  EXPECT_EQ(server.Shutdown(), 0);  // no longer running
}

TEST(GenericServer, PeerFilterTable) {
  struct Row {
    const char* address;
    int any, local, loopback;
  } rows[] = {
      {"127.0.0.1", 1, 1, 1},   {"10.1.2.3", 1, 1, 0},    {"172.16.0.1", 1, 1, 0}, {"172.31.0.1", 1, 1, 0},
      {"172.32.0.1", 1, 0, 0},  {"192.168.1.5", 1, 1, 0}, {"8.8.8.8", 1, 0, 0},
  };
  // Filter 0 admits every row, 1 the private ranges and loopback, 2 loopback only. The rows 172.31
  // and 172.32 sit on either side of the end of the private 172 range.
  for (const Row& r : rows) {
    EXPECT_EQ(GenericPeerAllowed(0, r.address), r.any) << r.address;
    EXPECT_EQ(GenericPeerAllowed(1, r.address), r.local) << r.address;
    EXPECT_EQ(GenericPeerAllowed(2, r.address), r.loopback) << r.address;
  }
  EchoServer server;
  EXPECT_EQ(server.GetPeerFilter(), 1);
}

// A complete request is answered; an incomplete one stays unanswered and,
// with a client time-out, the idle connection is closed.
TEST(GenericServer, AnswersCompleteRequestsAndClosesIdleConnections) {
  struct Case {
    int timeoutMs;
    const char* request;
    std::string reply;
  } cases[] = {{0, "hello\n", std::string(10, 'x')}, {200, "no end of line yet", ""}};
  // In the first case the handler's keepAlive of 0 closes the connection, with no time-out set; in
  // the second no newline ever comes, so the 200 ms time-out has to.
  for (const Case& k : cases) {
    EchoServer server;
    ASSERT_EQ(server.Run(0, k.timeoutMs), 1);
    RawClient c(server.GetPort());
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(c.Send(k.request));
    bool closed = false;
    EXPECT_EQ(c.ReadAll(&closed), k.reply) << k.request;
    EXPECT_TRUE(closed) << k.request;
    GenericServerStatistics s;
    server.GetStatistics(s);
    EXPECT_EQ(s.accepted, 1);
    EXPECT_EQ(server.Shutdown(), 1);
  }
}

TEST(GenericServer, LargeReplyLeavesInPiecesOf200000) {
  EchoServer server;
  server.replySize = 450000;
  ASSERT_EQ(server.Run(0, 0), 1);
  RawClient c(server.GetPort());
  ASSERT_TRUE(c.Send("big\n"));
  EXPECT_EQ(c.ReadAll().size(), 450000u);
  EXPECT_EQ(server.Shutdown(), 1);
  // 450000 bytes make two full pieces and a remainder of 50000.
  EXPECT_EQ(server.pieces, (std::vector<size_t>{200000, 200000, 50000}));
}

TEST(GenericServer, ShutdownEndsIdleConnectionsAndJoinsEveryThread) {
  EchoServer server;
  ASSERT_EQ(server.Run(0, 0), 1);
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 5; ++i) clients.push_back(std::make_unique<RawClient>(server.GetPort()));
  // A client counts as connected once the kernel has queued it, possibly before the server accepts
  // it; without this wait Shutdown could run with fewer than five active connections.
  GenericServerStatistics s = WaitForStatistics(server, [](const GenericServerStatistics& t) { return t.active >= 5; });
  ASSERT_EQ(s.active, 5);
  EXPECT_EQ(server.Shutdown(), 1);
  server.GetStatistics(s);
  EXPECT_EQ(s.active, 0);
  for (auto& c : clients) {
    bool closed = false;
    c->ReadAll(&closed);
    EXPECT_TRUE(closed);
  }
  // It runs again after a shutdown.
  ASSERT_EQ(server.Run(0, 0), 1);
  EXPECT_EQ(server.Shutdown(), 1);
}

TEST(GenericServer, ShutdownCutsAConnectionWhoseHandlerIsBusy) {
  EchoServer server;
  // Long enough for Shutdown to arrive while the handler still sleeps.
  server.busyMs = 1500;
  ASSERT_EQ(server.Run(0, 0), 1);
  RawClient c(server.GetPort());
  ASSERT_TRUE(c.Send("slow\n"));
  for (int i = 0; i < 4000 && !server.busyStarted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(server.busyStarted);
  // Cutting off a busy handler is reported as 0, unlike the 1 for idle connections, yet the active
  // count below must still drop to 0.
  EXPECT_EQ(server.Shutdown(), 0);
  GenericServerStatistics s;
  server.GetStatistics(s);
  EXPECT_EQ(s.active, 0);
}

TEST(GenericServer, RequestOverTheCapClosesTheConnection) {
  // Set before the server is made and restored at the end, because the setting outlasts this test.
  HxConfWriteInt(u"SockServer", u"MaxPacketMB", 1);
  EchoServer server;
  ASSERT_EQ(server.Run(0, 0), 1);
  RawClient c(server.GetPort());
  const std::string chunk(1 << 16, 'a');
  bool sent = true;
  // Up to 40 chunks of 65536 bytes, 2621440 in all, go well over the cap of 1 MB. They hold no
  // newline, so the request never completes, and the loop stops early once the server's close
  // makes a send fail.
  for (int i = 0; i < 40 && sent; ++i) sent = c.Send(chunk);
  bool closed = false;
  EXPECT_EQ(c.ReadAll(&closed), "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(server.Shutdown(), 1);
  HxConfWriteInt(u"SockServer", u"MaxPacketMB", 256);
}
