// Pictures of a project view: the picture sizes by cell count and wanted
// size, the two snapping rules, the background gradient, meshes placed
// without a shift off the 0-lattice, overlapping meshes merged finer over
// coarser, and the "none" colour's second pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <memory>
#include <numbers>

#include "elev/HColorMap.h"
#include "elev/H3DCamera.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMeshBuffer.h"
#include "elev/KvtHMeshRender.h"
#include "tests/elev/HMeshMgrTestKit.h"
#include "util/HxConf.h"

namespace {

// Small projects are drawn into DIBs, and the tests read single pixels back and compare them with
// the colour the project's map gives for a height. ViewProject owns the manager and refreshes its
// frame after an added mesh, which the views rely on. A DIB is one C-allocated block of header and
// pixels, so the Dib pointer releases it with std::free. Some tests go through the whole view
// (RenderDib, DrawView), others call a mesh's own DrawRelief or DrawSlope, or the span and blit
// helpers beneath. The colour map is shared state of the project, so tests set its colours before
// drawing and several check that drawing leaves them as they were.
struct DibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};
using Dib = std::unique_ptr<BITMAPINFOHEADER, DibFree>;

// The colour of pixel (x, y), y counted from the bottom, as 0x00BBGGRR.
COLORREF PixelAt(const BITMAPINFOHEADER* dib, int x, int y) {
  // Rows of a DIB are padded to four bytes, so the stride and not width * 3 leads to the next row:
  // 10 pixels take 32 bytes, not 30. The bytes lie blue, green, red, which is why they are read
  // backwards.
  const uint8_t* p = HMeshDibBits(dib) + static_cast<size_t>(HMeshDibStride(dib->biWidth, 24)) * y + x * 3;
  return RGB(p[2], p[1], p[0]);
}
// Expected colours are asked from the map itself, so the tests hold whatever its default stops
// are, provided the map is in the same state as when the picture was drawn.
COLORREF ColourOf(const HColorMap& map, double height) {
  BYTE r, g, b;
  map.GetColor(height, &r, &g, &b);
  return RGB(r, g, b);
}

// A project of plane meshes (taken over).
struct ViewProject {
  KvtHMeshMgr mgr;
  void Add(std::unique_ptr<KvtHMesh> mesh) {
    // ASSERT needs a function without a return value, and on failure it leaves just Add, so the
    // test goes on with a project that lacks the mesh.
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mgr.AppendMesh(mesh.release()));
    // The frame must take in the new mesh before a view is drawn, so it is refreshed after the
    // append.
    mgr.UpdateFrame();
  }
};

}  // namespace

TEST(HMeshView, PictureSizesByCellCountAndWantedSize) {
  // Small views are enlarged by a whole factor: 3 x 2 cells get min(2048 / 3, 2048 / 2) = 682
  // pixels a cell, so 2046 x 1364. 5000 columns are too many and take half a pixel each. With a
  // wanted size of 800 x 600 the small view gets that shape at a height of 256, 256 * 800 / 600 =
  // 341, while the large one gets the wanted size itself.
  const struct {
    int cols, rows, wantW, wantH;
    int w, h;
    double ppc;
  } cases[] = {
      {3, 2, 0, 0, 2046, 1364, 682},       {5000, 100, 0, 0, 2500, 50, 0.5},
      {100, 50, 800, 600, 341, 256, 1.0},  {3000, 2000, 800, 600, 800, 600, 800.0 / 3000},
  };
  for (const auto& c : cases) {
    ViewProject p;
    p.Add(MgrTestMesh(1, _FRECT(0, 0, c.cols, c.rows), c.cols, c.rows, 10));
    _FRECT view(0, 0, c.cols, c.rows);
    // Starting at -1 shows whether the call wrote the pixels per cell.
    double ppc = -1;
    Dib dib(p.mgr.RenderDib(&view, &ppc, c.wantW, c.wantH, nullptr, 7));
    ASSERT_TRUE(dib) << c.cols << "x" << c.rows;
    EXPECT_EQ(dib->biWidth, c.w) << c.cols << "x" << c.rows;
    EXPECT_EQ(dib->biHeight, c.h) << c.cols << "x" << c.rows;
    EXPECT_EQ(dib->biBitCount, 24);
    if (c.cols != 5000) EXPECT_DOUBLE_EQ(ppc, c.ppc) << c.cols << "x" << c.rows;
  }
}

