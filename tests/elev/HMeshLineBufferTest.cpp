// The line-drawing buffer over a synthetic projected grid: tracing, hidden
// runs, clipping, the point buffer and its thinning, marks, and a layer's
// arcs drawn with GDI pens into a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
  LayerElmDispFlags::Part part;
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

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "layer/SearchServicesStub.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

using Picture = std::unique_ptr<BITMAPINFOHEADER, decltype(&std::free)>;

// Blue, green, red of picture pixel (x, y from the top) as 0xBBGGRR.
uint32_t ColourAt(const BITMAPINFOHEADER* dib, int x, int y) {
  const int h = std::abs(dib->biHeight);
  const uint8_t* p = HMeshDibBits(dib) + static_cast<size_t>(HMeshDibStride(dib->biWidth, 24)) * (h - 1 - y) + 3 * x;
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

// A field of the table with the render-key marks (bit 0 the key, bit 1 a sub-key).
int KeyField(KvtDb* table, int type, int marks) {
  EXPECT_TRUE(table->AddField(type, 0, 16));
  const int index = table->GetFieldCount() - 1;
  table->GetField(index)->RenderMainKey = (marks & 1) ? 1 : 0;
  table->GetField(index)->RenderSubKey = (marks & 2) ? 1 : 0;
  return index;
}

// The layer's arcs take their pens from the layer's own style table by the
// key column's value; the width and colour columns override the entry.
TEST(H3DLineBuffer, ArcsTakeTheLayersOwnRenderParameters) {
  struct Case {
    const char* name;
    int key;            // the arc's key value
    uint32_t style;     // the style table's pen for key 7
    double width;       // width column value (mm), 0 no width column
    int colour;         // colour column value, -1 no colour column
    uint32_t expected;  // the colour on the line, 0xFFFFFF nothing drawn
    bool wide;          // the pen reaches 3 px off the line
  } const cases[] = {
      {"entry of the key", 7, 0, 0, -1, 0x0000FF, false},
      {"width column", 7, 0, 2.0, -1, 0x0000FF, true},
      {"colour column", 7, 0, 0, 0x00FF00, 0x00FF00, false},
      {"no entry for the key: the default pen", 9, 0, 0, -1, 0x000000, false},
      {"an entry without line draws nothing", 7, 5, 0, -1, 0xFFFFFF, false},
  };
  for (const Case& c : cases) {
    SearchServicesStub styles;
    RenderParams rp;
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = 7;
    pen.Style = c.style;
    pen.Color = 0x0000FF;
    rp.AddArcPens(&pen, 1, 0);
    styles.styles[u"Roads"] = &rp;
    GridFixture f;
    KvtLayer layer;
    const _FPOINT arc[2] = {{0, 45, 0}, {90, 45, 0}};
    const int id = layer.AddArc(arc, 2, -1);
    ASSERT_GT(id, 0);
    layer.SetRenderName(KIND_ARC, u"Roads");
    ASSERT_EQ(layer.GetRenderParams(KIND_ARC), &rp);
    KvtDb* table = layer.GetDb(KIND_ARC);
    ASSERT_NE(table, nullptr);
    // The width and colour columns only where the case has them: a column
    // that is not nullable always has a value.
    table->SetInt(KeyField(table, kFtInteger, 1), id, c.key);
    if (c.width > 0) table->SetDouble(KeyField(table, kFtReal, 2), id, c.width);
    if (c.colour >= 0) table->SetInt(KeyField(table, kFtColor, 2), id, c.colour);
    layer.GetLayerDisp(KIND_ARC, 0)->LDShape[0] = 1;
    H3DLineSource source;
    source.layers = {&layer};
    source.baseLayerId = layer.GetId();
    source.arcSwitch[0] = 1;
    f.buffer.SetSource(source, 0);
    Picture picture(HMeshNewDib(120, 220, 24, 0xFF), &std::free);
    f.buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
    EXPECT_EQ(f.drawn.size(), c.expected == 0xFFFFFF ? 0u : 1u) << c.name;
    EXPECT_EQ(ColourAt(picture.get(), 50, 145), c.expected) << c.name;  // on the line
    EXPECT_EQ(ColourAt(picture.get(), 50, 148), c.wide ? c.expected : 0xFFFFFFu) << c.name;
  }
}

// The point layer with a mark description field: the ID is the point's text.
struct PointLayer {
  KvtLayer layer;
  KvtDb* table = nullptr;
  explicit PointLayer(std::initializer_list<_FPOINT> points) {
    for (const _FPOINT& p : points) EXPECT_GT(layer.NewPnt(1, &p, -1), 0);
    table = layer.GetDb(KIND_PNT);
    layer.GetLayerDisp(KIND_PNT, 1)->FontColor = 0x123456;
    layer.SetTitle(u"Peaks");
  }
  int Field(int type) {
    EXPECT_TRUE(table->AddField(type, 0, 16));
    const int index = table->GetFieldCount() - 1;
    table->GetField(index)->DispKeyF = 1;
    return index;
  }
  H3DLineSource Source(int pointSwitch) {
    H3DLineSource source;
    source.layers = {&layer};
    source.baseLayerId = layer.GetId();
    source.pointSwitch[0] = static_cast<uint8_t>(pointSwitch);
    if (pointSwitch) {
      layer.GetLayerDisp(KIND_PNT, 0)->LDShape[0] = 1;
      layer.GetLayerDisp(KIND_PNT, 0)->LDAttrib[7] = 1;
    }
    return source;
  }
};

// Each text attribute of a point whose field gives a text becomes a mark of
// its own, with the attribute's description and colour and its ordinal.
TEST(H3DLineBuffer, TextAttributesBecomeAnnotationMarks) {
  GridFixture f;
  PointLayer points({{5, 45, 0}, {15, 45, 0}, {25, 45, 0}});
  ASSERT_NE(points.table, nullptr);
  const int name = points.Field(kFtString);
  const int first = points.Field(kFtTextAttrib), second = points.Field(kFtTextAttrib);
  points.table->SetText(name, 1, u"Summit");
  points.table->SetText(name, 3, u"Col");
  auto attribute = [&](int field, int record, int32_t size, int32_t refers, uint32_t colour, int32_t height) {
    KvtTextAttribRecord r{};
    r.Size = size;
    r.FieldIndex = refers;
    r.Font.Font.lfHeight = height;
    r.Color = colour;
    ASSERT_TRUE(points.table->SetRawValue(field, record, &r));
  };
  attribute(first, 1, kTextAttribSize, name, 0x00AA55, -21);
  attribute(second, 1, kTextAttribSize, name, 0x0055AA, -33);
  attribute(first, 2, kTextAttribSize, name, 0x00AA55, -21);  // its field is empty: no mark
  attribute(first, 3, kTextAttribSize, 99, 0x00AA55, -21);    // a field the table has not: no mark
  attribute(second, 3, 300, name, 0x00AA55, -21);             // not a text attribute record: no mark
  f.buffer.SetSource(points.Source(0), 0);
  Picture picture(HMeshNewDib(120, 220, 24, 0xFF), &std::free);
  f.buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
  const std::vector<_H3DMARK>& marks = f.buffer.GetMarks();
  ASSERT_EQ(marks.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(marks[k].kind, 4);
    EXPECT_EQ(marks[k].element, 1);
    EXPECT_EQ(marks[k].subKind, k + 1);
    EXPECT_EQ(marks[k].x, 15);
    EXPECT_EQ(marks[k].y, 220 - 146);
    int32_t height = 0;
    std::memcpy(&height, marks[k].description, 4);  // lfHeight opens the description
    EXPECT_EQ(height, k == 0 ? -21 : -33);
    EXPECT_EQ(marks[k].colour, k == 0 ? 0x00AA55 : 0x0055AA);
  }
  EXPECT_TRUE(f.buffer.GetRenderMarks().empty());
}

// The layer's element display flags pick, by the value of the point part's
// field, the range entry whose mark description and colour a point takes
// when its own columns give none.
TEST(H3DLineBuffer, PointMarksTakeTheRangeEntryOfTheirValue) {
  for (const bool colourColumn : {false, true}) {
    GridFixture f;
    PointLayer points({{5, 45, 0}, {15, 45, 0}, {25, 45, 0}, {35, 45, 0}});
    const int klass = points.Field(kFtInteger);
    const int colour = colourColumn ? points.Field(kFtColor) : -1;
    const int values[4] = {3, 7, 20, 5};
    for (int id = 1; id <= 4; ++id) {
      points.table->SetInt(klass, id, values[id - 1]);
      if (colour >= 0) points.table->SetInt(colour, id, 0x000077);
    }
    LayerElmDispFlags flags;
    flags.name = u"Peaks";
    LayerElmDispFlags::Part& part = flags.parts[LayerElmDispFlags::kPointPart];
    part.field = klass;
    LayerElmDispEntry marked, plain;
    marked.Range0 = 1, marked.Range1 = 5;
    marked.Type = 108;
    const int32_t height = -40;
    std::memcpy(marked.Mark, &height, 4);
    marked.Color = 0x00112233;
    plain.Range0 = 6, plain.Range1 = 9;
    plain.Type = 0;  // no description
    std::memcpy(plain.Mark, &height, 4);
    plain.Color = 0x01445566;  // top byte set: no colour
    part.entries = {marked, plain};
    part.ranges = {{5, 5, 0}};  // value 5 is not shown
    // Flags of another layer and an earlier entry of this one are not used.
    LayerElmDispFlags other = flags, earlier = flags;
    other.name = u"Rivers";
    earlier.parts[LayerElmDispFlags::kPointPart].entries.clear();
    f.buffer.AddLayerFlags(earlier);
    f.buffer.AppendLayerFlags({flags, other});
    f.buffer.SetSource(points.Source(1), 0);
    Picture picture(HMeshNewDib(120, 220, 24, 0xFF), &std::free);
    f.buffer.Draw(_FRECT(0, 0, 90, 90), picture.get());
    const std::vector<_H3DMARK>& marks = f.buffer.GetMarks();
    ASSERT_EQ(marks.size(), 3u) << colourColumn;
    const LayerDisp* defaults = points.layer.GetLayerDisp(KIND_PNT, 1);
    int32_t defaultHeight = 0;
    std::memcpy(&defaultHeight, &defaults->Font, 4);
    ASSERT_NE(defaultHeight, height);
    struct Want {
      int element;
      int32_t height;
      int32_t colour;
    } const want[3] = {
        {1, height, colourColumn ? 0x000077 : 0x00112233},          // 3: the marked entry
        {2, defaultHeight, colourColumn ? 0x000077 : 0x123456},     // 7: an entry with neither
        {3, defaultHeight, colourColumn ? 0x000077 : 0x123456},     // 20: no entry holds it
    };
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(marks[k].element, want[k].element);
      int32_t got = 0;
      std::memcpy(&got, marks[k].description, 4);
      EXPECT_EQ(got, want[k].height) << k;
      EXPECT_EQ(marks[k].colour, want[k].colour) << k;
    }
  }
}

TEST(LayerElmDispFlags, EntriesAndFlagsByValue) {
  LayerElmDispFlags::Part part;
  EXPECT_EQ(part.EntryOf(0), nullptr);
  LayerElmDispEntry a, b;
  a.Range0 = 0, a.Range1 = 9;
  b.Range0 = 5, b.Range1 = 20;
  part.entries = {a, b};
  EXPECT_EQ(part.EntryOf(7), &part.entries[0]);  // the first entry holding the value
  EXPECT_EQ(part.EntryOf(20), &part.entries[1]);
  EXPECT_EQ(part.EntryOf(21), nullptr);
  EXPECT_FALSE(a.HasColor());  // a new entry has no colour and no description
  EXPECT_FALSE(a.HasMark());
}

}  // namespace
