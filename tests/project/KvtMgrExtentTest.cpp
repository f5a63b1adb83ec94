// The project's extent in the current layer's coordinates (corners judged by
// PROJ's cs2cs), its covering frame, the refresh and the root layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "coord/ToolRunner.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/ops/ProjectExtent.h"

namespace {

constexpr double kMetre = 0.001;
constexpr double kDegreeMm = 1e-8;

// A layer with a frame of `type` (1 plane, 2 degrees, 3 paper), the zone of
// plane frames (JGD2011), and the bounds x1, y1, x2, y2.
KvtLayer* FrameLayer(const char16_t* title, int type, int zone, const _FRECT& bounds, BOOL visible = TRUE) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  layer->SetCoordType(type);
  layer->InfoForEdit().RectKei = static_cast<uint32_t>(zone);
  layer->SetJgd(2);
  layer->Update();
  layer->SetBounds(bounds);
  layer->SetVisible(visible);
  return layer;
}

// cs2cs from one EPSG system to another; each point goes in and comes out in
// the systems' own axis order.
std::vector<_FPOINT> Proj(const char* from, const char* to, const std::vector<_FPOINT>& in, bool& ok) {
  std::ostringstream text;
  text.precision(12);
  for (const _FPOINT& p : in) text << std::fixed << p.x << " " << p.y << "\n";
  const std::string out = RunTool({"cs2cs", "-f", "%.12f", from, to}, text.str(), ok);
  std::istringstream lines(out);
  std::vector<_FPOINT> result;
  double a, b;
  std::string z;
  while (lines >> a >> b >> z) result.push_back(_FPOINT(a, b));
  ok = ok && result.size() == in.size();
  return result;
}

// Corners of a plane frame as (northing, easting), the EPSG order.
std::vector<_FPOINT> NorthingFirst(const _FRECT& r) {
  return {_FPOINT(r.y1, r.x1), _FPOINT(r.y2, r.x1), _FPOINT(r.y2, r.x2), _FPOINT(r.y1, r.x2)};
}

// The bounds of points given as (first, second) = (y, x).
_FRECT BoundsOfSwapped(const std::vector<_FPOINT>& points) {
  _FRECT r(1e300, 1e300, -1e300, -1e300);
  for (const _FPOINT& p : points) {
    r.x1 = std::min(r.x1, p.y);
    r.x2 = std::max(r.x2, p.y);
    r.y1 = std::min(r.y1, p.x);
    r.y2 = std::max(r.y2, p.x);
  }
  return r;
}

void ExpectArea(const HxRotRect& area, const _FRECT& want, double tolerance) {
  EXPECT_NEAR(area.cx, (want.x1 + want.x2) / 2, tolerance);
  EXPECT_NEAR(area.cy, (want.y1 + want.y2) / 2, tolerance);
  EXPECT_NEAR(area.width, want.x2 - want.x1, tolerance);
  EXPECT_NEAR(area.height, want.y2 - want.y1, tolerance);
  EXPECT_EQ(area.angle, 0.0);
}

class Extent : public ::testing::Test {};

}  // namespace

TEST_F(Extent, DegreesCurrentWithAPlaneLayerOfZone9) {
  if (!ToolAvailable("cs2cs")) GTEST_SKIP() << "cs2cs not installed";
  KvtMgr project;
  // A small current frame inside the plane layer's corners.
  project.AddLayer(FrameLayer(u"Deg", 2, 0, _FRECT(139.83, 36.0, 139.84, 36.01)));
  const _FRECT plane(-20000.0, -10000.0, 30000.0, 40000.0);
  project.AddLayer(FrameLayer(u"Plane9", 1, 9, plane));
  project.AddLayer(FrameLayer(u"Hidden", 1, 9, _FRECT(-900000, -900000, 900000, 900000), FALSE));
  HxRotRect area;
  ASSERT_EQ(project.GetAllArea(area), 1);
  bool ok = false;
  const auto geo = Proj("EPSG:6677", "EPSG:6668", NorthingFirst(plane), ok);
  ASSERT_TRUE(ok);
  ExpectArea(area, BoundsOfSwapped(geo), kDegreeMm);
}

TEST_F(Extent, Zone9BesideZone10) {
  if (!ToolAvailable("cs2cs")) GTEST_SKIP() << "cs2cs not installed";
  KvtMgr project;
  const _FRECT current(0.0, 0.0, 100.0, 100.0);
  project.AddLayer(FrameLayer(u"Z9", 1, 9, current));
  const _FRECT same(-5000.0, -3000.0, 2000.0, 1000.0);
  project.AddLayer(FrameLayer(u"AlsoZ9", 1, 9, same));
  HxRotRect area;
  ASSERT_EQ(project.GetAllArea(area), 1);
  ExpectArea(area, _FRECT(-5000.0, -3000.0, 2000.0, 1000.0), 1e-9);  // taken unchanged

  const _FRECT z10(-60000.0, 10000.0, -50000.0, 20000.0);
  project.AddLayer(FrameLayer(u"Z10", 1, 10, z10));
  ASSERT_EQ(project.GetAllArea(area), 1);
  bool ok = false;
  const auto in9 = Proj("EPSG:6678", "EPSG:6677", NorthingFirst(z10), ok);
  ASSERT_TRUE(ok);
  _FRECT want = BoundsOfSwapped(in9);
  want.x1 = std::min(want.x1, -5000.0);
  want.y1 = std::min(want.y1, -3000.0);
  want.x2 = std::max(want.x2, 2000.0);
  want.y2 = std::max(want.y2, 1000.0);
  ExpectArea(area, want, kMetre);
}

