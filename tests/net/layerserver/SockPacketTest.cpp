// Layer server packets: the builders, the slot checks and the client
// transport against small loopback peers that misbehave on purpose.
#include "net/layerserver/SockPacket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "util/HxConf.h"

namespace {

// A one-connection loopback peer: accepts, reads the request and then
// does whatever `act` does with the connected socket.
class OneShotPeer {
public:
  // The socket is bound and listening before the thread starts, so a client that connects as soon
  // as the constructor returns waits in the backlog instead of being refused.
  explicit OneShotPeer(std::function<void(int)> act) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves sin_port at 0, which lets the kernel pick a free port; getsockname
    // below reads back which one it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 4);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // `act` is copied into the thread because the parameter is gone once the constructor returns.
    // What the callable itself captures by reference must outlive the peer.
    m_thread = std::thread([this, act] {
      const int s = ::accept(m_listen, nullptr, nullptr);
      // Reached when the destructor shuts the listening socket down before a client came; the
      // thread then ends and can be joined.
      if (s < 0) return;
      SockPacket header;
      size_t have = 0;
      // One recv may deliver fewer bytes than asked for, so the header is collected until it is
      // whole or the stream ends.
      while (have < sizeof header) {
        const ssize_t n = ::recv(s, reinterpret_cast<char*>(&header) + have, sizeof header - have, 0);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
      }
      // The payloads too: a socket closed with unread bytes resets the connection.
      std::string rest(have == sizeof header && header.totalSize > 656 ? header.totalSize - 656 : 0, '\0');
      // For Request() this drains 12 bytes: five letters and a terminator of two bytes each, 668
      // in total less the 656 of the header.
      for (size_t got = 0; got < rest.size();) {
        const ssize_t n = ::recv(s, rest.data() + got, rest.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      act(s);
      ::close(s);
    });
  }
  // The order matters: shutdown wakes a thread still blocked in accept, join waits until it no
  // longer uses the descriptor, and only then is the descriptor closed.
  ~OneShotPeer() {
    ::shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
  }
  int port = 0;

private:
  int m_listen = -1;
  std::thread m_thread;
};

// A client that has refused a reply may already have closed its end; without MSG_NOSIGNAL the send
// would raise SIGPIPE and end the whole test process.
void SendBytes(int s, const void* bytes, size_t n) { ::send(s, bytes, n, MSG_NOSIGNAL); }

SockPacketPtr Request() {
  SockPacketPtr p = BuildReplyPacket(nullptr, u"roads", kSockSlotName);
  SetPacketCommand(p.get(), kSockNop);
  return p;
}

// The setting outlasts the test that changes it, so the destructor puts 30000 back even when a
// failed ASSERT leaves the test early.
struct ShortTimeouts {
  ShortTimeouts() { HxConfWriteInt(u"LayerServer", u"ReadTimeout", 300); }
  ~ShortTimeouts() { HxConfWriteInt(u"LayerServer", u"ReadTimeout", 30000); }
};

}  // namespace

TEST(SockPacket, BareReplyIs656BytesWithBothSizes) {
  SockPacketPtr p = BuildReplyPacket(nullptr, nullptr, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->headerSize, 656);
  EXPECT_EQ(p->totalSize, 656);
  const auto* bytes = reinterpret_cast<const uint8_t*>(p.get());
  // The two sizes fill the first 8 bytes, so the rest of a bare packet must be zero.
  for (int i = 8; i < 656; ++i) ASSERT_EQ(bytes[i], 0) << i;
  SockPacket stack;
  // The 0xAB fill makes any byte that InitSockPacket leaves untouched show up in the comparison
  // with the built packet.
  std::memset(&stack, 0xAB, sizeof stack);
  InitSockPacket(&stack);
  EXPECT_EQ(std::memcmp(&stack, p.get(), sizeof stack), 0);
}

TEST(SockPacket, EmptyTextTakesTheTerminatorOnly) {
  SockPacketPtr p = BuildReplyPacket(nullptr, u"", 0);
  EXPECT_EQ(p->totalSize, 658);
  EXPECT_EQ(p->slots[0].offset, 656);
  EXPECT_EQ(p->slots[0].length, 2);
  // Starts non-empty so that the check sees the text being replaced, not merely left alone.
  std::u16string text = u"x";
  EXPECT_TRUE(GetPacketText(p.get(), 0, text));
  EXPECT_EQ(text, u"");
}

TEST(SockPacket, PayloadsFollowEachOtherInTheOrderAppended) {
  const uint8_t a[96] = {1}, b[48] = {2}, c[20] = {3};
  SockPacketPtr p = AddPacketPayload(nullptr, a, sizeof a, 2);
  p = AddPacketPayload(std::move(p), b, sizeof b, 3);
  p = AddPacketPayload(std::move(p), c, sizeof c, 4);
  p = AddPacketPayload(std::move(p), c, 0, 5);  // nothing for a length of 0
  // Offsets count from the start of the packet: 656, then 752, then 800, with the end at 820. The
  // zero-length payload leaves both its slot and the total as they were.
  EXPECT_EQ(p->slots[2].offset, 656);
  EXPECT_EQ(p->slots[3].offset, 656 + 96);
  EXPECT_EQ(p->slots[4].offset, 656 + 96 + 48);
  EXPECT_EQ(p->slots[5].offset, 0);
  EXPECT_EQ(p->totalSize, 656 + 96 + 48 + 20);
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  ASSERT_TRUE(GetPacketPayload(p.get(), 3, &bytes, &length));
  EXPECT_EQ(length, 48);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_FALSE(GetPacketPayload(p.get(), 5, &bytes, &length));
}

TEST(SockPacket, SlotChecksRefuseWhatLiesOutside) {
  SockPacketPtr p = BuildReplyPacket(nullptr, u"abc", 0);
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  std::u16string text;
  struct Case {
    int32_t offset, length;
    bool payload;
  } cases[] = {{656, 8, true}, {655, 8, false}, {656, 9, false}, {660, 8, false}, {0x7FFFFFF0, 100, false},
               {656, -1, false}};
  // The text "abc" with its terminator occupies bytes 656 to 663 of a 664-byte packet. A start of
  // 655 lies in the header, 656 + 9 and 660 + 8 run past the end, and 0x7FFFFFF0 + 100 does not
  // fit in 32 bits, so a sum that wrapped would let it through.
  for (const Case& c : cases) {
    p->slots[1] = {c.offset, c.length};
    EXPECT_EQ(GetPacketPayload(p.get(), 1, &bytes, &length), c.payload) << c.offset << " " << c.length;
  }
  // A text without its terminator inside the slot counts as absent.
  p->slots[1] = {656, 6};
  EXPECT_FALSE(GetPacketText(p.get(), 1, text));
  p->slots[1] = {656, 8};
  EXPECT_TRUE(GetPacketText(p.get(), 1, text));
  EXPECT_EQ(text, u"abc");
  // The second argument is the number of bytes at hand: one fewer than totalSize and the packet is
  // refused.
  EXPECT_TRUE(IsSockPacket(p.get(), 664));
  EXPECT_FALSE(IsSockPacket(p.get(), 663));
}

TEST(SockPacket, CommandCarriesTheSenderNames) {
  SockPacketPtr p = Request();
  SetPacketCommand(p.get(), kSockLockItem);
  EXPECT_EQ(p->command, kSockLockItem);
  EXPECT_NE(p->computer[0], 0);
  // The last element must be zero whatever the length of the name, so that a reader always finds a
  // terminator.
  EXPECT_EQ(p->computer[127], 0);
  EXPECT_EQ(p->user[127], 0);
}

TEST(SockPacket, ReplySentOneByteAtATimeIsAssembled) {
  // Declared before the peer, hence destroyed after it: the peer's thread reads the packet through
  // a reference until it is joined.
  SockPacketPtr answer = BuildReplyPacket(nullptr, u"the layer image", 0);
  SetPacketInt(answer.get(), kSockId, 7);
  OneShotPeer peer([&](int s) {
    const auto* b = reinterpret_cast<const uint8_t*>(answer.get());
    for (int i = 0; i < answer->totalSize; ++i) SendBytes(s, b + i, 1);
  });
  SockPacketPtr reply;
  ASSERT_EQ(SendRequestPacket(u"127.0.0.1", peer.port, Request().get(), reply), 0);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->totalSize, answer->totalSize);
  EXPECT_EQ(std::memcmp(reply.get(), answer.get(), static_cast<size_t>(answer->totalSize)), 0);
}

