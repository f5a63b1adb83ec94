// The quad rasterizer and the bird's-eye renderer of one mesh and of a project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshBirdsEye.h"
#include "elev/HMeshLineBuffer.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMeshRender.h"
#include "tests/coord/ToolRunner.h"
#include "tests/elev/HMeshMgrTestKit.h"

namespace {

// The DIBs of these tests are single blocks of header, palette and pixels, so one free releases
// the lot. CoordinateDib allocates with calloc, and the results of HMeshNewDib go to the same
// deleter; delete would not match either.
struct DibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};
using Dib = std::unique_ptr<BITMAPINFOHEADER, DibFree>;

// The rows and columns a fill touches in a w x h index buffer (rows from the top).
struct Touched {
  // top and left start very large and bottom and right at -1, so the first touched pixel sets all
  // four. With count 0 the limits still hold these start values and mean nothing.
  int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1, count = 0;
};
// Counts a pixel as touched when its value is 0 or more, so the buffer must be filled with -1 and
// the fill value must not be negative. Picture row y is read from memory row h - 1 - y.
Touched Extent(const std::vector<int32_t>& buffer, int w, int h) {
  Touched t;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (buffer[static_cast<size_t>(h - 1 - y) * w + x] >= 0) {
        t.top = std::min(t.top, y), t.bottom = std::max(t.bottom, y);
        t.left = std::min(t.left, x), t.right = std::max(t.right, x);
        ++t.count;
      }
  return t;
}

TEST(HMeshQuadFill, SquareFillsItsRowsAndOneColumnPastTheRightEdge) {
  const int w = 40, h = 40;
  std::vector<int32_t> buffer(static_cast<size_t>(w) * h, -1);
  const HQuadCorner square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // The stride is in bytes: 40 pixels of four bytes give 160, although the buffer itself is
  // counted in int32_t.
  FillQuadValue(buffer.data(), w * 4, w, h, square, 7);
  const Touched t = Extent(buffer, w, h);
  // Corners at 0 and 10 give rows 0 to 9 but columns 0 to 11: the row of the bottom corners is
  // left out, while the right side reaches one column past its corner.
  EXPECT_EQ(t.top, 0);
  EXPECT_EQ(t.bottom, 9);
  EXPECT_EQ(t.left, 0);
  EXPECT_EQ(t.right, 11);
  // The count equals rows times columns, 120, which shows that the touched rectangle has no holes.
  // The four limits alone would not show that.
  EXPECT_EQ(t.count, 10 * 12);
  // The rows are stored bottom first: picture row 0 is the last memory row.
  EXPECT_EQ(buffer[static_cast<size_t>(h - 1) * w], 7);
}

TEST(HMeshQuadFill, FacetsBeyondThePictureAreCutAtItsEdges) {
  const int w = 30, h = 20;
  // Above the top: drawn from row 0 as if the picture went on upwards.
  std::vector<int32_t> tall(static_cast<size_t>(w) * 60, -1), cut(static_cast<size_t>(w) * h, -1);
  const HQuadCorner up[4] = {{2, -15}, {20, -10}, {25, 12}, {4, 10}};
  HQuadCorner shifted[4];
  // The offset 40 is the tall picture's 60 rows less the 20 of the cut one. It moves the highest
  // corner from -15 to 25 and the lowest from 12 to 52, so the tall fill needs no cutting and can
  // serve as the reference.
  for (int k = 0; k < 4; ++k) shifted[k] = {up[k].x, up[k].y + 40};
  FillQuadValue(cut.data(), w * 4, w, h, up, 1);
  FillQuadValue(tall.data(), w * 4, w, 60, shifted, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(cut[static_cast<size_t>(h - 1 - y) * w + x], tall[static_cast<size_t>(59 - (y + 40)) * w + x])
          << x << "," << y;
  // Below the bottom: stops at the last row.
  std::vector<int32_t> low(static_cast<size_t>(w) * h, -1);
  // The lower corners lie at row 50 of a picture with 20 rows. Without the cut the fill would
  // write in front of the buffer, because lower picture rows have lower addresses.
  const HQuadCorner down[4] = {{2, 5}, {20, 5}, {20, 50}, {2, 50}};
  FillQuadValue(low.data(), w * 4, w, h, down, 1);
  const Touched t = Extent(low, w, h);
  EXPECT_EQ(t.top, 5);
  EXPECT_EQ(t.bottom, h - 1);
}

TEST(HMeshQuadFill, ColourFillWritesBlueGreenRed) {
  const int w = 8, h = 8;
  // Eight pixels of 24 bits take 24 bytes, already a multiple of four, so the rows carry no
  // padding here.
  const int stride = static_cast<int>(HMeshDibStride(w, 24));
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * h, 0);
  const HQuadCorner q[4] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  // The colour holds blue in its high byte and red in its low byte, the layout of COLORREF.
  // 0x112233 is therefore stored as 0x11, 0x22, 0x33, the byte order of a 24-bit DIB.
  FillQuadColor(bits.data(), stride, w, h, q, 0x112233);
  // Picks the pixel at column 3, row 2 from the top, well inside the quad: 24 * 5 + 9 = byte 129.
  const uint8_t* p = bits.data() + static_cast<size_t>(stride) * (h - 1 - 2) + 3 * 3;
  EXPECT_EQ(p[0], 0x11);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x33);
  // Byte 0 belongs to the bottom left pixel, which lies outside the quad and must keep its zero.
  EXPECT_EQ(bits[0], 0);
}

