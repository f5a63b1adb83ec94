// The line-drawing buffer over a synthetic projected grid: tracing, hidden
// runs, clipping, the point buffer and its thinning, marks, and a layer's
// arcs drawn with GDI pens into a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "elev/HMeshLineBuffer.h"
#include "elev/HMeshRelief.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"

namespace {

struct Polyline {
  std::vector<POINT> points;
  int hidden = 0;
};

// A grid of n x n nodes (12 unless given), node (i, j) at (10 i, 200 - 10 j)
// on the picture, over the extent (0, 0)-(10 (n - 3), 10 (n - 3)): nodes 1 ..
// n - 2 span it, so map (x, y) lies at grid (1 + x / 10, 1 + y / 10). Columns listed in `hidden`
// have mask 0, so do the last two (as the renderer paints no quad there).
struct GridFixture {
  int kNodes = 12;
  H3DLineBuffer buffer;
  std::vector<Polyline> drawn;
  explicit GridFixture(std::vector<int> hidden = {}, int hiddenMode = 0, int spacing = 10, int nodes = 12)
      : kNodes(nodes) {
    std::vector<int32_t> screen(2 * kNodes * kNodes), seen;
    for (int j = 0; j < kNodes; ++j)
      for (int i = 0; i < kNodes; ++i) {
        const int k = j * kNodes + i;
        screen[2 * k] = spacing * i, screen[2 * k + 1] = 20 * spacing - spacing * j;
        bool off = i >= kNodes - 2 || j >= kNodes - 2;
        for (int c : hidden) off = off || c == i;
        if (!off) seen.push_back(k);
      }
    buffer.SetSource(H3DLineSource{}, hiddenMode);
    buffer.SetGrid(nullptr, kNodes, kNodes, seen.data(), static_cast<int>(seen.size()), 1, screen.data());
    buffer.SetTransform(_FRECT(0, 0, 10.0 * (kNodes - 3), 10.0 * (kNodes - 3)));
    buffer.SetPolylineObserver([this](const POINT* p, int n, int h) {
      drawn.push_back({std::vector<POINT>(p, p + n), h});
    });
  }
  void Line(std::initializer_list<_FPOINT> points) {
    auto it = points.begin();
    buffer.MoveTo(*it);
    for (++it; it != points.end(); ++it) buffer.LineTo(*it);
    buffer.FlushBuf();
  }
};

TEST(H3DLineBuffer, MaskComesFromTheQuadIndexes) {
  H3DLineBuffer buffer;
  const int32_t quads[6] = {-1, 4, 4, 7, 99, -5};
  buffer.SetGrid(nullptr, 3, 3, quads, 3, 2, nullptr);
  EXPECT_EQ(buffer.GetMask(1, 1), 1);
  EXPECT_EQ(buffer.GetMask(1, 2), 1);
  EXPECT_EQ(buffer.GetMask(0, 0), 0);
  EXPECT_EQ(buffer.GetMask(5, 5), 0);
}

TEST(H3DLineBuffer, LineOverSeenTerrainIsOnePolylineWithItsEnds) {
  GridFixture f;
  f.Line({{0, 45}, {90, 45}});
  ASSERT_EQ(f.drawn.size(), 1u);
  EXPECT_EQ(f.drawn[0].hidden, 0);
  ASSERT_GE(f.drawn[0].points.size(), 2u);
  EXPECT_EQ(f.drawn[0].points.front().x, 10);
  EXPECT_EQ(f.drawn[0].points.front().y, 200 - 55);
  // The end on the grid's last spanning node is judged by the cell to its left.
  EXPECT_EQ(f.drawn[0].points.back().x, 100);
  EXPECT_EQ(f.drawn[0].points.back().y, 200 - 55);
  EXPECT_EQ(f.drawn[0].points.size(), 2u);  // straight: thinned to its ends
}

TEST(H3DLineBuffer, LongLinesFlushEvery254Points) {
  GridFixture f({}, 0, 100);
  f.buffer.MoveTo(_FPOINT(0, 40, 0));
  for (int k = 1; k <= 700; ++k) f.buffer.LineTo(_FPOINT(k * 0.12, k % 2 ? 45 : 40, 0));
  f.buffer.FlushBuf();
  ASSERT_GE(f.drawn.size(), 2u);
  for (size_t p = 0; p < f.drawn.size(); ++p) {
    EXPECT_LE(f.drawn[p].points.size(), 254u);
    if (p > 0) {
      EXPECT_EQ(f.drawn[p].points.front().x, f.drawn[p - 1].points.back().x);
      EXPECT_EQ(f.drawn[p].points.front().y, f.drawn[p - 1].points.back().y);
    }
  }
  EXPECT_EQ(f.drawn.front().points.front().x, 100);
}

TEST(H3DLineBuffer, LineBehindAHillSplitsOrTurnsDotted) {
  // 32 nodes; columns 12..18 unseen, so cells 12..17 show no seen corner.
  // Sub-points fall every two grid units or a little more: at 1, 4.9, 8.7,
  // 12.6, 16.5, 20.3, ... 30; the segments that cross into or out of the
  // hidden cells belong to the hidden run.
  const std::vector<int> hill = {12, 13, 14, 15, 16, 17, 18};
  {
    GridFixture f(hill, 0, 10, 32);
    f.Line({{0, 45}, {290, 45}});
    ASSERT_EQ(f.drawn.size(), 2u);
    EXPECT_EQ(f.drawn[0].hidden, 0);
    EXPECT_EQ(f.drawn[1].hidden, 0);
    EXPECT_EQ(f.drawn[0].points.front().x, 10);
    EXPECT_LE(f.drawn[0].points.back().x, 120);
    EXPECT_GE(f.drawn[1].points.front().x, 190);
    EXPECT_EQ(f.drawn[1].points.back().x, 300);
  }
  {
    GridFixture f(hill, 1, 10, 32);
    f.Line({{0, 45}, {290, 45}});
    // The visible runs, with the hidden part between them dotted (the run is
    // flushed after the segment that enters it).
    ASSERT_GE(f.drawn.size(), 3u);
    EXPECT_EQ(f.drawn.front().hidden, 0);
    EXPECT_EQ(f.drawn.back().hidden, 0);
    for (size_t k = 1; k + 1 < f.drawn.size(); ++k) EXPECT_EQ(f.drawn[k].hidden, 1) << k;
    for (size_t k = 1; k < f.drawn.size(); ++k) EXPECT_EQ(f.drawn[k].points.front().x, f.drawn[k - 1].points.back().x);
    EXPECT_EQ(f.drawn.back().points.back().x, 300);
  }
}

TEST(H3DLineBuffer, SegmentsAreCutAtTheClipBox) {
  GridFixture f;
  f.Line({{-50, 45}, {140, 45}});
  ASSERT_EQ(f.drawn.size(), 1u);
  EXPECT_EQ(f.drawn[0].points.front().x, 10);
  EXPECT_EQ(f.drawn[0].points.back().x, 100);
  GridFixture g;
  g.Line({{-50, -50}, {-10, -50}});
  g.Line({{-50, 45}, {-10, 200}});
  EXPECT_TRUE(g.drawn.empty());
  EXPECT_EQ(g.buffer.ClipSegment(_FPOINT(0, 0, 0), _FPOINT(0, 0, 0)), 0);
}

TEST(H3DLineBuffer, FilterKeepsEndsAndShortBuffers) {
  POINT two[2] = {{3, 4}, {9, 4}};
  EXPECT_EQ(H3DLineBuffer::_Filter(two, 2), 2);
  EXPECT_EQ(two[1].x, 9);
  POINT line[5] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 1}};
  const int n = H3DLineBuffer::_Filter(line, 5);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(line[0].x, 0);
  EXPECT_EQ(line[n - 1].x, 40);
  EXPECT_EQ(line[n - 1].y, 1);
  POINT corner[3] = {{0, 0}, {20, 0}, {20, 20}};
  EXPECT_EQ(H3DLineBuffer::_Filter(corner, 3), 3);
  EXPECT_EQ(corner[1].x, 20);
}

