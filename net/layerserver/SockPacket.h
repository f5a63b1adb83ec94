// The request and reply block of the layer server: a 656-byte little-endian
// header (sizes, command, layer number, sixteen payload slots, the sender's
// computer and user names) followed by the payloads in the order they were
// appended. Every exchange is one request and one reply on a fresh TCP
// connection (SendRequestPacket).
//
// A slot that carries no payload has offset 0; its two ints are then plain
// parameters: int 16 is the result code of a reply, ints 24 and 28 the
// element kind and ID of item requests, int 56/60 mark a polygon update,
// int 64 the update mode and bytes 72 and 80 hold two doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

class HxMemFile;

static_assert(sizeof(void*) == 8 && sizeof(double) == 8, "packets are laid out for 64-bit little-endian hosts");

constexpr int kSockHeaderSize = 656;
constexpr int kSockSlotCount = 16;
constexpr int kSockNameUnits = 128;
// The element lock of the layer server: a bit of the element's flags word.
constexpr uint32_t kSockItemLock = 0x1000000;

enum SockCommand : int32_t {
  kSockNop = 0,
  kSockGetInfo = 1,
  kSockGetLayerInfo = 2,
  kSockGetLayerData = 3,
  kSockGetItemStatus = 4,
  kSockLockItem = 5,
  kSockUnlockItem = 6,
  kSockUpdateItem = 7,
  kSockAddItem = 8,
  kSockDelItem = 9,
  kSockSave = 10,
  kSockAbandon = 11,
};

// Byte offsets of the int and double parameters.
enum SockField : int {
  kSockResult = 16,
  kSockKind = 24,
  kSockId = 28,
  kSockCount0 = 32,
  kSockPolygonMark = 56,
  kSockPolygonArc = 60,
  kSockMode = 64,
  kSockDx = 72,
  kSockDy = 80,
};

// Payload slots used by the commands.
enum SockSlotIndex : int { kSockSlotName = 0, kSockSlotRecord = 2, kSockSlotVertices = 3, kSockSlotRow = 4 };

#pragma pack(push, 4)
struct SockPacketSlot {
  int32_t offset;
  int32_t length;
};
struct SockPacket {
  int32_t headerSize;
  int32_t totalSize;
  int32_t command;
  int32_t layer;
  SockPacketSlot slots[kSockSlotCount];
  char16_t computer[kSockNameUnits];
  char16_t user[kSockNameUnits];
};
#pragma pack(pop)
static_assert(sizeof(SockPacket) == kSockHeaderSize, "the packet header is 656 bytes");

// A packet lives in one malloc'd block that grows as payloads are appended.
struct SockPacketFree {
  void operator()(SockPacket* packet) const { std::free(packet); }
};
using SockPacketPtr = std::unique_ptr<SockPacket, SockPacketFree>;

// Header size and total size 656, command and layer 0, slots and names zeroed.
void InitSockPacket(SockPacket* packet);
// Appends the text with its terminator to the packet (null: a new 656-byte
// packet first) at its current end and points the slot at it; a null text
// leaves the packet as it is. The block may move.
SockPacketPtr BuildReplyPacket(SockPacketPtr packet, const char16_t* text, int slot);
// The same for a byte block; nothing for null bytes or a length of 0 or less.
SockPacketPtr AddPacketPayload(SockPacketPtr packet, const void* bytes, int64_t length, int slot);
// The same for the whole content of a memory file; nothing when it is empty.
SockPacketPtr AddPacketFile(SockPacketPtr packet, HxMemFile& file, int slot);
// Stores the command and the sender's computer and user names.
void SetPacketCommand(SockPacket* packet, int command);

// Int and double parameters by byte offset (kSockField); 0 past the header.
int32_t GetPacketInt(const SockPacket* packet, int byteOffset);
void SetPacketInt(SockPacket* packet, int byteOffset, int32_t value);
double GetPacketDouble(const SockPacket* packet, int byteOffset);
void SetPacketDouble(SockPacket* packet, int byteOffset, double value);

// The largest packet either side accepts: "SockServer" MaxPacketMB (default 256).
int64_t SockPacketCap();

// 1 when `size` received bytes form a packet: first int 656 and a total size
// equal to the bytes received.
int IsSockPacket(const void* bytes, size_t size);
// A payload slot of a checked packet: true with its bytes when the offset is
// at least 656 and the slot lies within the total size.
bool GetPacketPayload(const SockPacket* packet, int slot, const uint8_t** bytes, int32_t* length);
// A text payload: true when the slot passes the checks above and its
// terminator lies inside it; the text is the part before the terminator.
bool GetPacketText(const SockPacket* packet, int slot, std::u16string& text);

// Results of SendRequestPacket besides 0 (reply complete).
enum : int {
  kSockSendUnresolved = -1,  // host not allowed or not found, or a receive error
  kSockSendNoConnect = -2,
  kSockSendShort = -3,
  kSockSendClosed = -4,  // the peer closed before the reply was complete
  kSockSendTimeout = -5,
  kSockSendBadHeader = -6,
};

// One exchange: connects to (host, port), sends the request and receives the
// whole reply (the caller owns it). The host is a dotted IPv4 address or a
// name; section "LayerServer" AllowedHosts (empty: every host) is checked
// first. Connect and receive time-outs are "LayerServer" ConnectTimeout (5,000
// ms) and ReadTimeout (30,000 ms); a reply whose header is not 656 or whose
// total lies below 656 or above SockPacketCap() is refused before anything
// more is received. 0 on success, else a code above and the reply null.
int SendRequestPacket(const char16_t* host, int port, const SockPacket* request, SockPacketPtr& reply);

// Checks a reply header: 0 when it is acceptable, kSockSendBadHeader when not.
int CheckReplyHeader(const void* header, size_t size);
