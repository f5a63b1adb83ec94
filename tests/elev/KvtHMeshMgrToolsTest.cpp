// Tools over a project's meshes: merged and difference meshes, height
// profiles, cell copies to and from buffers, neighbours, colour classes and
// the DIB crop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "db/KvtDb.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHMeshMgr.h"
#include "layer/KvtLayer.h"
#include "tests/elev/HMeshMgrTestKit.h"

namespace {

// The tests build small in-memory projects whose cell values are easy to recompute by hand, run
// one tool of the mesh manager on them, and compare cells, counts and returned pointers. Meshes go
// in as raw pointers that the project takes over, so a test keeps such a pointer just to look at
// the mesh later. Merged, difference and contour results depend on the cell sizes (UPP) of the
// meshes, which the helpers derive from rectangle and cell counts. Buffers carry cell windows out
// of a mesh and back, and the undo tests stack those buffers as steps. The joining tests work on
// arc layers alone, with an empty project.
KvtHMesh* Plane(_FRECT e, int w, int h, int32_t v) { return MgrTestMesh(1, e, w, h, v).release(); }

// ---- merge ---------------------------------------------------------------------------

TEST(KvtHMeshMgrMerge, FinerMeshIsPastedAndWinsWhereItHasData) {
  KvtHMeshMgr project;
  project.SetTitle(u"Both");
  // UPP 50 over (0,0)-(500,500) at 7; UPP 10 over (100,100)-(200,200) at 3,
  // its first cell without data.
  std::vector<int32_t> fine(100, 3);
  // Fine cell 0 is the south-west one, (100,100)-(110,110), which is merged cell (10,10) at 10
  // units a cell.
  fine[0] = kHMeshNoData;
  // The finer mesh goes in first, so a merge that pasted in list order would cover it with 7s and
  // fail below.
  project.AddMesh(MgrTestMeshOf(1, {100, 100, 200, 200}, 10, 10, fine).release());
  project.AddMesh(Plane({0, 0, 500, 500}, 10, 10, 7));
  project.UpdateFrame();
  ASSERT_EQ(project.MergeMeshes(0, nullptr), 1);  // at the reference mesh's cell size
  KvtHMesh* merged = project.GetMergedMesh();
  ASSERT_NE(merged, nullptr);
  // The merged mesh becomes the current one but is held apart from the list, so the count stays at
  // 2.
  EXPECT_EQ(project.GetCurrentMesh(), merged);
  EXPECT_EQ(project.GetMeshCount(), 2);
  // 500 units at the finer mesh's 10 units a cell make 50 cells.
  EXPECT_EQ(merged->GetWidth(), 50);
  EXPECT_EQ(merged->GetHeight(), 50);
  EXPECT_EQ(merged->GetUPP(), 10);
  EXPECT_EQ(merged->GetTitle(), u"Both");
  EXPECT_EQ(merged->Extent().x2, 500);
  // Cell (15,15) starts at 150, inside the fine mesh; cell (40,40) starts at 400, where there is
  // just the coarse one.
  EXPECT_EQ(merged->Cell(15, 15), 3);
  EXPECT_EQ(merged->Cell(11, 11), 3);
  EXPECT_EQ(merged->Cell(10, 10), 7);  // no data in the finer mesh: the coarser one shows
  EXPECT_EQ(merged->Cell(40, 40), 7);
  // Adding a mesh drops it.
  project.AddMesh(Plane({500, 0, 600, 100}, 10, 10, 1));
  // The project is asked again here instead of reading the pointer taken above, which is stale
  // once the merged mesh is dropped.
  EXPECT_EQ(project.GetMergedMesh(), nullptr);
  EXPECT_EQ(project.GetCurrentMesh(), nullptr);
}

TEST(KvtHMeshMgrMerge, CoarserCellSizeHalvesTheCounts) {
  KvtHMeshMgr project;
  // The cell sizes are 100 / 10 = 10 and 500 / 10 = 50, so 10 is the reference size and 20 lies
  // between the two.
  project.AddMesh(Plane({0, 0, 100, 100}, 10, 10, 3));
  project.AddMesh(Plane({0, 0, 500, 500}, 10, 10, 7));
  project.UpdateFrame();
  ASSERT_EQ(project.MergeMeshesAt(20, 0, nullptr), 1);
  // 500 / 20 = 25 cells, half of the 50 that the reference size would give.
  EXPECT_EQ(project.GetMergedMesh()->GetWidth(), 25);
  EXPECT_EQ(project.GetMergedMesh()->GetUPP(), 20);
  // Flag bit 0: the merged mesh replaces the list.
  ASSERT_EQ(project.MergeMeshes(1, nullptr), 1);
  // The width of 50 shows that this merge starts from the two listed meshes at size 10, not from
  // the 25-cell mesh made before it.
  EXPECT_EQ(project.GetMeshCount(), 1);
  EXPECT_EQ(project.GetMergedMesh(), nullptr);
  EXPECT_EQ(project.GetMesh(0)->GetWidth(), 50);
  KvtHMeshMgr single;
  single.AddMesh(Plane({0, 0, 10, 10}, 2, 2, 1));
  // One mesh leaves nothing to merge, and neither does an empty project, even with the replace
  // flag set; both report 0.
  EXPECT_EQ(single.MergeMeshesAt(0, 0, nullptr), 0);
  KvtHMeshMgr none;
  EXPECT_EQ(none.MergeMeshesAt(0, 1, nullptr), 0);
}

TEST(KvtHMeshMgrMerge, EstimateCountsEightBytesACell) {
  KvtHMeshMgr project;
  project.AddMesh(Plane({0, 0, 1000, 1000}, 100, 100, 3));
  project.AddMesh(Plane({0, 0, 1000, 1000}, 20, 20, 3));
  project.UpdateFrame();
  // At 5 units the area has 200 x 200 = 40000 cells, times 8 bytes. A size of 0 falls back to the
  // finer mesh's 10 units: 100 x 100 x 8 = 80000.
  EXPECT_EQ(project.EstimateMergeSize(5), 320000);
  EXPECT_EQ(project.EstimateMergeSize(0), 80000);
}

TEST(KvtHMeshMgrMerge, DifferenceOfTwoProjects) {
  KvtHMeshMgr north, south;
  north.SetTitle(u"North");
  south.SetTitle(u"South");
  north.AddMesh(Plane({0, 0, 10, 10}, 10, 10, 50));
  south.AddMesh(Plane({0, 0, 10, 10}, 10, 10, 20));
  north.UpdateFrame();
  south.UpdateFrame();
  // The difference mesh belongs to the caller and joins neither project. Its cells are this
  // project's heights less the other's, 50 - 20 = 30.
  std::unique_ptr<KvtHMesh> d(north.MakeDifferenceMesh(&south, 0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetTitle(), u"North-South");
  EXPECT_EQ(d->Cell(3, 3), 30);
  KvtHMeshMgr far;
  far.AddMesh(Plane({100, 100, 110, 110}, 10, 10, 20));
  far.UpdateFrame();
  // Projects that share no ground, or a second project without meshes, give a null pointer rather
  // than an empty mesh.
  EXPECT_EQ(north.MakeDifferenceMesh(&far, 0), nullptr);
  KvtHMeshMgr empty;
  EXPECT_EQ(north.MakeDifferenceMesh(&empty, 0), nullptr);
}

// ---- profile -----------------------------------------------------------------------------

HxArray<_FPOINT> Line(double length) {
  // The line runs at y = 0.5, the middle of the one-row meshes used below. Its own z is 0, so any
  // other z in a result comes from the sampling.
  HxArray<_FPOINT> line;
  line.Add(_FPOINT(0, 0.5, 0));
  line.Add(_FPOINT(length, 0.5, 0));
  return line;
}

TEST(KvtHMeshMgrProfile, SampleCountsAndSteps) {
  KvtHMeshMgr project;
  // Cells of 1 unit run from -10 to 110, so the line from 0 to 100 has ground under both of its
  // ends.
  project.AddMesh(Plane({-10, 0, 110, 1}, 120, 1, 4));
  struct Case {
    double step;
    int most;
    std::vector<double> at;
    double stepAfter;
  };
  // Step 30 gives 0, 30, 60, 90 and then the end vertex, five samples. A limit of 4 is too small
  // for that, so the step is stretched to 100 / (4 - 1) = 33.3. A step of 0 is replaced, here by
  // 50, half the line.
  const Case cases[] = {{30, 100, {0, 30, 60, 90, 100}, 30},
                        {30, 4, {0, 100.0 / 3, 200.0 / 3, 100}, 100.0 / 3},
                        {0, 100, {0, 50, 100}, 50},
                        // A limit of 2 keeps the start and the end; one below 2 counts as 2.
                        {30, 2, {0, 100}, 100},
                        {30, 0, {0, 100}, 100}};
  for (const Case& c : cases) {
    HxArray<_FPOINT> out;
    // SampleProfile writes the step it really used back through the pointer, so it gets a copy and
    // the table stays as it is.
    double step = c.step;
    // The last argument chooses the mode: -1 is plain sampling, 0 the smoothed mode of the tests
    // below.
    ASSERT_EQ(project.SampleProfile(Line(100), &step, c.most, out, -1), 1);
    EXPECT_NEAR(step, c.stepAfter, 1e-12);
    ASSERT_EQ(out.GetSize(), static_cast<int>(c.at.size())) << c.step;
    for (int i = 0; i < out.GetSize(); ++i) {
      EXPECT_NEAR(out[i].x, c.at[static_cast<size_t>(i)], 1e-9);
      EXPECT_EQ(out[i].z, 4);
    }
  }
  HxArray<_FPOINT> one, out;
  one.Add(_FPOINT(1, 1, 0));
  double step = 7;
  // A line of one point has no length to sample: the call returns 0 and leaves both the step and
  // the output array alone.
  EXPECT_EQ(project.SampleProfile(one, &step, 10, out, -1), 0);
  EXPECT_EQ(step, 7);
  EXPECT_EQ(out.GetSize(), 0);
}

TEST(KvtHMeshMgrProfile, SmoothedModeBridgesRunsWithoutData) {
  // Samples at the cell centres of 10, none, none, 40, 50; the end vertex
  // repeats the last sample.
  KvtHMeshMgr project;
  // The mesh has cells of 10 units, so x = 5, 15, 25, 35 and 45 are the cell centres.
  project.AddMesh(
      MgrTestMeshOf(1, {0, 0, 50, 10}, 5, 1, {10, kHMeshNoData, kHMeshNoData, 40, 50}).release());
  HxArray<_FPOINT> line;
  line.Add(_FPOINT(5, 5, 0));
  line.Add(_FPOINT(45, 5, 0));
  HxArray<_FPOINT> out;
  double step = 10;
  ASSERT_EQ(project.SampleProfile(line, &step, 100, out, 0), 1);
  ASSERT_EQ(out.GetSize(), 6);
  // The gap between 10 and 40 is three steps wide, so it is filled in a straight line, 10 more a
  // step: 20, then 30.
  const double want[6] = {10, 20, 30, 40, 50, 50};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i].z, want[i], 1e-9) << i;
}

