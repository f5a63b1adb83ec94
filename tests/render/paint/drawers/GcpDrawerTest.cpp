// Normal points: the label texts by reference kind and value, the label
// font's height, and deleted points left out.
#include <gtest/gtest.h>

#include "../PaintFixture.h"
#include "draw/HxGdiContext.h"
#include "layer/LayerRecords.h"
#include "render/paint/drawers/FurnitureDrawers.h"
#include "render/paint/drawers/GcpDrawer.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "tests/util/PictureDigest.h"
#include "util/HxConf.h"
#include "layer/edit/EditSteps.h"

namespace {
// Builds a bare record with no layer behind it, so the label text can be tested without a painter.
// The reference goes through PackedPointSet because R is held in packed form.
_NRMPNT Point(int kind, _FPOINT r, double w) {
  _NRMPNT p{};
  p.Status = 1;
  p.CoordType = static_cast<uint8_t>(kind);
  PackedPointSet(&p.R, r);
  p.W = w;
  return p;
}
}  // namespace

// Kinds 1 and 2 print the reference's y before its x, so (1, 2, 3) reads "2 1 3", while kind 0
// keeps the order "1 2 3". Kind 4 shows only y and kind 5 only x.
TEST(GcpLabel, TextsByKindAndValue) {
  const struct {
    int kind;
    _FPOINT r;
    // From -1 to -4 the value names a corner: left bottom, left top, right top, right bottom. The
    // positive values here are printed as numbers.
    double w;
    // With 4, kind 2 gives decimal degrees rounded to that many places (139.123456 becomes
    // 139.1235) and square brackets; 0 leads to the form tested after the table.
    int deg;
    // Switches only the corner names; the texts of kinds 4 and 5 stay Japanese even when this is
    // false.
    bool ja;
    const char16_t* text;
  } cases[] = {
      {1, _FPOINT(-12000.123, 35000.5, 0), -1, 0, true, u"35000.5 -12000.123 0 (左下)"},
      {1, _FPOINT(-12000.123, 35000.5, 0), -1, 0, false, u"35000.5 -12000.123 0 (LB)"},
      {1, _FPOINT(1, 2, 3), 2.5, 0, false, u"2 1 3 (2.5)"},
      {1, _FPOINT(1, 2, 3), -4, 0, true, u"2 1 3 (右下)"},
      {1, _FPOINT(1, 2, 3), -3, 0, false, u"2 1 3 (RT)"},
      {1, _FPOINT(1, 2, 3), -2, 0, false, u"2 1 3 (LT)"},
      {2, _FPOINT(139.5, 35.25, 10), -1, 4, false, u"35.25 139.5 10 [LB]"},
      {2, _FPOINT(139.123456, 35.25, 10), 1, 4, false, u"35.25 139.1235 10 [1]"},
      {4, _FPOINT(1, 250.5, 0), 1, 0, false, u"斜方眼X=250.5"},
      {5, _FPOINT(120.25, 2, 0), 1, 0, false, u"斜方眼Y=120.25"},
      {0, _FPOINT(1, 2, 3), 1, 0, false, u"1 2 3 (1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(GcpLabelText(Point(c.kind, c.r, c.w), c.deg, c.ja), c.text);
  // Degrees without decimals: the degrees-minutes-seconds pair first.
  const std::u16string dms = GcpLabelText(Point(2, _FPOINT(139.5, 35.25, 10), 1), 0, false);
  // Longitude comes first here, unlike the decimal form. Only the start and the end of the text
  // are checked, which leaves the layout of minutes and seconds open.
  EXPECT_EQ(dms.substr(0, 5), u"E139:");
  EXPECT_EQ(dms.substr(dms.size() - 7), u" 10 (1)");
}

// At 300 dpi, 9 points (9 x 300 / 72) and 12 units of 96 dpi (12 x 300 / 96) both give 37.5, cut
// to 37. A setting of 0 falls back on the second argument, whose sign does not matter: 11 x 192 /
// 96 = 22, returned as -22.
TEST(GcpLabel, FontHeightFollowsTheSettingAndTheDpi) {
  EXPECT_EQ(GcpFontHeight(9, -12, 96), -12);
  EXPECT_EQ(GcpFontHeight(9, -12, 300), -37);
  EXPECT_EQ(GcpFontHeight(0, -12, 96), -12);
  EXPECT_EQ(GcpFontHeight(0, 11, 192), -22);
}

TEST(GcpLabel, DeletedPointsGetNoLabel) {
  HxConfSetTarget(u"@None");
  PaintPicture picture(100, 100);
  PaintProject data(1);
  KvtLayer& layer = *data.layers[0];
  const _FPOINT r(1, 2, 3);
  const int live = LayerEditSteps::AddNrmPnt(layer, _FPOINT(10, 80, 0), &r);
  const int gone = LayerEditSteps::AddNrmPnt(layer, _FPOINT(10, 30, 0), &r);
  ASSERT_GT(live, 0);
  ASSERT_GT(gone, 0);
  // The flag is set after adding, so the record is still in the layer and the drawer itself has to
  // skip it.
  layer.GetNrmPnt(gone)->Flag |= 0x2;
  KvtPaint painter;
  RegisterFurnitureDrawers(painter.Drawers());
  ASSERT_EQ(AttachUnitView(painter, picture, data.project), 1);
  painter.UpdateTransform();
  painter.BeginLayer(&layer);
  PaintDrawArgs a = painter.MakeDrawArgs();
  // Code 1992 draws the labels; 1991, used in the tests below, draws the symbols and the
  // oblique-grid lines.
  a.elementCode = 1992;
  painter.Drawers().Run(PaintOp::kGcp, a);
  auto inked = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 100; ++x) n += picture.Pixel(x, y) != 0xFFFFFFu;
    return n;
  };
  // The live point's label hangs from device (10, 20), the deleted one's would from (10, 70).
  EXPECT_GT(inked(18, 40), 0);
  // This also needs the live label to end above row 60, since the count takes in all 100 columns.
  EXPECT_EQ(inked(60, 100), 0);
}