TEST_F(Extent, PaperKindZeroHiddenCurrentAndNoCurrent) {
  struct Case {
    const char* name;
    int currentType;  // 3 paper, 1 with zone 0: a plane without zone
    BOOL currentVisible;
  };
  const Case cases[] = {{"paper", 3, TRUE}, {"plane without zone", 1, TRUE}, {"hidden current", 3, FALSE}};
  for (const Case& c : cases) {
    KvtMgr project;
    HxRotRect area(1, 2, 3, 4);
    EXPECT_EQ(project.GetAllArea(area), 0) << c.name;
    EXPECT_EQ(area.cx, 1.0);  // left as it was
    project.AddLayer(FrameLayer(u"Current", c.currentType, 0, _FRECT(0, 0, 10, 10), c.currentVisible));
    project.AddLayer(FrameLayer(u"Degrees", 2, 0, _FRECT(139, 35, 140, 36)));  // left out
    project.AddLayer(FrameLayer(u"Paper", 3, 0, _FRECT(-5, 2, 4, 20)));
    ASSERT_EQ(project.GetAllArea(area), 1) << c.name;
    ExpectArea(area, _FRECT(-5, 0, 10, 20), 1e-9);
  }
}

TEST_F(Extent, RotatedCurrentFrameGivesTheBoundsOfItsCorners) {
  KvtMgr project;
  KvtLayer* current = FrameLayer(u"Turned", 1, 9, _FRECT(0, 0, 10, 10));
  HxRotRect turned(100, 200, 10, 10);
  turned.angle = std::numbers::pi / 4;
  current->SetRotRect(turned);
  project.AddLayer(current);
  HxRotRect area;
  ASSERT_EQ(project.GetAllArea(area), 1);
  const double half = 5 * std::sqrt(2.0);
  ExpectArea(area, _FRECT(100 - half, 200 - half, 100 + half, 200 + half), 1e-6);
}

TEST_F(Extent, CoordInfoOfMatchingTypes) {
  KvtMgr project;
  project.AddLayer(FrameLayer(u"A", 1, 9, _FRECT(0, 0, 10, 10)));
  project.AddLayer(FrameLayer(u"B", 1, 9, _FRECT(-20, 5, 5, 30)));
  project.AddLayer(FrameLayer(u"Deg", 2, 0, _FRECT(139, 35, 140, 36)));
  _COORDINFO info;
  ASSERT_EQ(project.GetAllCoordInfo(info), 1);
  CoordInfo frame;
  frame.SetData(info);
  _FRECT box;
  frame.GetBounds(box);
  EXPECT_DOUBLE_EQ(box.x1, -20);
  EXPECT_DOUBLE_EQ(box.y1, 0);
  EXPECT_DOUBLE_EQ(box.x2, 10);
  EXPECT_DOUBLE_EQ(box.y2, 30);
  EXPECT_EQ(frame.GetType(), 1);
}

TEST_F(Extent, RootLayerAndRefreshModes) {
  KvtMgr project;
  EXPECT_EQ(project.Refresh(2), 0);  // no extent: no root layer
  EXPECT_EQ(project.GetLayerCount(), 0);
  project.AddLayer(FrameLayer(u"A", 1, 9, _FRECT(0, 0, 10, 10)));
  project.ClearModified();
  EXPECT_EQ(project.Refresh(1), 0);  // the layer list rebuilt, no root layer asked
  EXPECT_EQ(project.Refresh(0), 1);

  EXPECT_EQ(KvtPrjBuildRootLayer(project, 2), 1);
  KvtLayer* root = project.FindLayerByName(u"@RootLayer");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(project.GetLayerCount(), 2);
  EXPECT_FALSE(project.IsModified());
  EXPECT_FALSE(root->IsEditable(254));
  EXPECT_FALSE(root->IsEditable2(254));
  EXPECT_EQ(KvtPrjBuildRootLayer(project, 2), 1);  // already there
  EXPECT_EQ(project.GetLayerCount(), 2);
  EXPECT_EQ(KvtPrjBuildRootLayer(project, 1), 0);

  // The project frame does not count the root layer it sets aside.
  project.GetLayerFolder()->GetFirst()->SetBounds(_FRECT(0, 0, 5, 5));
  _COORDINFO info;
  ASSERT_EQ(KvtPrjCoordInfo(project, info, 1), 1);
  CoordInfo frame;
  frame.SetData(info);
  _FRECT box;
  frame.GetBounds(box);
  EXPECT_DOUBLE_EQ(box.x2, 5);
  EXPECT_NE(project.FindLayerByName(u"@RootLayer"), nullptr);
  EXPECT_EQ(project.GetLayerCount(), 2);

  EXPECT_EQ(project.Refresh(3), 1);  // made anew
  EXPECT_EQ(project.GetLayerCount(), 2);
}

TEST_F(Extent, RefreshReachesEachSubProjectOnceAndStopsAtALoop) {
  struct Counting : KvtWaLine {
    int* count;
    explicit Counting(int* c) : count(c) {}
    void OnProjectRefresh() override { ++*count; }
  };
  int parentCount = 0, childCount = 0;
  KvtMgr parent;
  parent.SetWaLine(new Counting(&parentCount));
  auto* child = new KvtMgr;
  child->SetWaLine(new Counting(&childCount));
  parent.AddSubProject(child);  // refreshes the child once
  EXPECT_EQ(childCount, 1);
  // The child reaches back to the parent: a second path to a project being
  // refreshed stops there.
  child->GetSubProjectFolder()->SetKind(0);
  child->GetSubProjectFolder()->Add(&parent);
  parentCount = childCount = 0;
  EXPECT_EQ(parent.Refresh(0), 1);
  EXPECT_EQ(parentCount, 1);
  EXPECT_EQ(childCount, 1);
  child->GetSubProjectFolder()->RemoveById(parent.GetId(), 0);
}