TEST(KvtHMeshMgrProfile, LineStartingOutsideEveryMesh) {
  // Samples every 10 from 0 to 100, then the end vertex; the mesh begins at 45.
  KvtHMeshMgr project;
  // Samples at 0 to 40 fall before the mesh and the one at 50 is the first inside it. With the
  // line ending at 100, the mesh's end at 145 plays no part.
  project.AddMesh(Plane({45, 0, 145, 1}, 100, 1, 9));
  HxArray<_FPOINT> plain, smooth;
  double step = 10;
  ASSERT_EQ(project.SampleProfile(Line(100), &step, 100, plain, -1), 1);
  // Eleven samples plus the end vertex. Plain mode keeps the places without a mesh and gives them
  // height 0.
  EXPECT_EQ(plain.GetSize(), 12);
  EXPECT_EQ(plain[0].z, 0);
  EXPECT_EQ(plain[4].z, 0);
  EXPECT_EQ(plain[5].z, 9);
  // The step is set again because the call before may have changed it.
  step = 10;
  ASSERT_EQ(project.SampleProfile(Line(100), &step, 100, smooth, 0), 1);
  // Smoothed mode has no earlier height to bridge from at the start, so it drops the leading
  // samples: 50 to 100 are six, and the end vertex makes seven.
  ASSERT_EQ(smooth.GetSize(), 7);
  EXPECT_EQ(smooth[0].x, 50);
}