TEST(HMeshView, TheClippedTwinCountsLatticeNodes) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 20, 10), 20, 10, 10));
  // Both calls may rewrite the rectangle they are given, so they work on separate copies.
  _FRECT a(0, 0, 10, 5), b = a;
  Dib plain(p.mgr.RenderDib(&a, nullptr, 0, 0, nullptr, 7));
  Dib clipped(p.mgr.RenderDibClipped(&b, 0, 0, nullptr, 7));
  ASSERT_TRUE(plain && clipped);
  // The plain picture counts cells and the clipped one counts lattice nodes, one more each way: 10
  // x 5 cells have 11 x 6 nodes. Whole-number division gives 204 and 93 pixels, so widths of 2040
  // and 1023.
  EXPECT_EQ(plain->biWidth, 10 * 204);   // nx 10, k = min(2048 / 10, 2048 / 5)
  EXPECT_EQ(clipped->biWidth, 11 * 93);  // nx 11, k = min(1024 / 11, 1024 / 6)
  EXPECT_EQ(b.x1, 0);
  EXPECT_EQ(b.x2, 10);
}

TEST(HMeshView, AViewBesideTheProjectGivesNothingAndKeepsItsRectangle) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 10, 10), 10, 10, 10));
  // The view lies wholly outside the mesh. Since the call fails, the rectangle must not come back
  // snapped or clipped.
  _FRECT view(20, 20, 30, 30);
  EXPECT_EQ(p.mgr.RenderDib(&view, nullptr, 0, 0, nullptr, 0), nullptr);
  EXPECT_EQ(view.x1, 20);
  EXPECT_EQ(view.y2, 30);
  _FRECT line(5, 0, 5, 10);  // snaps to zero width
  EXPECT_EQ(p.mgr.RenderDib(&line, nullptr, 0, 0, nullptr, 0), nullptr);
}

TEST(HMeshView, BackgroundGradientFromBottomToTop) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 10, 10), 10, 10, 10));
  HColorMap* map = p.mgr.GetColorMap(0);
  // Red differs between top and bottom while green is the same, so the gradient shows in the red
  // channel alone.
  map->ColorTop = RGB(255, 255, 0), map->ColorBottom = RGB(0, 255, 0);
  Dib dib(HMeshNewDib(4, 3, 24, 0));
  // In mode 7 the mesh does not cover the background here, so the pixels read are pure gradient.
  // Three rows stand at 0, 0.5 and 1 of the way up.
  ASSERT_TRUE(p.mgr.DrawView(dib.get(), nullptr, nullptr, nullptr, 0, 7, nullptr));
  EXPECT_EQ(PixelAt(dib.get(), 0, 0), RGB(0, 255, 0));
  EXPECT_EQ(PixelAt(dib.get(), 3, 1), RGB(128, 255, 0));  // trunc(0.5 x 255 + 0.5)
  EXPECT_EQ(PixelAt(dib.get(), 2, 2), RGB(255, 255, 0));
  Dib one(HMeshNewDib(2, 1, 24, 0));  // one row: the bottom colour
  ASSERT_TRUE(p.mgr.DrawView(one.get(), nullptr, nullptr, nullptr, 0, 7, nullptr));
  EXPECT_EQ(PixelAt(one.get(), 1, 0), RGB(0, 255, 0));
  // Without a bitmap there is nothing to draw into, and the call returns 0.
  EXPECT_EQ(p.mgr.DrawView(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
}

TEST(HMeshView, AMeshOffTheZeroLatticeIsDrawnWithoutAShift) {
  ViewProject p;
  std::vector<int32_t> values(16);
  for (int k = 0; k < 16; ++k) values[k] = 100 * k;
  // Cells of 1 unit that start at 0.5 have their edges halfway between the multiples of 1, so
  // snapping to a lattice through 0 would move the picture by half a cell.
  p.Add(MgrTestMeshOf(1, _FRECT(0.5, 0.5, 4.5, 4.5), 4, 4, values));
  // A coarser second mesh far away: no merged mesh, so the project path; the finer one sets the lattice.
  p.Add(MgrTestMesh(1, _FRECT(100, 100, 108, 108), 4, 4, 5));
  _FRECT view(0.5, 0.5, 4.5, 4.5);
  Dib dib(p.mgr.RenderDib(&view, nullptr, 0, 0, nullptr, -1));  // unshaded
  ASSERT_TRUE(dib);
  // The view already fits the mesh's own lattice, so its edges must come back as 0.5 and 4.5 and
  // not as whole numbers.
  EXPECT_DOUBLE_EQ(view.x1, 0.5);
  EXPECT_DOUBLE_EQ(view.y1, 0.5);
  EXPECT_DOUBLE_EQ(view.x2, 4.5);
  EXPECT_DOUBLE_EQ(view.y2, 4.5);
  // Four cells across give 2048 / 4 = 512 pixels a cell.
  ASSERT_EQ(dib->biWidth, 4 * 512);
  const HColorMap& map = *p.mgr.GetColorMap(0);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(PixelAt(dib.get(), col * 512 + 256, row * 512 + 256), ColourOf(map, values[row * 4 + col]))
          << col << "," << row;
}

TEST(HMeshView, TheFinerMeshWinsAndTheCoarserShowsThroughItsHoles) {
  ViewProject p;
  // The coarse mesh covers the same ground as the fine one, so there is a height beneath the hole.
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 8, 8), 4, 4, 200));  // 2-unit cells
  std::vector<int32_t> fine(64, 900);
  fine[0] = kHMeshAbsent;  // south-west cell: the coarse mesh shows
  p.Add(MgrTestMeshOf(1, _FRECT(0, 0, 8, 8), 8, 8, fine));
  HColorMap* map = p.mgr.GetColorMap(0);
  // Drawing one mesh over another may need a different \"none\" colour for the later pass, so the
  // colour is remembered here and compared after the picture is made.
  const COLORREF none = map->ColorNone;
  _FRECT view(0, 0, 8, 8);
  Dib dib(p.mgr.RenderDib(&view, nullptr, 0, 0, nullptr, -1));
  ASSERT_TRUE(dib);
  ASSERT_EQ(dib->biWidth, 8 * 256);
  // At 2048 / 8 = 256 pixels a cell, (128,128) is the middle of the fine mesh's hole, and the
  // other pixel is the middle of column 3, row 5.
  EXPECT_EQ(PixelAt(dib.get(), 128, 128), ColourOf(*map, 200));
  EXPECT_EQ(PixelAt(dib.get(), 3 * 256 + 128, 5 * 256 + 128), ColourOf(*map, 900));
  EXPECT_EQ(map->ColorNone, none);
}

