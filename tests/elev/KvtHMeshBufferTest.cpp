/*
 * Checks a height-cell buffer from being filled out of a mesh project, through editing, masking
 * and measuring, to being written back, serialised, exported as text or TIFF, or turned into a
 * mesh. The helpers build small projects and buffers whose cell values can be worked out by hand,
 * so an expected number points to the cell it came from. Cells are stored from the bottom row up,
 * while GetCell, SetCell and the TIFF rows count from the top; many expected values rest on that
 * flip. Stored integers become heights through the buffer's factor, and marker values stand for
 * cells without a height. GDAL and PROJ tools act as outside judges of the exported files.
 */
#include "elev/KvtHMeshBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../coord/ToolRunner.h"
#include "HMeshMgrTestKit.h"
#include "HMeshTestKit.h"
#include "db/KvtDb.h"
#include "doc/FilePtr.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHWMesh.h"
#include "util/HxMemFile.h"

namespace {

// A project of one plane mesh of w x h cells of size 1 over (x, y), cell
// (c, r) holding 100 r + c.
std::unique_ptr<KvtHMeshMgr> GridProject(int w, int h, double x = 0, double y = 0) {
  std::vector<int32_t> cells(static_cast<size_t>(w) * h);
  // The value spells out the position: 305 is row 3, column 5. This stays unique for up to 100
  // columns, the widest grid used here.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) cells[static_cast<size_t>(r) * w + c] = 100 * r + c;
  auto project = std::make_unique<KvtHMeshMgr>();
  // The raw pointer is handed over with release(), so the project is the mesh's owner from here
  // on. The frame is brought up to date after the mesh is in.
  project->AddMesh(MgrTestMeshOf(1, {x, y, x + w, y + h}, w, h, cells).release());
  project->UpdateFrame();
  return project;
}

// A project holding only a network mesh built from a w x h plane mesh.
std::unique_ptr<KvtHMeshMgr> NetProject(const HMeshScratch& dir, int w, int h) {
  std::unique_ptr<KvtHMesh> m = MgrTestMesh(1, {0, 0, double(w), double(h)}, w, h, 7);
  // Every failing step returns null instead of asserting, because a helper with a return value
  // cannot use ASSERT macros. Callers must therefore check the result before using it.
  if (BuildHWMeshFile(dir.WidePath("net.bin"), {m.get()}, nullptr) != 1) return nullptr;
  auto net = std::make_unique<KvtHWMesh>();
  if (net->OpenRemote(dir.WidePath("net.bin")) != 1) return nullptr;
  auto project = std::make_unique<KvtHMeshMgr>();
  if (!project->AddNetMesh(net.release())) return nullptr;
  return project;
}

// A free buffer of w x h cells over (0, 0)-(w, h) with the values, rows from the bottom.
std::unique_ptr<KvtHMeshBuffer> BufferOf(int w, int h, const std::vector<int32_t>& cells, double factor = 1.0) {
  // Init must come first, since the copy writes straight into the cell array. The copy does not
  // compare sizes: the vector may hold at most w * h values.
  auto b = std::make_unique<KvtHMeshBuffer>();
  if (!b->Init(w, h, _FRECT(0, 0, w, h), factor, nullptr)) return nullptr;
  std::copy(cells.begin(), cells.end(), b->m_pCells.get());
  return b;
}

std::string ReadText(const std::filesystem::path& p) { return HMeshReadBytes(p); }

}  // namespace