// ---- buffers ----------------------------------------------------------------------------

TEST(KvtHMeshBufferCopy, WindowsBothWays) {
  // A cell holds 10 * row + column, so a copied value tells where it came from.
  auto mesh = MgrTestMeshOf(1, {0, 0, 4, 4}, 4, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});
  KvtHMeshBuffer buffer;
  ASSERT_EQ(buffer.Init(3, 3, {0, 0, 3, 3}, 1.0, nullptr), 1);
  // The window's corners are both included, so it is 2 x 2 cells. It lands at buffer column 1, row
  // 0: mesh cell (1,1) goes to element 1 and cell (2,2) to element 1 * 3 + 2 = 5.
  ASSERT_EQ(mesh->CopyToBuffer(_LRECT(1, 1, 2, 2), &buffer, 1, 0, nullptr), 1);
  // Element 0 lies outside the target window, so it still has the not-set marker that Init put
  // there.
  EXPECT_EQ(buffer.m_pCells[0], kHMeshNotSet);
  EXPECT_EQ(buffer.m_pCells[1], 11);
  EXPECT_EQ(buffer.m_pCells[2], 12);
  EXPECT_EQ(buffer.m_pCells[4], 21);
  EXPECT_EQ(buffer.m_pCells[5], 22);
  // One cell; not-set cells stay, markers are written like values.
  ASSERT_EQ(mesh->CopyToBuffer(_LRECT(3, 3, 3, 3), &buffer, 0, 2, nullptr), 1);
  EXPECT_EQ(buffer.m_pCells[6], 33);
  // Elements 1, 2 and 5 go back to mesh cells (1,1), (2,1) and (2,2), one for each case: skipped,
  // marker written, value written.
  buffer.m_pCells[1] = kHMeshNotSet;
  buffer.m_pCells[2] = kHMeshNoData;
  buffer.m_pCells[5] = 99;
  ASSERT_EQ(mesh->CopyFromBuffer(_LRECT(1, 1, 2, 2), &buffer, 1, 0), 1);
  EXPECT_EQ(mesh->Cell(1, 1), 11);
  EXPECT_EQ(mesh->Cell(2, 1), kHMeshNoData);
  EXPECT_EQ(mesh->Cell(2, 2), 99);
  // A window outside the mesh or the buffer is refused.
  EXPECT_EQ(mesh->CopyToBuffer(_LRECT(2, 2, 4, 4), &buffer, 0, 0, nullptr), 0);
  EXPECT_EQ(mesh->CopyFromBuffer(_LRECT(0, 0, 3, 3), &buffer, 100, 100), 0);
}