TEST(HMeshView, AbsentCellsInAnOpaqueNoneColourAndTransparentOnesShowTheBackground) {
  // The highest bit marks a \"none\" colour as transparent: the first value is opaque red, since
  // red is the low byte, and the second has the bit set.
  for (COLORREF none : {COLORREF{0x0000FF}, COLORREF{0x80FFFF80}}) {
    ViewProject p;
    std::vector<int32_t> v(4, 50);
    v[3] = kHMeshAbsent;  // north-east
    p.Add(MgrTestMeshOf(1, _FRECT(0, 0, 2, 2), 2, 2, v));
    HColorMap* map = p.mgr.GetColorMap(0);
    map->ColorNone = none;
    // Equal top and bottom colours make the background one flat colour, so its value does not
    // depend on the row.
    map->ColorTop = map->ColorBottom = RGB(1, 2, 3);
    // 20 pixels over 2 cells are 10 a cell, so (15,15) lies in the north-east cell and (5,5) in
    // the south-west one.
    Dib dib(HMeshNewDib(20, 20, 24, 0));
    ASSERT_TRUE(p.mgr.DrawView(dib.get(), nullptr, nullptr, nullptr, 0, -1, nullptr));
    EXPECT_EQ(PixelAt(dib.get(), 15, 15), (none & 0x80000000u) ? RGB(1, 2, 3) : none);
    EXPECT_EQ(PixelAt(dib.get(), 5, 5), ColourOf(*map, 50));
    EXPECT_EQ(map->ColorNone, none);
  }
}

