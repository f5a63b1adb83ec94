// The elevation project document: defaults, the mesh lists, the current
// mesh, the slots, values over all meshes, the local frame, the drawing order
// and the undo lists.
#include <gtest/gtest.h>

#include <cmath>

#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHMeshMgr.h"
#include "geom/OrientedBox.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "util/HxFormat.h"

namespace {

// Checks the project document through its public calls, on small flat meshes whose size, place and
// height make the expected answers easy to work out. The helper here builds such a mesh and gives
// up ownership of it, since a project takes over the meshes it accepts. Each test starts with a
// new project, fills it, calls UpdateFrame where bounds or local coordinates are wanted, and then
// reads values back. Meshes, colour map slots, settings and undo steps are covered in separate
// tests, so no state passes from one to another.
KvtHMesh* Plane(_FRECT e, int w, int h, int32_t v) { return MgrTestMesh(1, e, w, h, v).release(); }

TEST(KvtHMeshMgr, NewProjectDefaults) {
  KvtHMeshMgr project;
  EXPECT_EQ(project.GetTitle(), HxFormat(u"HMeshProject-%d", project.GetId()));
  EXPECT_EQ(project.HasContent(), 0);
  EXPECT_EQ(project.GetMeshCount(), 0);
  EXPECT_EQ(project.GetNetMeshCount(), 0);
  EXPECT_NE(project.PeekColorMap(0), nullptr);
  EXPECT_NE(project.Peek3DParams(0), nullptr);
  // Peeking doesn't create a slot: slot 0 exists from the start, while slot 1 stays null until
  // something asks for it with GetColorMap.
  EXPECT_EQ(project.PeekColorMap(1), nullptr);
  EXPECT_EQ(project.GetTransparentColor(), 0xFFFFFFu);
  EXPECT_EQ(project.GetDisplay(), 1);
  EXPECT_EQ(project.GetCompress(), 1);
  EXPECT_EQ(project.GetAlpha(), 0);
  EXPECT_EQ(project.GetAlphaMode(), 0);
  EXPECT_TRUE(KvtHMeshMgr::IsAlive(&project));
  EXPECT_EQ(KvtHMeshMgr::FromId(project.GetId()), &project);
  _FRECT r;
  EXPECT_EQ(project.GetBounds(&r), 0);
  int cols = 0, rows = 0;
  EXPECT_EQ(project.GetGridSize(&cols, &rows), 0);
}

TEST(KvtHMeshMgr, RegistryForgetsADestroyedProject) {
  int id = 0;
  // The registry is shared by the whole process, so the count is compared with its value before
  // the project existed, not with zero.
  const int before = KvtHMeshMgr::GetLiveCount();
  {
    KvtHMeshMgr project;
    id = project.GetId();
    EXPECT_EQ(KvtHMeshMgr::GetLiveCount(), before + 1);
  }
  EXPECT_EQ(KvtHMeshMgr::FromId(id), nullptr);
  EXPECT_EQ(KvtHMeshMgr::GetLiveCount(), before);
}

TEST(KvtHMeshMgr, CurrentMeshByCount) {
  KvtHMeshMgr project;
  EXPECT_EQ(project.GetCurrentMesh(), nullptr);
  KvtHMesh* a = Plane({0, 0, 10, 10}, 10, 10, 1);
  ASSERT_EQ(project.AddMesh(a), 1);
  EXPECT_EQ(project.GetCurrentMesh(), a);
  ASSERT_EQ(project.AddMesh(Plane({10, 0, 20, 10}, 10, 10, 2)), 1);
  // With two meshes and no merged one there is no single candidate, so the answer is null. A
  // merged mesh settles it.
  EXPECT_EQ(project.GetCurrentMesh(), nullptr);
  KvtHMesh* merged = Plane({0, 0, 20, 10}, 20, 10, 3);
  project.ReplaceMergedMesh(merged);
  EXPECT_EQ(project.GetCurrentMesh(), merged);
  // Every change of the list drops the merged mesh.
  ASSERT_EQ(project.AddMesh(Plane({20, 0, 30, 10}, 10, 10, 4)), 1);
  EXPECT_EQ(project.GetMergedMesh(), nullptr);
  EXPECT_EQ(project.GetCurrentMesh(), nullptr);
  project.ReplaceMergedMesh(Plane({0, 0, 30, 10}, 30, 10, 3));
  // The merged mesh was put back just before, so this shows that removal drops it too, not just
  // adding. Index 2 is the last of three meshes.
  project.RemoveMesh(2, 1);
  EXPECT_EQ(project.GetMergedMesh(), nullptr);
  EXPECT_EQ(project.GetMeshCount(), 2);
  project.RemoveMesh(7, 1);  // outside the list: nothing
  EXPECT_EQ(project.GetMeshCount(), 2);
  EXPECT_EQ(project.GetMesh(2), nullptr);
  EXPECT_EQ(project.GetMesh(-1), nullptr);
}

TEST(KvtHMeshMgr, AddMeshChecksTheCoordinateType) {
  KvtHMeshMgr project;
  ASSERT_EQ(project.AddMesh(Plane({0, 0, 10, 10}, 2, 2, 1)), 1);
  // Coordinate type 2 against the type 1 mesh already in the list. The unique_ptr keeps the mesh
  // during the refused call, because a project that returns 0 has not taken it over; it is
  // released only for the append that succeeds.
  auto degrees = MgrTestMesh(2, {135, 35, 135.1, 35.1}, 2, 2, 1);
  EXPECT_EQ(project.AddMesh(degrees.get()), 0);
  EXPECT_EQ(project.GetMeshCount(), 1);
  EXPECT_EQ(project.AddMesh(nullptr), 0);
  // AppendMesh takes it all the same (the binary reader's path).
  EXPECT_EQ(project.AppendMesh(degrees.release()), 1);
  EXPECT_EQ(project.GetMeshCount(), 2);
}

TEST(KvtHMeshMgr, CapacityGrowsTwiceAndAThousand) {
  KvtHMeshMgr project;
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(project.AppendMesh(new KvtHMesh), 1);
  // The list is exactly full here, so the next append has to grow it: 2 * 1024 + 1024 = 3072.
  EXPECT_EQ(project.GetMeshCapacity(), 1024);
  project.ReplaceMergedMesh(new KvtHMesh);
  ASSERT_EQ(project.AppendMesh(new KvtHMesh), 1);
  EXPECT_EQ(project.GetMeshCapacity(), 3072);
  EXPECT_EQ(project.GetMergedMesh(), nullptr);
  EXPECT_EQ(project.GetMeshCount(), 1025);
}

TEST(KvtHMeshMgr, SlotsOutsideTheTableTakeSlotZero) {
  KvtHMeshMgr project;
  HColorMap* zero = project.GetColorMap(0);
  EXPECT_EQ(project.GetColorMap(300), zero);
  EXPECT_EQ(project.GetColorMap(-1), zero);
  // Clears the mark so that the check below speaks only for the two calls that follow. Reading
  // outside the table falls back to slot 0, but writing there is ignored: slot 0 keeps its map and
  // the project stays unmodified.
  project.ClearModified();
  project.SetColorMap(-1, nullptr);
  project.SetColorMap(256, nullptr);
  EXPECT_EQ(project.GetColorMap(0), zero);
  EXPECT_FALSE(project.IsModified());
  EXPECT_EQ(project.Get3DParams(999), project.Get3DParams(0));
  // A new slot is a copy of slot 0.
  zero->SetExMode(2);
  zero->LightAzimuth = 12.5;
  // Slot 7 is asked for the first time here, after slot 0 was changed, so the copy carries the new
  // mode and azimuth. It is a separate object from slot 0.
  HColorMap* seven = project.GetColorMap(7);
  ASSERT_NE(seven, zero);
  EXPECT_EQ(seven->GetExMode(), 2);
  EXPECT_EQ(seven->LightAzimuth, 12.5);
  project.Get3DParams(0)->Text1 = u"north";
  EXPECT_EQ(project.Get3DParams(9)->Text1, u"north");
}

TEST(KvtHMeshMgr, SlotsThreeAndFourStartWithTheirTables) {
  KvtHMeshMgr project;
  const HColorMap* three = project.GetColorMap(3);
  ASSERT_EQ(three->GetEntryCount(), 2);
  EXPECT_EQ(three->GetEntry(0)->Color, 0x00FF00u);
  EXPECT_EQ(three->GetEntry(0)->Height, 0);
  EXPECT_EQ(three->GetEntry(1)->Color, 0x0000FFu);
  EXPECT_EQ(three->GetEntry(1)->Height, 45);
  HColorMap* four = project.GetColorMap(4);
  ASSERT_EQ(four->GetEntryCount(), 11);
  const uint32_t colours[6] = {0x80FF80, 0x80FFFF, 0x8080FF, 0x4080FF, 0xFF80FF, 0x0000FF};
  const double heights[6] = {3, 8, 15, 20, 30, 40};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(four->GetEntry(i)->Color, colours[i]) << i;
    EXPECT_EQ(four->GetEntry(i)->Height, heights[i]) << i;
  }
  // Of the eleven entries only the first six have their own colour; the remaining five are white.
  for (int i = 6; i < 11; ++i) EXPECT_EQ(four->GetEntry(i)->Color, 0xFFFFFFu) << i;
  // A map of few stops put in slot 4 stays as it is on every later call.
  auto six = std::make_unique<HColorMap>();
  std::vector<__HCOLORMAP> stops;
  for (int i = 0; i < 6; ++i) stops.push_back(HColorMapEntry(0x102030 + i, i * 10.0));
  six->SetColorMap(stops.data(), 6);
  project.SetColorMap(4, six.release());
  // Asked twice on purpose: the starting table of eleven entries must not replace the six given
  // stops on the first call or on a later one.
  EXPECT_EQ(project.GetColorMap(4)->GetEntryCount(), 6);
  EXPECT_EQ(project.GetColorMap(4)->GetEntryCount(), 6);
}