// Records go with their cells both ways: mesh cell k is record k + 1,
// buffer element e record e + 1; a cell that is not set moves no record.
TEST(KvtHMeshBufferCopy, RecordsTravelWithTheirCells) {
  auto meshTable = std::make_unique<KvtDb>();
  meshTable->AddFieldNamed(1, u"code", 0, 16);
  meshTable->SetRecordCount(4);
  for (int record = 1; record <= 4; ++record) meshTable->SetInt(0, record, 10 * record);
  // The mesh takes over the table in Create, so this plain pointer is kept for looking into it and
  // is good as long as the mesh lives.
  KvtDb* meshRecords = meshTable.get();
  KvtHMesh mesh;
  ASSERT_EQ(mesh.Create(1, _FRECT(0, 0, 2, 2), 1.0, 1.0, nullptr, 2, 2, meshTable.release()), 1);
  for (int k = 0; k < 4; ++k) mesh.GetData()[k] = 100 + k;
  KvtDb shape;
  shape.AddFieldNamed(1, u"code", 0, 16);
  KvtHMeshBuffer buffer;
  ASSERT_EQ(buffer.Init(2, 2, _FRECT(0, 0, 2, 2), 1.0, &shape), 1);
  ASSERT_NE(buffer.m_pDb, nullptr);

  // One cell: mesh cell 3 (record 4) to buffer element 0 (record 1).
  ASSERT_EQ(mesh.CopyToBuffer(_LRECT(1, 1, 1, 1), &buffer, 0, 0, nullptr), 1);
  EXPECT_EQ(buffer.m_pCells[0], 103);
  EXPECT_EQ(buffer.m_pDb->GetInt(0, 1), 40);
  EXPECT_EQ(buffer.m_pDb->GetInt(0, 2), 0);

  // Element 0 has a new value and code, and both must arrive. Element 1 is not set but its record
  // holds 66, which must not reach mesh record 2.
  buffer.m_pCells[0] = 7;
  buffer.m_pDb->SetInt(0, 1, 55);
  buffer.m_pCells[1] = kHMeshNotSet;
  buffer.m_pDb->SetInt(0, 2, 66);
  ASSERT_EQ(mesh.CopyFromBuffer(_LRECT(0, 0, 1, 0), &buffer, 0, 0), 1);
  EXPECT_EQ(mesh.GetData()[0], 7);
  EXPECT_EQ(meshRecords->GetInt(0, 1), 55);
  EXPECT_EQ(mesh.GetData()[1], 101);
  EXPECT_EQ(meshRecords->GetInt(0, 2), 20);
}

