/*
 * Builds, checks and exchanges the layer server's packets. A packet is one heap block that goes by
 * value through the append functions, so a caller has to keep the pointer it gets back. Payloads
 * go in at the current end, which makes totalSize both the next write position and the byte count
 * SendRequestPacket puts on the wire. For a reply the header is received and checked first, then
 * the block is allocated to its total, and the payload readers test each slot against that total
 * before they hand out a pointer.
 */
#include "net/layerserver/SockPacket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "net/SocketFd.h"
#include "net/sockserver/CGenericServer.h"
#include "util/net/HxRoadFetch.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/net/HxOpenUrl.h"

namespace {

// Copies at most units - 1 units of the text and a terminator into the field.
void PutName(char16_t* field, const std::u16string& text) {
  // The field holds 128 units, so a name of 200 units is cut to 127 and the terminator lands at
  // index 127.
  const size_t n = std::min(text.size(), static_cast<size_t>(kSockNameUnits - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field);
  field[n] = 0;
}

std::u16string ComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return HxU16FromUtf8(name);
}

std::u16string UserName() {
  const passwd* pw = ::getpwuid(::geteuid());
  if (pw && pw->pw_name) return HxU16FromUtf8(pw->pw_name);
  const char* env = std::getenv("USER");
  return env ? HxU16FromUtf8(env) : std::u16string();
}

// A fresh packet block, zeroed, with both sizes 656.
SockPacketPtr NewPacket() {
  // Allocated with calloc because AddPacketPayload grows the block with realloc and SockPacketFree
  // releases it with free.
  auto* p = static_cast<SockPacket*>(std::calloc(1, kSockHeaderSize));
  if (!p) return nullptr;
  p->headerSize = kSockHeaderSize;
  p->totalSize = kSockHeaderSize;
  return SockPacketPtr(p);
}

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events` or the deadline passes.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Worked out again on every turn, so a poll broken off by a signal goes on with the time left,
    // not the full wait. Less than a whole millisecond rounds to 0 and counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    // An error or hang-up also makes poll return above 0, so true does not promise a good socket;
    // the caller's next call on it reports the error.
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

// Receives exactly `size` bytes: 0, or a SendRequestPacket code.
int ReceiveAll(int fd, uint8_t* into, size_t size, int timeoutMs) {
  size_t have = 0;
  while (have < size) {
    // The deadline is set anew for each piece, so timeoutMs limits the silence between pieces, not
    // the whole transfer. With 30,000 ms, a peer that sends something every 20 seconds does not
    // time out.
    if (!WaitReady(fd, POLLIN, Clock::now() + std::chrono::milliseconds(timeoutMs))) return kSockSendTimeout;
    const ssize_t n = ::recv(fd, into + have, size - have, 0);
    if (n == 0) return kSockSendClosed;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return errno == ECONNRESET ? kSockSendClosed : kSockSendUnresolved;
    }
    have += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

void InitSockPacket(SockPacket* packet) {
  std::memset(packet, 0, sizeof *packet);
  packet->headerSize = kSockHeaderSize;
  packet->totalSize = kSockHeaderSize;
}

SockPacketPtr AddPacketPayload(SockPacketPtr packet, const void* bytes, int64_t length, int slot) {
  if (!packet) packet = NewPacket();
  if (!packet || !bytes || length <= 0 || slot < 0 || slot >= kSockSlotCount) return packet;
  const int64_t at = packet->totalSize;
  if (at + length > INT32_MAX) return packet;
  auto* grown = static_cast<SockPacket*>(std::realloc(packet.get(), static_cast<size_t>(at + length)));
  if (!grown) return packet;
  // After a successful realloc the old pointer is no longer valid, so it is released without being
  // freed; reset alone would free it a second time. When realloc fails, the old block is still
  // valid and owned, hence the early return above.
  packet.release();
  packet.reset(grown);
  std::memcpy(reinterpret_cast<uint8_t*>(grown) + at, bytes, static_cast<size_t>(length));
  // Slots overlay the parameter ints: slot n starts at byte 16 + 8n, so a payload in slot 0
  // overwrites the result code at 16, and one in slot 1 the kind and ID at 24 and 28.
  grown->slots[slot].offset = static_cast<int32_t>(at);
  grown->slots[slot].length = static_cast<int32_t>(length);
  grown->totalSize = static_cast<int32_t>(at + length);
  return packet;
}

SockPacketPtr BuildReplyPacket(SockPacketPtr packet, const char16_t* text, int slot) {
  if (!packet) packet = NewPacket();
  if (!text) return packet;
  // The terminator is counted, as GetPacketText insists on it. On a fresh packet "ab" is 3 units
  // or 6 bytes: offset 656, length 6, new total 662.
  const size_t units = std::char_traits<char16_t>::length(text) + 1;
  return AddPacketPayload(std::move(packet), text, static_cast<int64_t>(units * 2), slot);
}

SockPacketPtr AddPacketFile(SockPacketPtr packet, HxMemFile& file, int slot) {
  if (!packet) packet = NewPacket();
  const uint64_t length = file.GetLength();
  if (!length || !file.GetBufferPtr()) return packet;
  return AddPacketPayload(std::move(packet), file.GetBufferPtr(), static_cast<int64_t>(length), slot);
}

void SetPacketCommand(SockPacket* packet, int command) {
  packet->command = command;
  PutName(packet->computer, ComputerName());
  PutName(packet->user, UserName());
}

int32_t GetPacketInt(const SockPacket* packet, int byteOffset) {
  if (!packet || byteOffset < 0 || byteOffset + 4 > kSockHeaderSize) return 0;
  int32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(packet) + byteOffset, 4);
  return v;
}

void SetPacketInt(SockPacket* packet, int byteOffset, int32_t value) {
  if (!packet || byteOffset < 0 || byteOffset + 4 > kSockHeaderSize) return;
  std::memcpy(reinterpret_cast<uint8_t*>(packet) + byteOffset, &value, 4);
}

double GetPacketDouble(const SockPacket* packet, int byteOffset) {
  if (!packet || byteOffset < 0 || byteOffset + 8 > kSockHeaderSize) return 0;
  double v = 0;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(packet) + byteOffset, 8);
  return v;
}

void SetPacketDouble(SockPacket* packet, int byteOffset, double value) {
  if (!packet || byteOffset < 0 || byteOffset + 8 > kSockHeaderSize) return;
  std::memcpy(reinterpret_cast<uint8_t*>(packet) + byteOffset, &value, 8);
}

int64_t SockPacketCap() { return GenericRequestCap(); }

int IsSockPacket(const void* bytes, size_t size) {
  if (!bytes || size < static_cast<size_t>(kSockHeaderSize)) return 0;
  int32_t head[2];
  std::memcpy(head, bytes, sizeof head);
  // The total has to match the received count exactly, so a packet still on its way and one with
  // bytes behind it both answer 0.
  return head[0] == kSockHeaderSize && head[1] >= kSockHeaderSize && static_cast<size_t>(head[1]) == size ? 1 : 0;
}

bool GetPacketPayload(const SockPacket* packet, int slot, const uint8_t** bytes, int32_t* length) {
  if (!packet || slot < 0 || slot >= kSockSlotCount) return false;
  const int64_t offset = packet->slots[slot].offset;
  const int64_t size = packet->slots[slot].length;
  // The sum is taken in 64 bits: an offset and a length of 2,000,000,000 each give 4,000,000,000
  // and are refused, where 32 bits would overflow. The test relies on totalSize being the real
  // size of the block.
  if (offset < kSockHeaderSize || size < 0 || offset + size > packet->totalSize) return false;
  *bytes = reinterpret_cast<const uint8_t*>(packet) + offset;
  *length = static_cast<int32_t>(size);
  return true;
}

bool GetPacketText(const SockPacket* packet, int slot, std::u16string& text) {
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  text.clear();
  if (!GetPacketPayload(packet, slot, &bytes, &length)) return false;
  const size_t units = static_cast<size_t>(length) / 2;
  for (size_t i = 0; i < units; ++i) {
    char16_t c;
    // Payloads are appended without padding, so a text behind a 5-byte block starts at 661; memcpy
    // copes with such odd addresses.
    std::memcpy(&c, bytes + i * 2, 2);
    if (!c) return true;
    text.push_back(c);
  }
  // No terminator lies inside the slot: what was gathered is dropped, so false comes with an empty
  // text.
  text.clear();
  return false;
}

int CheckReplyHeader(const void* header, size_t size) {
  if (!header || size < 8) return kSockSendBadHeader;
  int32_t head[2];
  std::memcpy(head, header, sizeof head);
  // The upper limit bounds what SendRequestPacket allocates for a reply; the lower one keeps the
  // size of the rest, total minus 656, from going negative.
  if (head[0] != kSockHeaderSize || head[1] < kSockHeaderSize || head[1] > SockPacketCap()) return kSockSendBadHeader;
  return 0;
}

int SendRequestPacket(const char16_t* host, int port, const SockPacket* request, SockPacketPtr& reply) {
  // Cleared first and set again only at the very end, so every early return leaves the reply null.
  reply.reset();
  if (!host || !*host || !request || port <= 0 || port > 65535) return kSockSendUnresolved;
  if (request->headerSize != kSockHeaderSize || request->totalSize < kSockHeaderSize) return kSockSendShort;
  const std::string name = HxUtf8FromU16(std::u16string_view(host).substr(0, 1024));
  if (!HxRoadHostAllowed(name, HxHostListFromSettings(u"LayerServer", u"AllowedHosts"))) return kSockSendUnresolved;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (!HxResolveIPv4(name, addr.sin_addr.s_addr)) return kSockSendUnresolved;
  const int connectMs = std::max(100, HxConfGetInt(u"LayerServer", u"ConnectTimeout", 5000));
  const int readMs = std::max(100, HxConfGetInt(u"LayerServer", u"ReadTimeout", 30000));
  SocketFd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int fd = sock.Get();
  if (fd < 0) return kSockSendNoConnect;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return kSockSendNoConnect;
    if (!WaitReady(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(connectMs))) return kSockSendTimeout;
    // Writable only says that the connection attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return kSockSendNoConnect;
  }
  // The request.
  const auto* out = reinterpret_cast<const uint8_t*>(request);
  const size_t total = static_cast<size_t>(request->totalSize);
  size_t sent = 0;
  while (sent < total) {
    if (!WaitReady(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(readMs))) return kSockSendTimeout;
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE, which by default ends the
    // process. A short send is normal, and the loop goes on from `sent`.
    const ssize_t n = ::send(fd, out + sent, total - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return errno == EPIPE || errno == ECONNRESET ? kSockSendClosed : kSockSendUnresolved;
    }
    if (n == 0) return kSockSendShort;
    sent += static_cast<size_t>(n);
  }
  // The header first; its total decides how much more is received.
  SockPacket header;
  int rc = ReceiveAll(fd, reinterpret_cast<uint8_t*>(&header), kSockHeaderSize, readMs);
  if (rc) return rc;
  if ((rc = CheckReplyHeader(&header, sizeof header)) != 0) return rc;
  SockPacketPtr packet(static_cast<SockPacket*>(std::malloc(static_cast<size_t>(header.totalSize))));
  if (!packet) return kSockSendBadHeader;
  std::memcpy(packet.get(), &header, sizeof header);
  if (header.totalSize > kSockHeaderSize) {
    rc = ReceiveAll(fd, reinterpret_cast<uint8_t*>(packet.get()) + kSockHeaderSize,
                    static_cast<size_t>(header.totalSize - kSockHeaderSize), readMs);
    if (rc) return rc;
  }
  reply = std::move(packet);
  return 0;
}