// The rectangle is an in-out argument. Unaligned, the cell that the upper edge touches counts too,
// so 10 to 20 gives 11 columns and the edge moves to 21; feeding that back gives 12 columns, or
// 144 cells. Callers that reuse the rectangle get a larger range each time. A project holding just
// a network mesh returns 10 x 10 and leaves the rectangle as it was.
TEST(KvtHMeshMgrBuffer, UnalignedRangeGrowsPerCallWithMeshesNotWithNetworkMeshes) {
  auto project = GridProject(100, 100);
  _FRECT r(10, 10, 20, 20);
  int cols = 0, rows = 0;
  EXPECT_EQ(project->GetBufferRange(&r, 0, &cols, &rows), 121);
  EXPECT_EQ(cols, 11);
  EXPECT_EQ(rows, 11);
  EXPECT_DOUBLE_EQ(r.x1, 10);
  EXPECT_DOUBLE_EQ(r.x2, 21);
  EXPECT_DOUBLE_EQ(r.y2, 21);
  EXPECT_EQ(project->GetBufferRange(&r, 0, &cols, &rows), 144);
  EXPECT_EQ(cols, 12);

  // Declared before the project, so it is destroyed after the project that opened net.bin inside
  // it.
  HMeshScratch dir;
  auto net = NetProject(dir, 100, 100);
  ASSERT_NE(net, nullptr);
  _FRECT n(10, 10, 20, 20);
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(net->GetBufferRange(&n, 0, &cols, &rows), 100) << call;
    EXPECT_DOUBLE_EQ(n.x1, 10);
    EXPECT_DOUBLE_EQ(n.x2, 20);
  }
  std::unique_ptr<KvtHMeshBuffer> b = net->GetBuffer(&n, 0, nullptr);
  ASSERT_NE(b, nullptr);
  // The first and last of the 100 cells, both holding the constant the network mesh was built
  // from.
  EXPECT_EQ(b->m_pCells[0], 7);
  EXPECT_EQ(b->m_pCells[99], 7);
}

// Aligning first widens the rectangle to whole cells, 10.2 to 10 and 19.8 to 20, and then moves
// each side out by 0.01, giving 9.99 and 20.01. The count stays 10 x 10, so it must not be
// recomputed from the returned width of 10.02.
TEST(KvtHMeshMgrBuffer, AlignedNetworkRangeReachesAHundredthOfACellBeyond) {
  HMeshScratch dir;
  auto net = NetProject(dir, 100, 100);
  ASSERT_NE(net, nullptr);
  _FRECT r(10.2, 10.3, 19.8, 19.6);
  int cols = 0, rows = 0;
  EXPECT_EQ(net->GetBufferRange(&r, 1, &cols, &rows), 100);
  EXPECT_EQ(cols, 10);
  EXPECT_EQ(rows, 10);
  EXPECT_NEAR(r.x1, 9.99, 1e-12);
  EXPECT_NEAR(r.y1, 9.99, 1e-12);
  EXPECT_NEAR(r.x2, 20.01, 1e-12);
  EXPECT_NEAR(r.y2, 20.01, 1e-12);
  // With meshes the aligned rectangle lies on the cell edges.
  auto project = GridProject(100, 100);
  _FRECT m(10.2, 10.3, 19.8, 19.6);
  EXPECT_EQ(project->GetBufferRange(&m, 1, &cols, &rows), 100);
  EXPECT_DOUBLE_EQ(m.x1, 10);
  EXPECT_DOUBLE_EQ(m.y2, 20);
}

// From -3 to 5 with the touching upper cell makes 9 columns, of which the first three lie outside
// the mesh. Mesh column c therefore sits at buffer column c + 3, and the row stride is 9 in the
// buffer but 10 in the mesh.
TEST(KvtHMeshMgrBuffer, ColumnsLeftOfTheMeshStayNotSetAndPutBufferSkipsThem) {
  auto project = GridProject(10, 10);
  _FRECT r(-3, 0, 5, 5);
  std::unique_ptr<KvtHMeshBuffer> b = project->GetBuffer(&r, 0, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->m_nWidth, 9);
  ASSERT_EQ(b->m_nHeight, 6);
  for (int j = 0; j < b->m_nHeight; ++j) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b->m_pCells[j * 9 + i], kHMeshNotSet) << i << "," << j;
    EXPECT_EQ(b->m_pCells[j * 9 + 3], 100 * j) << j;  // mesh column 0
    EXPECT_EQ(b->m_pCells[j * 9 + 8], 100 * j + 5) << j;
  }
  // Write back a changed cell and a not-set one: only the first lands.
  b->m_pCells[9 + 4] = 4242;           // mesh (1, 1)
  // A not-set cell means "leave the mesh alone", so mesh cell (1, 2) must still hold its original
  // 201 after the write.
  b->m_pCells[2 * 9 + 4] = kHMeshNotSet;  // mesh (1, 2)
  EXPECT_EQ(project->PutBuffer(b.get()), 1);
  const int32_t* cells = project->GetMesh(0)->GetData();
  EXPECT_EQ(cells[1 * 10 + 1], 4242);
  EXPECT_EQ(cells[2 * 10 + 1], 201);
  EXPECT_EQ(cells[0], 0);
}

