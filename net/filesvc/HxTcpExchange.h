// The direct form of a network data source: a file fetched from (or sent to)
// a file server over a plain TCP connection. Every message is a 32-byte
// header (all numbers 32-bit little-endian) and a body, and every message is
// answered with the three bytes "OK" and NUL before the next one goes. A
// request is an opening (the data source's name) and a request record; the
// server replies with the transfer information and then sends the file in
// raw chunks of its chunk size, a zlib stream when it states an inflated
// length. Lengths the server states are refused when they exceed the "Inet"
// MaxDownloadKB limit, a chunk size outside 1 byte to 16 MiB or a chunk
// count that does not fit the data length; AllowedHosts holds for the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HxProgress;

enum : int32_t { kTcpOpening = 0, kTcpRequest = 257, kTcpRequestShort = 258, kTcpRequestLong = 259,
                 kTcpSendRecord = 2, kTcpSendChunked = 3, kTcpSendBlock = 4 };

#pragma pack(push, 4)
struct TcpFileHeader {
  uint32_t requestConst = 0;
  int32_t bodyLength = 0;
  int32_t type = 0;
  int32_t chunkIndex = 0;
  int32_t chunkSize = 0;
  int32_t reserved[3] = {};
};
struct TcpOpenBody {
  int32_t size = 400;
  int32_t reserved1 = 0;
  int32_t flag = 0;
  int32_t reserved2 = 0;
  char16_t text[192] = {};
};
struct TcpTransferInfo {
  int32_t size = 536;
  int32_t value = 0;
  int32_t dataLength = 0;
  int32_t chunkCount = 0;
  int32_t inflatedLength = 0;
  int32_t value2 = 0;
  char16_t text[256] = {};
};
#pragma pack(pop)
static_assert(sizeof(TcpFileHeader) == 32 && sizeof(TcpOpenBody) == 400 && sizeof(TcpTransferInfo) == 536,
              "the direct exchange's blocks have fixed sizes");

constexpr int kTcpShortRecord = 1548;
constexpr int kTcpLongRecord = 1792;

// The request constant both sides put into every header: "HxTcp" / "RequestConst".
uint32_t HxTcpRequestConst();

// Fetches one file: 1 with its bytes in `data`, 0 on failure (data empty).
// The record is the body of request types 258 and 259 (1,548 and 1,792
// bytes). *cancelled becomes -1 when the progress object stopped it.
int HxTcpGetFile(const char16_t* host, int port, std::vector<uint8_t>& data, const char16_t* text, int requestType,
                 const void* record, int* cancelled, HxProgress* progress, int flag, uint32_t requestConst);
// The exchange of a request over a connected socket (the socket stays the caller's).
int HxTcpExchangeOnSocket(int socket, std::vector<uint8_t>& data, const char16_t* text, int requestType,
                          const void* record, int* cancelled, HxProgress* progress, int flag, uint32_t requestConst);
// Sends data: send type 2 (a 56-byte record), 4 (one block) or 3 (chunks of
// 4,096 bytes, deflated first when compress is set and that makes it smaller).
int HxTcpPutFile(const char16_t* host, int port, const void* data, int length, const char16_t* text, int sendType,
                 int value, int* cancelled, HxProgress* progress, int compress, uint32_t requestConst, int value2,
                 const char16_t* text2);

// One block sent and acknowledged within timeoutMs; 1 or 0.
int HxTcpSendBlock(int socket, const void* bytes, size_t length, HxProgress* progress, int timeoutMs);
// One block of exactly `length` bytes received and acknowledged; the length
// or 0. A time-out of 0 means 15 ms per byte, at least 15,000 ms.
size_t HxTcpRecvBlock(int socket, void* buffer, size_t length, HxProgress* progress, int timeoutMs);
// The receive time-out that 0 stands for.
int HxTcpDefaultRecvTimeout(size_t length);
