// The direct exchange against a fake file server on a thread of the test:
// it speaks the server's side of the protocol with what each case sets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/NetTestKit.h"
#include "net/filesvc/HxTcpExchange.h"
#include "net/filesvc/NetConnectParams.h"
#include "util/HxProgressLog.h"

namespace {

// Runs fetches, sends and a file opened through NetConnectParams against a server that takes one
// connection, and checks both what the caller gets back and what reached the wire. A test fills a
// Script and hands it to a FakeTcpServer, which listens before its constructor returns and then
// talks to the client on its own thread. That thread records what it reads in a Seen without a
// lock. Got joins the thread before it hands the Seen out, so a test calls it after the client's
// call.
constexpr int32_t kUnset = INT32_MIN;

// The defaults make a reply the client accepts, so a case sets just the fields it is about.
// Announced lengths and counts are kept apart from the data, so a case can announce something
// other than what is sent. A negative length such as -5 must reach the wire as it is, which is why
// kUnset is not simply -1.
struct Script {
  std::string data;             // bytes sent in the chunks
  int32_t chunkSize = 32768;
  int32_t chunkCount = -1;      // -1: what the data needs
  int32_t dataLength = kUnset;  // kUnset: the data's length
  // 0 announces data sent as it is; otherwise the length the data inflates to, such as 10485760
  // for 10 MiB of text.
  int32_t inflated = 0;
  int32_t infoSize = 536;
  int32_t bodyLength = 536;
  const char* ack = "OK";
  int stallAfterChunks = -1;    // stop sending after that many chunks
};

// What the server got.
struct Seen {
  TcpFileHeader opening{};
  TcpOpenBody openBody{};
  TcpFileHeader request{};
  std::vector<uint8_t> record;
  // One header for each chunk of a chunked send. A send in one piece leaves this empty and has its
  // header in request.
  std::vector<TcpFileHeader> sendHeaders;
  std::string sent;  // the bytes of a send's chunks
  TcpTransferInfo announce{};
};

// Reads exactly n bytes, as one recv may return fewer than asked for. The 5,000 ms limit holds for
// each wait, not for the whole read; a time-out, an error or the client's close gives false. With
// n 0 it returns true without touching the socket, so an empty body is no failure.
bool ReadN(int fd, void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    pollfd q{fd, POLLIN, 0};
    if (::poll(&q, 1, 5000) <= 0) return false;
    const ssize_t r = ::recv(fd, p + done, n - done, 0);
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// MSG_NOSIGNAL turns a send to a client that has hung up into an error return. Without it SIGPIPE
// could end the whole test program when a client refuses a reply or cancels.
bool WriteN(int fd, const void* buffer, size_t n) {
  return ::send(fd, buffer, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

class FakeTcpServer {
public:
  // The address is zeroed, so bind gets port 0 and the system picks a free port, which getsockname
  // then tells. The thread starts last, once the socket listens and the port is known.
  explicit FakeTcpServer(Script script, bool sending = false) : m_script(std::move(script)), m_sending(sending) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    ::listen(m_listen, 4);
    m_thread = std::thread([this] { Serve(); });
  }
  // m_stop ends the waiting loops of Serve at their next 50 ms step, so a server that no client
  // came to can still be joined. The listening socket is closed after the join because the thread
  // may poll it until then.
  ~FakeTcpServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  // The join makes m_seen complete and readable here. The empty thread put in its place is
  // joinable again, so the destructor or a second Got can join it; joining a thread twice throws.
  // This does not set m_stop, so a client must have connected, or the join would wait for one.
  const Seen& Got() {
    m_thread.join();
    m_thread = std::thread([] {});
    return m_seen;
  }
  int Connections() const { return m_connections; }

private:
  // Three bytes: the two letters and the literal's terminating zero.
  void Ack(int fd) { WriteN(fd, m_script.ack, 3); }
  bool ReadAck(int fd) {
    char ack[3];
    return ReadN(fd, ack, 3);
  }

  void Serve() {
    int fd = -1;
    // Polls in short steps instead of blocking in accept, so that m_stop is noticed.
    while (!m_stop && fd < 0) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) fd = ::accept(m_listen, nullptr, nullptr);
    }
    if (fd < 0) return;
    ++m_connections;
    Exchange(fd);
    // Held open until the client is done (a stalled chunk must time out, not close).
    for (int i = 0; i < 100 && !m_stop; ++i) {
      // 100 waits of 50 ms hold the connection for about five seconds at most, well beyond the
      // 1,000 ms chunk time-out of the stall case. A recv of 0 bytes is the client's close and
      // ends the wait early.
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 50) > 0) {
        char b;
        if (::recv(fd, &b, 1, 0) <= 0) break;
      }
    }
    ::close(fd);
  }

  // The server acknowledges the opening and the request; the client acknowledges the reply and
  // then each chunk. An early return is an expected end, as a client that refuses a reply hangs
  // up, and what was read until then stays in m_seen.
  void Exchange(int fd) {
    if (!ReadN(fd, &m_seen.opening, 32) || !ReadN(fd, &m_seen.openBody, 400)) return;
    Ack(fd);
    if (m_sending) return Receive(fd);
    if (!ReadN(fd, &m_seen.request, 32)) return;
    // A negative length counts as 0; cast straight to size_t it would ask for a huge buffer.
    m_seen.record.resize(static_cast<size_t>(std::max(0, m_seen.request.bodyLength)));
    if (!m_seen.record.empty() && !ReadN(fd, m_seen.record.data(), m_seen.record.size())) return;
    Ack(fd);
    struct {
      TcpFileHeader head;
      TcpTransferInfo info;
    } reply;
    const Script& s = m_script;
    const int32_t length = s.dataLength != kUnset ? s.dataLength : static_cast<int32_t>(s.data.size());
    reply.head.requestConst = m_seen.opening.requestConst;
    reply.head.bodyLength = s.bodyLength;
    reply.head.chunkSize = s.chunkSize;
    reply.info.size = s.infoSize;
    reply.info.dataLength = length;
    // Rounds up: 100000 bytes in chunks of 32768 give 132767 / 32768 = 4, three full chunks and
    // one of 1696 bytes. The test for chunkSize > 0 keeps a case with size 0 from dividing by it.
    reply.info.chunkCount = s.chunkCount >= 0 ? s.chunkCount : (s.chunkSize > 0 ? (length + s.chunkSize - 1) / s.chunkSize : 0);
    reply.info.inflatedLength = s.inflated;
    if (!WriteN(fd, &reply, sizeof reply) || !ReadAck(fd)) return;
    size_t done = 0;
    for (int chunk = 0; done < s.data.size(); ++chunk) {
      // Checked before the send: with 1, chunk 0 goes out and is acknowledged, then this returns
      // and Serve keeps the connection open. The default -1 matches no chunk.
      if (chunk == s.stallAfterChunks) return;
      const size_t n = std::min<size_t>(static_cast<size_t>(s.chunkSize), s.data.size() - done);
      if (!WriteN(fd, s.data.data() + done, n) || !ReadAck(fd)) return;
      done += n;
    }
  }

  // Runs after the opening has been read and acknowledged. A chunked send brings an announcement,
  // then a header and a piece for each announced chunk; another type brings its whole body after
  // the one header.
  void Receive(int fd) {
    TcpFileHeader head;
    if (!ReadN(fd, &head, 32)) return;
    m_seen.request = head;
    if (head.type != kTcpSendChunked) {
      m_seen.sent.resize(static_cast<size_t>(head.bodyLength));
      if (ReadN(fd, m_seen.sent.data(), m_seen.sent.size())) Ack(fd);
      return;
    }
    if (!ReadN(fd, &m_seen.announce, sizeof m_seen.announce)) return;
    Ack(fd);
    for (int i = 0; i < m_seen.announce.chunkCount; ++i) {
      if (!ReadN(fd, &head, 32)) return;
      m_seen.sendHeaders.push_back(head);
      std::string piece(static_cast<size_t>(head.bodyLength), '\0');
      if (!ReadN(fd, piece.data(), piece.size())) return;
      m_seen.sent += piece;
      Ack(fd);
    }
  }

  Script m_script;
  bool m_sending;
  Seen m_seen;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};

