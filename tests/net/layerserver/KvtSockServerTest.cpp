// The layer server over loopback: fetching and abandoning layers, element
// locks, updates, additions, deletions, saves, and malformed requests.
#include "net/layerserver/KvtSockServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "net/layerserver/LayerServerKit.h"
#include "net/sockserver/RawClient.h"
#include "util/HxMemFile.h"

namespace {

// Int 16 of a reply whose slot 0 carries a payload: the payload's offset.
constexpr int kPayloadAt = 656;

// Each test gets its own server on a loopback port with one layer, "roads", read from a file of
// its own. That layer starts with arcs 1 to 4, points 1 and 2, and polygon 1, whose boundary is
// arc 4; the IDs and counts the tests expect follow from this.
class LayerServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The directory is named after the running test, so tests do not share a layer file that one
    // of them changes or deletes.
    dir = LayerServerTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = dir + "/roads.nav";
    ASSERT_TRUE(WriteTestLayer(path, 3));
    server.AddLayer(u"roads", Wide(path));
    // Set before Start, so that the first request's lines are caught. The lock is needed because
    // lines is also read by the test's own thread in Messages.
    server.SetLogSink([this](const std::u16string& line) {
      std::lock_guard<std::mutex> g(lock);
      lines.push_back(line);
    });
    // Port 0 lets the system choose, so the real port can be asked for just after the start.
    ASSERT_EQ(server.Start(0, 10000), 1);
    port = server.GetPort();
  }
  void TearDown() override { EXPECT_EQ(server.Shutdown(), 1); }

  // The message part of each log line (after the sender's names).
  std::vector<std::u16string> Messages() {
    // Flushed before the lock is taken: the sink takes the same lock for each line, so flushing
    // with it held could block for good.
    server.FlushSinks();
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::u16string> out;
    for (const std::u16string& l : lines) {
      // Takes the first ") ", which closes the sender's names. A message can hold one itself: in
      // "GETLAYERDATA(load) roads" a search from the end would leave just "roads".
      const size_t close = l.find(u") ");
      out.push_back(close == std::u16string::npos ? l : l.substr(close + 2));
    }
    return out;
  }

  // The layer image of a GETLAYERDATA reply read back.
  static bool ReadImage(const SockPacketPtr& reply, KvtLayer& into) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    if (!GetPacketPayload(reply.get(), 0, &bytes, &length)) return false;
    // The cast is there because HxMemFile wants a writable pointer; the image is read, not
    // written.
    HxMemFile file(const_cast<BYTE*>(bytes), static_cast<unsigned>(length), 0, FALSE);
    return into.ReadBinary(&file, nullptr, nullptr) != 0;
  }

  std::string dir, path;
  // The sink's lines outlive the server, whose end still hands over posted lines.
  std::mutex lock;
  std::vector<std::u16string> lines;
  KvtSockServer server;
  int port = 0;
};

}  // namespace

// The layer stays loaded as long as a reader is counted: each fetch adds one and each abandon
// takes one away. When the count gets to 0 the layer is unloaded without a save, so the next fetch
// reads the file again.
TEST_F(LayerServerTest, TwoClientsFetchOneLayerAndTwoAbandonsUnloadIt) {
  SockPacketPtr reply;
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads"), &reply), kPayloadAt);
  // In this reply kSockKind holds the number of readers, this one included: 1 now, 2 after the
  // second fetch.
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 1);
  KvtLayer copy;
  ASSERT_TRUE(ReadImage(reply, copy));
  EXPECT_EQ(copy.GetTableCount(KIND_ARC), 4);
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads"), &reply), kPayloadAt);
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 2);
  EXPECT_EQ(server.GetLayerUsers(0), 2);
  // A change on the server that nobody saves.
  EXPECT_EQ(Ask(port, WithArc(LayerRequest(kSockAddItem, u"roads", KIND_ARC, 99), {{50, 50, 0}, {60, 60, 0}})), 1);
  EXPECT_EQ(Ask(port, LayerRequest(kSockAbandon, u"roads")), 1);
  EXPECT_EQ(Ask(port, LayerRequest(kSockAbandon, u"roads")), 1);
  EXPECT_EQ(server.GetLayerUsers(0), 0);
  EXPECT_EQ(Ask(port, LayerRequest(kSockAbandon, u"roads")), 0);  // not loaded any more
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads"), &reply), kPayloadAt);
  KvtLayer again;
  ASSERT_TRUE(ReadImage(reply, again));
  EXPECT_EQ(again.GetTableCount(KIND_ARC), 4);  // the addition was lost
  const std::vector<std::u16string> m = Messages();
  ASSERT_GE(m.size(), 3u);
  // The first fetch logs two lines, the load and then the request; the second finds the layer
  // loaded and logs one.
  EXPECT_EQ(m[0], u"GETLAYERDATA(load) roads");
  EXPECT_EQ(m[1], u"GETLAYERDATA roads");
  EXPECT_EQ(m[2], u"GETLAYERDATA roads");
}

