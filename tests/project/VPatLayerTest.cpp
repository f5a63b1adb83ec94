// Vector symbols turned into layer elements: shared and new render keys,
// circles, polygons, the symbol project, normalising, and calls on many
// threads that share no state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <thread>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "project/KvtMgr.h"
#include "project/VPatLayer.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"
#include "style/VSymbolBuilder.h"

namespace {

// The braces value-initialise the record, so two pens made with the same colour and width are
// equal in their other fields too. The tests on shared keys depend on this.
_VPATPEN Pen(COLORREF color, float width) {
  _VPATPEN pen{};
  pen.Color = color;
  pen.Width = width;
  return pen;
}

_VPATBRUSH Brush(COLORREF color) {
  _VPATBRUSH brush{};
  brush.Color = color;
  return brush;
}

// Closes a symbol: the bytes taken from the builder become the block that the layer calls read.
// Each builder here is used for one symbol.
StyleBlock Build(VSymbolBuilder& b) { return StyleBlock::Adopt(b.Take()); }

// Field 0 is "RenderID", and the rows count from 1.
int Key(KvtLayer& layer, int kind, int row) { return layer.GetDb(kind)->GetInt(0, row); }

// A layer on a paper frame of 100 x 100 mm, with its "RenderID" fields.
std::unique_ptr<KvtLayer> PaperLayer() {
  std::unique_ptr<KvtLayer> layer = NewVPatLayer();
  // The record is copied, changed and stored back, so the fields not set here keep the values of
  // the new layer. The tests need the paper frame because they give positions in millimetres and
  // compare them through MmToWorld.
  _COORDINFO info = layer->GetCoordInfo();
  info.CoordType = 3;
  info.PaperSize.x = 100, info.PaperSize.y = 100;
  layer->SetData(info);
  return layer;
}

}  // namespace

TEST(VPatLayer, EqualPensShareAKeyAndNewKeysFollowTheLastEntry) {
  VSymbolBuilder b(_FRECT(0, 0, 10, 10), 0);
  // The first and third lines get equal pens and the second another one, so three arcs need just
  // two new entries.
  const _FPOINT l1[] = {{0, 0}, {10, 0}}, l2[] = {{0, 5}, {10, 5}}, l3[] = {{0, 9}, {10, 9}};
  b.AddLine(Pen(RGB(255, 0, 0), 0.3f), l1, 2);
  b.AddLine(Pen(RGB(0, 0, 255), 0.5f), l2, 2);
  b.AddLine(Pen(RGB(255, 0, 0), 0.3f), l3, 2);
  const StyleBlock symbol = Build(b);

  std::unique_ptr<KvtLayer> layer = PaperLayer();
  for (int kind : {KIND_ARC, KIND_POL}) {
    ASSERT_EQ(layer->GetDb(kind)->GetFieldCount(), 1);
    const KvtDbField* f = layer->GetDb(kind)->GetField(0);
    EXPECT_EQ(std::u16string(f->Name), u"RenderID");
    EXPECT_EQ(f->RenderMainKey, 1) << "the render key";
  }
  std::unique_ptr<RenderParams> params = NewVPatRenderParams();
  // This range reaches up to 7, so a new key taken from the largest Range1 would be 8, not the 3
  // expected below.
  _ARCPEN seven;
  seven.Range0 = 3, seven.Range1 = 7, seven.Width = 9.0f;
  _ARCPEN two;
  two.Range0 = two.Range1 = 2, two.Width = 8.0f;
  params->AddArcPens(&seven, 1, 0);
  params->AddArcPens(&two, 1, 0);  // the last entry: its Range1 (2) decides, not the largest (7)
  EXPECT_EQ(AddVSymbolToLayer(*layer, *params, 0, 0, symbol, _FPOINT2D(0, 0), 1.0, _FPOINT2D(0, 0), 0.0), 1);
  ASSERT_EQ(layer->GetTableCount(KIND_ARC), 3);
  // Two entries were there and two are added. The red pen gets 2 + 1 = 3 and the blue one 4; the
  // third line finds the red pen again and takes its 3.
  EXPECT_EQ(params->GetArcPenCount(), 4);
  EXPECT_EQ(Key(*layer, KIND_ARC, 1), 3);
  EXPECT_EQ(Key(*layer, KIND_ARC, 2), 4);
  EXPECT_EQ(Key(*layer, KIND_ARC, 3), 3) << "the equal pen's key";

  std::unique_ptr<RenderParams> empty = NewVPatRenderParams();
  std::unique_ptr<KvtLayer> other = PaperLayer();
  AddVSymbolToLayer(*other, *empty, 0, 0, symbol, _FPOINT2D(0, 0), 1.0, _FPOINT2D(0, 0), 0.0);
  EXPECT_EQ(Key(*other, KIND_ARC, 1), 1) << "no pens: the first key is 1";
}