TEST(KvtHMeshMgr, SettingsMarkOnlyAChange) {
  KvtHMeshMgr project;
  // The setters are lambdas without captures, so they convert to plain function pointers.
  struct Case {
    void (*set)(KvtHMeshMgr&);
    bool marks;
  };
  const Case cases[] = {
      {[](KvtHMeshMgr& p) { p.SetDisplay(5); }, false},  // two non-zero values count as one
      {[](KvtHMeshMgr& p) { p.SetDisplay(0); }, true},
      {[](KvtHMeshMgr& p) { p.SetCompress(1); }, false},
      {[](KvtHMeshMgr& p) { p.SetAlpha(0); }, false},
      {[](KvtHMeshMgr& p) { p.SetAlpha(80); }, true},
      {[](KvtHMeshMgr& p) { p.SetAlphaMode(1); }, true},
      {[](KvtHMeshMgr& p) { p.SetTransparentMode(0); }, false},
      {[](KvtHMeshMgr& p) { p.SetTransparentColor(0xFFFFFF); }, false},
      {[](KvtHMeshMgr& p) { p.SetTransparentColor(0x00FF00); }, true},
  };
  // The cases share one project and run in order, so each starts from the values the earlier ones
  // left. Alpha, for example, is still 0 when 0 is set, and changes only with 80. The mark is
  // cleared before each case.
  for (const Case& c : cases) {
    project.ClearModified();
    c.set(project);
    EXPECT_EQ(static_cast<bool>(project.IsModified()), c.marks);
  }
  EXPECT_EQ(project.GetDisplay(), 0);
  // Display is 0 at this point, so 5 is a real change and is stored. The 7 that follows counts as
  // the same non-zero state, and the stored 5 stays.
  project.SetDisplay(5);
  EXPECT_EQ(project.GetDisplay(), 5);
  project.SetDisplay(7);
  EXPECT_EQ(project.GetDisplay(), 5);
}

