// The layer server on loopback: GETITEMSTATUS exchanges per second with 1,
// 8 and 32 clients at once, and lock / update / unlock cycles, each client
// on arcs of its own. Every exchange is a fresh TCP connection.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "layer/KvtLayer.h"
#include "net/layerserver/KvtSockServer.h"
#include "net/layerserver/SockPacket.h"

namespace {

// More arcs than the largest thread count used below, 32, so no two clients share one.
constexpr int kArcs = 64;

struct Shared {
  std::unique_ptr<KvtSockServer> server;
  int port = 0;
};

// The first caller sets everything up while other benchmark threads wait on the static's
// initialisation; afterwards all share one server and port.
Shared& Server() {
  static Shared shared = [] {
    Shared s;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kvt-layerserver-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.nav").string();
    KvtLayer layer;
    for (int i = 0; i < kArcs; ++i) {
      const _FPOINT v[2] = {_FPOINT(i, 0, 0), _FPOINT(i, 1, 0)};
      layer.AddArc(v, 2, 0);
    }
    // The layer is written out before the server is given its path; the local KvtLayer is gone
    // once setup ends.
    layer.Save(std::u16string(path.begin(), path.end()));
    s.server = std::make_unique<KvtSockServer>();
    s.server->AddLayer(u"bench", std::u16string(path.begin(), path.end()));
    s.server->Start(0, 30000);
    // Start was given port 0, so the port clients connect to is read back from the server.
    s.port = s.server->GetPort();
    SockPacketPtr fetch = BuildReplyPacket(nullptr, u"bench", kSockSlotName);
    SetPacketCommand(fetch.get(), kSockGetLayerData);
    SockPacketPtr reply;
    // One layer data exchange during setup, so whatever a first fetch costs falls outside the
    // timed loops.
    SendRequestPacket(u"127.0.0.1", s.port, fetch.get(), reply);
    return s;
  }();
  return shared;
}

SockPacketPtr Item(int command, int id) {
  SockPacketPtr p = BuildReplyPacket(nullptr, u"bench", kSockSlotName);
  SetPacketCommand(p.get(), command);
  SetPacketInt(p.get(), kSockKind, KIND_ARC);
  SetPacketInt(p.get(), kSockId, id);
  return p;
}

void BM_GetItemStatus(benchmark::State& state) {
  Shared& s = Server();
  // Arc ids count from 1: thread 0 asks for arc 1 and thread 31 for arc 32. The request is built
  // once and sent again in every iteration.
  SockPacketPtr request = Item(kSockGetItemStatus, 1 + state.thread_index() % kArcs);
  for (auto _ : state) {
    SockPacketPtr reply;
    if (SendRequestPacket(u"127.0.0.1", s.port, request.get(), reply) != 0) state.SkipWithError("exchange failed");
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
}
// Rates use wall-clock time, since a client spends much of an exchange waiting on its socket,
// which CPU time would not show.
BENCHMARK(BM_GetItemStatus)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

void BM_LockUpdateUnlock(benchmark::State& state) {
  Shared& s = Server();
  const int arc = 1 + state.thread_index() % kArcs;
  SockPacketPtr lock = Item(kSockLockItem, arc);
  SockPacketPtr unlock = Item(kSockUnlockItem, arc);
  SockPacketPtr update = Item(kSockUpdateItem, arc);
  _ARC record{};
  record.Status = 1;
  record.nAP = 2;
  // Two vertices of x, y and z, matching nAP = 2: (0, 0, 0) and (0, 1, 0).
  const double vertices[6] = {0, 0, 0, 0, 1, 0};
  // The call takes over the packet and returns the one to go on with, so the result must be
  // assigned back before anything else is set.
  update = AddPacketPayload(std::move(update), &record, 96, kSockSlotRecord);
  update = AddPacketPayload(std::move(update), vertices, sizeof vertices, kSockSlotVertices);
  SetPacketInt(update.get(), kSockMode, 1);
  SetPacketDouble(update.get(), kSockDx, 0.5);
  for (auto _ : state) {
    SockPacketPtr reply;
    // The lock comes before the update and is given back at the end, so the next iteration can
    // take it again.
    SendRequestPacket(u"127.0.0.1", s.port, lock.get(), reply);
    SendRequestPacket(u"127.0.0.1", s.port, update.get(), reply);
    SendRequestPacket(u"127.0.0.1", s.port, unlock.get(), reply);
  }
  // One item is a whole cycle of three exchanges, so this rate is not directly comparable with
  // that of BM_GetItemStatus.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockUpdateUnlock)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