TEST(GcpSymbols, TheObliqueGridDrawsItsLines) {
  HxConfSetTarget(u"@None");
  PaintPicture picture(100, 100);
  PaintProject data(1);
  KvtLayer& layer = *data.layers[0];
  // The two points of kind 4 share device x 20 and are the ends of the X line. The two of kind 5
  // share map y 40, which is device y 100 - 40 = 60, and are the ends of the Y line.
  const struct { double x, y, rx, ry; int kind; } pts[] = {
      {20, 90, 100, 9, 4}, {20, 10, 100, 1, 4}, {5, 40, 0, 200, 5}, {95, 40, 10, 200, 5}};
  for (const auto& p : pts) {
    const _FPOINT r(p.rx, p.ry, 0);
    const int id = LayerEditSteps::AddNrmPnt(layer, _FPOINT(p.x, p.y, 0), &r);
    // AddNrmPnt is not given a kind, so it is written into the stored record afterwards, found
    // again by its id.
    layer.GetNrmPnt(id)->CoordType = static_cast<uint8_t>(p.kind);
  }
  KvtPaint painter;
  RegisterFurnitureDrawers(painter.Drawers());
  ASSERT_EQ(AttachUnitView(painter, picture, data.project), 1);
  painter.UpdateTransform();
  painter.BeginLayer(&layer);
  // Stops with a clear message when the pattern is absent, before the ink counts can fail for that
  // reason.
  if (!RenderParams::FindPntPat(data.project.GetRenderParams(), 311, 1)) GTEST_FAIL() << "no normal-point pattern";
  PaintDrawArgs a = painter.MakeDrawArgs();
  a.elementCode = 1991;
  painter.Drawers().Run(PaintOp::kGcp, a);
  // The X line at device x 20 from y 10 to 90 and the Y line at y 60.
  int onX = 0, onY = 0;
  // The rows stay inside the line's ends at 10 and 90. The line is dotted, so 20 inked pixels out
  // of 70 are enough.
  for (int y = 15; y < 85; ++y) onX += picture.Pixel(20, y) != 0xFFFFFFu;
  for (int x = 8; x < 92; ++x) onY += picture.Pixel(x, 60) != 0xFFFFFFu;
  EXPECT_GT(onX, 20);
  EXPECT_GT(onY, 20);
  // A spot away from both lines must stay white, or a picture filled all over would pass the two
  // counts.
  EXPECT_EQ(picture.Pixel(50, 30), 0xFFFFFFu);
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckPictureIdentity("drawers", "gcp-oblique-grid-dotted", surface);
  picture.bm->UnlockSurface(surface);
  // With the grid pen 143, drawn smoothed on a drawing object of its own or through GDI.
  _ARCPEN pen;
  // Equal range ends make the pen serve code 143 alone. It is added only now, so the picture above
  // shows the lines without it.
  pen.Range0 = pen.Range1 = 143, pen.Color = RGB(0, 90, 200), pen.Width = 0.5f;
  data.project.GetRenderParams()->AddArcPens(&pen, 1, 1);
  for (const bool smooth : {true, false}) {
    const int enabled = HxGdiContext::Get()->IsEnabled();
    // Turns the drawing object off for the GDI pass. The context is shared, so the value is put
    // back right after the run, or later tests would draw through GDI too.
    if (!smooth) HxGdiContext::Get()->HxGdi = 0;
    // Clears the previous lines, which would otherwise show through in the next picture.
    PatBlt(picture.dc, 0, 0, 100, 100, WHITENESS);
    painter.Drawers().Run(PaintOp::kGcp, a);
    HxGdiContext::Get()->HxGdi = enabled;
    surface = picture.bm->LockSurface();
    CheckPictureIdentity("drawers", smooth ? "gcp-oblique-grid-pen-gdip" : "gcp-oblique-grid-pen-gdi", surface);
    picture.bm->UnlockSurface(surface);
  }
}