TEST(VPatLayer, PolygonsTakeABrushAndAPenThatDrawsNothing) {
  VSymbolBuilder b(_FRECT(0, 0, 10, 10), 0);
  // The first point is repeated as the fifth, which closes the ring; without it no polygon is
  // made.
  const _FPOINT sq[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  b.AddPolygon(Brush(RGB(0, 200, 0)), sq, 5);
  std::unique_ptr<KvtLayer> layer = PaperLayer();
  std::unique_ptr<RenderParams> params = NewVPatRenderParams();
  AddVSymbolToLayer(*layer, *params, 0, 0, Build(b), _FPOINT2D(0, 0), 1.0, _FPOINT2D(20, 20), 0.0);
  // Both lists began empty, so the outline pen and the brush each become entry 0 with key 1. Pens
  // and brushes count their keys apart.
  ASSERT_EQ(params->GetArcPenCount(), 1);
  EXPECT_EQ(params->ArcPenAt(0)->Record.Style & kPenStyleMask, static_cast<uint32_t>(kPenNull));
  EXPECT_EQ(std::u16string(params->ArcPenAt(0)->Record.Caption), u"HIDE");
  ASSERT_EQ(params->GetPolBrushCount(), 1);
  EXPECT_EQ(params->PolBrushAt(0)->Record.Color, RGB(0, 200, 0));
  // The table may hold more than one row, so the key is read from the last one.
  const int pols = layer->GetTableCount(KIND_POL);
  ASSERT_GE(pols, 1);
  EXPECT_EQ(Key(*layer, KIND_POL, pols), 1);
  EXPECT_EQ(Key(*layer, KIND_ARC, 1), 1);
}

// A polygon segment whose points do not close makes its arc and no
// polygon; the key of the polygon made before it stays its own.
TEST(VPatLayer, AnOpenPolygonSegmentMakesNoPolygon) {
  VSymbolBuilder b(_FRECT(0, 0, 10, 10), 0);
  const _FPOINT sq[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  // Four corners without the first one repeated: the same kind of square as above, but open.
  const _FPOINT open[] = {{20, 0}, {20, 10}, {30, 10}, {30, 0}};
  b.AddPolygon(Brush(RGB(0, 200, 0)), sq, 5);
  b.AddPolygon(Brush(RGB(0, 0, 200)), open, 4);
  std::unique_ptr<KvtLayer> layer = PaperLayer();
  std::unique_ptr<RenderParams> params = NewVPatRenderParams();
  AddVSymbolToLayer(*layer, *params, 0, 0, Build(b), _FPOINT2D(0, 0), 1.0, _FPOINT2D(20, 20), 0.0);
  EXPECT_EQ(layer->CountArcs(), 2);
  EXPECT_EQ(layer->CountPolygons(), 1);
  // The two brushes differ in colour. If the open segment's key were written to the last polygon
  // made, this row would no longer hold the green brush's 1.
  EXPECT_EQ(Key(*layer, KIND_POL, 1), 1);
}

// A pen equal to the outline pen in every drawing property is taken for the
// polygons' outlines, whatever its caption; no pen is added.
TEST(VPatLayer, AnEqualPenOfAnotherCaptionServesTheOutlines) {
  VSymbolBuilder b(_FRECT(0, 0, 10, 10), 0);
  const _FPOINT sq[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  b.AddPolygon(Brush(RGB(0, 200, 0)), sq, 5);
  std::unique_ptr<KvtLayer> layer = PaperLayer();
  std::unique_ptr<RenderParams> params = NewVPatRenderParams();
  // Style and colour match the outline pen that the call would otherwise add with the caption
  // HIDE. The key 5 is one that a new first entry would not get, so reading it from the arc shows
  // that this pen was taken.
  _ARCPEN outline;
  SetStyleCaption(outline.Caption, u"Outline");
  outline.Style = kPenNull;
  outline.Color = 0xFFFFFF;
  outline.Range0 = outline.Range1 = 5;
  params->AddArcPens(&outline, 1, 0);
  AddVSymbolToLayer(*layer, *params, 0, 0, Build(b), _FPOINT2D(0, 0), 1.0, _FPOINT2D(20, 20), 0.0);
  EXPECT_EQ(params->GetArcPenCount(), 1);
  ASSERT_GE(layer->GetTableCount(KIND_ARC), 1);
  EXPECT_EQ(Key(*layer, KIND_ARC, 1), 5);
}

TEST(VPatLayer, CircleBecomesARingOf361PointsWithItsShape) {
  VSymbolBuilder b(_FRECT(-5, -5, 5, 5), 0);
  // With the last argument true, two points mean a circle: its centre and a point on its rim, here
  // with radius 5.
  const _FPOINT circle[] = {{0, 0}, {5, 0}};
  b.AddLine(Pen(0, 0.2f), circle, 2, true);
  const _FPOINT three[] = {{0, 0}, {5, 0}, {5, 5}};
  b.AddLine(Pen(0, 0.2f), three, 3, true);  // not two points: a plain arc
  std::unique_ptr<KvtLayer> layer = PaperLayer();
  std::unique_ptr<RenderParams> params = NewVPatRenderParams();
  AddVSymbolToLayer(*layer, *params, 0, 0, Build(b), _FPOINT2D(0, 0), 2.0, _FPOINT2D(50, 50), 0.0);
  ASSERT_EQ(layer->GetTableCount(KIND_ARC), 2);
  const _ARC* ring = layer->GetArc(1, 1);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->nAP, 361);
  // Factor 2 makes the radius 10 mm around (50, 50), so (60, 50) lies on the rim. Centre and rim
  // are both turned into world units first, since the arc's points are in those.
  _FPOINT c;
  layer->MmToWorld(_FPOINT(50, 50), c);
  _FPOINT rim;
  layer->MmToWorld(_FPOINT(60, 50), rim);
  const double r = std::hypot(rim.x - c.x, rim.y - c.y);
  // 361 points are one for each degree from 0 to 360, the last closing the ring. Steps of 45 test
  // nine of them, both ends included, with a tolerance relative to the radius.
  for (int i = 0; i < ring->nAP; i += 45) EXPECT_NEAR(std::hypot(ring->AP[i].x - c.x, ring->AP[i].y - c.y), r, r * 1e-9);
  EXPECT_EQ(layer->GetArc(2, 1)->nAP, 3);
  SplineFitMap* fits = layer->GetSplineFits();
  ASSERT_NE(fits, nullptr);
  // Shape records are looked up by arc number. Arc 1 has one whose first point is the centre in
  // world units; arc 2, the plain arc, has none.
  const SplineFit* shape = fits->Lookup(1);
  ASSERT_NE(shape, nullptr) << "the circle's shape record";
  EXPECT_EQ(shape->type, 10);
  ASSERT_EQ(shape->points.size(), 2u);
  EXPECT_NEAR(shape->points[0].x, c.x, 1e-9);
  EXPECT_EQ(fits->Lookup(2), nullptr);
}

TEST(VPatLayer, TurnedClockwiseByAPositiveAngle) {
  VSymbolBuilder b(_FRECT(0, 0, 10, 10), 0);
  const _FPOINT l[] = {{0, 0}, {10, 0}};
  b.AddLine(Pen(0, 0.2f), l, 2);
  const StyleBlock symbol = Build(b);
  std::unique_ptr<KvtLayer> layer = PaperLayer();
  std::unique_ptr<RenderParams> params = NewVPatRenderParams();
  AddVSymbolToLayer(*layer, *params, 0, 0, symbol, _FPOINT2D(0, 0), 1.0, _FPOINT2D(50, 50), std::numbers::pi / 2);
  _FPOINT want;
  layer->MmToWorld(_FPOINT(50, 40), want);  // (10, 0) turned a quarter clockwise, y up
  const _ARC* a = layer->GetArc(1, 1);
  ASSERT_NE(a, nullptr);
  // The line starts at the turning point, so only its far end shows the direction. A turn the
  // other way would put it at (50, 60).
  EXPECT_NEAR(a->AP[1].x, want.x, 1e-6);
  EXPECT_NEAR(a->AP[1].y, want.y, 1e-6);
}

TEST(VPatLayer, SymbolProjectAndNormalising) {
  VSymbolBuilder b(_FRECT(0, 0, 10, 20), 0);
  const _FPOINT l[] = {{0, 0}, {10, 20}};
  b.AddLine(Pen(RGB(1, 2, 3), 0.2f), l, 2);
  _PNTPAT pat;
  SetStyleCaption(pat.Caption, u"Tree");
  pat.Image = Build(b);
  pat.Spot[0] = 5, pat.Spot[1] = 10;
  pat.Factor = 1.0f;
  // The project is made before normalising, because NormalizeVSymbol changes the pattern in place.
  std::unique_ptr<KvtMgr> project = MakeVPatProjectFromPntPat(pat);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetTitle(), u"Tree");
  ASSERT_EQ(project->GetLayerCount(), 1);
  EXPECT_EQ(project->GetLayer(0, 1)->GetTitle(), u"Tree");

  ASSERT_EQ(NormalizeVSymbol(pat), 1);
  const _VSYMBOL head = VSymbolGetHeader(pat.Image.Data());
  // The frame grows by a twentieth of its size on each side and starts at 0 again: 10 x 20 becomes
  // 11 x 22. The points and the spot move by (0.5, 1) with it, so (0, 0) goes to (0.5, 1) and the
  // spot (5, 10) to (5.5, 11).
  EXPECT_NEAR(head.Rect.x1, 0, 1e-12);
  EXPECT_NEAR(head.Rect.y1, 0, 1e-12);
  EXPECT_NEAR(head.Rect.x2, 11, 1e-12);
  EXPECT_NEAR(head.Rect.y2, 22, 1e-12);
  const _FPOINT p0 = VSymbolGetPoint(VSymbolFirstSegment(pat.Image.Data()), 0);
  EXPECT_NEAR(p0.x, 0.5, 1e-12);
  EXPECT_NEAR(p0.y, 1.0, 1e-12);
  EXPECT_NEAR(pat.Spot[0], 5.5, 1e-12);
  EXPECT_NEAR(pat.Spot[1], 11.0, 1e-12);

  // A pattern without a symbol image: there is nothing to normalise and no project comes of it.
  _PNTPAT bitmap;
  EXPECT_EQ(NormalizeVSymbol(bitmap), 0);
  EXPECT_EQ(MakeVPatProjectFromPntPat(bitmap), nullptr);
  EXPECT_EQ(MakeVPatProject(StyleBlock(), _FPOINT2D(0, 0), nullptr), nullptr);
}

TEST(VPatLayer, CallsOnManyThreadsShareNoState) {
  VSymbolBuilder b(_FRECT(0, 0, 10, 10), 0);
  const _FPOINT sq[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  b.AddPolygon(Brush(RGB(0, 200, 0)), sq, 5);
  const StyleBlock symbol = Build(b);
  std::vector<std::thread> threads;
  // Sized before the threads start. Each thread writes just its own element, so no lock is needed.
  std::vector<int> keys(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The
    // symbol is shared and only read; layer and params belong to one thread.
    threads.emplace_back([&, t] {
      std::unique_ptr<RenderParams> params = NewVPatRenderParams();
      _ARCPEN first;
      first.Range0 = first.Range1 = t;  // each list ends at its own key
      first.Width = 5.0f;
      params->AddArcPens(&first, 1, 0);
      std::unique_ptr<KvtLayer> layer = PaperLayer();
      for (int i = 0; i < 50; ++i)
        AddVSymbolToLayer(*layer, *params, 0, 0, symbol, _FPOINT2D(0, 0), 1.0, _FPOINT2D(i, i), 0.0);
      // Entry 1 is the outline pen added by the first of the 50 calls; the later calls find it
      // equal. Its key follows the thread's own t, so thread 3 must see 4, and keys leaking
      // between threads would break this.
      keys[static_cast<size_t>(t)] = params->ArcPenAt(1)->Record.Range0;
    });
  }
  // The keys may be read only after all threads have ended.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(keys[static_cast<size_t>(t)], t + 1);
}

// A symbol is walked only when its segments lie within its bytes: one cut
// short or whose header counts more than it holds makes nothing.
TEST(VPatLayer, SymbolsWhoseSegmentsLeaveTheirBytesMakeNothing) {
  VSymbolBuilder b(_FRECT(0, 0, 10, 20), 0);
  const _FPOINT l[] = {{0, 0}, {10, 20}};
  b.AddLine(Pen(RGB(1, 2, 3), 0.2f), l, 2);
  const std::vector<uint8_t> whole = b.Take();
  // Works on a copy, so each case differs from the whole symbol in one place. The value goes in as
  // four bytes at a byte offset, and memcpy does this without regard to alignment.
  auto patched = [&whole](size_t at, int32_t value) {
    std::vector<uint8_t> bytes = whole;
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
  };
  const _VSYMBOL head = VSymbolGetHeader(whole.data());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool made;
  };
  // The cut symbol keeps a header that still counts the lost byte. The two patched ones keep their
  // length, but their header claims more than the block holds.
  const Case cases[] = {
      {"whole", whole, true},
      {"one byte short", std::vector<uint8_t>(whole.begin(), whole.end() - 1), false},
      {"one segment more than it holds", patched(offsetof(_VSYMBOL, SegCount), head.SegCount + 1), false},
      {"segment bytes past the block", patched(offsetof(_VSYMBOL, SegBytes), head.SegBytes + 24), false},
  };
  for (const Case& c : cases) {
    _PNTPAT pat;
    pat.Image = StyleBlock::Adopt(c.bytes);
    pat.Factor = 1.0f;
    EXPECT_EQ(MakeVPatProjectFromPntPat(pat) != nullptr, c.made) << c.name;
    std::unique_ptr<KvtLayer> layer = PaperLayer();
    RenderParams params;
    // The call returns 1 for a broken symbol as well, so its result does not tell whether anything
    // was drawn; the arcs in the layer do.
    EXPECT_EQ(AddPntPatToLayer(*layer, params, 0, 0, pat, _FPOINT2D(50, 50), 1.0, 0.0), 1) << c.name;
    EXPECT_EQ(layer->AnyArc() != 0, c.made) << c.name;
    // Comes last because it rewrites a good pattern.
    EXPECT_EQ(NormalizeVSymbol(pat), c.made ? 1 : 0) << c.name;
  }
}