TEST(HMeshQuadFill, ActiveEdgesPairAndLeave) {
  const HQuadCorner q[4] = {{0, 0}, {10, 2}, {12, 20}, {-4, 16}};
  HQuadEdge made[2];
  // Both edges leave corner 0: the first goes back round the quad to corner 3, the second on to
  // corner 1. The index has to wrap, since corner 0 has no predecessor by plain subtraction.
  MakeQuadEdges(4, q, 0, made);
  EXPECT_EQ(made[0].to, 3);
  EXPECT_EQ(made[1].to, 1);
  // Slopes are the x step per row in 1/256 pixel. From (0, 0) to (-4, 16) that is -1024 / 16 =
  // -64, and from (0, 0) to (10, 2) it is 2560 / 2 = 1280.
  EXPECT_EQ(made[0].slope, -4 * 256 / 16);
  EXPECT_EQ(made[1].slope, 10 * 256 / 2);
  HQuadEdge active[4] = {made[0], made[1]};
  int count = 2;
  HQuadEdge back;
  // The edge is given from 1 to 0, while the active one runs from 0 to 1. The search must match
  // both directions, because a side can be reached from either of its ends.
  back.from = 1, back.to = 0;
  EXPECT_EQ(FindActiveEdge(count, active, back), 1);
  // Removal closes the gap: the edge to corner 1 moves from slot 1 to slot 0, and the slot left
  // over gets -1 at both ends so that it no longer names a corner.
  RemoveActiveEdge(&count, active, 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(active[0].to, 1);
  EXPECT_EQ(active[1].from, -1);
  EXPECT_EQ(active[1].to, -1);
}

TEST(HMeshQuadTexel, CornersTakeTheBlockCorners) {
  const HQuadCorner q[4] = {{10, 10}, {12, 40}, {45, 38}, {40, 8}};
  HQuadTexture map;
  // 9 and 4 are the last column and row of the block, not its size. Columns run along the side
  // from corner 0 to corner 3, rows along the side from corner 0 to corner 1.
  SetQuadTexture(&map, q, 9, 4);
  struct Case {
    int corner, column, row;
  } const cases[] = {{0, 0, 0}, {3, 9, 0}, {1, 0, 4}, {2, 9, 4}};
  for (const Case& c : cases) {
    int column = -1, row = -1;
    EXPECT_EQ(QuadTexel(map, q[c.corner].x, q[c.corner].y, &column, &row), 1) << c.corner;
    EXPECT_EQ(column, c.column) << c.corner;
    EXPECT_EQ(row, c.row) << c.corner;
  }
  int column, row;
  // A point far outside the quad returns 0. The uninitialised column and row are not read
  // afterwards, so the test demands nothing of them.
  EXPECT_EQ(QuadTexel(map, 200, -150, &column, &row), 0);
  EXPECT_EQ(QuadTexel(map, 27, 24, &column, &row), 1);
}

// A 24-bit or 8-bit DIB whose pixel (x, y) (y from the bottom) names its column and row.
Dib CoordinateDib(int w, int h, int bits) {
  const uint32_t stride = HMeshDibStride(w, bits);
  // An 8-bit DIB has 256 palette entries of four bytes between header and pixels, a 24-bit one has
  // none. The pixel pointer below depends on this size.
  const size_t palette = bits == 8 ? 256 * 4 : 0;
  // calloc leaves the unset header fields at zero, which means uncompressed pixels and, at 8 bits,
  // a full palette of 256 entries.
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + palette + stride * h));
  dib->biSize = sizeof(BITMAPINFOHEADER);
  dib->biWidth = w, dib->biHeight = h, dib->biPlanes = 1, dib->biBitCount = static_cast<uint16_t>(bits);
  uint8_t* table = reinterpret_cast<uint8_t*>(dib) + sizeof(BITMAPINFOHEADER);
  for (int k = 0; bits == 8 && k < 256; ++k) table[4 * k] = static_cast<uint8_t>(k), table[4 * k + 2] = 200;
  uint8_t* px = table + palette;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px + static_cast<size_t>(stride) * y;
      // Values are cut to a byte, so a pixel names its place only while its coordinates, or at 8
      // bits their sum, stay below 256. The largest here is 100, and at 8 bits 19 + 9 = 28.
      if (bits == 24) p[3 * x] = static_cast<uint8_t>(x), p[3 * x + 1] = static_cast<uint8_t>(y), p[3 * x + 2] = 9;
      else p[x] = static_cast<uint8_t>(x + y);
    }
  return Dib(dib);
}

TEST(HMeshTextureBlock, BlocksShareTheirEdges) {
  const Dib dib = CoordinateDib(101, 101, 24);
  HTextureBlockBuffer buffer;
  int bw = 0, bh = 0;
  // 101 pixels have 100 steps between them, so ten blocks take ten steps each. Block 0 covers
  // pixels 0 to 10 and block 1 starts again at 10, hence 11 pixels a side.
  const uint8_t* b = GetTextureBlock(dib.get(), 0, 0, 10, 10, &bw, &bh, &buffer);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bw, 11);
  EXPECT_EQ(bh, 11);
  EXPECT_EQ(b[0], 0);
  // Block rows are packed without padding: 11 pixels make 33 bytes, not the 36 of a DIB row. This
  // index is the last pixel of the block, (10, 10).
  EXPECT_EQ(b[(11 * 10 + 10) * 3], 10);
  EXPECT_EQ(b[(11 * 10 + 10) * 3 + 1], 10);
  // The buffer grows with at least 4096 bytes to spare. The next block has the same size, so it
  // must fit without another allocation; b then points into the same storage and the first block's
  // contents are gone.
  const size_t held = buffer.bytes.size();
  EXPECT_GE(held, 11u * 11 * 3 + 4096);
  b = GetTextureBlock(dib.get(), 9, 9, 10, 10, &bw, &bh, &buffer);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bw, 11);
  EXPECT_EQ(bh, 11);
  EXPECT_EQ(b[0], 90);
  EXPECT_EQ(b[1], 90);
  EXPECT_EQ(b[(11 * 10 + 10) * 3], 100);
  EXPECT_EQ(b[(11 * 10 + 10) * 3 + 1], 100);
  EXPECT_EQ(buffer.bytes.size(), held);  // reused
}