TEST(KvtHMeshBufferCopy, ProgressAtRowsOneThirtyThreeSixtyFive) {
  auto mesh = MgrTestMesh(1, {0, 0, 2, 100}, 2, 100, 5);
  KvtHMeshBuffer buffer;
  ASSERT_EQ(buffer.Init(2, 100, {0, 0, 2, 100}, 1.0, nullptr), 1);
  StepLog log;
  ASSERT_EQ(mesh->CopyToBuffer(_LRECT(0, 0, 1, 99), &buffer, 0, 0, &log), 1);
  // A report comes every 32 rows, starting with row 1, together with the last row index, 99, as
  // the total.
  EXPECT_EQ(log.steps, (std::vector<std::pair<int, int>>{{1, 99}, {33, 99}, {65, 99}, {97, 99}}));
  StepLog stop;
  // Stopping at row 1, the first one reported, ends the copy, and the call then returns 0.
  stop.stopAt = 1;
  EXPECT_EQ(mesh->CopyToBuffer(_LRECT(0, 0, 1, 99), &buffer, 0, 0, &stop), 0);
}

// ---- neighbours, colour classes, crop -------------------------------------------------------

TEST(KvtHMeshMgrLayers, NeighbourMustFillTheCellExactly) {
  KvtHMeshMgr project;
  KvtHMesh* centre = Plane({0, 0, 10, 10}, 10, 10, 1);
  KvtHMesh* north = Plane({0, 10, 10, 20}, 10, 10, 2);
  // This mesh touches the centre's north edge but is 9.9 high instead of 10, so it does not fill
  // the neighbouring cell.
  KvtHMesh* shortNorth = Plane({0, 10, 10, 19.9}, 10, 10, 3);
  project.AddMesh(centre);
  project.AddMesh(shortNorth);
  // Asked before the exact neighbour is added, which shows that the short mesh is refused and not
  // merely beaten by a better one.
  EXPECT_EQ(project.FindNeighbor(centre, 3), nullptr);
  project.AddMesh(north);
  EXPECT_EQ(project.FindNeighbor(centre, 3), north);
  // Seen from the northern mesh the centre lies in direction 7, so 3 is north and 7 is south here.
  EXPECT_EQ(project.FindNeighbor(north, 7), centre);
  EXPECT_EQ(project.FindNeighbor(centre, 5), nullptr);
  _HMESHNEIGHBORS nine;
  project.FindNeighbors(centre, &nine);
  // The nine slots are numbered differently from the directions of FindNeighbor: they form a 3 x 3
  // grid from the south up, with the mesh itself in slot 4, north in 7 and south in 1.
  EXPECT_EQ(nine.mesh[4], centre);
  EXPECT_EQ(nine.mesh[7], north);
  EXPECT_EQ(nine.mesh[1], nullptr);
}

TEST(KvtHMeshMgrLayers, DefaultColourRange) {
  struct Case {
    int32_t value;
    double factor;
    double lo, hi;
  };
  // Flat meshes have one height. 123 x 0.1 = 12.3 lies between the whole numbers 12 and 13, which
  // become the range. 120 x 0.1 = 12 is whole itself, so the range is widened by 1 both ways to
  // keep it from being empty.
  const Case cases[] = {{120, 0.1, 11, 13}, {123, 0.1, 12, 13}};
  for (const Case& c : cases) {
    KvtHMeshMgr project;
    auto mesh = MgrTestMesh(1, {0, 0, 10, 10}, 2, 2, c.value);
    mesh->SetHeightFactor(c.factor);
    project.AddMesh(mesh.release());
    project.SetDefaultColorRange();
    const HColorMap* map = project.PeekColorMap(0);
    ASSERT_EQ(map->GetEntryCount(), 2);
    EXPECT_EQ(map->GetEntry(0)->Height, c.lo) << c.value;
    EXPECT_EQ(map->GetEntry(1)->Height, c.hi) << c.value;
  }
}

