// Server-bound layers inside a project: a refresh puts a fresh copy from the
// server in the old layer's place, with its ID and its base-layer role, and
// the server's user count stays balanced; a bound layer's editability asks
// its project.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/io/LayerFiles.h"
#include "net/layerserver/KvtSockServer.h"
#include "net/layerserver/LayerServerClient.h"
#include "net/layerserver/LayerServerKit.h"
#include "project/KvtMgr.h"
#include "project/ops/ProjectServerLayers.h"
#include "util/EngineServices.h"
#include "util/HxConf.h"

namespace {

class ProjectServerLayer : public ::testing::Test {
protected:
  void SetUp() override {
    // The layer-server client, which the server's start-up adds to the record, for this test.
    scope.Set(&EngineServices::LayerServer, &LayerServerClientHooks());
    dir = LayerServerTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Settings of their own (other tests leave theirs behind): every default.
    saved = HxConfGetTarget();
    HxConfSetTarget(Wide(dir + "/settings.ini").c_str());
    ASSERT_TRUE(WriteTestLayer(dir + "/roads.nav", 3));
    server.AddLayer(u"roads", Wide(dir + "/roads.nav"));
    server.SetLogSink([this](const std::u16string& line) {
      std::lock_guard<std::mutex> g(lock);
      lines.push_back(line);
    });
    const int started = server.Start(0, 10000);
    server.FlushSinks();
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(started, 1) << (lines.empty() ? std::string("no log") : std::string(lines.back().begin(), lines.back().end()));
    port = server.GetPort();
  }
  void TearDown() override {
    server.Shutdown();
    HxConfSetTarget(saved.c_str());
  }

  // A bound layer added to the project; returns it (the project owns it).
  KvtLayer* AddBound(KvtMgr& project) {
    std::unique_ptr<KvtLayer> layer = LayerServerCreate(u"127.0.0.1", port, u"roads", 0);
    if (!layer || !project.AddLayer(layer.get())) return nullptr;
    return layer.release();
  }

  // Another client moves arc 1 on the server.
  void MoveOnServer() {
    std::unique_ptr<KvtLayer> other = LayerServerCreate(u"127.0.0.1", port, u"roads", 0);
    ASSERT_TRUE(other);
    ASSERT_EQ(LayerServerLockItem(*other, KIND_ARC, 1), 1);
    ASSERT_EQ(LayerServerUpdateItem(*other, KIND_ARC, 1, 1, 5.0, 0.0), 1);
    ASSERT_EQ(LayerServerUnlockItem(*other, KIND_ARC, 1), 1);
  }

  EngineServicesScope scope;
  std::u16string saved;
  std::string dir;
  // The sink's lines outlive the server, whose end still hands over posted lines.
  std::mutex lock;
  std::vector<std::u16string> lines;
  KvtSockServer server;
  int port = 0;
};

}  // namespace

TEST_F(ProjectServerLayer, RefreshReplacesANewerLayerInItsPlaceKeepingIdAndBaseRole) {
  KvtMgr project;
  auto* other = new KvtLayer;  // the project takes it over
  ASSERT_TRUE(project.AddLayer(other));
  KvtLayer* bound = AddBound(project);
  ASSERT_NE(bound, nullptr);
  const int id = bound->GetId();
  ASSERT_EQ(project.SetBaseLayer(id, 0), 1);
  EXPECT_EQ(server.GetLayerUsers(0), 1);

  // Not newer: nothing happens.
  EXPECT_EQ(RefreshFromServer(*bound, 0), nullptr);
  EXPECT_EQ(project.GetLayerById(id), bound);

  MoveOnServer();
  KvtLayer* fresh = RefreshFromServer(*bound, 0);  // `bound` is gone afterwards
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetId(), id);
  EXPECT_EQ(project.GetLayerById(id), fresh);
  EXPECT_EQ(project.GetBaseLayerId(), id);
  EXPECT_EQ(project.GetBaseLayer(), fresh);
  EXPECT_EQ(project.GetLayerCount(), 2);
  EXPECT_EQ(fresh->GetMgr(), &project);
  EXPECT_TRUE(fresh->IsServerBound());
  EXPECT_EQ(LayerServerIsNewer(*fresh), 0);
  // The old copy left the server: the fresh one is its only user.
  EXPECT_EQ(server.GetLayerUsers(0), 1);

  // A layer that is not the base layer keeps the base layer where it was.
  ASSERT_EQ(project.SetBaseLayer(other->GetId(), 0), 1);
  KvtLayer* again = ReloadFromServer(*fresh, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetId(), id);
  EXPECT_EQ(project.GetBaseLayerId(), other->GetId());
  EXPECT_EQ(project.GetLayerById(id), again);
  EXPECT_EQ(project.GetLayerCount(), 2);
}