TEST(HMeshTextureBlock, EightBitBlocksGoThroughThePalette) {
  const Dib dib = CoordinateDib(20, 10, 8);
  HTextureBlockBuffer buffer;
  int bw = 0, bh = 0;
  // The 19 steps across do not divide by two: the second block starts at 19 / 2 = 9 and runs to
  // the last column, 19. With a single row of blocks the full height of 10 is returned.
  const uint8_t* b = GetTextureBlock(dib.get(), 1, 0, 2, 1, &bw, &bh, &buffer);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(bw, 11);  // columns 9..19
  EXPECT_EQ(bh, 10);
  EXPECT_EQ(b[0], 9);  // index 9 + 0 -> blue 9
  // Red 200 comes from the palette, not from the index, so the block has already been turned into
  // three bytes a pixel.
  EXPECT_EQ(b[2], 200);
  Dib other = CoordinateDib(4, 4, 24);
  // Changing the depth in the header is enough to have the DIB refused; the pixels behind it stay
  // in the 24-bit layout.
  other->biBitCount = 32;
  EXPECT_EQ(GetTextureBlock(other.get(), 0, 0, 1, 1, &bw, &bh, &buffer), nullptr);
  // Blocks are counted from 0, so column 2 of 2 is one past the end and gives null.
  EXPECT_EQ(GetTextureBlock(dib.get(), 2, 0, 2, 1, &bw, &bh, &buffer), nullptr);
}

TEST(HMeshDepthOrder, SmallestDepthFirst) {
  const double depth[5] = {3.0, -1.0, 7.5, -1.0, 0.0};
  std::vector<int64_t> order = {0, 1, 2, 3, 4};
  // CompareDepth takes pointers to indices and looks the depths up in the table, and its result is
  // negative, zero or positive as qsort expects. The lambda turns that into the less-than
  // std::sort needs.
  std::sort(order.begin(), order.end(),
            [&](const int64_t& a, const int64_t& b) { return CompareDepth(&a, &b, depth) < 0; });
  // Meshes 1 and 3 share the depth -1 and std::sort does not keep the order of equals, so either
  // may come first. The rest is fixed: 4 at 0.0, 0 at 3.0, 2 at 7.5.
  EXPECT_TRUE(order[0] == 1 || order[0] == 3);
  EXPECT_EQ(order[2], 4);
  EXPECT_EQ(order[4], 2);
  const int64_t a = 0, b = 2, c = 1, d = 3;
  EXPECT_EQ(CompareDepth(&b, &a, depth), 1);
  EXPECT_EQ(CompareDepth(&a, &b, depth), -1);
  EXPECT_EQ(CompareDepth(&c, &d, depth), 0);
}

// ---- the renderer --------------------------------------------------------------------

// A camera straight down on the target (no perspective).
std::unique_ptr<H3DCamera> DownCamera(const _FPOINT& target = _FPOINT(0, 0, 0)) {
  auto camera = std::make_unique<H3DCamera>();
  // The leading 0 gives the view without perspective; the tests that pass 1 or 40000 there assert
  // that Perspective is 1. The second argument is the angle down from the horizon, pi / 2 for
  // straight down.
  camera->SetView(0, std::numbers::pi / 2, 0, target, 0.1, 0.1, 2.0, 1.0);
  return camera;
}

// One mesh in a project, seen straight down, and the view box that shows it.
struct DownView {
  // Declared before the project that holds a raw pointer to it, so the mesh is destroyed after the
  // project.
  std::unique_ptr<KvtHMesh> owned;
  std::unique_ptr<MeshProjectOver> over;
  std::unique_ptr<H3DCamera> lens = DownCamera();
  _FRECT frame;
  bool ok = false;
  // Lets a test unpack the view with a structured binding. project and box are references, so a
  // change to box changes frame. Moving a DownView would leave box bound to the old object's
  // frame; the tests build it in place.
  struct Parts {
    KvtHMesh* mesh;
    KvtHMeshMgr& project;
    H3DCamera* camera;
    _FRECT& box;
  };
  explicit DownView(std::unique_ptr<KvtHMesh> m)
      : owned(std::move(m)), over(std::make_unique<MeshProjectOver>(std::vector<KvtHMesh*>{owned.get()})),
        parts{owned.get(), over->project, lens.get(), frame} {
    // The gtest ASSERT macros return from the function and cannot be used in a constructor, so the
    // result is kept for the test to assert before it uses the box.
    ok = over->project.GetBirdsEyeBounds(*lens, &frame) == 1;
  }
  // Must stay the last member: members are initialised in the order of declaration, and parts
  // takes its values from owned, over, lens and frame.
  Parts parts;
};

// Blue at 0 m, red at 100 m, no shading.
void TwoStops(HColorMap* map) {
  // The braces zero the fields of the stops that are not set below.
  __HCOLORMAP stops[2] = {};
  stops[0].Color = 0xFF0000, stops[0].Height = 0;
  stops[1].Color = 0x0000FF, stops[1].Height = 100;
  map->SetColorMap(stops, 2);
  // Ground below this height gets its plain colour, so a cut far above the meshes turns shading
  // off. FlatMeshSeenFromAboveTakesItsShadedColour lowers it to -9999 to turn shading on again.
  map->ShadowCutHeight = 1e9;
}