// The corners are themselves cell centres, so the test hangs on boundary points counting as
// inside. The rows then keep 4, 3, 2 and 1 cells, which makes the 10 valid ones.
TEST(KvtHMeshMgrBuffer, PolygonBufferKeepsCentresOnItsBoundary) {
  auto project = GridProject(10, 10);
  HxArray<_FPOINT> triangle;
  triangle.Add(_FPOINT(0.5, 0.5));
  triangle.Add(_FPOINT(3.5, 0.5));
  triangle.Add(_FPOINT(0.5, 3.5));
  _FRECT r;
  std::unique_ptr<KvtHMeshBuffer> b = project->GetBufferInPolygon(triangle, &r, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->m_nWidth, 4);
  ASSERT_EQ(b->m_nHeight, 4);
  EXPECT_DOUBLE_EQ(r.x1, 0);
  EXPECT_DOUBLE_EQ(r.x2, 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Centre (i + 0.5, j + 0.5) is inside or on the side x + y = 4 when i + j <= 3.
      const int32_t want = i + j <= 3 ? 100 * j + i : kHMeshNotSet;
      EXPECT_EQ(b->m_pCells[j * 4 + i], want) << i << "," << j;
    }
  EXPECT_EQ(b->CountValid(), 10);
  StepLog stop;
  // The second progress question answers stop. The call still returns a buffer, with the later
  // rows unmasked, so a non-null result does not prove that the mask is complete.
  stop.stopAt = 2;
  std::unique_ptr<KvtHMeshBuffer> part = project->GetBufferInPolygon(triangle, &r, &stop);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->m_pCells[3 * 4 + 3], 303);  // row 3 was not masked before the stop
  EXPECT_EQ(project->GetBufferInPolygon(HxArray<_FPOINT>(), &r, nullptr), nullptr);
}

// GetCell and SetCell take (column, row from the top). In a 3 x 2 buffer (0, 0) maps to index (2 -
// 1 - 0) * 3 + 0 = 3, which holds 4, and (1, 0) maps to index 4.
TEST(KvtHMeshBuffer, CellsFromTheTopAndCountsOfMarkers) {
  auto b = BufferOf(3, 2, {1, 2, 3, 4, 5, 6});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetCell(0, 0), 4);  // the first cell of the top row
  EXPECT_EQ(b->GetCell(2, 1), 3);
  b->SetCell(1, 0, 50);
  EXPECT_EQ(b->m_pCells[4], 50);

  auto markers = BufferOf(2, 2, {kHMeshAbsent, kHMeshNoData, kHMeshNotSet, kHMeshAbsent});
  // The outputs start with recognisable values: with no valid cell the calls return 0 and must
  // leave them, and the vector's one element, as they were.
  std::vector<_FPOINT> points(1, _FPOINT(9, 9, 9));
  double lo = -1, hi = -2;
  _FPOINT low(1, 1, 1), high(2, 2, 2);
  EXPECT_EQ(markers->CountValid(), 0);
  EXPECT_EQ(markers->ToPoints(points), 0);
  EXPECT_EQ(points.size(), 1u);
  EXPECT_EQ(markers->GetRange(&lo, &hi), 0);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, -2);
  EXPECT_EQ(markers->GetExtremes(&low, &high), 0);
  EXPECT_EQ(low.x, 1);
}

// With factor 0.01 the bottom row reads 5, no data, 1 and the top row 1, 9, 9. Each call returns
// the number of valid cells, here 5, and reports scaled heights at cell centres.
TEST(KvtHMeshBuffer, RangesExtremesAndPointsOfValidCells) {
  auto b = BufferOf(3, 2, {500, kHMeshNoData, 100, 100, 900, 900}, 0.01);
  std::vector<_FPOINT> points;
  ASSERT_EQ(b->ToPoints(points), 5);
  EXPECT_DOUBLE_EQ(points[0].x, 0.5);
  // The second point comes from column 2, because the no-data cell in column 1 yields no point.
  EXPECT_DOUBLE_EQ(points[1].x, 2.5);
  EXPECT_DOUBLE_EQ(points[4].y, 1.5);
  EXPECT_DOUBLE_EQ(points[4].z, 9);
  double lo = 0, hi = 0;
  EXPECT_EQ(b->GetRange(&lo, &hi), 5);
  EXPECT_DOUBLE_EQ(lo, 1);
  EXPECT_DOUBLE_EQ(hi, 9);
  _FPOINT low, high;
  EXPECT_EQ(b->GetExtremes(&low, &high), 5);
  EXPECT_DOUBLE_EQ(low.x, 2.5);  // ties keep the earlier cell: (2, 0) before (0, 1)
  EXPECT_DOUBLE_EQ(low.y, 0.5);
  EXPECT_DOUBLE_EQ(high.x, 1.5);
  EXPECT_DOUBLE_EQ(high.y, 1.5);
  // The left column only, its centres on the polygon's sides.
  const std::vector<_FPOINT> left = {{0.5, 0.5}, {0.5, 1.5}, {0.2, 1.5}, {0.2, 0.5}};
  // Both left centres lie on the side x = 0.5 and still count: 500 and 100 give the range 1 to 5.
  EXPECT_EQ(b->GetRangeInPolygon(left, &lo, &hi), 2);
  EXPECT_DOUBLE_EQ(lo, 1);
  EXPECT_DOUBLE_EQ(hi, 5);
  EXPECT_EQ(b->GetExtremesInPolygon(left, &low, &high), 2);
  EXPECT_DOUBLE_EQ(low.y, 1.5);
}

