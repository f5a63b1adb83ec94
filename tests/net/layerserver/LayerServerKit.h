// Helpers of the layer server tests: a small layer file, requests by name
// and the element records the client side sends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "net/layerserver/SockPacket.h"

inline std::string LayerServerTempDir(const std::string& name) {
  const char* base = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "layerserver" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A layer of `arcs` two-vertex arcs (arc i from (i, 0) to (i, 1)), one
// square polygon bounded by a closed arc of its own, and two points.
inline bool WriteTestLayer(const std::string& path, int arcs) {
  KvtLayer layer;
  for (int i = 0; i < arcs; ++i) {
    const _FPOINT v[2] = {_FPOINT(i, 0, 0), _FPOINT(i, 1, 0)};
    if (!layer.AddArc(v, 2, 0)) return false;
  }
  const _FPOINT ring[5] = {_FPOINT(-10, -10, 0), _FPOINT(-10, -5, 0), _FPOINT(-5, -5, 0), _FPOINT(-5, -10, 0),
                           _FPOINT(-10, -10, 0)};
  const int arc = layer.AddArc(ring, 5, 0);
  const int boundary[1] = {arc};
  if (!arc || !layer.AddPol(boundary, 1, 0, 0)) return false;
  const _FPOINT p1(100, 100, 0), p2(200, 200, 0);
  layer.NewPnt(1, &p1, 0);
  layer.NewPnt(1, &p2, 0);
  return layer.Save(Wide(path)) != 0;
}

// A request naming the layer, with kind and ID.
inline SockPacketPtr LayerRequest(int command, const std::u16string& layer, int kind = 0, int id = 0) {
  SockPacketPtr p = BuildReplyPacket(nullptr, layer.c_str(), kSockSlotName);
  SetPacketCommand(p.get(), command);
  SetPacketInt(p.get(), kSockKind, kind);
  SetPacketInt(p.get(), kSockId, id);
  return p;
}

// An arc record and its vertices as payloads 2 and 3.
inline SockPacketPtr WithArc(SockPacketPtr p, const std::vector<_FPOINT>& vertices, int statedCount = -1) {
  _ARC record{};
  record.Status = 1;
  record.nAP = statedCount >= 0 ? statedCount : static_cast<int32_t>(vertices.size());
  p = AddPacketPayload(std::move(p), &record, 96, kSockSlotRecord);
  std::vector<double> xyz;
  for (const _FPOINT& v : vertices) xyz.insert(xyz.end(), {v.x, v.y, v.z});
  return AddPacketPayload(std::move(p), xyz.data(), static_cast<int64_t>(xyz.size() * 8), kSockSlotVertices);
}

inline SockPacketPtr WithPoint(SockPacketPtr p, const _FPOINT& at) {
  _PNT record{};
  record.Status = 1;
  record.SetP(at);
  return AddPacketPayload(std::move(p), &record, 36, kSockSlotRecord);
}

// The reply's int 16, or -100 when the exchange failed.
inline int Ask(int port, const SockPacketPtr& request, SockPacketPtr* replyOut = nullptr) {
  SockPacketPtr reply;
  if (SendRequestPacket(u"127.0.0.1", port, request.get(), reply) != 0) return -100;
  const int r = GetPacketInt(reply.get(), kSockResult);
  if (replyOut) *replyOut = std::move(reply);
  return r;
}