// Returns red in the low byte and blue in the high one, the layout of the colours in HColorMap, so
// both can be compared directly. The DIB must have 24 bits and the pixel must lie inside it, as
// nothing is checked here.
uint32_t PixelAt(const BITMAPINFOHEADER* dib, int x, int yFromTop) {
  const int h = std::abs(dib->biHeight);
  const uint8_t* p = HMeshDibBits(dib) + static_cast<size_t>(HMeshDibStride(dib->biWidth, 24)) * (h - 1 - yFromTop) + 3 * x;
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

TEST(HMeshBirdsEye, SampleGridFollowsTheMeshOnThePicture) {
  struct Case {
    int cells;
    double boxScale;  // view box over the mesh's projected box
    int expected;
  } const cases[] = {
      {3, 1.0, 5},      // 3 x 3 cells: 5 x 5 samples whatever its size
      {50, 1000.0, 6},  // a few pixels: 4 + 2 samples a side
      {50, 1.0, 52},    // 100 pixels: 50 samples, capped by the cells
  };
  for (const Case& c : cases) {
    auto mesh = MgrTestMesh(1, _FRECT(0, 0, 100, 100), c.cells, c.cells, 10);
    MeshProjectOver over({mesh.get()});
    auto camera = DownCamera();
    _FRECT box;
    ASSERT_EQ(over.project.GetBirdsEyeBounds(*camera, &box), 1);
    const double cx = (box.x1 + box.x2) / 2, cy = (box.y1 + box.y2) / 2;
    // Scales the view box about its centre, so a larger box makes the mesh smaller on the picture
    // but keeps it in the middle.
    const double hw = (box.x2 - box.x1) / 2 * c.boxScale, hh = (box.y2 - box.y1) / 2 * c.boxScale;
    const _FRECT view(cx - hw, cy - hh, cx + hw, cy + hh);
    Dib picture(HMeshNewDib(100, 100, 24, 0));
    HColorMap colours;
    H3DLineBuffer lines;
    EXPECT_EQ(mesh->DrawBirdsEye(picture.get(), view, camera.get(), colours, MeshNeighbours{}, &over.project,
                                 nullptr, &lines, nullptr, nullptr),
              1);
    // The line buffer shows the size of the grid, which is the samples on the mesh plus one on
    // either side: 3 + 2 = 5, 4 + 2 = 6 and 50 + 2 = 52.
    EXPECT_EQ(lines.GetCols(), c.expected) << c.cells;
    EXPECT_EQ(lines.GetRows(), c.expected) << c.cells;
  }
}

TEST(HMeshBirdsEye, MeshesOfOneRowOrColumnAreRefused) {
  for (const auto& size : {std::pair{1, 5}, std::pair{5, 1}}) {
    auto mesh = MgrTestMesh(1, _FRECT(0, 0, 100, 100), size.first, size.second, 10);
    auto camera = DownCamera();
    // Every byte is 0x55, so a single painted pixel at the probe would show. A refused mesh must
    // return 0 and leave the picture as it was.
    Dib picture(HMeshNewDib(20, 20, 24, 0x55));
    HColorMap colours;
    EXPECT_EQ(mesh->DrawBirdsEye(picture.get(), _FRECT(-60, -60, 60, 60), camera.get(), colours, MeshNeighbours{},
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(PixelAt(picture.get(), 10, 10), 0x555555u);
  }
}

TEST(HMeshBirdsEye, FlatMeshSeenFromAboveTakesItsShadedColour) {
  DownView view(MgrTestMesh(1, _FRECT(0, 0, 100, 100), 10, 10, 50));
  ASSERT_TRUE(view.ok);
  auto& [mesh, project, camera, box] = view.parts;
  Dib picture(HMeshNewDib(64, 64, 24, 0));
  HColorMap colours;
  TwoStops(&colours);
  // TwoStops has just switched shading off; the height of 50 m must lie above the cut for the
  // shade to apply.
  colours.ShadowCutHeight = -9999;
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), box, camera, colours, MeshNeighbours{}, &project, nullptr,
                               nullptr, nullptr, nullptr),
            1);
  // The renderer has set the camera's light; a flat triangle's shade.
  _FPOINT n;
  // Three points of the plane at height 50 give the normal of the flat mesh. This has to follow
  // the drawing, since Shade depends on the light set there.
  camera->Normal3(0, 0, 50, 0, 1, 50, 1, 1, 50, &n);
  const unsigned v = static_cast<unsigned>(camera->Shade(n));
  BYTE r, g, b;
  colours.GetColor(50, &r, &g, &b);
  // Shading multiplies a channel by the shade and drops eight bits: 200 at a shade of 128 becomes
  // 100. The shift rounds down, so the test must do the same to match exactly.
  const uint32_t expected = ((r * v) >> 8) | (((g * v) >> 8) << 8) | (((b * v) >> 8) << 16);
  EXPECT_EQ(PixelAt(picture.get(), 32, 32), expected);
  EXPECT_EQ(PixelAt(picture.get(), 20, 40), expected);
}

