// Layers bound to a layer server: the binding, fetching, serials, element
// requests, saving through the layer file writer and loading a layer file
// that holds only the binding.
#include "net/layerserver/LayerServerClient.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "net/layerserver/KvtSockServer.h"
#include "net/layerserver/LayerServerKit.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"

namespace {

class LayerClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The layer-server client, which the server's start-up adds to the record, for this test.
    scope.Set(&EngineServices::LayerServer, &LayerServerClientHooks());
    dir = LayerServerTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(WriteTestLayer(dir + "/roads.nav", 3));
    server.AddLayer(u"roads", Wide(dir + "/roads.nav"));
    server.AddLayer(u"rivers", Wide(dir + "/roads.nav"));
    server.SetLogSink([this](const std::u16string& line) {
      std::lock_guard<std::mutex> g(lock);
      lines.push_back(line);
    });
    ASSERT_EQ(server.Start(0, 10000), 1);
    port = server.GetPort();
  }
  void TearDown() override { server.Shutdown(); }

  int Count(const std::u16string& word) {
    server.FlushSinks();
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (const std::u16string& l : lines) n += l.find(u") " + word) != std::u16string::npos;
    return n;
  }

  EngineServicesScope scope;
  std::string dir;
  // The sink's lines outlive the server, whose end still hands over posted lines.
  std::mutex lock;
  std::vector<std::u16string> lines;
  KvtSockServer server;
  int port = 0;
};

}  // namespace

TEST(LayerBinding, NewLayerIsUnboundUntilHostAndNameAreSet) {
  KvtLayer layer;
  EXPECT_FALSE(layer.IsServerBound());
  EXPECT_EQ(layer.GetServerLink().port, 1020);
  layer.SetServerLink(u"127.0.0.1", 1020, u"");
  EXPECT_FALSE(layer.IsServerBound());
  EXPECT_EQ(LayerServerLockItem(layer, KIND_ARC, 1), 0);  // nothing is sent
  layer.SetServerLink(u"", 1020, u"");
}

TEST_F(LayerClientTest, FetchedLayerFollowsTheServerSerial) {
  std::unique_ptr<KvtLayer> a = LayerServerCreate(u"127.0.0.1", port, u"roads", 0);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->IsServerBound());
  EXPECT_EQ(a->GetTableCount(KIND_ARC), 4);
  EXPECT_EQ(a->GetPathName(), u"");
  EXPECT_EQ(LayerServerIsNewer(*a), 0);
  std::unique_ptr<KvtLayer> b = LayerServerCreate(u"127.0.0.1", port, u"roads", 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(server.GetLayerUsers(0), 2);
  // b moves arc 1 under its lock; a sees the server is newer.
  EXPECT_EQ(LayerServerLockItem(*b, KIND_ARC, 1), 1);
  EXPECT_EQ(LayerServerLockItem(*a, KIND_ARC, 1), -1);
  b->MoveArc(1, 3, 0);
  EXPECT_EQ(LayerServerUpdateItem(*b, KIND_ARC, 1, 0, 0, 0), 1);
  EXPECT_EQ(b->GetServerLink().serial, 1);
  EXPECT_EQ(LayerServerIsNewer(*b), 0);
  EXPECT_EQ(LayerServerIsNewer(*a), 1);
  EXPECT_EQ(LayerServerUnlockItem(*b, KIND_ARC, 1), 1);
  EXPECT_EQ(LayerServerUpdateItem(*a, KIND_ARC, 1, 0, 0, 0), -1);  // not locked
  // Deleting a locked point raises the serial too.
  EXPECT_EQ(LayerServerLockItem(*b, KIND_PNT, 1), 1);
  EXPECT_EQ(LayerServerDeleteItem(*b, KIND_PNT, 1), 1);
  EXPECT_EQ(b->GetServerLink().serial, 2);
  EXPECT_EQ(server.GetLayerSerial(0), 2);
  // Destroying the layers abandons them on the server.
  a.reset();
  b.reset();
  EXPECT_EQ(server.GetLayerUsers(0), 0);
}