TEST(HMeshRelief, AMeshHalfOutsideTheViewIsDrawnOnlyInside) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 4, 4), 4, 4, 70));
  HColorMap& map = *p.mgr.GetColorMap(0);
  Dib dib(HMeshNewDib(10, 10, 24, 0));
  const MeshNeighbours none;
  // The rectangle says where the mesh lies in the picture, in fractions of the picture: from -0.5
  // to 0.5 the mesh's left half is cut off and its right half fills pixels 0 to 4. That is why
  // pixel 2 has the mesh colour and pixel 7 is still black.
  ASSERT_EQ(p.mgr.GetMesh(0)->DrawRelief(dib.get(), _FRECT(-0.5, 0, 0.5, 1), nullptr, map, none, &p.mgr, 0, nullptr,
                                         0, 0, nullptr),
            1);
  EXPECT_EQ(PixelAt(dib.get(), 2, 5), ColourOf(map, 70));
  EXPECT_EQ(PixelAt(dib.get(), 7, 5), RGB(0, 0, 0));
  // From 1.5 to 2.5 the mesh is wholly to the right of the picture, so nothing is drawn and the
  // result is 0.
  EXPECT_EQ(p.mgr.GetMesh(0)->DrawRelief(dib.get(), _FRECT(1.5, 0, 2.5, 1), nullptr, map, none, &p.mgr, 0, nullptr,
                                         0, 0, nullptr),
            0);
}

TEST(HMeshRelief, SpansAndTheMaskedCopyKeepToTheirBitmaps) {
  // The working bitmap starts with all bytes 0xFF. The fourth byte of a pixel serves as its mask:
  // 0xFF means not drawn, and a span writes 0 there.
  Dib work(HMeshNewDib(10, 2, 32, 0xFF));
  // The span from -5 to 3 is cut at the left edge and includes its last column, so pixels 0 to 3
  // are filled.
  FillSpan32(HMeshDibBits(work.get()), HMeshDibStride(10, 32), 10, 2, -5, 3, 0, 1, 2, 3, 0);
  // Rows run from 0 to 1, so row 2 must be ignored; its pixels would lie beyond the end of the
  // bitmap.
  FillSpan32(HMeshDibBits(work.get()), HMeshDibStride(10, 32), 10, 2, 0, 9, 2, 9, 9, 9, 0);  // row = height
  const uint8_t* b = HMeshDibBits(work.get());
  for (int x = 0; x < 10; ++x) EXPECT_EQ(b[x * 4 + 3], x <= 3 ? 0 : 0xFF) << x;
  EXPECT_EQ(b[0], 3);  // blue first
  EXPECT_EQ(b[2], 1);
  Dib view(HMeshNewDib(10, 2, 24, 0x55));
  // Just the pixels with mask 0 are copied, so the 0x55 filling of the view stays wherever no span
  // was drawn.
  BlitMasked32To24(view.get(), 0, 0, 10, 2, work.get(), 0, 0);
  // Memory row 0 of the working bitmap is its bottom row, copied to the view's bottom row.
  EXPECT_EQ(PixelAt(view.get(), 2, 0), RGB(1, 2, 3));
  EXPECT_EQ(PixelAt(view.get(), 5, 0), RGB(0x55, 0x55, 0x55));
  EXPECT_EQ(PixelAt(view.get(), 2, 1), RGB(0x55, 0x55, 0x55));
}

TEST(HMeshView, ReliefIsShadedByTheDefaultCameraAndAFlatAreaTakes213) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 8, 8), 8, 8, 300));
  const HColorMap& map = *p.mgr.GetColorMap(0);
  const COLORREF c = ColourOf(map, 300);
  // Each channel is scaled by s / 255 in whole numbers and cut off, not rounded; with s = 213 a
  // channel of 255 becomes 213.
  auto shaded = [](COLORREF c, int s) {
    return RGB(GetRValue(c) * s / 255, GetGValue(c) * s / 255, GetBValue(c) * s / 255);
  };
  Dib dib(HMeshNewDib(16, 16, 24, 0));
  // No camera is passed, yet DrawView shades: it falls back on a default one. DrawRelief called
  // directly without a camera gives plain colours instead.
  ASSERT_TRUE(p.mgr.DrawView(dib.get(), nullptr, nullptr, nullptr, 0, 0, nullptr));
  // Steps of 5 reach pixels 0 and 15, so the edge cells, which lack neighbours on one side, must
  // have the same shade as the middle.
  for (int y = 0; y < 16; y += 5)
    for (int x = 0; x < 16; x += 5) EXPECT_EQ(PixelAt(dib.get(), x, y), shaded(c, 213)) << x << "," << y;
  // Mode -1 on the same bitmap replaces the shaded picture with the map's own colour.
  ASSERT_TRUE(p.mgr.DrawView(dib.get(), nullptr, nullptr, nullptr, 0, -1, nullptr));
  EXPECT_EQ(PixelAt(dib.get(), 8, 8), c);
}