TEST(HMeshBirdsEye, TransparentSeaLeavesPictureAndIndexBufferAlone) {
  std::vector<int32_t> cells(100, kHMeshNoData);
  auto mesh = MgrTestMeshOf(1, _FRECT(0, 0, 100, 100), 10, 10, cells);
  // No cell has a height to take a range from, so the range is set by hand before the project is
  // asked for its bounds.
  mesh->SetMinMax(0, 0);
  MeshProjectOver over({mesh.get()});
  auto camera = DownCamera();
  _FRECT box;
  ASSERT_EQ(over.project.GetBirdsEyeBounds(*camera, &box), 1);
  box = _FRECT(box.x1 - 10, box.y1 - 10, box.x2 + 10, box.y2 + 10);
  HColorMap colours;
  // The high byte 0x80 marks the sea as transparent. The colour below it is blue, which would show
  // at once if it were painted.
  colours.ColorSea = 0x80FF0000;
  Dib picture(HMeshNewDib(40, 40, 24, 0x21));
  H3DLineBuffer lines;
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), box, camera.get(), colours, MeshNeighbours{}, &over.project, nullptr,
                               &lines, nullptr, nullptr),
            1);
  EXPECT_EQ(PixelAt(picture.get(), 20, 20), 0x212121u);
  // Samples over a transparent sea must not be marked as drawn either, or lines taken from this
  // buffer would run across ground that is not there.
  for (int x = 0; x < lines.GetCols(); ++x)
    for (int y = 0; y < lines.GetRows(); ++y) EXPECT_EQ(lines.GetMask(x, y), 0);
  // An opaque sea is painted in its colour.
  colours.ColorSea = 0x00FF00;
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), box, camera.get(), colours, MeshNeighbours{}, &over.project, nullptr,
                               nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(PixelAt(picture.get(), 20, 20), 0x00FF00u);
}

TEST(HMeshBirdsEye, SamplesBeyondTheNearLimitPaintNothing) {
  auto mesh = MgrTestMesh(1, _FRECT(0, 0, 100, 100), 10, 10, 0);
  MeshProjectOver over({mesh.get()});
  H3DCamera camera;
  camera.SetView(1, std::numbers::pi / 4, 0, _FPOINT(50, 50, 0), 0.5, 0.5, 2.0, 1.0);
  ASSERT_EQ(camera.Perspective, 1);
  // The near limit lies two cells in front of the perspective depth: with
  // cells of a kilometre every sample is beyond it.
  mesh->SetUPP(1000);
  Dib picture(HMeshNewDib(40, 40, 24, 0x21));
  HColorMap colours;
  H3DLineBuffer lines;
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), _FRECT(-60, -60, 60, 60), &camera, colours, MeshNeighbours{},
                               &over.project, nullptr, &lines, nullptr, nullptr),
            1);
  for (int x = 0; x < lines.GetCols(); ++x)
    for (int y = 0; y < lines.GetRows(); ++y) EXPECT_EQ(lines.GetMask(x, y), 0) << x << "," << y;
  // With cells of a metre the part north of the target shows.
  mesh->SetUPP(1);
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), _FRECT(-1, -1, 1, 1), &camera, colours, MeshNeighbours{},
                               &over.project, nullptr, &lines, nullptr, nullptr),
            1);
  // The exact number depends on the projection, so it is enough that some sample is marked. The
  // first drawing left the buffer without marks, so these come from the second.
  int seen = 0;
  for (int x = 0; x < lines.GetCols(); ++x)
    for (int y = 0; y < lines.GetRows(); ++y) seen += lines.GetMask(x, y);
  EXPECT_GT(seen, 0);
}

// A texture whose left half is green and right half red.
Dib GreenRedTexture(int w, int h) {
  Dib texture(HMeshNewDib(w, h, 24, 0));
  uint8_t* t = HMeshDibBits(texture.get());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = t + static_cast<size_t>(HMeshDibStride(w, 24)) * y + 3 * x;
      // Blue is left at the zero of the new DIB. Green is byte 1 and red byte 2; with a width of
      // 64, columns 0 to 31 are green.
      p[1] = x < w / 2 ? 255 : 0, p[2] = x < w / 2 ? 0 : 255;
    }
  return texture;
}

TEST(HMeshBirdsEye, TextureCoversTheQuads) {
  DownView view(MgrTestMesh(1, _FRECT(0, 0, 100, 100), 8, 8, 0));
  ASSERT_TRUE(view.ok);
  auto& [mesh, project, camera, box] = view.parts;
  const Dib texture = GreenRedTexture(64, 64);
  Dib picture(HMeshNewDib(64, 64, 24, 0));
  HColorMap colours;
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), box, camera, colours, MeshNeighbours{}, &project,
                               texture.get(), nullptr, nullptr, nullptr),
            1);
  // The seam falls at column 32 of 64. Both probes keep 22 columns away from it, so a small shift
  // in sampling cannot change the result.
  const uint32_t left = PixelAt(picture.get(), 10, 30), right = PixelAt(picture.get(), 54, 30);
  EXPECT_EQ(left & 0xFF, 0u);
  // The light scales the texel, so green is tested against a lower limit instead of 255, while the
  // channels that are zero in the texture stay exactly zero.
  EXPECT_GT((left >> 8) & 0xFF, 100u);
  EXPECT_GT(right & 0xFF, 100u);
  EXPECT_EQ((right >> 8) & 0xFF, 0u);
}

TEST(HMeshBirdsEye, TopViewDarkensTheGroundThePictureDoesNotShow) {
  DownView view(MgrTestMesh(1, _FRECT(0, 0, 100, 100), 20, 20, 0));
  ASSERT_TRUE(view.ok);
  auto& [mesh, project, camera, box] = view.parts;
  // box refers to the frame in view, which the constructor has already filled, so the bounds must
  // not be asked for again after this.
  box.x2 = (box.x1 + box.x2) / 2;  // the picture shows the west half only
  HColorMap colours;
  TwoStops(&colours);
  // The picture is half as wide as high, like the half of the mesh it shows. The top view is
  // square because it covers the whole mesh: column 5 lies in the west half, column 35 in the
  // east.
  Dib picture(HMeshNewDib(40, 80, 24, 0)), top(HMeshNewDib(40, 40, 24, 0));
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), box, camera, colours, MeshNeighbours{}, &project, nullptr,
                               nullptr, top.get(), nullptr),
            1);
  EXPECT_EQ(PixelAt(top.get(), 5, 20), 0xFF0000u);  // seen: blue at full brightness
  EXPECT_EQ(PixelAt(top.get(), 35, 20), 0x7F0000u);  // beyond the picture: halved
}