// Repeats a 16-character text and shifts its letters by 0, 1 or 2 from one block of 4096 bytes to
// the next: byte 0 is 'd', byte 4096 is 'e'. It deflates well, and neighbouring blocks of 4096
// differ, so swapping them would show.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>("direct exchange "[i % 16] + (i / 4096) % 3);
  return s;
}

int Fetch(FakeTcpServer& server, std::vector<uint8_t>& data, HxProgress* progress = nullptr, int* cancelled = nullptr) {
  return HxTcpGetFile(u"127.0.0.1", server.Port(), data, u"store", kTcpRequest, nullptr, cancelled, progress, 0,
                      HxTcpRequestConst());
}

class TcpExchange : public ::testing::Test {
protected:
  nettest::SettingsScope m_settings;
};

TEST_F(TcpExchange, PlainAndCompressedFilesArriveWhole) {
  {
    Script s;
    s.data = Pattern(100000);
    s.ack = "ok";  // lower case is accepted
    FakeTcpServer server(s);
    std::vector<uint8_t> data;
    ASSERT_EQ(Fetch(server, data), 1);
    EXPECT_TRUE(std::string(data.begin(), data.end()) == s.data);
  }
  {
    const std::string plain = Pattern(10 << 20);
    Script s;
    s.data = nettest::Deflate(plain);
    s.inflated = static_cast<int32_t>(plain.size());
    FakeTcpServer server(s);
    std::vector<uint8_t> data;
    ASSERT_EQ(Fetch(server, data), 1);
    EXPECT_TRUE(std::string(data.begin(), data.end()) == plain);
  }
}