TEST(KvtHMeshMgr, PlaneFrameIsTheIdentity) {
  KvtHMeshMgr project;
  project.AddMesh(Plane({100, 200, 110, 220}, 10, 20, 5));
  project.AddMesh(Plane({90, 210, 100, 230}, 10, 20, 6));
  project.UpdateFrame();
  _FRECT b;
  ASSERT_EQ(project.GetBounds(&b), 1);
  // The bounds are the union of both meshes: x from 90 (second) to 110 (first), y from 200 (first)
  // to 230 (second).
  EXPECT_EQ(b.x1, 90);
  EXPECT_EQ(b.y1, 200);
  EXPECT_EQ(b.x2, 110);
  EXPECT_EQ(b.y2, 230);
  _FPOINT out;
  // For plane coordinates the local frame moves and scales nothing, so the point comes back
  // exactly and a unit is 1 long in both directions.
  project.MapToLocal(_FPOINT(105, 215, 7), &out);
  EXPECT_EQ(out.x, 105);
  EXPECT_EQ(out.y, 215);
  EXPECT_EQ(out.z, 7);
  EXPECT_EQ(project.GetType(), 1);
  double dx = 0, dy = 0;
  project.GetUnitLengths(_FPOINT(1, 1, 0), &dx, &dy);
  EXPECT_EQ(dx, 1);
  EXPECT_EQ(dy, 1);
}