// ---- the project's picture ---------------------------------------------------------------

TEST(HMeshMgrBirdsEye, CoarserMeshesAreDrawnFirstWhateverTheirDepth) {
  // The fine mesh lies below the coarse one (farther from the camera) yet is drawn last.
  auto coarse = MgrTestMesh(1, _FRECT(0, 0, 100, 100), 10, 10, 100);
  // Both meshes have the same extent and cell count, so the unit set here is what makes one
  // coarser than the other.
  coarse->SetUPP(50);
  auto fine = MgrTestMesh(1, _FRECT(0, 0, 100, 100), 10, 10, 0);
  fine->SetUPP(10);
  // Runs with the meshes listed in either order, so a result that merely followed the list would
  // fail once.
  for (int flip = 0; flip < 2; ++flip) {
    MeshProjectOver over(flip ? std::vector<KvtHMesh*>{fine.get(), coarse.get()}
                              : std::vector<KvtHMesh*>{coarse.get(), fine.get()});
    auto camera = DownCamera();
    _FRECT box;
    ASSERT_EQ(over.project.GetBirdsEyeBounds(*camera, &box), 1);
    HColorMap colours;
    TwoStops(&colours);
    Dib picture(HMeshNewDib(32, 32, 24, 0));
    // From above, the coarse mesh at 100 m is nearer to the camera. Sorting by depth alone would
    // draw it last and leave the pixel red.
    EXPECT_EQ(over.project.DrawBirdsEye(picture.get(), box, camera.get(), &colours, nullptr, 1, nullptr, nullptr,
                                        nullptr),
              1);
    EXPECT_EQ(PixelAt(picture.get(), 16, 16), 0xFF0000u) << flip;  // blue: 0 m, the fine mesh
  }
}

TEST(HMeshMgrBirdsEye, BackgroundRowsOfPictureAndTopView) {
  // A mesh of absent cells draws nothing over the gradient.
  std::vector<int32_t> cells(16, kHMeshAbsent);
  auto mesh = MgrTestMeshOf(1, _FRECT(0, 0, 100, 100), 4, 4, cells);
  MeshProjectOver over({mesh.get()});
  auto camera = DownCamera();
  HColorMap colours;
  // Red 255 at the top and black at the bottom give a middle of 127.5 on three rows. The picture
  // rounds it up to 128 and the top view down to 127, so the two expectations differ on purpose.
  colours.ColorTop = 0x0000FF, colours.ColorBottom = 0x000000;
  Dib picture(HMeshNewDib(4, 3, 24, 0)), top(HMeshNewDib(4, 3, 24, 0));
  ASSERT_EQ(over.project.DrawBirdsEye(picture.get(), _FRECT(-60, -60, 60, 60), camera.get(), &colours, nullptr, 0,
                                      nullptr, top.get(), nullptr),
            1);
  EXPECT_EQ(PixelAt(picture.get(), 1, 1) & 0xFF, 128u);
  EXPECT_EQ(PixelAt(top.get(), 1, 1) & 0xFF, 127u);
  EXPECT_EQ(PixelAt(picture.get(), 1, 0) & 0xFF, 255u);
  EXPECT_EQ(PixelAt(picture.get(), 1, 2) & 0xFF, 0u);
  // keepBackground leaves them as they were.
  Dib kept(HMeshNewDib(4, 3, 24, 0x33));
  over.project.DrawBirdsEye(kept.get(), _FRECT(-60, -60, 60, 60), camera.get(), &colours, nullptr, 1, nullptr,
                            nullptr, nullptr);
  EXPECT_EQ(PixelAt(kept.get(), 1, 1), 0x333333u);
}

TEST(HMeshMgrBirdsEye, TextureIsCutToEachMesh) {
  // Two meshes side by side; the texture's left half green, right half red:
  // each mesh shows only its own half.
  auto west = MgrTestMesh(1, _FRECT(0, 0, 100, 100), 8, 8, 0);
  auto east = MgrTestMesh(1, _FRECT(100, 0, 200, 100), 8, 8, 0);
  MeshProjectOver over({west.get(), east.get()});
  auto camera = DownCamera();
  _FRECT box;
  ASSERT_EQ(over.project.GetBirdsEyeBounds(*camera, &box), 1);
  // Neither side matches the picture or the meshes. The texture is spread over the extent of the
  // project, so the mesh from 0 to 100 of 200 takes columns 0 to 499.
  const Dib texture = GreenRedTexture(1000, 10);
  HColorMap colours;
  Dib picture(HMeshNewDib(80, 40, 24, 0));
  ASSERT_EQ(over.project.DrawBirdsEye(picture.get(), box, camera.get(), &colours, texture.get(), 1, nullptr,
                                      nullptr, nullptr),
            1);
  // The meshes meet at column 40. Both loops stay three columns away from it and come close to the
  // outer edges as well.
  for (int x : {2, 20, 37}) {
    const uint32_t p = PixelAt(picture.get(), x, 20);
    EXPECT_EQ(p & 0xFF, 0u) << x;
    EXPECT_GT((p >> 8) & 0xFF, 100u) << x;
  }
  for (int x : {43, 60, 77}) {
    const uint32_t p = PixelAt(picture.get(), x, 20);
    EXPECT_GT(p & 0xFF, 100u) << x;
    EXPECT_EQ((p >> 8) & 0xFF, 0u) << x;
  }
}