TEST(SockPacket, BareReplyNeedsNoSecondPhase) {
  OneShotPeer peer([](int s) {
    SockPacket p;
    InitSockPacket(&p);
    SetPacketInt(&p, kSockResult, 1);
    SendBytes(s, &p, sizeof p);
  });
  SockPacketPtr reply;
  ASSERT_EQ(SendRequestPacket(u"127.0.0.1", peer.port, Request().get(), reply), 0);
  EXPECT_EQ(GetPacketInt(reply.get(), kSockResult), 1);
}

TEST(SockPacket, BadRepliesAreRefusedBeforeTheBufferGrows) {
  ShortTimeouts quick;
  struct Case {
    int32_t first, total;
    int sendBytes;  // bytes of the header sent before closing; -1: keep the connection open
    int expected;
  } cases[] = {
      {655, 656, 656, kSockSendBadHeader},        {656, 655, 656, kSockSendBadHeader},
      {656, 0x7FFFFFFF, 656, kSockSendBadHeader}, {656, 700, 656, kSockSendClosed},
      {656, 656, 300, kSockSendClosed},           {656, 656, -1, kSockSendTimeout},
  };
  // The sizes are judged first: 655 is too small in either field and 0x7FFFFFFF too large to
  // allocate. With 700 stated, 44 bytes never come before the close, and with 300 sent the header
  // itself is cut short.
  for (const Case& c : cases) {
    OneShotPeer peer([&](int s) {
      SockPacket p;
      InitSockPacket(&p);
      p.headerSize = c.first;
      p.totalSize = c.total;
      if (c.sendBytes < 0) {
        SendBytes(s, &p, 100);
        // Longer than the read time-out of 300, so the client gives up while the connection is
        // still open. The peer's destructor waits for this sleep to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        return;
      }
      SendBytes(s, &p, static_cast<size_t>(c.sendBytes));
    });
    SockPacketPtr reply;
    EXPECT_EQ(SendRequestPacket(u"127.0.0.1", peer.port, Request().get(), reply), c.expected)
        << c.first << " " << c.total << " " << c.sendBytes;
    EXPECT_FALSE(reply);
  }
}

TEST(SockPacket, HostsAreCheckedBeforeConnecting) {
  SockPacketPtr reply;
  // A dotted address is used as it is: a closed port gives a refused connection.
  const int closedPort = [] {
    // The port was free a moment ago and nothing listens on it after the close, so connecting to
    // it is refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return static_cast<int>(ntohs(a.sin_port));
  }();
  EXPECT_EQ(SendRequestPacket(u"127.0.0.1", closedPort, Request().get(), reply), kSockSendNoConnect);
  EXPECT_EQ(SendRequestPacket(u"no-such-host.invalid", closedPort, Request().get(), reply), kSockSendUnresolved);
  // The same address and port now give the unresolved code instead of the refused connection,
  // which shows that the list is consulted before connecting.
  HxConfWriteString(u"LayerServer", u"AllowedHosts", u"example.org");
  EXPECT_EQ(SendRequestPacket(u"127.0.0.1", closedPort, Request().get(), reply), kSockSendUnresolved);
  HxConfWriteString(u"LayerServer", u"AllowedHosts", u"");
  EXPECT_FALSE(reply);
}