TEST_F(TcpExchange, EmptyFileAndTheOpeningAndRequestOnTheWire) {
  // Written before HxTcpRequestConst is called below, whose result must be this value.
  HxConfWriteInt64(u"HxTcp", u"RequestConst", 0x12345678);
  Script s;  // data length 0: no chunk
  FakeTcpServer server(s);
  // Starts with three bytes, so that an empty file has to clear what the caller passed in.
  std::vector<uint8_t> data(3, 1);
  std::vector<uint8_t> record(kTcpShortRecord, 7);
  ASSERT_EQ(HxTcpGetFile(u"localhost", server.Port(), data, u"a name", kTcpRequestShort, record.data(), nullptr, nullptr,
                         1, HxTcpRequestConst()),
            1);
  EXPECT_TRUE(data.empty());
  const Seen& seen = server.Got();
  EXPECT_EQ(seen.opening.requestConst, 0x12345678u);
  EXPECT_EQ(seen.opening.bodyLength, 400);
  EXPECT_EQ(seen.opening.type, 0);
  EXPECT_EQ(seen.opening.chunkSize, 32768);
  EXPECT_EQ(seen.openBody.size, 400);
  EXPECT_EQ(seen.openBody.flag, 1);
  EXPECT_EQ(std::u16string(seen.openBody.text), u"a name");
  EXPECT_EQ(seen.request.type, kTcpRequestShort);
  EXPECT_EQ(seen.request.bodyLength, kTcpShortRecord);
  EXPECT_EQ(seen.record, record);
}

TEST_F(TcpExchange, RepliesThatMakeNoSenseAreRefused) {
  // 1024 KB is 1048576 bytes; the cases above the limit announce one byte more.
  HxConfWriteInt(u"Inet", u"MaxDownloadKB", 1024);
  const std::string small = Pattern(5000);
  struct Case {
    const char* what;
    Script s;
  } cases[] = {
      {"information size 535", [&] { Script s; s.data = small; s.infoSize = 535; return s; }()},
      {"body length 535", [&] { Script s; s.data = small; s.bodyLength = 535; return s; }()},
      {"data length above the limit", [&] { Script s; s.dataLength = (1 << 20) + 1; return s; }()},
      {"negative data length", [&] { Script s; s.dataLength = -5; s.data = ""; return s; }()},
      {"chunk size 0", [&] { Script s; s.data = small; s.chunkSize = 0; s.chunkCount = 1; return s; }()},
      {"chunk size 17 MiB", [&] { Script s; s.data = small; s.chunkSize = 17 << 20; s.chunkCount = 1; return s; }()},
      {"chunk count too small", [&] { Script s; s.data = small; s.chunkSize = 1000; s.chunkCount = 4; return s; }()},
      {"inflated length above the limit",
       [&] { Script s; s.data = nettest::Deflate(small); s.inflated = (1 << 20) + 1; return s; }()},
      {"stream inflating past its length",
       [&] { Script s; s.data = nettest::Deflate(small); s.inflated = 4000; return s; }()},
      {"stream short of its length",
       [&] { Script s; s.data = nettest::Deflate(small); s.inflated = 6000; return s; }()},
      {"wrong acknowledgement", [&] { Script s; s.data = small; s.ack = "NO"; return s; }()},
  };
  // Each case gets a server of its own, as a server takes one connection. The numbers sit close to
  // the 5000 real bytes: 4 chunks of 1000 hold 4000, and the inflated lengths 4000 and 6000 lie on
  // either side of 5000.
  for (Case& c : cases) {
    FakeTcpServer server(c.s);
    std::vector<uint8_t> data;
    EXPECT_EQ(Fetch(server, data), 0) << c.what;
    EXPECT_TRUE(data.empty()) << c.what;
  }
}

TEST_F(TcpExchange, StalledChunkTimesOutAndCancelStops) {
  Script s;
  s.data = Pattern(3000);
  s.chunkSize = 1000;
  s.stallAfterChunks = 1;
  {
    FakeTcpServer server(s);
    std::vector<uint8_t> data;
    int cancelled = 0;
    EXPECT_EQ(Fetch(server, data, nullptr, &cancelled), 0);  // a chunk time-out of 1,000 ms
    // 0 here and -1 below let a caller tell a time-out from a cancel, as both return 0.
    EXPECT_EQ(cancelled, 0);
  }
  s.stallAfterChunks = -1;
  {
    // Stops at the cancel check after the first chunk.
    class StopAfterStep : public HxProgressLog {
    public:
      // Asks to stop once a step has been recorded, so the fetch gets past its opening and first
      // chunk.
      int IsCancelled() override { return steps.empty() ? 0 : 1; }
    } progress;
    FakeTcpServer server(s);
    std::vector<uint8_t> data;
    int cancelled = 0;
    EXPECT_EQ(Fetch(server, data, &progress, &cancelled), 0);
    EXPECT_EQ(cancelled, -1);
    ASSERT_EQ(progress.steps.size(), 1u);
    EXPECT_EQ(progress.steps[0], (std::pair<int, int>{1000, 3000}));
  }
}