// The host hears of every change of the layers: a read, an addition, a
// deletion, an abandon; a refused change or a question tells it nothing.
TEST_F(LayerServerTest, TheHostIsToldOfEveryChange) {
  std::mutex noticeLock;
  int notices = 0;
  server.AddNotifySink([&] {
    std::lock_guard<std::mutex> g(noticeLock);
    ++notices;
  });
  // Flushes first, so that notices already posted are counted, and takes the lock after that,
  // since the sink needs it too.
  const auto count = [&] {
    server.FlushSinks();
    std::lock_guard<std::mutex> g(noticeLock);
    return notices;
  };
  EXPECT_EQ(Ask(port, LayerRequest(kSockGetInfo, u"")), kPayloadAt);
  EXPECT_EQ(count(), 0);
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads")), kPayloadAt);
  EXPECT_EQ(count(), 1);
  // Arc 2 is not locked yet, so this gives 2 and no notice. The lock on the next line is what lets
  // the deletion further down succeed.
  EXPECT_EQ(Ask(port, WithArc(LayerRequest(kSockUpdateItem, u"roads", KIND_ARC, 2), {{0, 0, 0}, {9, 9, 0}})), 2);
  EXPECT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_ARC, 2)), 1);
  EXPECT_EQ(count(), 1);  // refused, and a lock: no change of the layer
  EXPECT_EQ(Ask(port, WithArc(LayerRequest(kSockAddItem, u"roads", KIND_ARC, 99), {{50, 50, 0}, {60, 60, 0}})), 1);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(Ask(port, LayerRequest(kSockDelItem, u"roads", KIND_ARC, 2)), 1);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(Ask(port, LayerRequest(kSockAbandon, u"roads")), 1);
  EXPECT_EQ(count(), 4);
}

// The answers differ by request. For a status, 1 means locked and 2 unlocked; for a lock or
// unlock, 1 means done and 2 that the element was already in that state; 0 means there is no such
// element to lock. An update or deletion of an unlocked element answers 2.
TEST_F(LayerServerTest, LocksAnswerOnceAndGuardUpdatesAndDeletions) {
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads")), kPayloadAt);
  EXPECT_EQ(Ask(port, LayerRequest(kSockGetItemStatus, u"roads", KIND_ARC, 1)), 2);
  EXPECT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_ARC, 1)), 1);
  EXPECT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_ARC, 1)), 2);
  EXPECT_EQ(Ask(port, LayerRequest(kSockGetItemStatus, u"roads", KIND_ARC, 1)), 1);
  // Unlocked elements are neither updated nor deleted.
  const int serial = server.GetLayerSerial(0);
  SockPacketPtr move = WithArc(LayerRequest(kSockUpdateItem, u"roads", KIND_ARC, 2), {{0, 0, 0}, {9, 9, 0}});
  EXPECT_EQ(Ask(port, move), 2);
  EXPECT_EQ(Ask(port, LayerRequest(kSockDelItem, u"roads", KIND_ARC, 2)), 2);
  // The serial counts changes made to the layer, so an equal serial shows that both refused
  // requests left it alone.
  EXPECT_EQ(server.GetLayerSerial(0), serial);
  EXPECT_EQ(Ask(port, LayerRequest(kSockUnlockItem, u"roads", KIND_ARC, 1)), 1);
  EXPECT_EQ(Ask(port, LayerRequest(kSockUnlockItem, u"roads", KIND_ARC, 1)), 2);
  // A missing element cannot be locked; kinds other than arcs, polygons and points neither.
  EXPECT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_ARC, 999)), 0);
  EXPECT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_NODE, 1)), 0);
  // Locked, the deletion goes through.
  EXPECT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_PNT, 1)), 1);
  EXPECT_EQ(Ask(port, LayerRequest(kSockDelItem, u"roads", KIND_PNT, 1)), 1);
  EXPECT_EQ(server.GetLayerSerial(0), serial + 1);
}

