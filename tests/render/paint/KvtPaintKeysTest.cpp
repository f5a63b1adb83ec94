/*
 * Checks how the painter turns an integer key into something to draw with: a pen or brush, a
 * symbol colour, a label position, or a verdict on two edge values. Keys reach the style tables in
 * two ways, straight from a number or through a field of a table row, and a key without an entry
 * must give 0 or null and not a neighbouring style. Label picks and edge matches are static
 * functions and run without a painter. Where a lookup depends on a scene, the painter is attached
 * first, since the styles come from the attached project or its layer.
 */
#include <gtest/gtest.h>

#include "ElementScene.h"
#include "PaintFixture.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "util/HxConf.h"

TEST(PaintKeys, NoPenEntryLeavesTheBlackStockPen) {
  HxConfSetTarget(u"@None");
  PaintPicture picture;
  PaintProject data(1);
  RecordingPainter painter;
  AttachUnitView(painter, picture, data.project);
  // A red pen is selected first so that the check below can tell a painter that puts the black
  // stock pen in from one that leaves the old pen alone.
  HPEN red = CreatePen(PS_SOLID, 1, 0xFF);
  SelectObject(picture.dc, red);
  EXPECT_EQ(painter.HoldPenForKey(987654321), 0);
  EXPECT_EQ(GetCurrentObject(picture.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(painter.HoldBrushForKey(987654321, 1), 0);
  EXPECT_EQ(GetCurrentObject(picture.dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH));
  // Can be deleted here because the black stock pen has taken its place; GDI does not delete a pen
  // still selected into a device context.
  DeleteObject(red);
}

TEST(PaintKeys, SymbolColoursByScaleBand) {
  HxConfSetTarget(u"@None");
  KvtPaint painter;
  painter.m_clrSym1000 = 255;
  // The band sits from bit 20 of the key upwards. In band 2 a colour of 0 gives m_clrSym1000 (255)
  // even when m_clrSym is set, while 0x123456 is kept as it is. In band 4 the colour 0 stays 0,
  // and 0xFFFFFFFF takes m_clrSym.
  const int band2 = 2 << 20, band4 = 4 << 20;
  const struct { COLORREF sym; int key; COLORREF color, expected; } cases[] = {
      {0xFFFFFFFF, band2, 0, 255},          {0xFFFFFFFF, band4, 0, 0},
      {0x00AA00, band4, 0xFFFFFFFF, 0x00AA00}, {0x00AA00, band2, 0, 255},
      {0x00AA00, band2, 0x123456, 0x123456}};
  for (const auto& c : cases) {
    painter.m_clrSym = c.sym;
    EXPECT_EQ(painter.ResolveSymbolColor(c.key, c.color), c.expected) << c.key << " " << c.color;
  }
}

TEST(PaintKeys, LabelCandidatePicks) {
  auto at = [](double x, int preferred = 0) {
    PaintLabelCandidate c;
    c.x = x, c.preferred = preferred;
    return c;
  };
  const PaintLabelCandidate three[] = {at(0), at(10), at(11)};
  EXPECT_EQ(KvtPaint::PickLabelCandidate(three, 3, 0), 1);  // mean 7: 10 is nearest
  // No candidate here has the preferred flag, so a pick among preferred ones finds nothing and
  // gives -1.
  EXPECT_EQ(KvtPaint::PickLabelCandidate(three, 3, 1), -1);
  const PaintLabelCandidate pilot[] = {at(0), at(10, 1), at(11, 1)};
  // The result is an index into the whole array, not among the preferred candidates: 10 is the
  // first preferred one but stands at 1.
  EXPECT_EQ(KvtPaint::PickLabelCandidate(pilot, 3, 1), 1);
  const PaintLabelCandidate tie[] = {at(0), at(10)};
  EXPECT_EQ(KvtPaint::PickLabelCandidate(tie, 2, 0), 0);  // equal distances: the lower index
  // An empty list gives 0, not -1, so a caller has to check the count before using the index.
  EXPECT_EQ(KvtPaint::PickLabelCandidate(three, 0, 0), 0);
}

TEST(PaintKeys, EdgeValuesMatchByTheirSwitchBits) {
  const struct { int32_t a, b; int expected; } cases[] = {
      {0x01000005, 0x01000009, 1},                      // edge off: colours do not matter
      {0x01000005, 0x02000005, 0},                      // bits 24-26 differ
      {static_cast<int32_t>(0x81000005), 0x01000005, 0},  // signs differ
      {static_cast<int32_t>(0x81000005), static_cast<int32_t>(0x81000005), 1},
      {static_cast<int32_t>(0x81000005), static_cast<int32_t>(0x81000006), 0},
      {static_cast<int32_t>(0x91000005), static_cast<int32_t>(0x91000006), 1}};  // bit 28 set: colours free
  for (const auto& c : cases) EXPECT_EQ(KvtPaint::EdgeValueMatch(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
}

// The entries whose key range holds a row's key, searched from the last
// stored (the later entry wins): the first of them shown at the view's scale
// (1:25,000), else the first of them.
TEST(PaintKeys, RowEntriesTakeTheFirstShownAtTheScaleElseTheFirst) {
  HxConfSetTarget(u"@None");
  // At 1:25,000 the limit 50000 lets an entry show and the limit 10000 hides it.
  const ScaleDispControl shown{1, 50000.0f, 0.0f}, hidden{1, 10000.0f, 0.0f};
  const struct {
    const char* name;
    std::vector<ScaleDispControl> scales;
    int expected;  // index of the entry found in the order stored, -1 for none
  } cases[] = {
      {"none shown gives the last stored", {hidden, hidden, hidden}, 2},
      {"the last stored that is shown", {shown, shown, hidden}, 1},
      {"shown only at the start of the table", {shown, hidden, hidden}, 0},
      {"a single entry whatever its scale", {hidden}, 0},
      {"no entry", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ElementScene s;
    const int keyField = s.AddField(KIND_ARC, kFtInteger, u"Kind", 1);
    const int arc = s.build.Arc({{10, 10}, {90, 10}});
    s.Table(KIND_ARC)->SetInt(keyField, arc, 7);
    RenderParams* rp = s.LayerStyles(KIND_ARC);
    std::vector<_ARCPEN> pens;
    std::vector<_POLBRUSH> brushes;
    for (size_t i = 0; i < c.scales.size(); ++i) {
      // The colour is the index plus one and so tells which entry was found: index 2 comes back as
      // colour 3.
      _ARCPEN pen = ScenePen(7, static_cast<COLORREF>(i + 1));
      pen.ScaleDispControl = c.scales[i];
      pens.push_back(pen);
      _POLBRUSH brush;
      brush.Range0 = brush.Range1 = 7;
      brush.Color = static_cast<COLORREF>(i + 1);
      brush.ScaleDispControl = c.scales[i];
      brushes.push_back(brush);
    }
    // Stored last with another key, so a search from the end has to pass over it. In the "no
    // entry" case it is the sole pen, which tests a table without a match and not just an empty
    // one.
    _ARCPEN other = ScenePen(8, 99);
    pens.push_back(other);
    rp->AddArcPens(pens.data(), static_cast<int>(pens.size()), 0);
    if (!brushes.empty()) rp->AddPolBrushes(brushes.data(), static_cast<int>(brushes.size()), 0);
    KvtPaint painter;
    s.Attach(painter);
    painter.View().SetCheckScale(1);
    const _ARCPEN* pen = painter.FindRowPen(s.Table(KIND_ARC), keyField, arc, rp);
    const _POLBRUSH* brush = painter.FindRowBrush(s.Table(KIND_ARC), keyField, arc, rp);
    if (c.expected < 0) {
      EXPECT_EQ(pen, nullptr);
      EXPECT_EQ(brush, nullptr);
      continue;
    }
    ASSERT_NE(pen, nullptr);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(pen->Color, static_cast<COLORREF>(c.expected + 1));
    EXPECT_EQ(brush->Color, static_cast<COLORREF>(c.expected + 1));
  }
}

// The pen of a key in the project's own style table.
TEST(PaintKeys, ArcPenOfAKeyComesFromTheProjectStyles) {
  HxConfSetTarget(u"@None");
  ElementScene s;
  const _ARCPEN pens[] = {ScenePen(141, 0x0000FF), ScenePen(142, 0x00FF00)};
  s.data.project.GetRenderParams()->AddArcPens(pens, 2, 0);
  KvtPaint painter;
  s.Attach(painter);
  // 142 is the second of the two pens, so a lookup that ignored the key and took the first would
  // return 0x0000FF.
  const _ARCPEN* pen = painter.FindArcPen(142);
  ASSERT_NE(pen, nullptr);
  EXPECT_EQ(pen->Color, 0x00FF00u);
  EXPECT_EQ(painter.FindArcPen(987654321), nullptr);
}