TEST(HMeshSlope, TableEntriesCountUpToTheLastPositiveHeight) {
  HColorMap map;
  // The last positive height is 20 at index 1, so two entries count and the two with height 0 are
  // left out.
  const __HCOLORMAP stops[4] = {HColorMapEntry(0x0000FF, 10), HColorMapEntry(0x00FF00, 20),
                                HColorMapEntry(0xFF0000, 0), HColorMapEntry(0xFFFFFF, 0)};
  map.SetColorMap(stops, 4);
  // The entry is the first one whose height is not below the value: 10 still belongs to entry 0,
  // and 15 goes on to entry 1.
  EXPECT_EQ(HMeshSlopeEntry(map, 5), 0);
  EXPECT_EQ(HMeshSlopeEntry(map, 10), 0);
  EXPECT_EQ(HMeshSlopeEntry(map, 15), 1);
  EXPECT_EQ(HMeshSlopeEntry(map, 25), 1);  // beyond the counted entries: the last of them
  HColorMap empty;
  empty.SetColorMap(stops, 0);
  // A map without entries has no index to give, so the answer is -1.
  EXPECT_EQ(HMeshSlopeEntry(empty, 25), -1);
}

TEST(HMeshSlope, APlaneTiltedBy30DegreesTakesTheEntryOf30AndItsBorderTheNoneColour) {
  ViewProject p;
  const int n = 12;
  std::vector<int32_t> v(n * n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) v[r * n + c] = static_cast<int32_t>(std::lround(c * 10 * std::tan(std::numbers::pi / 6) * 1000));
  auto mesh = MgrTestMeshOf(1, _FRECT(0, 0, n * 10, n * 10), n, n, v);
  // The factor has to be set before the move, after which this pointer is empty.
  mesh->SetHeightFactor(0.001);
  p.Add(std::move(mesh));
  HColorMap* map = p.mgr.GetColorMap(0);
  // The stops are slope angles here, not heights. 30 lies above 29.9, so it takes the second
  // entry, green.
  const __HCOLORMAP stops[2] = {HColorMapEntry(0x0000FF, 29.9), HColorMapEntry(0x00FF00, 30.1)};
  map->SetColorMap(stops, 2);
  map->ColorNone = 0x123456;
  Dib dib(HMeshNewDib(120, 120, 24, 0));
  ASSERT_TRUE(p.mgr.DrawView(dib.get(), nullptr, nullptr, nullptr, 0, 2, nullptr));
  EXPECT_EQ(PixelAt(dib.get(), 60, 60), COLORREF{0x00FF00});
  EXPECT_EQ(PixelAt(dib.get(), 30, 80), COLORREF{0x00FF00});
  // At 10 pixels a cell, x = 115 is column 11, the last one, which has no neighbour to the east to
  // measure the slope with.
  EXPECT_EQ(PixelAt(dib.get(), 115, 60), COLORREF{0x123456});  // the eastern border: no full window
}

TEST(HMeshBuffers, APolygonBufferBlanksTheCellsOutsideAndKeepsBoundaryCentres) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 10, 10), 10, 10, 42));
  // A triangle whose hypotenuse runs through cell centres (x + y = 10 at (4.5, 5.5)).
  HxArray<_FPOINT> triangle;
  triangle.Add(_FPOINT(0, 0, 0));
  triangle.Add(_FPOINT(10, 0, 0));
  triangle.Add(_FPOINT(0, 10, 0));
  _FRECT rect;
  // The rectangle is an output: it receives the area that the buffer covers.
  std::unique_ptr<KvtHMeshBuffer> b = p.mgr.GetBufferInPolygon(triangle, &rect, nullptr);
  ASSERT_TRUE(b);
  // The buffer range takes in one cell more than fit (its rule without alignment).
  ASSERT_EQ(b->m_nWidth, 11);
  ASSERT_EQ(b->m_nHeight, 11);
  EXPECT_DOUBLE_EQ(rect.x1, 0);
  EXPECT_DOUBLE_EQ(rect.x2, 11);
  // Rows are 11 elements long, the width asserted above, and not the mesh's 10.
  auto cell = [&](int col, int row) { return b->m_pCells[static_cast<size_t>(row) * 11 + col]; };
  EXPECT_EQ(cell(0, 0), 42);
  EXPECT_EQ(cell(4, 5), 42);  // centre (4.5, 5.5) on the hypotenuse: inside
  // The centre (5.5, 5.5) has the sum 11 and lies outside, while cell (9,0) below has its centre
  // at (9.5, 0.5), sum 10, on the hypotenuse and so inside.
  EXPECT_EQ(cell(5, 5), kHMeshNotSet);
  EXPECT_EQ(cell(9, 9), kHMeshNotSet);
  EXPECT_EQ(cell(9, 0), 42);
  HxArray<_FPOINT> none;
  // A polygon without points gives no buffer.
  EXPECT_FALSE(p.mgr.GetBufferInPolygon(none, &rect, nullptr));
}

