// libFuzzer harness of the layer server's packets: requests handed to the
// server over a small loaded layer (no sockets; the sizes in the header are
// made to match the input so that every command is reached, or left as
// they come), and replies put through the client's header and slot checks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "layer/KvtLayer.h"
#include "net/layerserver/KvtSockServer.h"

namespace {

KvtSockServer& Server() {
  static KvtSockServer* server = [] {
    const std::u16string path = kvtfuzz::TempFile("shared.nav", nullptr, 0);
    KvtLayer layer;
    for (int i = 0; i < 4; ++i) {
      const _FPOINT v[3] = {_FPOINT(i, 0, 0), _FPOINT(i, 1, 0), _FPOINT(i + 1, 1, 0)};
      layer.AddArc(v, 3, 0);
    }
    const _FPOINT ring[4] = {_FPOINT(-5, -5, 0), _FPOINT(-5, -1, 0), _FPOINT(-1, -1, 0), _FPOINT(-5, -5, 0)};
    const int arc = layer.AddArc(ring, 4, 0);
    layer.AddPol(&arc, 1, 0, 0);
    const _FPOINT p(3, 3, 0);
    layer.NewPnt(1, &p, 0);
    layer.Save(path);
    auto* s = new KvtSockServer;
    s->AddLayer(u"shared", path);
    return s;
  }();
  return *server;
}

// Loads the layer when a request of the last input abandoned it.
void EnsureLoaded(KvtSockServer& server) {
  SockPacketPtr p = BuildReplyPacket(nullptr, u"shared", kSockSlotName);
  p->command = kSockGetLayerData;
  ServerBuffer request(reinterpret_cast<uint8_t*>(p.get()), reinterpret_cast<uint8_t*>(p.get()) + p->totalSize);
  ServerBuffer reply;
  int keep = 0;
  if (server.GetLayerUsers(0) < 1) server.HandleBinary(request, reply, keep, "127.0.0.1");
}

void CheckReply(const uint8_t* data, size_t size) {
  if (CheckReplyHeader(data, size) != 0 || !IsSockPacket(data, size)) return;
  std::vector<uint8_t> copy(data, data + size);
  const auto* packet = reinterpret_cast<const SockPacket*>(copy.data());
  std::u16string text;
  for (int slot = 0; slot < kSockSlotCount; ++slot) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (GetPacketPayload(packet, slot, &bytes, &length) && length > 0) (void)bytes[length - 1];
    GetPacketText(packet, slot, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kvtfuzz::Input in = kvtfuzz::Split(data, size, 3);
  if (in.mode < 0) return 0;
  if (in.mode == 2) {
    CheckReply(in.data, in.size);
    return 0;
  }
  KvtSockServer& server = Server();
  EnsureLoaded(server);
  ServerBuffer request(in.data, in.data + in.size);
  if (in.mode == 0 && request.size() >= 8) {
    const int32_t head[2] = {kSockHeaderSize, static_cast<int32_t>(request.size())};
    std::memcpy(request.data(), head, sizeof head);
  }
  if (server.IsPacketComplete(request) != 1) return 0;
  ServerBuffer reply;
  int keep = 0;
  if (server.HandleBinary(request, reply, keep, "127.0.0.1")) CheckReply(reply.data(), reply.size());
  return 0;
}