// Dup copies cells, size and area but not the factor: 1.0 in the source becomes 0.001 in the copy.
// Code that needs heights from a copy has to carry the factor over itself.
TEST(KvtHMeshBuffer, BinaryFormRoundTripsAndDupResetsTheFactor) {
  auto b = BufferOf(3, 2, {1, 2, kHMeshNoData, 4, 5, kHMeshAbsent}, 1.0);
  b->m_Area = _FRECT(10, 20, 13, 22);
  std::unique_ptr<KvtHMeshBuffer> d = b->Dup();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_fHeightFactor, 0.001);
  EXPECT_EQ(d->m_nWidth, 3);
  EXPECT_EQ(d->m_nHeight, 2);
  EXPECT_EQ(d->m_Area.x1, 10);
  EXPECT_EQ(d->m_Area.y2, 22);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(d->m_pCells[k], b->m_pCells[k]) << k;
  HxMemFile file;
  b->Write(&file);
  // An 80-byte head followed by six cells of 4 bytes. The head opens with its own size, then the
  // width and the height.
  EXPECT_EQ(file.GetLength(), 80u + 24u);
  int32_t head[3];
  file.SeekToBegin();
  file.Read(head, sizeof head);
  EXPECT_EQ(head[0], 80);
  EXPECT_EQ(head[1], 3);
  EXPECT_EQ(head[2], 2);
}

// Each case takes a good file, cuts it to a length and overwrites the first three head fields.
// Read must return FALSE unless the head is whole, states 80 and describes a grid that the
// remaining bytes cover.
TEST(KvtHMeshBuffer, ReadRefusesHeadsTheCellBytesDoNotCover) {
  auto b = BufferOf(3, 2, {1, 2, 3, 4, 5, 6});
  HxMemFile out;
  b->Write(&out);
  out.SeekToBegin();
  std::vector<uint8_t> bytes(static_cast<size_t>(out.GetLength()));
  out.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  struct Case {
    const char* name;
    size_t keep;
    int width, height, size;
  };
  // The huge grid has 2^40 cells, a product that would wrap to 0 in 32 bits and seem covered. A
  // grid of 0 x 2^30 also needs no cell bytes, yet it is refused, while 0 x 0 is accepted.
  const Case cases[] = {
      {"whole", bytes.size(), 3, 2, 80},        {"one byte short", bytes.size() - 1, 3, 2, 80},
      {"short head", 79, 3, 2, 80},            {"wrong size", bytes.size(), 3, 2, 81},
      {"huge grid", bytes.size(), 1 << 20, 1 << 20, 80}, {"negative", bytes.size(), -3, 2, 80},
      {"empty grid", 80, 0, 0, 80},            {"no columns, many rows", 80, 0, 1 << 30, 80},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> in(bytes.begin(), bytes.begin() + static_cast<long>(c.keep));
    if (in.size() >= 12) {
      std::memcpy(in.data(), &c.size, 4);
      std::memcpy(in.data() + 4, &c.width, 4);
      std::memcpy(in.data() + 8, &c.height, 4);
    }
    HxMemFile file(in.data(), static_cast<unsigned>(in.size()), 0, FALSE);
    KvtHMeshBuffer r;
    // The factor is not part of the binary form, so a value set beforehand has to survive Read,
    // whether it succeeds or fails.
    r.m_fHeightFactor = 0.5;
    const bool good = std::string(c.name) == "whole" || std::string(c.name) == "empty grid";
    EXPECT_EQ(r.Read(&file), good ? TRUE : FALSE) << c.name;
    EXPECT_EQ(r.m_fHeightFactor, 0.5) << c.name;
    if (std::string(c.name) == "whole") EXPECT_EQ(r.GetCell(0, 0), 4);
  }
}