TEST(H3DLineBuffer, MarksOnUnseenCellsAreDropped) {
  GridFixture f({3, 4, 5, 6, 7});
  _H3DMARK mark;
  mark.kind = 4, mark.element = 12;
  EXPECT_EQ(f.buffer.AddMark(_FPOINT(50, 45, 0), mark, 300), 0);  // grid (6, 5.5)
  EXPECT_EQ(f.buffer.AddMark(_FPOINT(500, 45, 0), mark, 300), 0);
  ASSERT_EQ(f.buffer.AddMark(_FPOINT(5, 45, 0), mark, 300), 1);
  mark.list = 2;
  ASSERT_EQ(f.buffer.AddMark(_FPOINT(5, 45, 0), mark, 300), 1);
  ASSERT_EQ(f.buffer.GetMarks().size(), 1u);
  ASSERT_EQ(f.buffer.GetRenderMarks().size(), 1u);
  EXPECT_EQ(f.buffer.GetMarks()[0].x, 15);
  EXPECT_EQ(f.buffer.GetMarks()[0].y, 300 - 146);  // DIB row from the bottom
  EXPECT_EQ(f.buffer.GetMarks()[0].element, 12);
}

TEST(H3DLineBuffer, LayerArcsAreDrawnIntoThePicture) {
  GridFixture f;
  KvtLayer layer;
  const _FPOINT arc[3] = {{0, 45, 0}, {45, 45, 0}, {45, 90, 0}};
  ASSERT_GT(layer.AddArc(arc, 3, -1), 0);
  LayerDisp* disp = layer.GetLayerDisp(1, 0);
  ASSERT_NE(disp, nullptr);
  disp->LDShape[0] = 1;
  H3DLineSource source;
  source.layers = {&layer};
  source.baseLayerId = layer.GetId();
  source.arcSwitch[0] = 1;
  f.buffer.SetSource(source, 0);
  f.drawn.clear();
  std::unique_ptr<BITMAPINFOHEADER, decltype(&std::free)> picture(HMeshNewDib(120, 220, 24, 0xFF), &std::free);
  f.buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
  ASSERT_EQ(f.drawn.size(), 1u);
  const uint8_t* bits = HMeshDibBits(picture.get());
  const uint32_t stride = HMeshDibStride(120, 24);
  auto at = [&](int x, int y) { return bits + static_cast<size_t>(stride) * (219 - y) + 3 * x; };
  EXPECT_LT(at(30, 145)[0], 128);   // on the line (default pen: black)
  EXPECT_LT(at(55, 120)[1], 128);   // on the second leg
  EXPECT_EQ(at(30, 100)[0], 0xFF);  // off it
  EXPECT_EQ(picture->biWidth, 120);
  // The arc switch off: nothing.
  source.arcSwitch[0] = 0;
  f.buffer.SetSource(source, 0);
  f.drawn.clear();
  f.buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
  EXPECT_TRUE(f.drawn.empty());
}

}  // namespace