// Element requests before any client read the layer load it first: the
// answers are those of a loaded layer.
TEST_F(LayerServerTest, LockRequestsBeforeTheFirstReadLoadTheLayer) {
  EXPECT_EQ(Ask(port, LayerRequest(kSockGetItemStatus, u"roads", KIND_ARC, 1)), 2);
  EXPECT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_ARC, 1)), 1);
  EXPECT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_ARC, 1)), 2);
  SockPacketPtr reply;
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads"), &reply), kPayloadAt);
  // The load done for the status request did not count as a reader, so this fetch is the first.
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 1);  // the first reader
  EXPECT_EQ(Ask(port, LayerRequest(kSockGetItemStatus, u"roads", KIND_ARC, 1)), 1);  // the lock held
  const std::vector<std::u16string> m = Messages();
  ASSERT_GE(m.size(), 2u);
  // The load is logged as ITEM, ahead of the request that caused it.
  EXPECT_EQ(m[0], u"ITEM(load) roads");
  EXPECT_EQ(m[1], u"GETITEMSTATUS roads");
}

// Mode 1 moves the arc by kSockDx and kSockDy; without it the vertices sent replace the arc's own.
// One lock covers both updates of arc 1, so an update does not release it. The replacement comes
// last, and so its three vertices are what the final image holds.
TEST_F(LayerServerTest, UpdatesMoveOrReplaceLockedElements) {
  SockPacketPtr reply;
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads")), kPayloadAt);
  ASSERT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_ARC, 1)), 1);
  SockPacketPtr move = WithArc(LayerRequest(kSockUpdateItem, u"roads", KIND_ARC, 1), {{0, 0, 0}, {0, 1, 0}});
  SetPacketInt(move.get(), kSockMode, 1);
  SetPacketDouble(move.get(), kSockDx, 5);
  SetPacketDouble(move.get(), kSockDy, 7);
  EXPECT_EQ(Ask(port, move), 1);
  EXPECT_EQ(Ask(port, WithArc(LayerRequest(kSockUpdateItem, u"roads", KIND_ARC, 1),
                              {{1, 1, 0}, {2, 2, 0}, {3, 1, 0}})),
            1);
  ASSERT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_PNT, 2)), 1);
  EXPECT_EQ(Ask(port, WithPoint(LayerRequest(kSockUpdateItem, u"roads", KIND_PNT, 2), {7, 8, 9})), 1);
  // One for the move, one for the replaced arc and one for the point; the locks did not count.
  EXPECT_EQ(server.GetLayerSerial(0), 3);
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads"), &reply), kPayloadAt);
  // A fetch carries the layer's serial in kSockId, so a client can tell which state its copy is
  // from.
  EXPECT_EQ(GetPacketInt(reply.get(), kSockId), 3);
  KvtLayer copy;
  ASSERT_TRUE(ReadImage(reply, copy));
  const _ARC* a = copy.GetArc(1);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->nAP, 3);
  EXPECT_EQ(a->AP[2].x, 3);
  EXPECT_EQ(copy.GetPnt(2)->GetP().x, 7);
  EXPECT_EQ(copy.GetPnt(2)->GetP().z, 9);
}

// The server gives out the next free ID and ignores the one asked for: arc 77 becomes arc 5, after
// the four the layer has. The new ID comes back in kSockKind.
TEST_F(LayerServerTest, AdditionsNeedNoLock) {
  SockPacketPtr reply;
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads")), kPayloadAt);
  ASSERT_EQ(Ask(port, WithArc(LayerRequest(kSockAddItem, u"roads", KIND_ARC, 77), {{0, 5, 0}, {1, 6, 0}}), &reply), 1);
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 5);
  ASSERT_EQ(Ask(port, WithPoint(LayerRequest(kSockAddItem, u"roads", KIND_PNT, 3), {1, 2, 3}), &reply), 1);
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 3);
  // The ring ends on its first vertex. It is stored as an arc of its own, which gets ID 6 because
  // 5 was just taken, and polygon 2 refers to it.
  const std::vector<_FPOINT> ring = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
  ASSERT_EQ(Ask(port, WithArc(LayerRequest(kSockAddItem, u"roads", KIND_POL, 2), ring), &reply), 1);
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 2);  // the polygon
  EXPECT_EQ(GetPacketInt(reply.get(), kSockId), 6);    // its arc
  // Arc, point and polygon: the polygon and its boundary arc count as one change.
  EXPECT_EQ(server.GetLayerSerial(0), 3);
  // Another kind adds nothing and answers ID 0.
  ASSERT_EQ(Ask(port, LayerRequest(kSockAddItem, u"roads", KIND_NODE, 1), &reply), 1);
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 0);
}