// The two numbers after the path are the decimals of the coordinates and of the height. Absent and
// not-set cells give no line and use up no running number; a no-data cell is written with height
// 0.
TEST(KvtHMeshBuffer, TextExportSkipsAbsentCellsAndAsksProgressEvery32Rows) {
  HMeshScratch dir;
  auto b = BufferOf(3, 2, {1500, kHMeshNoData, kHMeshAbsent, kHMeshNotSet, 2500, -250}, 0.001);
  // The cast picks the overload for the polygon argument, since a bare null would fit the vector
  // pointer used further down as well.
  ASSERT_EQ(b->ExportText(dir.WidePath("p.txt"), 2, 3, 0, static_cast<const HxArray<_FPOINT>*>(nullptr), nullptr),
            1);
  EXPECT_EQ(ReadText(dir.Path("p.txt")),
            "0,0.50,0.50,1.500\r\n1,0.50,1.50,0.000\r\n2,1.50,1.50,2.500\r\n3,1.50,2.50,-0.250\r\n");
  // Flag 1 puts x before y; with 0 above, y came first. The no-data cell at x 1.5, y 0.5 shows the
  // swap. A height of -0.25 without decimals keeps its sign and prints as -0.
  ASSERT_EQ(b->ExportText(dir.WidePath("q.txt"), 1, 0, 1, static_cast<const HxArray<_FPOINT>*>(nullptr), nullptr),
            1);
  // The C library prints 2.5 with no decimals as 2 (halves to even).
  EXPECT_EQ(ReadText(dir.Path("q.txt")), "0,0.5,0.5,2\r\n1,1.5,0.5,0\r\n2,1.5,1.5,2\r\n3,2.5,1.5,-0\r\n");
  const std::vector<_FPOINT> left = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
  ASSERT_EQ(b->ExportText(dir.WidePath("r.txt"), 0, 0, 1, &left, nullptr), 1);
  // Two centres lie in the polygon, but the upper one is not set. The remaining centre, 0.5,
  // prints as 0 and the height 1.5 as 2, both rounded to even.
  EXPECT_EQ(ReadText(dir.Path("r.txt")), "0,0,0,2\r\n");

  // Progress is asked at rows 0, 32 and 64, reported from one as 1, 33 and 65.
  auto tall = BufferOf(1, 70, std::vector<int32_t>(70, 1));
  StepLog log;
  ASSERT_EQ(tall->ExportText(dir.WidePath("t.txt"), 0, 0, 0, static_cast<const HxArray<_FPOINT>*>(nullptr), &log), 1);
  ASSERT_EQ(log.steps.size(), 3u);
  EXPECT_EQ(log.steps[0], std::make_pair(1, 70));
  EXPECT_EQ(log.steps[1], std::make_pair(33, 70));
  EXPECT_EQ(log.steps[2], std::make_pair(65, 70));
  StepLog stop;
  stop.stopAt = 2;
  // A stop returns -1 and leaves the partial file behind. The row is written before the question
  // is asked, so the stop at row 32 leaves 33 lines.
  EXPECT_EQ(tall->ExportText(dir.WidePath("s.txt"), 0, 0, 0, static_cast<const HxArray<_FPOINT>*>(nullptr), &stop),
            -1);
  const std::string stopped = ReadText(dir.Path("s.txt"));
  EXPECT_EQ(std::count(stopped.begin(), stopped.end(), '\n'), 33);  // rows 0 to 32, closed
  KvtHMeshBuffer empty;
  EXPECT_EQ(empty.ExportText(dir.WidePath("e.txt"), 0, 0, 0, static_cast<const HxArray<_FPOINT>*>(nullptr), nullptr),
            0);
}