TEST(KvtHMeshMgrLayers, EqualCountClassesAscend) {
  KvtHMeshMgr project;
  std::vector<int32_t> heights(100);
  // The hundred heights 0, 10, ... 990 are all different, so classes of equal count can be cut
  // without ties.
  for (int i = 0; i < 100; ++i) heights[static_cast<size_t>(i)] = i * 10;
  project.AddMesh(MgrTestMeshOf(1, {0, 0, 10, 10}, 10, 10, heights).release());
  const int n = project.ClassifyColorMap(5, 1);
  // Five classes need five or six entries, depending on whether both outer bounds are stored; the
  // test accepts either.
  EXPECT_GE(n, 5);
  EXPECT_LE(n, 6);
  const HColorMap* map = project.PeekColorMap(0);
  for (int i = 0; i < map->GetEntryCount(); ++i) {
    EXPECT_EQ(map->GetEntry(i)->Mode, 1);
    if (i > 0) EXPECT_GT(map->GetEntry(i)->Height, map->GetEntry(i - 1)->Height);
  }
  // A single class is refused with 0.
  EXPECT_EQ(project.ClassifyColorMap(1, 0), 0);
}

TEST(KvtHMeshMgrLayers, ContoursOfAFlatProjectGiveNoLayer) {
  KvtHMeshMgr project;
  project.AddMesh(Plane({0, 0, 10, 10}, 10, 10, 5));
  // The flat ground at 5 meets no level between 100 and 200, and without lines there is no layer
  // at all.
  EXPECT_EQ(project.ContoursToLayer(10, 100, 200, 0, nullptr), nullptr);
  std::vector<int32_t> slope(100);
  // Heights rise from 0 to 90 from west to east, so an interval of 20 has levels such as 20 and 40
  // crossing the mesh.
  for (int i = 0; i < 100; ++i) slope[static_cast<size_t>(i)] = (i % 10) * 10;
  KvtHMeshMgr hill;
  hill.AddMesh(MgrTestMeshOf(1, {0, 0, 10, 10}, 10, 10, slope).release());
  std::unique_ptr<KvtLayer> layer(hill.ContoursToLayer(20, 0, 100, 0, nullptr));
  ASSERT_NE(layer, nullptr);
  EXPECT_GT(layer->GetTableCount(KIND_ARC), 0);
  // Flag 1 takes the joining path over the same slope, and it too must yield arcs.
  std::unique_ptr<KvtLayer> joined(hill.ContoursToLayer(20, 0, 100, 1, nullptr));
  ASSERT_NE(joined, nullptr);
  EXPECT_GT(joined->GetTableCount(KIND_ARC), 0);
}

TEST(KvtHMeshMgrLayers, CropDibMovesTheWindowDown) {
  const int w = 10, h = 10;
  const size_t bytes = sizeof(BITMAPINFOHEADER) + w * h * 4;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, bytes));
  dib->biSize = sizeof(BITMAPINFOHEADER);
  dib->biWidth = w;
  dib->biHeight = h;
  dib->biBitCount = 32;
  dib->biPlanes = 1;
  // At 32 bits a pixel there is no colour table and no row padding, so the pixels follow the
  // header directly as a plain array.
  uint32_t* px = reinterpret_cast<uint32_t*>(dib + 1);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) px[r * w + c] = static_cast<uint32_t>(r * 100 + c);
  // One pixel is cut at the low side and two at the high side of both axes: 10 - 1 - 2 = 7. The
  // crop works in place and returns the same block, so it is freed once, below.
  ASSERT_EQ(CropDib(dib, 1, 2), dib);
  EXPECT_EQ(dib->biWidth, 7);
  EXPECT_EQ(dib->biHeight, 7);
  EXPECT_EQ(dib->biSizeImage, 7u * 7 * 4);
  // The new first pixel was row 1, column 1. The rows are packed to the new width, so element 7
  // starts the second row, and the last one was row 7, column 7.
  EXPECT_EQ(px[0], 101u);
  EXPECT_EQ(px[7], 201u);
  EXPECT_EQ(px[6 * 7 + 6], 707u);
  std::free(dib);
}

}  // namespace