TEST_F(TcpExchange, TimeOutsHostsAndRequestTypes) {
  EXPECT_EQ(HxTcpDefaultRecvTimeout(568), 15000);
  EXPECT_EQ(HxTcpDefaultRecvTimeout(2000), 30000);
  Script s;
  FakeTcpServer server(s);
  std::vector<uint8_t> data;
  EXPECT_EQ(HxTcpGetFile(u"127.0.0.1", server.Port(), data, u"x", 300, nullptr, nullptr, nullptr, 0, 1), 0);
  EXPECT_EQ(HxTcpGetFile(u"no-such-host.invalid", server.Port(), data, u"x", kTcpRequest, nullptr, nullptr, nullptr, 0,
                         1),
            0);
  HxConfWriteString(u"Inet", u"AllowedHosts", u"example.org");
  EXPECT_EQ(HxTcpGetFile(u"127.0.0.1", server.Port(), data, u"x", kTcpRequest, nullptr, nullptr, nullptr, 0, 1), 0);
  // The bad type, the unknown host and the host that is not allowed were refused without a
  // connection to the server.
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(TcpExchange, ChunkedSendIsDeflatedWhenThatHelps) {
  const std::string plain = Pattern(10000);
  // The default Script still matters here for its acknowledgement; true makes the server read a
  // send.
  FakeTcpServer server(Script{}, true);
  EXPECT_EQ(HxTcpPutFile(u"127.0.0.1", server.Port(), plain.data(), static_cast<int>(plain.size()), u"/target.kvt",
                         kTcpSendChunked, 7, nullptr, nullptr, 1, HxTcpRequestConst(), 8, u"second"),
            1);
  const Seen& seen = server.Got();
  EXPECT_EQ(seen.opening.chunkSize, 4096);
  EXPECT_EQ(std::u16string(seen.openBody.text), u"/target.kvt");
  EXPECT_EQ(seen.announce.value, 7);
  EXPECT_EQ(seen.announce.value2, 8);
  EXPECT_EQ(seen.announce.inflatedLength, 10000);
  EXPECT_EQ(std::u16string(seen.announce.text), u"second");
  ASSERT_EQ(static_cast<int>(seen.sent.size()), seen.announce.dataLength);
  EXPECT_EQ(seen.announce.chunkCount, static_cast<int>(seen.sendHeaders.size()));
  // Sized in full beforehand, as uncompress needs the room; a stream that came out short would
  // leave zeros at the end and fail the comparison.
  std::string back(plain.size(), '\0');
  uLongf n = static_cast<uLongf>(back.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &n, reinterpret_cast<const Bytef*>(seen.sent.data()),
                       static_cast<uLong>(seen.sent.size())),
            Z_OK);
  EXPECT_EQ(back, plain);
}

// The store's name travels in the opening, while the path given to Open travels in the request's
// record, at its start and again 384 UTF-16 units (768 bytes) in.
TEST_F(TcpExchange, DirectFormOfANetworkSourceOpensThroughTheExchange) {
  Script s;
  s.data = Pattern(40000);
  FakeTcpServer server(s);
  NetConnectParams params;
  params.SetDirectParams(u"127.0.0.1", server.Port(), u"store-7", u"/maps/org.kvt");
  std::unique_ptr<CFile> file(params.Open(u"/maps/city.kvt", 0x1, nullptr));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetPosition(), 0u);
  EXPECT_TRUE(nettest::FileBytes(file.get()) == s.data);
  const Seen& seen = server.Got();
  EXPECT_EQ(seen.request.type, kTcpRequestLong);
  EXPECT_EQ(seen.openBody.flag, 1);
  EXPECT_EQ(std::u16string(seen.openBody.text), u"store-7");
  ASSERT_EQ(seen.record.size(), static_cast<size_t>(kTcpLongRecord));
  const auto* units = reinterpret_cast<const char16_t*>(seen.record.data());
  EXPECT_EQ(std::u16string(units), u"/maps/city.kvt");
  EXPECT_EQ(std::u16string(units + 384), u"/maps/city.kvt");
  // A path with "$" is never asked for.
  EXPECT_EQ(params.Open(u"/maps/c$.kvt", 0, nullptr), nullptr);
}

}  // namespace