TEST(HMeshMgrBirdsEye, EightBitTexturesGoThroughTheirPalette) {
  DownView view(MgrTestMesh(1, _FRECT(0, 0, 100, 100), 8, 8, 0));
  ASSERT_TRUE(view.ok);
  auto& [mesh, project, camera, box] = view.parts;
  Dib texture = CoordinateDib(16, 16, 8);  // index x + y; entry k is blue k, red 200
  HColorMap colours;
  colours.ShadowLevel = 1.0;  // no shading: ambient light alone
  Dib picture(HMeshNewDib(32, 32, 24, 0));
  ASSERT_EQ(project.DrawBirdsEye(picture.get(), box, camera, &colours, texture.get(), 1, nullptr, nullptr,
                                      nullptr),
            1);
  const uint32_t p = PixelAt(picture.get(), 16, 16);
  EXPECT_EQ(p & 0xFF, 199u);  // red 200 x 255 >> 8
  EXPECT_EQ((p >> 8) & 0xFF, 0u);
  // The middle of a 16 x 16 texture has an index of about 15, which the light turns into 15 * 255
  // >> 8 = 14. The limits are wide because the exact texel depends on the sampling.
  EXPECT_GT((p >> 16) & 0xFF, 5u);
  EXPECT_LT((p >> 16) & 0xFF, 26u);
}

// The outer value of the progress adapter falls back once for every new pass.
int PassesSeen(const StepLog& log) {
  // An empty log has no pass, otherwise the first has begun with the first step. Outer values of
  // 0, 50, 100, 0, 50 fall once and count as two passes.
  int passes = log.steps.empty() ? 0 : 1;
  for (size_t k = 1; k < log.steps.size(); ++k)
    if (log.steps[k].first < log.steps[k - 1].first) ++passes;
  return passes;
}

TEST(HMeshMgrBirdsEye, LineBufferDrawsEveryMeshASecondTime) {
  auto a = MgrTestMesh(1, _FRECT(0, 0, 100, 100), 8, 8, 10);
  auto b = MgrTestMesh(1, _FRECT(100, 0, 200, 100), 8, 8, 20);
  MeshProjectOver over({a.get(), b.get()});
  auto camera = DownCamera();
  _FRECT box;
  ASSERT_EQ(over.project.GetBirdsEyeBounds(*camera, &box), 1);
  HColorMap colours;
  Dib picture(HMeshNewDib(60, 30, 24, 0));
  StepLog once, twice;
  over.project.DrawBirdsEye(picture.get(), box, camera.get(), &colours, nullptr, 0, nullptr, nullptr, &once);
  H3DLineBuffer lines;
  // The line buffer is the one argument that differs in effect from the first call, so the extra
  // pass in the log is due to it.
  over.project.DrawBirdsEye(picture.get(), box, camera.get(), &colours, nullptr, 0, &lines, nullptr, &twice);
  EXPECT_EQ(PassesSeen(once), 1);
  EXPECT_EQ(PassesSeen(twice), 2);
  // 8 cells and the two border samples: the buffer has the grid of one mesh, not of both together.
  EXPECT_EQ(lines.GetCols(), 10);
}

}  // namespace

namespace {

// A flat sea-level mesh 20 km a side seen obliquely in perspective: every
// sample is drawn lowered by d^2 / 2R, d its ground distance from the
// target, so a far corner sinks below where a flat earth would show it.
TEST(HMeshBirdsEye, EarthCurvatureLowersFarSamples) {
  auto mesh = MgrTestMesh(1, _FRECT(0, 0, 20000, 20000), 20, 20, 0);
  MeshProjectOver over({mesh.get()});
  _FRECT extent, L;
  mesh->GetExtent(&extent);
  // The renderer works in the project's local coordinates, so the target and the expected samples
  // below are taken from the converted extent.
  over.project.RectToLocal(extent, &L);
  const _FPOINT target((L.x1 + L.x2) / 2, (L.y1 + L.y2) / 2, 0);
  H3DCamera camera;
  camera.SetView(40000, std::numbers::pi / 6, 0, target, 0.6, 0.6, 2.0, 1.0);
  ASSERT_EQ(camera.Perspective, 1);
  camera.EarthRadius = 200000;  // a small planet makes the drop hundreds of metres
  const double R = camera.EarthRadius;
  _FRECT box;
  ASSERT_EQ(over.project.GetBirdsEyeBounds(camera, &box), 1);
  const int W = 200, H = 200;
  Dib picture(HMeshNewDib(W, H, 24, 0));
  HColorMap colours;
  H3DLineBuffer lines;
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), box, &camera, colours, MeshNeighbours{}, &over.project, nullptr,
                               &lines, nullptr, nullptr),
            1);
  const int cols = lines.GetCols(), rows = lines.GetRows();
  // Sample positions are divided by cols - 3, so a very small grid would break the formula below.
  ASSERT_GE(cols, 6);
  // Projects a point and scales it from the view box to pixels. y is not turned over, so it is
  // counted in the same direction as the values of GetScreen.
  auto onPicture = [&](const _FPOINT& p) {
    _FPOINT s;
    camera.Project(p, &s);
    return std::pair{W * (s.x - box.x1) / (box.x2 - box.x1), H * (s.y - box.y1) / (box.y2 - box.y1)};
  };
  double farthest = -1, dropPx = 0;
  for (int j = 1; j <= rows - 2; ++j)
    for (int i = 1; i <= cols - 2; ++i) {
      // Samples 1 to cols - 2 span the mesh from edge to edge, and the outer ring is skipped. With
      // 22 columns, sample 1 lies at 0 / 19 and sample 20 at 19 / 19 of the width.
      const double x = L.x1 + (L.x2 - L.x1) * (i - 1) / (cols - 3), y = L.y1 + (L.y2 - L.y1) * (j - 1) / (rows - 3);
      const double d2 = (x - target.x) * (x - target.x) + (y - target.y) * (y - target.y);
      const auto curved = onPicture(_FPOINT(x, y, -d2 / (2 * R)));
      const POINT got = lines.GetScreen(i, j);
      // GetScreen gives whole pixels, so up to one pixel of difference is rounding.
      EXPECT_NEAR(got.x, curved.first, 1.0) << i << "," << j;
      EXPECT_NEAR(got.y, curved.second, 1.0) << i << "," << j;
      if (d2 > farthest) {
        farthest = d2;
        dropPx = std::hypot(curved.first - onPicture(_FPOINT(x, y, 0)).first,
                            curved.second - onPicture(_FPOINT(x, y, 0)).second);
      }
    }
  // At about 14 km the drop is 500 m: several pixels on this picture.
  EXPECT_NEAR(std::sqrt(farthest), 14142, 1);
  // The drop must be clearly larger than the tolerance of one pixel above, or the loop would also
  // accept a flat earth.
  EXPECT_GT(dropPx, 3);
  // Seen straight down without perspective nothing is lowered.
  auto down = DownCamera(target);
  down->EarthRadius = R;
  // The box of the oblique camera does not fit this one, so it is computed anew before the
  // drawing.
  ASSERT_EQ(over.project.GetBirdsEyeBounds(*down, &box), 1);
  ASSERT_EQ(mesh->DrawBirdsEye(picture.get(), box, down.get(), colours, MeshNeighbours{}, &over.project, nullptr,
                               &lines, nullptr, nullptr),
            1);
  _FPOINT corner;
  down->Project(_FPOINT(L.x2, L.y2, 0), &corner);
  // The last sample inside the border ring is the corner (x2, y2). It is compared with the point
  // at height 0, so a lowering that moved it on the picture would show.
  const POINT got = lines.GetScreen(lines.GetCols() - 2, lines.GetRows() - 2);
  EXPECT_NEAR(got.x, W * (corner.x - box.x1) / (box.x2 - box.x1), 1.0);
  EXPECT_NEAR(got.y, H * (corner.y - box.y1) / (box.y2 - box.y1), 1.0);
}

}  // namespace