namespace {

// ---- buffers of a project, undo and redo -------------------------------------------------

std::unique_ptr<KvtHMeshMgr> Ramp() {
  auto project = std::make_unique<KvtHMeshMgr>();
  std::vector<int32_t> cells(100);
  // A cell holds its own index, 10 * row + column, so expected values can be read off the
  // position.
  for (int i = 0; i < 100; ++i) cells[static_cast<size_t>(i)] = i;
  project->AddMesh(MgrTestMeshOf(1, {0, 0, 10, 10}, 10, 10, cells).release());
  project->UpdateFrame();
  return project;
}

TEST(KvtHMeshMgrBuffer, RangeAndCopyOfAWindow) {
  auto project = Ramp();
  _FRECT r(2, 2, 4, 4);
  int cols = 0, rows = 0;
  // The rectangle is rewritten to what the buffer covers. Without alignment the cell that starts
  // at the far edge is taken in too: 2 to 5, three cells each way.
  EXPECT_EQ(project->GetBufferRange(&r, 0, &cols, &rows), 9);
  EXPECT_EQ(r.x1, 2);
  EXPECT_EQ(r.x2, 5);
  _FRECT aligned(2.2, 2.2, 4.4, 4.4);
  // With alignment the edges go to whole cells, 2 and 4, which gives 2 x 2 cells.
  EXPECT_EQ(project->GetBufferRange(&aligned, 1, &cols, &rows), 4);
  EXPECT_EQ(aligned.x1, 2);
  EXPECT_EQ(aligned.x2, 4);
  _FRECT v(2, 2, 4, 4);
  std::unique_ptr<KvtHMeshBuffer> b = project->GetBuffer(&v, 0, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_nWidth, 3);
  // Element 0 is mesh row 2, column 2, and element 4 is the middle of the 3 x 3 window, row 3,
  // column 3.
  EXPECT_EQ(b->m_pCells[0], 22);
  EXPECT_EQ(b->m_pCells[4], 33);
  KvtHMeshMgr empty;
  _FRECT e(0, 0, 1, 1);
  EXPECT_EQ(empty.GetBufferRange(&e, 0, &cols, &rows), 0);
  EXPECT_EQ(empty.PutBuffer(nullptr), 0);
}

TEST(KvtHMeshMgrUndo, UndoThenRedoRestoresTheCells) {
  auto project = Ramp();
  // With empty lists both calls do nothing and return the number of steps taken, 0.
  EXPECT_EQ(project->Undo(0), 0);
  EXPECT_EQ(project->Redo(3), 0);
  _FRECT v(2, 2, 4, 4);
  // The step holds the cells as they are before the edit, so it must be pushed before the loop
  // below writes 99 into them.
  ASSERT_EQ(project->PushUndo(project->GetBuffer(&v, 0, nullptr)), 1);
  KvtHMesh* mesh = project->GetMesh(0);
  for (int r = 2; r <= 4; ++r)
    for (int c = 2; c <= 4; ++c) mesh->GetData()[r * 10 + c] = 99;
  EXPECT_EQ(project->Undo(1), 1);
  EXPECT_EQ(mesh->Cell(3, 3), 33);
  // Cell takes the column first: column 4, row 2 is 24.
  EXPECT_EQ(mesh->Cell(4, 2), 24);
  EXPECT_EQ(project->GetUndoCount(), 0);
  // Undoing saves the current 99s as a redo step before the old cells go back, which is what lets
  // Redo bring them in again.
  ASSERT_EQ(project->GetRedoCount(), 1);
  EXPECT_EQ(project->Redo(1), 1);
  EXPECT_EQ(mesh->Cell(3, 3), 99);
  EXPECT_EQ(project->GetUndoCount(), 1);
  EXPECT_EQ(project->GetRedoCount(), 0);
}

TEST(KvtHMeshMgrUndo, UndoStopsAtTheStepsThereAre) {
  auto project = Ramp();
  for (int i = 0; i < 2; ++i) {
    _FRECT v(i, i, i + 1, i + 1);
    project->PushUndo(project->GetBuffer(&v, 0, nullptr));
  }
  // Five steps are asked for but two exist, and the return value is the number really undone.
  EXPECT_EQ(project->Undo(5), 2);
  EXPECT_EQ(project->GetRedoCount(), 2);
  // A redo list of 100 loses its oldest step when an undo adds one more.
  for (int i = 0; i < 100; ++i) {
    _FRECT v(1, 1, 2, 2);
    // Filling the redo list directly is quicker than a hundred edits and undos. The two steps from
    // above are pushed out on the way, as the list holds 100 at most.
    AppendUndoRecord(project->GetBuffer(&v, 0, nullptr), project->RedoList());
  }
  EXPECT_EQ(project->GetRedoCount(), 100);
  _FRECT v(5, 5, 6, 6);
  project->PushUndo(project->GetBuffer(&v, 0, nullptr));
  EXPECT_EQ(project->Undo(1), 1);
  // The count stays at 100, so pushing a new undo step did not empty the redo list; the undo
  // dropped the oldest entry to make room.
  EXPECT_EQ(project->GetRedoCount(), 100);
  KvtHMeshUndo* newest = nullptr;
  // The optional pointer receives the newest step. Its area starting at 5 proves that the step
  // just undone is in the list.
  project->GetRedoCount(&newest);
  ASSERT_EQ(newest->buffers.size(), 1u);
  EXPECT_EQ(newest->buffers[0]->m_Area.x1, 5);
}

}  // namespace

