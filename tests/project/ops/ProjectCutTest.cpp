// A project's layers cut down to an area in a new project: by a rectangle,
// by a polygon and by the elements a polygon selects; folders left empty go
// and the image catalogue keeps only the entries that reach the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "layer/ops/WholeLayerOps.h"
#include "project/KvtMgr.h"
#include "project/ops/ProjectCut.h"
#include "tests/layer/LayerBuilder.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

namespace {

_COORDINFO PlaneFrame(const _FRECT& box) {
  CoordInfo frame;
  frame.SetCoordType(1);
  frame.SetBounds(box);
  return frame.GetCoordInfo();
}

KvtLayer* CutTestLayer(const char16_t* title, void (*fill)(LayerBuilder&)) {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetTitle(title);
  layer->SetCoordInfo(PlaneFrame(_FRECT(0, 0, 100, 100)));
  LayerBuilder b(*layer);
  fill(b);
  layer->UpdateAllBounds();
  return layer.release();  // the project takes it
}

void AddCatalogueEntry(KvtWaiLayer& level, const char16_t* path, const _FRECT& box) {
  _KvtWaiImage e;
  std::memset(&e, 0, sizeof e);
  e.Header.biSize = 40;
  e.Header.biWidth = 10;
  e.Header.biHeight = 10;
  e.Frame = PlaneFrame(box);
  level.SetImagePath(&e, path);
  level.AppendEntry(e);
}

// Roads (an arc across x = 60, a point inside and one outside) in the root;
// "North" holding a layer wholly outside the area; "Mid" (with an empty
// sub-folder) holding a layer inside; catalogue entries inside and outside.
std::unique_ptr<KvtMgr> ProjectToCut() {
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->SetTitle(u"Town");
  KvtFolder<KvtLayer>* root = project->GetLayerFolder();
  project->AddLayer(CutTestLayer(u"Roads", [](LayerBuilder& b) {
    b.Arc({{10, 50}, {90, 50}});
    b.Pnt(20, 20);
    b.Pnt(80, 80);
  }));
  KvtFolder<KvtLayer>* north = root->AddFolder(u"North");
  north->Add(CutTestLayer(u"Far", [](LayerBuilder& b) { b.Pnt(90, 90); }));
  KvtFolder<KvtLayer>* mid = root->AddFolder(u"Mid");
  mid->AddFolder(u"Nothing here");
  mid->Add(CutTestLayer(u"Wells", [](LayerBuilder& b) { b.Pnt(40, 40); }));
  project->RebuildLayerList();
  KvtWaiLayer* level = project->GetWai()->GetLayer(0);
  AddCatalogueEntry(*level, u"inside.tif", _FRECT(10, 10, 30, 30));
  AddCatalogueEntry(*level, u"across.tif", _FRECT(50, 50, 70, 70));
  AddCatalogueEntry(*level, u"outside.tif", _FRECT(70, 70, 95, 95));
  return project;
}

}  // namespace

TEST(ProjectCut, LayersCutToTheAreaInATreeWithoutEmptyFolders) {
  const std::vector<_FPOINT> square = {{0, 0}, {0, 60}, {60, 60}, {60, 0}, {0, 0}};
  struct Case {
    PrjCutMode mode;
    int roadArcs;   // live arcs of the Roads copy
    double arcEnd;  // the largest x of its arc
  };
  const Case cases[] = {
      {PrjCutMode::Rect, 1, 60},
      {PrjCutMode::Polygon, 1, 60},
      {PrjCutMode::Selected, 0, 0},  // the arc leaves the ring: not selected, not cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    auto project = ProjectToCut();
    std::unique_ptr<KvtMgr> copy = KvtPrjCutCopy(*project, c.mode, square);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTitle(), u"TownDup");
    KvtFolder<KvtLayer>* root = copy->GetLayerFolder();
    ASSERT_EQ(copy->GetLayerCount(), 2);
    // "North" lost its only layer and goes; "Mid" keeps its layer and loses
    // its empty sub-folder.
    ASSERT_EQ(root->GetFolderCount(kKvtFolderWholeTree), 1);
    EXPECT_EQ(root->GetFolderAt(0)->GetTitle(), u"Mid");
    ASSERT_EQ(root->GetCount(0), 1);
    const KvtLayer* roads = root->GetAt(0);
    EXPECT_EQ(roads->GetTitle(), u"Roads");
    EXPECT_EQ(CountLiveElements(*roads, KIND_PNT), 1);
    ASSERT_EQ(CountLiveElements(*roads, KIND_ARC), c.roadArcs);
    if (c.roadArcs > 0) {
      double lo = 1e300, hi = -1e300;
      for (int i = 1; i <= roads->GetTableCount(KIND_ARC); ++i) {
        const _ARC* arc = roads->IsLive(KIND_ARC, i, 0) ? roads->GetArc(i) : nullptr;
        for (int k = 0; arc && k < arc->nAP; ++k) lo = std::min(lo, arc->AP[k].x), hi = std::max(hi, arc->AP[k].x);
      }
      EXPECT_NEAR(lo, 10, 1e-6);
      EXPECT_NEAR(hi, c.arcEnd, 1e-6);
    }
    ASSERT_EQ(root->GetFolderAt(0)->GetCount(0), 1);
    EXPECT_EQ(root->GetFolderAt(0)->GetAt(0)->GetTitle(), u"Wells");
    EXPECT_EQ(root->GetFolderAt(0)->GetAt(0)->GetMgr(), copy.get());
    // The catalogue keeps the entries that reach the area.
    const KvtWaiLayer* level = copy->GetWai()->GetLayer(0);
    ASSERT_EQ(level->GetImageCount(), 2);
    EXPECT_EQ(std::u16string(level->GetImagePath(level->GetImage(0))), u"inside.tif");
    EXPECT_EQ(std::u16string(level->GetImagePath(level->GetImage(1))), u"across.tif");
    // The source is as it was.
    EXPECT_EQ(project->GetLayerCount(), 3);
    EXPECT_EQ(project->GetLayerFolder()->GetFolderCount(kKvtFolderWholeTree), 3);
    EXPECT_EQ(project->GetWai()->GetLayer(0)->GetImageCount(), 3);
  }
}

TEST(ProjectCut, AnAreaThatServesNoCutMakesNoProject) {
  auto project = ProjectToCut();
  EXPECT_EQ(KvtPrjCutCopy(*project, PrjCutMode::Rect, {{5, 5}}), nullptr);
  EXPECT_EQ(KvtPrjCutCopy(*project, PrjCutMode::Polygon, {{0, 0}, {10, 10}}), nullptr);
  EXPECT_EQ(KvtPrjCutCopy(*project, PrjCutMode::Rect, {{5, 5}, {5, 9}}), nullptr);
}