namespace {

TEST(H3DLineBuffer, LayerPointsBecomeMarksWhereTheirCellIsSeen) {
  GridFixture f({3, 4, 5, 6, 7});
  KvtLayer layer;
  const _FPOINT seen(5, 45, 0), unseen(50, 45, 0);
  ASSERT_GT(layer.NewPnt(1, &seen, -1), 0);    // grid (1.5, 5.5)
  ASSERT_GT(layer.NewPnt(1, &unseen, -1), 0);  // grid (6, 5.5)
  LayerDisp* disp = layer.GetLayerDisp(4, 0);
  ASSERT_NE(disp, nullptr);
  disp->LDShape[0] = 1;
  disp->LDAttrib[7] = 1;  // the ID as its text
  layer.GetLayerDisp(4, 1)->FontColor = 0x123456;
  H3DLineSource source;
  source.layers = {&layer};
  source.baseLayerId = layer.GetId();
  source.pointSwitch[0] = 1;
  f.buffer.SetSource(source, 0);
  std::unique_ptr<BITMAPINFOHEADER, decltype(&std::free)> picture(HMeshNewDib(120, 220, 24, 0xFF), &std::free);
  f.buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
  ASSERT_EQ(f.buffer.GetMarks().size(), 1u);
  const _H3DMARK& m = f.buffer.GetMarks()[0];
  EXPECT_EQ(m.kind, 4);
  EXPECT_EQ(m.element, 1);
  EXPECT_EQ(m.layer, layer.GetId());
  EXPECT_EQ(m.colour, 0x123456);
  EXPECT_EQ(m.x, 15);
  EXPECT_EQ(m.y, 220 - 146);
  EXPECT_TRUE(f.buffer.GetRenderMarks().empty());
  // The layer's element flags by value: a part that names no field shows everything.
  H3DElementFlags::Part part;
  EXPECT_TRUE(H3DLineBuffer::IsElementShown(&part, nullptr, 1));
  EXPECT_TRUE(H3DLineBuffer::IsElementShown(nullptr, nullptr, 0));
  part.ranges = {{0, 9, 0}, {5, 20, 1}};
  EXPECT_EQ(part.FlagOf(7), 0);  // the first range holding the value decides
  EXPECT_EQ(part.FlagOf(15), 1);
  EXPECT_EQ(part.FlagOf(99), part.defaultFlag);
}

}  // namespace