// The server answers 1 even where it skips the change, so the result does not tell a client
// whether its data was taken. The test looks at the serial, at the ID 0 of a skipped addition and
// at the layer's image instead.
TEST_F(LayerServerTest, BadPayloadsSkipTheChange) {
  SockPacketPtr reply;
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads")), kPayloadAt);
  ASSERT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_ARC, 1)), 1);
  // The record says 1000 vertices, the payload holds two.
  EXPECT_EQ(Ask(port, WithArc(LayerRequest(kSockUpdateItem, u"roads", KIND_ARC, 1), {{5, 5, 0}, {6, 6, 0}}, 1000)),
            1);
  ASSERT_EQ(Ask(port, WithArc(LayerRequest(kSockAddItem, u"roads", KIND_ARC, 9), {{5, 5, 0}, {6, 6, 0}}, 3), &reply),
            1);
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 0);
  // A polygon update must name the polygon's single boundary arc.
  ASSERT_EQ(Ask(port, LayerRequest(kSockLockItem, u"roads", KIND_POL, 1)), 1);
  SockPacketPtr pol = WithArc(LayerRequest(kSockUpdateItem, u"roads", KIND_POL, 1), {{0, 0, 0}, {0, 3, 0}, {0, 0, 0}});
  // Arc 2 exists but does not bound polygon 1, so the serial stays 0. With arc 4 in the same
  // packet the update goes through and the serial becomes 1.
  SetPacketInt(pol.get(), kSockPolygonMark, 1);
  SetPacketInt(pol.get(), kSockPolygonArc, 2);
  EXPECT_EQ(Ask(port, pol), 1);
  EXPECT_EQ(server.GetLayerSerial(0), 0);
  SetPacketInt(pol.get(), kSockPolygonArc, 4);
  EXPECT_EQ(Ask(port, pol), 1);
  EXPECT_EQ(server.GetLayerSerial(0), 1);
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads"), &reply), kPayloadAt);
  KvtLayer copy;
  ASSERT_TRUE(ReadImage(reply, copy));
  EXPECT_EQ(copy.GetArc(1)->AP[0].x, 0);  // unchanged
  EXPECT_EQ(copy.GetArc(2)->nAP, 2);
  // Three vertices, those of the ring that was sent, while arc 2, named in the refused update,
  // still has its two.
  EXPECT_EQ(copy.GetArc(4)->nAP, 3);
}

TEST_F(LayerServerTest, UnknownLayerGetsThePlainReply) {
  // Runs through the commands by number, which relies on those from kSockGetLayerInfo to
  // kSockAbandon being consecutive and each needing a layer.
  for (int command = kSockGetLayerInfo; command <= kSockAbandon; ++command) {
    SockPacketPtr reply;
    ASSERT_EQ(Ask(port, LayerRequest(command, u"nothing", KIND_ARC, 1), &reply), 0) << command;
    // 656 bytes is the packet without a payload, which is also the offset where a payload would
    // start.
    EXPECT_EQ(reply->totalSize, 656) << command;
  }
  SockPacketPtr reply;
  ASSERT_EQ(Ask(port, LayerRequest(kSockNop, u"nothing"), &reply), 0);
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetInfo, u""), &reply), kPayloadAt);
  std::u16string names;
  ASSERT_TRUE(GetPacketText(reply.get(), 0, names));
  // The list names layers that were added, whether loaded or not: no request in this test has
  // loaded "roads".
  EXPECT_EQ(names, u"roads");
  EXPECT_EQ(GetPacketInt(reply.get(), kSockKind), 700);
  EXPECT_EQ(GetPacketInt(reply.get(), kSockId), 1);
}