// A degree project measures the north and south edges of its extent in the
// plane of its UTM zone when it draws: PROJ gives the same lengths.
TEST(HMeshBirdsEye, DegreeProjectMeasuresItsEdgeInsetAsProjDoes) {
  // The reference lengths come from an external program. Without it the test fails instead of
  // being skipped.
  if (!ToolAvailable("cs2cs")) GTEST_FAIL() << "proj-bin is not installed";
  auto mesh = MgrTestMesh(2, _FRECT(139.0, 35.0, 140.0, 36.0), 20, 20, 50);
  ASSERT_TRUE(mesh);
  MeshProjectOver over({mesh.get()});
  ASSERT_TRUE(over.project.IsDeg());
  // The inset is still 0 here because it is measured while drawing; the call to DrawBirdsEye below
  // has to come before it is read.
  EXPECT_EQ(over.project.GetEdgeInset(), 0.0);
  H3DCamera camera;
  camera.SetView(0, 35 * std::numbers::pi / 180, 200 * std::numbers::pi / 180, _FPOINT(139.5, 35.5, 0), 0.1, 0.1,
                 1.0, 1.0);
  Dib picture(HMeshNewDib(32, 32, 24, 0));
  HColorMap colours;
  ASSERT_EQ(over.project.DrawBirdsEye(picture.get(), _FRECT(-1, -1, 1, 1), &camera, &colours, nullptr, 0, nullptr,
                                      nullptr, nullptr),
            1);
  // Longitude 139.5 lies in zone 54: (139.5 + 180) / 6 = 53.25, and zones count from 1.
  const int zone = over.project.GetUtmZoneOfCentre();
  ASSERT_EQ(zone, 54);
  const bool jgd = over.project.IsJgd() != 0;
  bool ok = false;
  // UTM zone 54 on JGD2000 or on the Tokyo datum.
  const auto utm = Cs2csFromLonLat(jgd ? "EPSG:4612" : "EPSG:4301", jgd ? "EPSG:3100" : "EPSG:3095",
                                   {{139.0, 35.0}, {140.0, 35.0}, {139.0, 36.0}, {140.0, 36.0}}, ok);
  ASSERT_TRUE(ok);
  // The indices follow the order of the points passed to cs2cs: 0 and 1 are the ends of the south
  // edge, 2 and 3 those of the north edge.
  auto length = [&](size_t a, size_t b) {
    return std::hypot(utm[b].first - utm[a].first, utm[b].second - utm[a].second);
  };
  // The north edge is shorter, about 90 km against 91 km in the south. The difference is shared by
  // the two ends, so the inset is half of it.
  const double expected = std::fabs(length(2, 3) - length(0, 1)) / 2;
  // Makes sure that the comparison is not between two values near zero.
  EXPECT_GT(expected, 400.0);
  EXPECT_NEAR(over.project.GetEdgeInset(), expected, 0.01);

  // A plane project keeps its value.
  auto plane = MgrTestMesh(1, _FRECT(0, 0, 100, 100), 10, 10, 50);
  MeshProjectOver flat({plane.get()});
  ASSERT_EQ(flat.project.DrawBirdsEye(picture.get(), _FRECT(-60, -60, 60, 60), &camera, &colours, nullptr, 0, nullptr,
                                      nullptr, nullptr),
            1);
  EXPECT_EQ(flat.project.GetEdgeInset(), 0.0);
}