#include "shape/QShape.h"

namespace {

TEST(H3DLineBuffer, QuickShapeLinesAreDrawnAndTheirMarksCollected) {
  GridFixture f;
  KvtQShape shapes;
  auto line = std::make_unique<QShapeV>();
  line->Type = 1;
  line->Points = {{0, 45, 0}, {90, 45, 0}};
  line->Color = 0x0000FF;
  line->Width = 0.5f;
  ASSERT_GT(shapes.AddElmNoUndo(std::move(line)), 0);
  auto marker = std::make_unique<QShapeS>();
  marker->Type = 11;
  marker->Pos = _FPOINT(5, 45, 0);
  ASSERT_GT(shapes.AddElmNoUndo(std::move(marker)), 0);
  H3DLineSource source;
  source.quickShapes = &shapes;
  source.quickShapeSwitch = 1;
  f.buffer.SetSource(source, 0);
  std::unique_ptr<BITMAPINFOHEADER, decltype(&std::free)> picture(HMeshNewDib(120, 220, 24, 0xFF), &std::free);
  f.buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
  ASSERT_EQ(f.drawn.size(), 1u);
  EXPECT_EQ(f.drawn[0].points.front().x, 10);
  EXPECT_EQ(f.drawn[0].points.back().x, 100);
  const uint8_t* p = HMeshDibBits(picture.get()) + static_cast<size_t>(HMeshDibStride(120, 24)) * (219 - 145) + 3 * 50;
  EXPECT_EQ(p[2], 0xFF);  // red
  EXPECT_LT(p[0], 0x80);
  ASSERT_EQ(f.buffer.GetMarks().size(), 1u);
  EXPECT_EQ(f.buffer.GetMarks()[0].kind, 0x5C);
  EXPECT_EQ(f.buffer.GetMarks()[0].element, 2);  // the second element of the set
  // The display mode's quick-shape switch off: nothing more.
  source.quickShapeSwitch = 0;
  f.buffer.SetSource(source, 0);
  f.drawn.clear();
  f.buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
  EXPECT_TRUE(f.drawn.empty());
  EXPECT_EQ(f.buffer.GetMarks().size(), 1u);  // the lists keep what they collected
}

}  // namespace