// Symbols, the mark of a selected point, a white point, the oblique-grid
// lines and the labels, held to the byte.
TEST(GcpSymbols, SymbolsMarksAndLabelsAreHeldToTheByte) {
  HxConfSetTarget(u"@None");
  PaintPicture picture(100, 100);
  PaintProject data(1);
  KvtLayer& layer = *data.layers[0];
  const struct { double x, y, rx, ry; int kind; uint32_t flags; } pts[] = {
      {20, 90, 100, 9, 4, 0},       {20, 10, 100, 1, 4, 0},          {5, 40, 0, 200, 5, 0},
      {95, 40, 10, 200, 5, 0},      {50, 70, 1.5, 2.5, 1, 0x20001},  {70, 20, 139.5, 35.25, 2, 0x10000000}};
  for (const auto& p : pts) {
    const _FPOINT r(p.rx, p.ry, 0);
    const int id = LayerEditSteps::AddNrmPnt(layer, _FPOINT(p.x, p.y, 0), &r);
    layer.GetNrmPnt(id)->CoordType = static_cast<uint8_t>(p.kind);
    // Or-ing keeps whatever flags the point was given when it was added.
    layer.GetNrmPnt(id)->Flag |= p.flags;
  }
  KvtPaint painter;
  RegisterFurnitureDrawers(painter.Drawers());
  ASSERT_EQ(AttachUnitView(painter, picture, data.project), 1);
  painter.UpdateTransform();
  painter.BeginLayer(&layer);
  // Both passes draw on one picture with no clearing between them, so the labels go over the
  // symbols.
  for (int code : {1991, 1992}) {
    PaintDrawArgs a = painter.MakeDrawArgs();
    a.elementCode = code;
    painter.Drawers().Run(PaintOp::kGcp, a);
  }
  cairo_surface_t* surface = picture.bm->LockSurface();
  CheckPictureIdentity("drawers", "gcp-symbols-marks-labels", surface);
  picture.bm->UnlockSurface(surface);
}

// A normal-point pattern that names a symbol of the line-symbol library (an
// extended entry) is no symbol of its own: its points get neither symbol nor
// the frame of a selected point, while the oblique-grid lines still show.
TEST(GcpSymbols, AnExtendedPatternDrawsNoSymbols) {
  HxConfSetTarget(u"@None");
  // The first pass is the control: the same points with the ordinary pattern must leave ink.
  // Picture and project are new in each pass, so nothing carries over.
  for (const bool extended : {false, true}) {
    PaintPicture picture(100, 100);
    PaintProject data(1);
    KvtLayer& layer = *data.layers[0];
    const struct { double x, y, rx, ry; int kind; uint32_t flags; } pts[] = {
        {20, 90, 100, 9, 4, 0}, {20, 10, 100, 1, 4, 0}, {50, 70, 1.5, 2.5, 1, 0x20001}};
    for (const auto& p : pts) {
      const _FPOINT r(p.rx, p.ry, 0);
      const int id = LayerEditSteps::AddNrmPnt(layer, _FPOINT(p.x, p.y, 0), &r);
      layer.GetNrmPnt(id)->CoordType = static_cast<uint8_t>(p.kind);
      layer.GetNrmPnt(id)->Flag |= p.flags;
    }
    RenderParams* rp = data.project.GetRenderParams();
    const _PNTPAT* own = RenderParams::FindPntPat(rp, 311, 1);
    ASSERT_NE(own, nullptr);
    // Without an image of its own the pattern would draw nothing in either pass, and the
    // comparison would prove nothing.
    ASSERT_NE(PntPatImageKind(own) & kStyleImageKindMask, kStyleImageNone);
    if (extended) {
      // A copy, so that the two passes differ in ExPat alone.
      _PNTPAT library = *own;
      library.ExPat = 0x20000005;  // a point symbol of the library
      rp->AddPntPats(&library, 1, 1);
      // Makes sure the lookup now finds the added entry and not the earlier one for 311.
      ASSERT_EQ(RenderParams::FindPntPat(rp, 311, 1)->ExPat, 0x20000005);
    }
    KvtPaint painter;
    RegisterFurnitureDrawers(painter.Drawers());
    ASSERT_EQ(AttachUnitView(painter, picture, data.project), 1);
    painter.UpdateTransform();
    painter.BeginLayer(&layer);
    PaintDrawArgs a = painter.MakeDrawArgs();
    // Labels are left out, as the selected point's label could put ink in the box counted below.
    a.elementCode = 1991;
    painter.Drawers().Run(PaintOp::kGcp, a);
    // Ink round the selected plane point at device (50, 30), and on the X line at x 20.
    int aroundPoint = 0, onLine = 0;
    for (int y = 15; y < 45; ++y)
      for (int x = 35; x < 66; ++x) aroundPoint += picture.Pixel(x, y) != 0xFFFFFFu;
    for (int y = 40; y < 85; ++y) onLine += picture.Pixel(20, y) != 0xFFFFFFu;
    // Checked in both passes: it shows that the drawer ran, so a zero round the point means a
    // symbol left out and not an empty run.
    EXPECT_GT(onLine, 10) << extended;
    if (extended)
      EXPECT_EQ(aroundPoint, 0);
    else
      EXPECT_GT(aroundPoint, 0);
  }
}