TEST(KvtHMeshMgr, DegreeFrameStartsAtTheLowerLeftCorner) {
  KvtHMeshMgr project;
  auto mesh = MgrTestMesh(2, {139.0, 35.0, 139.1, 35.1}, 10, 10, 1);
  mesh->SetKeiUtmZone(9, 54);
  mesh->SetJgd(1);
  project.AddMesh(mesh.release());
  project.UpdateFrame();
  EXPECT_EQ(project.GetType(), 2);
  _FPOINT out;
  // The lower left corner of the bounds is the local origin. The height given with the point plays
  // no part in the x and y checked here.
  project.MapToLocal(_FPOINT(139.0, 35.0, 3), &out);
  EXPECT_NEAR(out.x, 0, 1e-6);
  EXPECT_NEAR(out.y, 0, 1e-6);
  EXPECT_EQ(project.GetUtmZoneOfCentre(), 54);
  // The central meridian of a UTM zone is zone * 6 - 183, so zone 54 gives 141 degrees.
  EXPECT_EQ(project.GetUtmLon(), 141);
  // PROJ (cs2cs, GRS80, UTM zone 54) takes (139.05, 35.05) and
  // (139.051, 35.051) to points 93.3819 m and 109.1361 m apart in x and y.
  EXPECT_NEAR(project.GetUnitX(), 93381.95, 2);
  // The units are metres per degree: the distances above span 0.001 degree, so 109.1361 m becomes
  // about 109136 m.
  EXPECT_NEAR(project.GetUnitY(), 109136.09, 2);
  _FRECT e;
  ASSERT_EQ(project.GetExtent(&e), 1);
  EXPECT_NEAR(e.x1, 0, 1e-6);
  // The extent is in local metres, not degrees: the mesh is 0.1 degree wide, about 9338 m.
  EXPECT_NEAR(e.x2, 0.1 * project.GetUnitX(), 1e-6);
}

TEST(KvtHMeshMgr, ValuesOverAllMeshes) {
  KvtHMeshMgr project;
  EXPECT_EQ(project.GetMaxCellSize(), 0);
  project.AddMesh(Plane({0, 0, 100, 100}, 10, 10, 30));  // cell 10
  project.AddMesh(Plane({0, 0, 500, 500}, 10, 10, -4));  // cell 50
  EXPECT_EQ(project.GetMaxCellSize(), 50);
  EXPECT_EQ(project.GetMinCellSize(), 10);
  EXPECT_EQ(project.GetMinHeight(), -4);
  EXPECT_EQ(project.GetMaxHeight(), 30);
  project.UpdateFrame();
  int cols = 0, rows = 0;
  // The expected grid matches the bounds divided by the largest cell, 500 / 50 = 10; the smallest
  // cell would give 50.
  ASSERT_EQ(project.GetGridSize(&cols, &rows), 1);
  EXPECT_EQ(cols, 10);
  EXPECT_EQ(rows, 10);
}

TEST(KvtHMeshMgr, LaterMeshesAnswerTheHeight) {
  KvtHMeshMgr project;
  project.AddMesh(Plane({0, 0, 10, 10}, 10, 10, 5));
  project.AddMesh(Plane({5, 5, 15, 15}, 10, 10, 9));
  double h = 0;
  KvtHMesh* which = nullptr;
  // The point lies in both meshes, which overlap from 5 to 10, and the one added last wins. The
  // optional last argument reports which mesh answered.
  ASSERT_EQ(project.HeightAt(_FPOINT(7.5, 7.5, 0), &h, 0, &which), 1);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(which, project.GetMesh(1));
  // Only the first mesh covers this point, so the lookup goes on to it. Outside both meshes the
  // call returns 0.
  ASSERT_EQ(project.HeightAt(_FPOINT(2.5, 2.5, 0), &h, 0), 1);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(project.HeightAt(_FPOINT(-50, -50, 0), &h, 0), 0);
  // A kernel averages its samples; without one the plain lookup answers.
  GaussKernel kernel(1);
  ASSERT_EQ(project.HeightAtSmoothed(_FPOINT(2.5, 2.5, 0), &h, &kernel), 1);
  // The average over a flat mesh is its own height, apart from rounding in the weights, hence a
  // tolerance instead of equality.
  EXPECT_NEAR(h, 5, 1e-9);
  ASSERT_EQ(project.HeightAtSmoothed(_FPOINT(12.5, 12.5, 0), &h, nullptr), 1);
  EXPECT_EQ(h, 9);
}