// GDAL reads the GeoTIFFs: the frame of the area, the markers and the heights.
TEST(KvtHMeshBuffer, TiffExportReadByGdal) {
  // A missing tool fails the test instead of skipping it, so a run without GDAL cannot pass
  // unnoticed.
  if (!HMeshHaveGdal()) GTEST_FAIL() << "gdal-bin is not installed";
  HMeshScratch dir;
  auto project = GridProject(3, 2, 1000, 2000);
  auto b = BufferOf(3, 2, {1234, kHMeshNoData, kHMeshAbsent, kHMeshNotSet, -5678, 20000}, 0.001);
  // The pixel size must come from this area, 30 / 3 = 10 and 20 / 2 = 10, not from the project's
  // mesh, whose cells are 1 wide. The origin is the north-west corner (1000, 2020), hence the
  // negative row step.
  b->m_Area = _FRECT(1000, 2000, 1030, 2020);
  ASSERT_EQ(b->ExportTiff(dir.WidePath("s.tif"), 2, 0, project->Info()), 1);
  HMeshGdalGrid grid;
  ASSERT_TRUE(HMeshGdalInfo(dir.Path("s.tif"), &grid));
  EXPECT_EQ(grid.width, 3);
  EXPECT_EQ(grid.height, 2);
  EXPECT_NEAR(grid.gt[0], 1000, 1e-6);
  EXPECT_NEAR(grid.gt[3], 2020, 1e-6);
  EXPECT_NEAR(grid.gt[1], 10, 1e-9);
  EXPECT_NEAR(grid.gt[5], -10, 1e-9);
  // Rows from the north: buffer row 1, then row 0, as signed 16-bit numbers;
  // absent, unfilled and no-data cells alike the file's no-data value.
  const std::vector<std::pair<int, int>> all = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
  const std::vector<double> shorts = HMeshGdalValues(dir.Path("s.tif"), all);
  // Heights are written times ten here: -5678 * 0.001 is -5.678, scaled to -56.78 and rounded to
  // -57. The 32-bit form below cuts the same number towards zero and gives -56.
  const std::vector<double> wantShorts = {-9999, -57, 200, 12, -9999, -9999};
  EXPECT_EQ(shorts, wantShorts);
  // The 32-bit integer form is one signed number a pixel, not four bytes of colour.
  ASSERT_EQ(b->ExportTiff(dir.WidePath("l.tif"), 2, 2, project->Info()), 1);
  const std::vector<double> longs = HMeshGdalValues(dir.Path("l.tif"), all);
  const std::vector<double> wantLongs = {double(kHMeshNoData), -56, 200, 12, double(kHMeshNoData),
                                         double(kHMeshNoData)};
  EXPECT_EQ(longs, wantLongs);
  for (const char* name : {"s.tif", "l.tif"}) {
    bool ok = false;
    const std::string info = RunTool({"gdalinfo", dir.Path(name).string()}, "", ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(info.find(std::string(name) == "s.tif" ? "Type=Int16" : "Type=Int32"), std::string::npos) << info;
    EXPECT_NE(info.find("Band 1 "), std::string::npos);
    EXPECT_EQ(info.find("Band 2 "), std::string::npos) << "one sample a pixel";
    const std::string noData = std::string(name) == "s.tif" ? "-9999" : std::to_string(kHMeshNoData);
    // The closing newline makes the whole number match, not just its first digits.
    EXPECT_NE(info.find("NoData Value=" + noData + "\n"), std::string::npos) << info;
  }

  // This form keeps heights unscaled with their fractions, so -5678 comes back as -5.678 within
  // float precision.
  ASSERT_EQ(b->ExportTiff(dir.WidePath("f.tif"), 1, 4, project->Info()), 1);
  const std::vector<double> floats = HMeshGdalValues(dir.Path("f.tif"), all);
  ASSERT_EQ(floats.size(), 6u);
  EXPECT_EQ(floats[0], -9999);
  EXPECT_NEAR(floats[1], -5.678, 1e-5);
  EXPECT_NEAR(floats[2], 20, 1e-5);
  EXPECT_NEAR(floats[3], 1.234, 1e-5);
  EXPECT_EQ(floats[4], -9999);
  EXPECT_EQ(floats[5], -9999);
  KvtHMeshBuffer empty;
  // An empty buffer is turned down with 0 before any file is created.
  EXPECT_EQ(empty.ExportTiff(dir.WidePath("e.tif"), 1, 0, project->Info()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("e.tif")));
}

// Bounds 1 to 2 take in cells 1 and 2 both ways, so the mesh is 2 x 2 and starts with cell (1, 1),
// value 101. Area and factor come from the buffer.
TEST(KvtHMeshBuffer, ToMeshTakesTheCellsInTheProjectsFrame) {
  auto project = GridProject(4, 4);
  _FRECT r(1, 1, 2, 2);
  std::unique_ptr<KvtHMeshBuffer> b = project->GetBuffer(&r, 0, nullptr);
  ASSERT_NE(b, nullptr);
  std::unique_ptr<KvtHMesh> m = b->ToMesh(*project);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetWidth(), b->m_nWidth);
  EXPECT_EQ(m->GetHeight(), b->m_nHeight);
  EXPECT_EQ(m->GetCoordType(), 1);
  EXPECT_EQ(m->GetData()[0], 101);
  EXPECT_EQ(m->Extent().x1, b->m_Area.x1);
  EXPECT_EQ(m->GetHeightFactor(), b->m_fHeightFactor);
  // The mesh's range is that of the cells it was given.
  const int32_t* cells = b->m_pCells.get();
  const size_t n = static_cast<size_t>(b->m_nWidth) * b->m_nHeight;
  EXPECT_EQ(m->GetMin(), *std::min_element(cells, cells + n));
  EXPECT_EQ(m->GetMax(), *std::max_element(cells, cells + n));
}