namespace {

// ---- joining contour ends -------------------------------------------------------------------

void AddLine(KvtLayer& layer, std::vector<_FPOINT> points) {
  // ASSERT in a helper leaves the helper and not the test that called it, so a failure here is
  // reported while the test runs on.
  ASSERT_GT(layer.AddArc(points.data(), static_cast<int>(points.size()), -999), 0);
}

int LiveArcs(KvtLayer& layer, std::vector<int>* sizes) {
  int n = 0;
  // Arc numbers start at 1. The table may count arcs that are no longer live, so its size alone
  // cannot tell how many lines are left.
  for (int k = 1; k <= layer.GetTableCount(KIND_ARC); ++k)
    if (layer.IsLive(KIND_ARC, k, 0)) {
      ++n;
      if (sizes) sizes->push_back(layer.GetArc(k)->nAP);
    }
  return n;
}

TEST(KvtHMeshMgrJoin, EndsThatMeetOrLieCloseBecomeOneLine) {
  KvtHMeshMgr project;
  KvtLayer layer;
  AddLine(layer, {{0, 0, 10}, {5, 0, 10}});
  AddLine(layer, {{5, 0, 10}, {10, 0, 10}});
  AddLine(layer, {{10.5, 0, 10}, {15, 0, 10}, {15, 5, 10}});
  // The first two lines share the point (5,0), and the gap from 10 to 10.5 is below the reach of
  // 1.0. The result is a separate layer that the caller owns.
  std::unique_ptr<KvtLayer> joined(project.JoinContourEnds(&layer, 1.0, 10, nullptr));
  ASSERT_NE(joined, nullptr);
  std::vector<int> sizes;
  ASSERT_EQ(LiveArcs(*joined, &sizes), 1);
  // 2 + 2 + 3 = 7: joining drops no points, so the shared point (5,0) occurs twice in the line.
  EXPECT_EQ(sizes[0], 7);
}

TEST(KvtHMeshMgrJoin, AJoinCrossingALineNearItsHeightIsRefused) {
  KvtHMeshMgr project;
  KvtLayer layer;
  AddLine(layer, {{0, 0, 10}, {5, 0, 10}});
  AddLine(layer, {{5.5, 0, 10}, {10, 0, 10}});
  // The gap from 5 to 5.5 is short enough to join, but this line stands at x = 5.25 right across
  // it, and its height of 20 is near enough to 10 to block the join.
  AddLine(layer, {{5.25, -1, 20}, {5.25, 1, 20}});
  std::unique_ptr<KvtLayer> kept(project.JoinContourEnds(&layer, 1.0, 10, nullptr));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(LiveArcs(*kept, nullptr), 3);
  // Heights apart do not join either.
  KvtLayer apart;
  AddLine(apart, {{0, 0, 10}, {5, 0, 10}});
  // The same gap with nothing in between; here the heights 10 and 20 alone keep the lines apart.
  AddLine(apart, {{5.5, 0, 20}, {10, 0, 20}});
  std::unique_ptr<KvtLayer> copy(project.JoinContourEnds(&apart, 1.0, 10, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(LiveArcs(*copy, nullptr), 2);
}

TEST(KvtHMeshMgrJoin, ARingClosesOnItself) {
  KvtHMeshMgr project;
  KvtLayer layer;
  AddLine(layer, {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}});
  // It starts where the first line ends, and ends where the first one starts, so both pairs of
  // ends meet.
  AddLine(layer, {{10, 10, 5}, {0, 10, 5}, {0, 0, 5}});
  std::unique_ptr<KvtLayer> ring(project.JoinContourEnds(&layer, 0.5, 10, nullptr));
  ASSERT_NE(ring, nullptr);
  std::vector<int> sizes;
  ASSERT_EQ(LiveArcs(*ring, &sizes), 1);
  // All 3 + 3 points are kept, and the closing point (0,0) stands at both ends of the ring.
  EXPECT_EQ(sizes[0], 6);
}

}  // namespace