TEST_F(LayerServerTest, LaterSlotOfOneNameIsReached) {
  const std::string other = dir + "/other.nav";
  ASSERT_TRUE(WriteTestLayer(other, 7));
  // Adds a second slot under the same name while the server is running.
  server.AddLayer(u"roads", Wide(other));
  SockPacketPtr reply;
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads"), &reply), kPayloadAt);
  KvtLayer copy;
  ASSERT_TRUE(ReadImage(reply, copy));
  // The 8 arcs are those of other.nav, written with 7; the first slot's file was written with 3
  // and has 4. The user counts below confirm it, with slot 0 unused.
  EXPECT_EQ(copy.GetTableCount(KIND_ARC), 8);
  EXPECT_EQ(server.GetLayerUsers(0), 0);
  EXPECT_EQ(server.GetLayerUsers(1), 1);
  // By number, the first slot.
  SockPacketPtr byNumber = LayerRequest(kSockGetLayerInfo, u"");
  // The number counts from 1, so 2 means the slot with index 1, whose path is that of other.nav.
  // The name is left empty, so the number decides.
  byNumber->layer = 2;
  ASSERT_EQ(Ask(port, byNumber, &reply), kPayloadAt);
  std::u16string p;
  ASSERT_TRUE(GetPacketText(reply.get(), 0, p));
  EXPECT_EQ(p, Wide(other));
  EXPECT_EQ(GetPacketInt(reply.get(), kSockCount0), 8);
}

TEST_F(LayerServerTest, SaveWritesOnlyWhenModifiedOrForced) {
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads")), kPayloadAt);
  // With the file gone, a save that writes shows as the file coming back. The layer itself stays
  // in the server's memory, as it was fetched above.
  std::filesystem::remove(path);
  SockPacketPtr save = LayerRequest(kSockSave, u"roads", 0);
  // Kind 0 saves a changed layer only. Nothing was changed, so no file appears, yet the answer is
  // still 1; kind 1 writes regardless.
  EXPECT_EQ(Ask(port, save), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  SetPacketInt(save.get(), kSockKind, 1);
  EXPECT_EQ(Ask(port, save), 1);
  EXPECT_TRUE(std::filesystem::exists(path));
  const std::vector<std::u16string> m = Messages();
  EXPECT_EQ(m.back(), u"saved " + Wide(path));
}

TEST_F(LayerServerTest, MalformedPacketsCloseTheConnectionAndTheServerGoesOn) {
  ASSERT_EQ(Ask(port, LayerRequest(kSockGetLayerData, u"roads")), kPayloadAt);
  struct Case {
    const char* what;
    int32_t first, total;
    int command;
  } cases[] = {{"first int 655", 655, 656, 0},
               {"total 655", 656, 655, 0},
               {"total 0x7FFFFFFF", 656, 0x7FFFFFFF, 0},
               {"unknown command", 656, 656, 12}};
  // The header is 656 bytes long, so 655 is one byte short in either length field, and 0x7FFFFFFF
  // announces about 2 GiB that never come. Each packet goes over a connection of its own, which
  // must be closed without a byte of reply.
  for (const Case& c : cases) {
    SockPacket p;
    InitSockPacket(&p);
    p.headerSize = c.first;
    p.totalSize = c.total;
    p.command = c.command;
    RawClient raw(port);
    ASSERT_TRUE(raw.Send(&p, sizeof p));
    bool closed = false;
    EXPECT_EQ(raw.ReadAll(&closed), "") << c.what;
    EXPECT_TRUE(closed) << c.what;
  }
  // A name slot pointing past the end and a name without terminator name no layer.
  SockPacketPtr past = LayerRequest(kSockGetItemStatus, u"roads", KIND_ARC, 1);
  // The offset equals the packet's size, so the name would start just behind its last byte.
  past->slots[0].offset = past->totalSize;
  EXPECT_EQ(Ask(port, past), 0);
  SockPacketPtr unterminated = LayerRequest(kSockGetItemStatus, u"roads", KIND_ARC, 1);
  // Two bytes are one UTF-16 unit, so this cuts off the terminator and leaves the letters whole.
  unterminated->slots[0].length -= 2;
  EXPECT_EQ(Ask(port, unterminated), 0);
  // The same request with an intact name finds the arc, unlocked: the zeros above came from the
  // name slots, and the server still works after the bad packets.
  EXPECT_EQ(Ask(port, LayerRequest(kSockGetItemStatus, u"roads", KIND_ARC, 1)), 2);
}