TEST_F(LayerClientTest, AdditionNumberedDifferentlyAnswersTwo) {
  std::unique_ptr<KvtLayer> a = LayerServerCreate(u"127.0.0.1", port, u"roads", 0);
  std::unique_ptr<KvtLayer> b = LayerServerCreate(u"127.0.0.1", port, u"roads", 0);
  ASSERT_TRUE(a && b);
  const _FPOINT v[2] = {_FPOINT(40, 40, 0), _FPOINT(41, 41, 0)};
  const int arcA = a->AddArc(v, 2, 0);
  const int arcB = b->AddArc(v, 2, 0);
  EXPECT_EQ(arcA, arcB);
  EXPECT_EQ(LayerServerAddItem(*a, KIND_ARC, arcA), 1);
  EXPECT_EQ(a->GetServerLink().serial, 1);
  EXPECT_EQ(LayerServerAddItem(*b, KIND_ARC, arcB), 2);  // the server gave it the next ID
  EXPECT_EQ(b->GetServerLink().serial, 0);
}

TEST_F(LayerClientTest, PolygonOfTwoArcsTravelsWithoutPayloads) {
  // A layer whose only polygon is bounded by two arcs.
  const std::string two = dir + "/two.nav";
  {
    KvtLayer layer;
    const _FPOINT left[3] = {_FPOINT(0, 0, 0), _FPOINT(0, 1, 0), _FPOINT(1, 1, 0)};
    const _FPOINT right[3] = {_FPOINT(1, 1, 0), _FPOINT(1, 0, 0), _FPOINT(0, 0, 0)};
    const int ring[2] = {layer.AddArc(left, 3, 0), layer.AddArc(right, 3, 0)};
    ASSERT_EQ(layer.AddPol(ring, 2, 0, 0), 1);
    ASSERT_TRUE(layer.Save(Wide(two)));
  }
  server.AddLayer(u"two", Wide(two));
  std::unique_ptr<KvtLayer> a = LayerServerCreate(u"127.0.0.1", port, u"two", 0);
  ASSERT_TRUE(a);
  ASSERT_EQ(LayerServerLockItem(*a, KIND_POL, 1), 1);
  a->MoveArc(1, 5, 5);
  // The server answers 1 but has nothing to apply.
  EXPECT_EQ(LayerServerUpdateItem(*a, KIND_POL, 1, 0, 0, 0), 1);
  EXPECT_EQ(server.GetLayerSerial(2), 0);
}

TEST_F(LayerClientTest, LayerFileWithABindingLoadsFromTheServer) {
  const std::u16string path = Wide(dir + "/bound.nav");
  {
    KvtLayer bound;
    bound.SetServerLink(u"127.0.0.1", port, u"roads");
    bound.SetModified(FALSE);
    ASSERT_TRUE(bound.Save(path));
    EXPECT_EQ(Count(u"SAVE"), 0);  // an unmodified bound layer sends nothing
    // A modified one sends SAVE, which fails while the server has not loaded the layer.
    bound.SetModified(TRUE);
    EXPECT_FALSE(bound.Save(path));
    std::unique_ptr<KvtLayer> holder = LayerServerCreate(u"127.0.0.1", port, u"roads", 0);
    ASSERT_TRUE(holder);
    bound.SetModified(TRUE);
    ASSERT_TRUE(bound.Save(path));
    EXPECT_EQ(Count(u"SAVE"), 2);
    bound.SetServerLink(u"", 1020, u"");
  }
  KvtLayer loaded;
  int error = 0;
  ASSERT_TRUE(loaded.LoadFile(path, &error)) << error << " " << Count(u"GETLAYERDATA");
  EXPECT_TRUE(loaded.IsServerBound());
  EXPECT_EQ(loaded.GetTableCount(KIND_ARC), 4);
  EXPECT_EQ(server.GetLayerUsers(0), 1);  // the holder has gone, the loaded layer holds it
  std::vector<std::u16string> names;
  EXPECT_EQ(ListServerLayers(u"127.0.0.1", port, names), 2);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"roads", u"rivers"}));
  // With the server down the load fails.
  server.Shutdown();
  HxConfWriteInt(u"LayerServer", u"ConnectTimeout", 500);
  KvtLayer offline;
  EXPECT_FALSE(offline.LoadFile(path));
  HxConfWriteInt(u"LayerServer", u"ConnectTimeout", 5000);
  loaded.SetServerLink(u"", 1020, u"");
}