TEST(HMeshBirdsEye, BoundsOfTheProjectedBoxOrAroundTheTarget) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 100, 50), 10, 5, 20));
  HxConfSetTarget(u"@None");
  H3DCamera cam;
  // With a distance of 0 the bounds are those of the whole projected box; the elevation of 90
  // degrees makes the result easy to check against the mesh rectangle.
  cam.SetView(0, std::numbers::pi / 2, 0, _FPOINT(0, 0, 0), 0.1, 0.1, 2.0, 1.0);
  _FRECT r;
  ASSERT_EQ(p.mgr.GetBirdsEyeBounds(cam, &r), 1);
  // Straight down: x as it is, y turned over (north is up, y = -north).
  EXPECT_NEAR(r.x1, 0, 1e-9);
  EXPECT_NEAR(r.x2, 100, 1e-9);
  EXPECT_NEAR(r.y1, -50, 1e-9);
  EXPECT_NEAR(r.y2, 0, 1e-9);
  // With a distance of 1000 the bounds depend on the opening instead of the project. The angles
  // are half openings, so the width is 2 * 1000 * tan(0.25), about 510.7, and the height 2 * 1000
  // * tan(0.5), about 1092.6.
  cam.SetView(1000, std::numbers::pi / 2, 0, _FPOINT(10, 20, 0), 0.25, 0.5, 2.0, 1.0);
  ASSERT_EQ(p.mgr.GetBirdsEyeBounds(cam, &r), 1);
  EXPECT_NEAR(r.x2 - r.x1, 2 * 1000 * std::tan(0.25), 1e-6);
  EXPECT_NEAR(r.y2 - r.y1, 2 * 1000 * std::tan(0.5), 1e-6);
  KvtHMeshMgr empty;
  // An empty project has no box to project, so the call returns 0.
  EXPECT_EQ(empty.GetBirdsEyeBounds(cam, &r), 0);
}

TEST(HMeshBirdsEye, WithACameraTheFarMeshesComeFirst) {
  ViewProject p;
  // Two meshes of one cell size, one south and one north; a camera in the
  // south looking north (direction 180 degrees, the bird's-eye default; elevation 30 degrees).
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 10, 10), 10, 10, 0));
  p.Add(MgrTestMesh(1, _FRECT(0, 100, 10, 110), 10, 10, 0));
  HxConfSetTarget(u"@None");
  H3DCamera cam;
  cam.SetView(0, std::numbers::pi / 6, std::numbers::pi, _FPOINT(5, 55, 0), 0.1, 0.1, 2.0, 1.0);
  ASSERT_EQ(p.mgr.SortMeshes(&cam), 1);
  EXPECT_DOUBLE_EQ(p.mgr.GetMesh(0)->Extent().y1, 100);  // the far (northern) one first
  // Had this call sorted by position or by order of adding, the southern mesh could be back in
  // front; the order left by the sort before must stay.
  ASSERT_EQ(p.mgr.SortMeshes(nullptr), 1);
  EXPECT_DOUBLE_EQ(p.mgr.GetMesh(0)->Extent().y1, 100);  // without a camera the list order stands
  // Turning the direction from 180 to 0 degrees swaps near and far, so the southern mesh must now
  // come first.
  cam.SetView(0, std::numbers::pi / 6, 0, _FPOINT(5, 55, 0), 0.1, 0.1, 2.0, 1.0);  // from the north
  ASSERT_EQ(p.mgr.SortMeshes(&cam), 1);
  EXPECT_DOUBLE_EQ(p.mgr.GetMesh(0)->Extent().y1, 0);
}

