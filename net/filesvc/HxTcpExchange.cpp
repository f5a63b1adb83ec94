/*
 * Moves one file per call over a TCP connection in lock step: a block goes out or comes in, and
 * the next waits until the three-byte acknowledgement has passed the other way. HxTcpGetFile
 * connects and leaves the dialogue to HxTcpExchangeOnSocket, while HxTcpPutFile connects and runs
 * its own. Both build on HxTcpSendBlock and HxTcpRecvBlock, whose waits end in WaitReady, where
 * the deadline and the progress object's cancel are checked. The order of messages is fixed, and
 * the first failed step ends the exchange with 0. Calls share no state beyond the settings they
 * read.
 */
#include "net/filesvc/HxTcpExchange.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/SocketFd.h"
#include "util/net/HxRoadFetch.h"
#include "util/HxCompress.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"
#include "util/net/HxOpenUrl.h"

// The header structs go onto the wire exactly as they lie in memory, with no byte swapping, so a
// big-endian build would send every number reversed.
static_assert(std::endian::native == std::endian::little, "the exchange's blocks are little-endian in memory");

namespace {

constexpr uint32_t kDefaultRequestConst = 0x4B565431;  // "1TVK" on the wire
constexpr int kOpenTimeoutMs = 60000;
constexpr int kReplyTimeoutMs = 180000;
constexpr int kSendChunkTimeoutMs = 120000;
constexpr int kRequestChunk = 32768;
constexpr int kSendChunk = 4096;
constexpr int kMaxChunk = 16 << 20;
// The longest single poll, so a cancel is noticed within about 50 ms even while the peer stays
// silent.
constexpr int kPollSliceMs = 50;

using Clock = std::chrono::steady_clock;

bool Cancelled(HxProgress* progress) { return progress && progress->IsCancelled(); }

// Waits until the socket is ready for `events`, polling the progress object;
// false on cancel, time-out or error.
bool WaitReady(int fd, short events, HxProgress* progress, Clock::time_point deadline) {
  for (;;) {
    if (Cancelled(progress)) return false;
    // The time left is computed anew in each round, so neither the short slices nor interrupted
    // polls extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kPollSliceMs)));
    if (rc < 0 && errno != EINTR) return false;
    // A hang-up or error also counts as ready: the send or recv that follows then returns the real
    // outcome instead of the wait running to its deadline.
    if (rc > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// The deadline covers the whole buffer, not each partial send, so a peer that drains slowly cannot
// stretch the call.
bool SendAll(int fd, const uint8_t* bytes, size_t length, HxProgress* progress, Clock::time_point deadline) {
  size_t done = 0;
  while (done < length) {
    if (!WaitReady(fd, POLLOUT, progress, deadline)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process. MSG_DONTWAIT keeps the call from blocking even on a socket in blocking mode,
    // which a caller of HxTcpExchangeOnSocket may pass.
    const ssize_t n = ::send(fd, bytes + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Succeeds only with exactly length bytes; on failure the buffer may hold a partial block and must
// not be used.
bool RecvAll(int fd, uint8_t* bytes, size_t length, HxProgress* progress, Clock::time_point deadline) {
  size_t done = 0;
  while (done < length) {
    if (!WaitReady(fd, POLLIN, progress, deadline)) return false;
    const ssize_t n = ::recv(fd, bytes + done, length - done, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) return false;  // an error, or the peer closed
    done += static_cast<size_t>(n);
  }
  return true;
}

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

const uint8_t kAck[3] = {'O', 'K', 0};

// Accepts either letter case, but the closing NUL is required.
bool IsAck(const uint8_t* b) { return (b[0] == 'O' || b[0] == 'o') && (b[1] == 'K' || b[1] == 'k') && b[2] == 0; }

// Cuts the text to units - 1 so that the terminator fits: a 192-unit field takes at most 191
// units. With a null text the field keeps the zeros of its initializer.
void PutText(char16_t* field, size_t units, const char16_t* text) {
  if (!text) return;
  const size_t n = std::min(std::char_traits<char16_t>::length(text), units - 1);
  std::copy(text, text + n, field);
  field[n] = 0;
}

void Caption(HxProgress* progress, const char16_t* text) {
  if (progress) progress->SetCaption(text);
}

// A connected IPv4 stream socket, or -1: the host as a dotted address, else
// resolved by name (first address); AllowedHosts holds.
int Connect(const char16_t* host, int port, HxProgress* progress, int timeoutMs) {
  // The port range is checked before the cast to 16 bits, which would otherwise turn 65616 into
  // port 80.
  if (!host || !*host || port <= 0 || port > 65535) return -1;
  const std::string name = HxUtf8FromU16(host);
  if (!HxRoadHostAllowed(name)) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (!HxResolveIPv4(name, addr.sin_addr.s_addr)) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // The guard owns the descriptor through the early returns below; Release at the end passes
  // ownership to the caller, who must close it.
  SocketFd guard(fd);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A non-blocking connect normally reports EINPROGRESS, and the socket turns writable once the
    // attempt has ended.
    if (errno != EINPROGRESS || !WaitReady(fd, POLLOUT, progress, After(timeoutMs))) return -1;
    // Writable does not mean connected: a refused connection also ends the wait, and only SO_ERROR
    // tells the two apart.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return -1;
  }
  const int buffer = 65536;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  return guard.Release();
}

// The first message of every connection: 432 bytes.
struct Opening {
  TcpFileHeader head;
  TcpOpenBody body;
};
// 32 bytes of header and 400 of body; padding between them would shift the body for the server.
static_assert(sizeof(Opening) == 432);

// The callers copy this header for their later messages, so the request constant and chunk size
// set here carry through the whole exchange.
Opening MakeOpening(uint32_t requestConst, int chunkSize, int flag, const char16_t* text) {
  Opening opening;
  opening.head.requestConst = requestConst;
  opening.head.bodyLength = sizeof(TcpOpenBody);
  opening.head.type = kTcpOpening;
  opening.head.chunkSize = chunkSize;
  opening.body.flag = flag;
  PutText(opening.body.text, 192, text);
  return opening;
}

uint64_t DownloadCap() { return HxRoadFetchCap(); }

// The cancel check of the exchange: true (and *cancelled = -1) when stopped.
bool StopAsked(HxProgress* progress, int* cancelled) {
  if (!Cancelled(progress)) return false;
  if (cancelled) *cancelled = -1;
  return true;
}

// A failed step: 0, and *cancelled = -1 when the wait gave up for a stop.
int Failed(HxProgress* progress, int* cancelled) {
  StopAsked(progress, cancelled);
  return 0;
}

}  // namespace

uint32_t HxTcpRequestConst() {
  // The mask keeps the low 32 bits of the 64-bit setting, so -1 becomes 0xFFFFFFFF.
  return static_cast<uint32_t>(
      HxConfGetInt64(u"HxTcp", u"RequestConst", static_cast<int64_t>(kDefaultRequestConst)) & 0xFFFFFFFF);
}

int HxTcpDefaultRecvTimeout(size_t length) {
  // Widened to 64 bits before multiplying. 1,000 bytes give the 15,000 ms minimum, 4,096 bytes
  // give 61,440 ms, and from 5,760,000 bytes on the 24-hour ceiling holds.
  const uint64_t ms = static_cast<uint64_t>(length) * 15;
  return static_cast<int>(std::clamp<uint64_t>(ms, 15000, 24u * 3600 * 1000));
}

// The send and the wait for the acknowledgement each get a fresh deadline, so one call can last up
// to twice timeoutMs.
int HxTcpSendBlock(int socket, const void* bytes, size_t length, HxProgress* progress, int timeoutMs) {
  if (!SendAll(socket, static_cast<const uint8_t*>(bytes), length, progress, After(timeoutMs))) return 0;
  uint8_t ack[3];
  if (!RecvAll(socket, ack, 3, progress, After(timeoutMs))) return 0;
  return IsAck(ack) ? 1 : 0;
}

size_t HxTcpRecvBlock(int socket, void* buffer, size_t length, HxProgress* progress, int timeoutMs) {
  if (timeoutMs <= 0) timeoutMs = HxTcpDefaultRecvTimeout(length);
  if (!RecvAll(socket, static_cast<uint8_t*>(buffer), length, progress, After(timeoutMs))) return 0;
  // Acknowledged only after the last byte has arrived, since this is what lets the peer send its
  // next block.
  if (!SendAll(socket, kAck, 3, progress, After(timeoutMs))) return 0;
  return length;
}

// Fills data only on success, so a failure at any step leaves it empty. For the two types with a
// record, the record must point to at least 1,548 or 1,792 readable bytes, which are copied
// unchecked.
int HxTcpExchangeOnSocket(int fd, std::vector<uint8_t>& data, const char16_t* text, int requestType,
                          const void* record, int* cancelled, HxProgress* progress, int flag, uint32_t requestConst) {
  data.clear();
  int recordLength = 0;
  switch (requestType) {
    case kTcpRequest: break;
    case kTcpRequestShort: recordLength = kTcpShortRecord; break;
    case kTcpRequestLong: recordLength = kTcpLongRecord; break;
    default: return 0;
  }
  if (recordLength && !record) return 0;
  Caption(progress, u"セッション開始");
  const Opening opening = MakeOpening(requestConst, kRequestChunk, flag, text);
  if (!HxTcpSendBlock(fd, &opening, sizeof opening, progress, kOpenTimeoutMs)) return Failed(progress, cancelled);
  Caption(progress, u"データを要求中");
  if (StopAsked(progress, cancelled)) return 0;

  // Header and record travel as one block because the server acknowledges the message as a whole;
  // type 257 has no record and sends the 32-byte header alone.
  std::vector<uint8_t> request(sizeof(TcpFileHeader) + static_cast<size_t>(recordLength));
  TcpFileHeader head = opening.head;
  head.bodyLength = recordLength;
  head.type = requestType;
  std::memcpy(request.data(), &head, sizeof head);
  if (recordLength) std::memcpy(request.data() + sizeof head, record, static_cast<size_t>(recordLength));
  if (!HxTcpSendBlock(fd, request.data(), request.size(), progress, kOpenTimeoutMs))
    return Failed(progress, cancelled);

  struct {
    TcpFileHeader head;
    TcpTransferInfo info;
  } reply;
  static_assert(sizeof reply == 568);
  if (HxTcpRecvBlock(fd, &reply, sizeof reply, progress, kReplyTimeoutMs) != sizeof reply)
    return Failed(progress, cancelled);
  if (reply.head.bodyLength != static_cast<int32_t>(sizeof(TcpTransferInfo)) ||
      reply.info.size != static_cast<int32_t>(sizeof(TcpTransferInfo)))
    return 0;
  const int64_t dataLength = reply.info.dataLength;
  const int64_t chunkSize = reply.head.chunkSize;
  const int64_t chunkCount = reply.info.chunkCount;
  const int64_t inflated = reply.info.inflatedLength;
  const uint64_t cap = DownloadCap();
  // What the server states must make sense before anything is allocated.
  if (dataLength < 0 || inflated < 0 || static_cast<uint64_t>(dataLength) > cap ||
      static_cast<uint64_t>(inflated) > cap)
    return 0;
  // The count must be the length divided by the chunk size, rounded up: 100,000 bytes in chunks of
  // 32,768 need 4, the last holding 1,696. With no data the chunk fields are not checked, the loop
  // below does not run and the result is an empty file.
  if (dataLength > 0 && (chunkSize < 1 || chunkSize > kMaxChunk || chunkCount != (dataLength + chunkSize - 1) / chunkSize))
    return 0;
  Caption(progress, u"データを受信中");
  if (StopAsked(progress, cancelled)) return 0;

  std::vector<uint8_t> received(static_cast<size_t>(dataLength));
  // Grows with the whole file but applies to each chunk: a 10,240-byte file allows 11,000 ms per
  // chunk.
  const int chunkTimeout = static_cast<int>(std::min<int64_t>((dataLength / 1024) * 1000 + 1000, INT32_MAX));
  int64_t done = 0;
  while (done < dataLength) {
    // The chunk size is the one the server stated, not the one requested in the opening. Chunks
    // arrive here without headers, so the piece length must match the server's exactly or the
    // stream falls out of step.
    const size_t piece = static_cast<size_t>(std::min(chunkSize, dataLength - done));
    if (HxTcpRecvBlock(fd, received.data() + done, piece, progress, chunkTimeout) != piece)
      return Failed(progress, cancelled);
    done += static_cast<int64_t>(piece);
    if (progress) progress->Step(static_cast<int>(done), static_cast<int>(dataLength));
    if (StopAsked(progress, cancelled)) return 0;
  }
  if (inflated > 0) {
    // The stream may inflate to the stated length and no further.
    std::vector<uint8_t> plain(static_cast<size_t>(inflated));
    int rc = -1;
    const uint64_t n =
        HxDecompressToBuffer(received.data(), received.size(), plain.data(), plain.size(), nullptr, &rc);
    // A stream that ends short of the stated length is refused just like a damaged one, so no
    // partial file is handed out.
    if (rc != 0 || n != static_cast<uint64_t>(inflated)) return 0;
    data = std::move(plain);
    return 1;
  }
  data = std::move(received);
  return 1;
}

int HxTcpGetFile(const char16_t* host, int port, std::vector<uint8_t>& data, const char16_t* text, int requestType,
                 const void* record, int* cancelled, HxProgress* progress, int flag, uint32_t requestConst) {
  data.clear();
  // Checked before connecting, so an unknown type costs no connection.
  if (requestType != kTcpRequest && requestType != kTcpRequestShort && requestType != kTcpRequestLong) return 0;
  Caption(progress, u"接続中です");
  const int fd = Connect(host, port, progress, kOpenTimeoutMs);
  if (fd < 0) return 0;
  // HxTcpExchangeOnSocket leaves the socket open, so this owner closes it on every way out.
  SocketFd socket(fd);
  if (StopAsked(progress, cancelled)) return 0;
  return HxTcpExchangeOnSocket(fd, data, text, requestType, record, cancelled, progress, flag, requestConst);
}

int HxTcpPutFile(const char16_t* host, int port, const void* data, int length, const char16_t* text, int sendType,
                 int value, int* cancelled, HxProgress* progress, int compress, uint32_t requestConst, int value2,
                 const char16_t* text2) {
  if (!data || length < 0) return 0;
  if (sendType != kTcpSendRecord && sendType != kTcpSendChunked && sendType != kTcpSendBlock) return 0;
  // A record send copies exactly 56 bytes from data, whatever larger length is given, so a shorter
  // buffer would be read past its end.
  if (sendType == kTcpSendRecord && length < 56) return 0;
  Caption(progress, u"接続呼び出し中");
  const int fd = Connect(host, port, progress, kOpenTimeoutMs);
  if (fd < 0) return 0;
  SocketFd socket(fd);
  Caption(progress, u"セッション開始しました");
  if (StopAsked(progress, cancelled)) return 0;
  const Opening opening = MakeOpening(requestConst, kSendChunk, 0, text);
  if (!HxTcpSendBlock(fd, &opening, sizeof opening, progress, kOpenTimeoutMs)) return 0;
  Caption(progress, u"データを送信しています");
  if (StopAsked(progress, cancelled)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  TcpFileHeader head = opening.head;
  head.type = sendType;
  if (sendType != kTcpSendChunked) {
    head.bodyLength = sendType == kTcpSendRecord ? 56 : length;
    std::vector<uint8_t> block(sizeof head + static_cast<size_t>(head.bodyLength));
    std::memcpy(block.data(), &head, sizeof head);
    std::memcpy(block.data() + sizeof head, bytes, static_cast<size_t>(head.bodyLength));
    return HxTcpSendBlock(fd, block.data(), block.size(), progress, kOpenTimeoutMs);
  }
  std::vector<uint8_t> packed;
  int inflated = 0;
  if (compress && length > 0) {
    packed.resize(static_cast<size_t>(length) * 2 + 64);
    const uint64_t n = HxCompressBuffer(packed.data(), bytes, static_cast<uint64_t>(length));
    // Packed data is used only when it is really smaller; a result of 0 or one no shorter than the
    // input falls back to the plain bytes.
    if (n > 0 && n < static_cast<uint64_t>(length)) {
      packed.resize(static_cast<size_t>(n));
      // A nonzero inflated length is what marks the chunks as compressed, so it stays 0 for plain
      // data.
      inflated = length;
    } else {
      packed.clear();
    }
  }
  const uint8_t* send = packed.empty() ? bytes : packed.data();
  const int sendLength = packed.empty() ? length : static_cast<int>(packed.size());
  Caption(progress, u"データを送信しています");
  if (StopAsked(progress, cancelled)) return 0;
  struct {
    TcpFileHeader head;
    TcpTransferInfo info;
  } announce;
  announce.head = head;
  announce.head.bodyLength = sizeof(TcpTransferInfo);
  announce.info.value = value;
  announce.info.dataLength = sendLength;
  // Rounds up without the sum that could overflow an int near its maximum: 10,000 bytes give 9,999
  // / 4,096 + 1 = 3 chunks. Empty data gives 0, and the announcement is then the only message
  // after the opening.
  announce.info.chunkCount = sendLength > 0 ? (sendLength - 1) / kSendChunk + 1 : 0;
  announce.info.inflatedLength = inflated;
  announce.info.value2 = value2;
  PutText(announce.info.text, 256, text2);
  if (!HxTcpSendBlock(fd, &announce, sizeof announce, progress, kOpenTimeoutMs)) return 0;
  if (StopAsked(progress, cancelled)) return 0;
  // One buffer serves every chunk, header first. Unlike the download direction, each chunk here
  // carries its own header with its length and an index counted from 0.
  std::vector<uint8_t> chunk(sizeof(TcpFileHeader) + kSendChunk);
  for (int i = 0, sent = 0; sent < sendLength; ++i) {
    const int n = std::min(kSendChunk, sendLength - sent);
    TcpFileHeader ch = head;
    ch.bodyLength = n;
    ch.chunkIndex = i;
    std::memcpy(chunk.data(), &ch, sizeof ch);
    std::memcpy(chunk.data() + sizeof ch, send + sent, static_cast<size_t>(n));
    // Only the filled part is sent, so the last chunk is shorter: of 10,000 bytes it carries 1,808
    // plus the 32-byte header.
    if (!HxTcpSendBlock(fd, chunk.data(), sizeof ch + static_cast<size_t>(n), progress, kSendChunkTimeoutMs)) return 0;
    sent += n;
    if (progress) progress->Step(sent, sendLength);
    if (StopAsked(progress, cancelled)) return 0;
  }
  return 1;
}