// The buffer makes its own table after the given one, sized by CellCapacity instead of the single
// record passed in. That is why record 3 can be set.
TEST(KvtHMeshBuffer, TheTableTravelsWithTheBinaryForm) {
  KvtDb table;
  table.AddFieldNamed(1, u"code", 0, 16);
  table.SetRecordCount(1);
  KvtHMeshBuffer b;
  ASSERT_EQ(b.Init(2, 2, _FRECT(0, 0, 2, 2), 1.0, &table), 1);
  ASSERT_NE(b.m_pDb, nullptr);
  EXPECT_EQ(b.m_pDb->GetInfo(0), static_cast<int>(KvtHMeshBuffer::CellCapacity(2, 2)));
  b.m_pDb->SetInt(0, 3, 77);
  HxMemFile file;
  b.Write(&file);
  _FILEPTR_S entry;
  // The head keeps the table's place at byte 48. The table follows the cells directly: 80 bytes of
  // head and 2 * 2 * 4 = 16 bytes of cells put it at 96, and it runs to the end of the file.
  file.Seek(48, CFile::begin);
  file.Read(&entry, sizeof entry);
  EXPECT_EQ(entry.count, 1);
  EXPECT_EQ(entry.offset, 80 + 16);
  EXPECT_EQ(static_cast<uint64_t>(entry.length), file.GetLength() - 96);
  std::unique_ptr<KvtHMeshBuffer> copy = b.Dup();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->m_pDb, nullptr);
  EXPECT_EQ(copy->m_pDb->GetInt(0, 3), 77);
}

// Centres taken as degrees and written in plane zone IX, judged by PROJ.
TEST(KvtHMeshBuffer, TextExportInAPlaneZoneMatchesCs2cs) {
  if (!ToolAvailable("cs2cs")) GTEST_FAIL() << "proj-bin is not installed";
  HMeshScratch dir;
  auto b = BufferOf(2, 1, {1000, 2000}, 0.001);
  // Two columns over 0.2 degrees put the centres at 139.75 and 139.85, at latitude 35.65. These
  // are the points given to cs2cs below.
  b->m_Area = _FRECT(139.7, 35.6, 139.9, 35.7);
  const int flags = (9 << 8) | 0x8000;  // zone IX on JGD2000, northing first
  ASSERT_EQ(b->ExportText(dir.WidePath("z.txt"), 4, 1, flags, static_cast<const HxArray<_FPOINT>*>(nullptr), nullptr),
            1);
  bool ok = false;
  const auto proj = Cs2csFromLonLat("EPSG:4612", "EPSG:2451", {{139.75, 35.65}, {139.85, 35.65}}, ok);
  ASSERT_TRUE(ok);
  std::istringstream lines(ReadText(dir.Path("z.txt")));
  std::string line;
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_TRUE(std::getline(lines, line));
    int n = -1;
    double first = 0, second = 0, h = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%lf,%lf", &n, &first, &second, &h), 4) << line;
    EXPECT_EQ(n, static_cast<int>(k));
    // Four decimals in the file round by at most 0.00005, well inside the tolerance of 0.001.
    EXPECT_NEAR(first, proj[k].first, 0.001);
    EXPECT_NEAR(second, proj[k].second, 0.001);
    EXPECT_DOUBLE_EQ(h, k + 1.0);
  }
}