// A mesh drawn into a view: hill shading only with a camera, below an
// interval of 1 and from ShadowCutHeight up; a positive interval terraces
// the colours instead. Flat ground of 70 m under the default light.
TEST(HMeshRelief, ShadingAndTerracesByCameraIntervalAndCutHeight) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 4, 4), 4, 4, 70));
  const COLORREF plain = ColourOf(*p.mgr.GetColorMap(0), 70);
  const MeshNeighbours none;
  // The cut height is written into the project's map and stays there until the next call, so every
  // call sets it. The bitmap is new each time, so nothing of an earlier picture can show through.
  auto draw = [&](bool camera, int interval, double cut) {
    HColorMap& map = *p.mgr.GetColorMap(0);
    map.ShadowCutHeight = cut;
    H3DCamera eye;
    Dib dib(HMeshNewDib(10, 10, 24, 0));
    // EXPECT is used since ASSERT cannot stand in a lambda that returns a value.
    EXPECT_EQ(p.mgr.GetMesh(0)->DrawRelief(dib.get(), _FRECT(0, 0, 1, 1), camera ? &eye : nullptr, map, none,
                                           &p.mgr, interval, nullptr, 0, 0, nullptr),
              1);
    return PixelAt(dib.get(), 5, 5);
  };
  // This picture must be made before the table, which uses its colour as the expected one for the
  // interval of -50.
  const COLORREF shaded = draw(true, 0, -9999);
  EXPECT_NE(shaded, plain);
  // Shading may darken a channel or leave it, but must not brighten it.
  EXPECT_LE(GetRValue(shaded), GetRValue(plain));
  EXPECT_LE(GetGValue(shaded), GetGValue(plain));
  EXPECT_LE(GetBValue(shaded), GetBValue(plain));
  const struct {
    const char* name;
    bool camera;
    int interval;
    double cut;
    COLORREF expected;
  } cases[] = {
      {"no camera: plain colours", false, 0, -9999, plain},
      {"below the cut height: unshaded", true, 0, 100, plain},
      {"interval 50: terraced to 50 m, unshaded", true, 50, -9999, ColourOf(*p.mgr.GetColorMap(0), 50)},
      {"interval -50: smooth colours, shaded", true, -50, -9999, shaded},
  };
  // The ground at 70 lies below a cut height of 100, so that case stays unshaded. With an interval
  // of 50, 70 falls to the terrace at 50.
  for (const auto& c : cases) EXPECT_EQ(draw(c.camera, c.interval, c.cut), c.expected) << c.name;
}