// The project's refresh replaces the bound layers the server changed, and
// each fresh copy shows as the old one did; unbound layers and unchanged
// bound ones are left alone.
TEST_F(ProjectServerLayer, ProjectRefreshReplacesNewerLayersKeepingTheirDisplayState) {
  KvtMgr project;
  auto* plain = new KvtLayer;  // the project takes it over
  ASSERT_TRUE(project.AddLayer(plain));
  KvtLayer* bound = AddBound(project);
  ASSERT_NE(bound, nullptr);
  const int id = bound->GetId();
  bound->SetVisible(FALSE);
  bound->SetPolFillLevel(3);
  EXPECT_EQ(KvtPrjRefreshServerLayers(project), 0);
  EXPECT_EQ(project.GetLayerById(id), bound);

  MoveOnServer();
  EXPECT_EQ(KvtPrjRefreshServerLayers(project), 1);  // `bound` is gone afterwards
  KvtLayer* fresh = project.GetLayerById(id);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, bound);
  EXPECT_TRUE(fresh->IsServerBound());
  EXPECT_EQ(LayerServerIsNewer(*fresh), 0);
  EXPECT_FALSE(fresh->IsVisible());
  EXPECT_EQ(fresh->GetPolFillLevel(), 3);
  EXPECT_EQ(project.GetLayerById(plain->GetId()), plain);
  EXPECT_EQ(project.GetLayerCount(), 2);
  EXPECT_EQ(server.GetLayerUsers(0), 1);
  EXPECT_EQ(KvtPrjRefreshServerLayers(project), 0);
}

TEST_F(ProjectServerLayer, ReloadFailsWithoutAProjectOrAServerAndTheLayerStays) {
  std::unique_ptr<KvtLayer> loose = LayerServerCreate(u"127.0.0.1", port, u"roads", 0);
  ASSERT_TRUE(loose);
  EXPECT_EQ(ReloadFromServer(*loose, 0), nullptr);  // no project
  KvtMgr project;
  KvtLayer* bound = AddBound(project);
  ASSERT_NE(bound, nullptr);
  const int id = bound->GetId();
  server.Shutdown();
  EXPECT_EQ(ReloadFromServer(*bound, 0), nullptr);
  EXPECT_EQ(project.GetLayerById(id), bound);
  EXPECT_EQ(RefreshFromServer(*bound, 0), nullptr);
  // Unbound layers have nothing to reload.
  auto* plain = new KvtLayer;
  ASSERT_TRUE(project.AddLayer(plain));
  EXPECT_EQ(ReloadFromServer(*plain, 0), nullptr);
}

TEST_F(ProjectServerLayer, BoundLayerIsEditableOnlyWhereItsProjectIs) {
  KvtMgr project;
  KvtLayer* bound = AddBound(project);
  ASSERT_NE(bound, nullptr);
  auto* plain = new KvtLayer;
  ASSERT_TRUE(project.AddLayer(plain));
  EXPECT_EQ(IsEditableBound(*bound, 0), 1);
  EXPECT_EQ(IsEditableBound(*plain, 0), plain->IsEditable(0) ? 1 : 0);
  // The project locked (its lock reaches its layers), the layer opened again.
  ASSERT_TRUE(project.SetEditLock(0, FALSE));
  EXPECT_EQ(IsEditableBound(*bound, 0), 0);
  ASSERT_TRUE(bound->SetEditLock(0, TRUE));
  EXPECT_EQ(IsEditableBound(*bound, 0), 0);
  EXPECT_EQ(IsEditableBound(*plain, 0), plain->IsEditable(0) ? 1 : 0);
  // Rights of its own: the project is not asked, the layer's lock decides.
  ASSERT_TRUE(bound->SetAccessFlags(0, KvtAccessSelfOnly));
  EXPECT_EQ(IsEditableBound(*bound, 0), 1);
  ASSERT_TRUE(bound->SetEditLock(0, FALSE));
  EXPECT_EQ(IsEditableBound(*bound, 0), 0);
}