TEST(KvtHMeshMgr, DrawOrderComparisons) {
  // Cell size is the width of the rectangle divided by the cell count, so 100 over 10 cells is 10
  // and 10 over 10 cells is 1. An order of -1 puts a before b. In the second case a has the larger
  // key and still comes after b, so cell size outranks the key; position decides only when both
  // are equal.
  struct Case {
    _FRECT a, b;
    int wa, wb;
    double ka, kb;
    int order;
  };
  const Case cases[] = {
      {{0, 0, 100, 100}, {0, 0, 10, 10}, 10, 10, -1, -2, -1},   // larger cells first
      {{0, 0, 10, 10}, {0, 0, 100, 100}, 10, 10, -1, -2, 1},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 10, 10, -2, -1, 1},      // larger key first
      {{0, 5, 10, 15}, {0, 0, 10, 10}, 10, 10, -1, -1, 1},      // smaller y1 first
      {{5, 0, 15, 10}, {0, 0, 10, 10}, 10, 10, -1, -1, 1},      // smaller x1 first
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 10, 10, -1, -1, 0},      // equal
  };
  for (const Case& c : cases) {
    auto a = MgrTestMesh(1, c.a, c.wa, c.wa, 1), b = MgrTestMesh(1, c.b, c.wb, c.wb, 1);
    a->SetSortKey(c.ka);
    b->SetSortKey(c.kb);
    EXPECT_EQ(HMeshDrawOrder(a.get(), b.get()), c.order);
  }
}

TEST(KvtHMeshMgr, SortMeshesPutsCoarseMeshesFirstKeepingListOrder) {
  KvtHMeshMgr project;
  EXPECT_EQ(project.SortMeshes(nullptr), 0);
  KvtHMesh* fine1 = Plane({0, 0, 10, 10}, 10, 10, 1);
  KvtHMesh* coarse = Plane({0, 0, 100, 100}, 10, 10, 1);
  KvtHMesh* fine2 = Plane({10, 0, 20, 10}, 10, 10, 1);
  project.AddMesh(fine1);
  project.AddMesh(coarse);
  project.AddMesh(fine2);
  // The cells are 1, 10 and 1 units wide, so the middle mesh moves to the front and the two fine
  // ones keep their relative order. On the empty list the same call returned 0.
  EXPECT_EQ(project.SortMeshes(nullptr), 1);
  EXPECT_EQ(project.GetMesh(0), coarse);
  EXPECT_EQ(project.GetMesh(1), fine1);
  EXPECT_EQ(project.GetMesh(2), fine2);
}

// The tag becomes the left edge of the buffer's area, so a test can tell later which step it is
// looking at.
std::unique_ptr<KvtHMeshBuffer> Buffer(int tag) {
  auto b = std::make_unique<KvtHMeshBuffer>();
  b->Init(1, 1, _FRECT(tag, 0, tag + 1, 1), 1.0, nullptr);
  return b;
}

TEST(KvtHMeshMgr, UndoListKeepsTheNewestHundredSteps) {
  KvtHMeshMgr project;
  EXPECT_EQ(project.GetUndoCount(), 0);
  // A marker address that is never dereferenced. It shows that the call leaves the caller's
  // pointer untouched when the list is empty.
  KvtHMeshUndo* newest = reinterpret_cast<KvtHMeshUndo*>(1);
  EXPECT_EQ(project.GetUndoCount(&newest), 0);
  EXPECT_EQ(newest, reinterpret_cast<KvtHMeshUndo*>(1));
  // PushUndo returns the count after the push: 1 for the first step, 100 for the hundredth, and
  // still 100 for the 101st, which pushes out the oldest. Tags 1 to 100 remain.
  for (int i = 0; i < 101; ++i) EXPECT_EQ(project.PushUndo(Buffer(i)), std::min(i + 1, 100));
  ASSERT_EQ(project.GetUndoCount(&newest), 100);
  EXPECT_EQ(newest->buffers[0]->m_Area.x1, 100);
  EXPECT_EQ(project.UndoList().front()->buffers[0]->m_Area.x1, 1);  // the first step is gone
  std::vector<std::unique_ptr<KvtHMeshBuffer>> two;
  two.push_back(Buffer(200));
  two.push_back(Buffer(201));
  // Two buffers pushed together make one step, so the full list loses one old step and stays at
  // 100.
  EXPECT_EQ(project.PushUndoList(std::move(two)), 100);
  ASSERT_EQ(project.GetUndoCount(&newest), 100);
  EXPECT_EQ(newest->buffers.size(), 2u);
  EXPECT_EQ(project.GetRedoCount(), 0);  // pushing leaves the redo list alone
  project.ClearUndo();
  EXPECT_EQ(project.GetUndoCount(), 0);
}

}  // namespace