// A valid sample whose own shade and its eight neighbours' shades are all
// missing (a lone cell among absent ones) takes the "none" colour; a
// transparent "none" colour leaves the view's pixels.
TEST(HMeshRelief, ALoneCellWithoutAnyShadeTakesTheNoneColour) {
  const COLORREF opaque = RGB(9, 8, 7);
  // The transparent case expects the 0x55 bytes that the bitmap is filled with, which proves that
  // the pixel was left alone and not painted in some default colour.
  const struct {
    const char* name;
    uint32_t noneColour;
    COLORREF expected;
  } cases[] = {
      {"opaque none", opaque, opaque},
      {"transparent none", 0x80000000u | opaque, RGB(0x55, 0x55, 0x55)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewProject p;
    std::vector<int32_t> values(25, kHMeshAbsent);
    // Index 12 is column 2, row 2, the centre of 5 x 5. At 2 pixels a cell it covers pixels 4 and
    // 5 both ways, so both pixels read below belong to it and not to the absent cells around.
    values[2 * 5 + 2] = 70;
    p.Add(MgrTestMeshOf(1, _FRECT(0, 0, 5, 5), 5, 5, values));
    HColorMap& map = *p.mgr.GetColorMap(0);
    map.ColorNone = c.noneColour;
    // A cut height far below 70 keeps shading switched on, as the missing shade is what is tested.
    map.ShadowCutHeight = -9999;
    const MeshNeighbours none;
    H3DCamera eye;
    Dib dib(HMeshNewDib(10, 10, 24, 0x55));
    ASSERT_EQ(p.mgr.GetMesh(0)->DrawRelief(dib.get(), _FRECT(0, 0, 1, 1), &eye, map, none, &p.mgr, 0, nullptr, 0,
                                           0, nullptr),
              1);
    EXPECT_EQ(PixelAt(dib.get(), 5, 5), c.expected);
    EXPECT_EQ(PixelAt(dib.get(), 4, 4), c.expected);
    // Without a camera the lone cell has its own colour.
    Dib plain(HMeshNewDib(10, 10, 24, 0x55));
    ASSERT_EQ(p.mgr.GetMesh(0)->DrawRelief(plain.get(), _FRECT(0, 0, 1, 1), nullptr, map, none, &p.mgr, 0, nullptr,
                                           0, 0, nullptr),
              1);
    EXPECT_EQ(PixelAt(plain.get(), 5, 5), ColourOf(map, 70));
  }
}

// Samples without heights take the "none" colour, or the sea colour for no
// data in the slope map; a transparent "none" colour leaves the view's
// pixels as they were.
TEST(HMeshRelief, CellsWithoutHeightsTakeNoneOrSeaOrLeaveTheView) {
  const COLORREF opaque = RGB(9, 8, 7), sea = RGB(1, 2, 200);
  // The two markers differ in the slope map alone: no data means sea there, while an absent cell
  // takes the \"none\" colour as in the relief.
  const struct {
    const char* name;
    int32_t cell;
    uint32_t noneColour;
    bool slope;
    COLORREF expected;
  } cases[] = {
      {"relief, absent, opaque none", kHMeshAbsent, opaque, false, opaque},
      {"relief, absent, transparent none", kHMeshAbsent, 0x80000000u | opaque, false, RGB(0x55, 0x55, 0x55)},
      {"slope, no data: sea", kHMeshNoData, opaque, true, sea},
      {"slope, absent: none", kHMeshAbsent, opaque, true, opaque},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewProject p;
    auto mesh = MgrTestMesh(1, _FRECT(0, 0, 4, 4), 4, 4, 70);
    // Overwriting all cells with the marker leaves no valid height in reach, so the pixel read
    // cannot pick one up from a neighbouring cell.
    for (int i = 0; i < 16; ++i) mesh->GetData()[i] = c.cell;
    p.Add(std::move(mesh));
    HColorMap& map = *p.mgr.GetColorMap(0);
    map.ColorNone = c.noneColour;
    map.ColorSea = sea;
    const MeshNeighbours none;
    // The 0x55 filling is none of the colours in the table, so an untouched pixel can be told from
    // a painted one.
    Dib dib(HMeshNewDib(10, 10, 24, 0x55));
    KvtHMesh* m = p.mgr.GetMesh(0);
    const int drawn = c.slope ? m->DrawSlope(dib.get(), _FRECT(0, 0, 1, 1), nullptr, map, none, &p.mgr, 0, 0, nullptr)
                              : m->DrawRelief(dib.get(), _FRECT(0, 0, 1, 1), nullptr, map, none, &p.mgr, 0, nullptr,
                                              0, 0, nullptr);
    // Drawing counts as done, with result 1, even if a transparent colour left the pixels
    // unchanged.
    ASSERT_EQ(drawn, 1);
    EXPECT_EQ(PixelAt(dib.get(), 5, 5), c.expected);
  }
}

TEST(HMeshView, APictureOfAFixedSizeIsMadeUpToSixteenThousandSquared) {
  ViewProject p;
  p.Add(MgrTestMesh(1, _FRECT(0, 0, 10, 10), 10, 10, 10));
  const _FRECT rect(0, 0, 10, 10);
  // The limit is on the area, 16000 x 16000 = 256000000 pixels, not on a side: 256001 x 1000 and 1
  // x 256000001 are just over it. Sizes of zero or below are refused as well.
  const struct {
    int w, h;
    bool made;
  } cases[] = {
      {64, 32, true},       {0, 32, false},       {64, -1, false},
      {16001, 16000, false}, {256001, 1000, false}, {1, 256000001, false},
  };
  for (const auto& c : cases) {
    Dib dib(p.mgr.MakeImage(rect, c.w, c.h, nullptr, 0));
    EXPECT_EQ(dib != nullptr, c.made) << c.w << "x" << c.h;
    // A refused size gives a null pointer, so the header is read just for pictures that were made.
    if (dib) {
      EXPECT_EQ(dib->biWidth, c.w);
      EXPECT_EQ(dib->biHeight, c.h);
    }
  }
}
