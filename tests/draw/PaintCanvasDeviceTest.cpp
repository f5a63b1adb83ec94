// The canvas operations that keep state on the device context or draw on it
// (aligned text runs, leader lines, metafile pictures, the background and
// text state): on both backends they give the pixels of the GDI calls they
// stand for, and leave the device as they found it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiObjects.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/PaintMetafile.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/emf/EmfPlay.h"
#include "platform/emf/EmfTestWriter.h"
#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "style/StyleRecords.h"

namespace {

// Drawing is checked by painting the same thing twice, through the canvas on one surface and with
// direct calls on another, and counting the pixels that differ. Where a loop runs over
// antiAliased, MakePaintCanvas gets either the surface's drawing object or null, so the same body
// runs against both backends. State is checked by setting known values on the device context,
// running the canvas and reading the context back. The helpers up to DeviceCase build the shared
// inputs and the direct calls, and they select objects out of the context before those are
// deleted.
constexpr int kW = 90, kH = 60;

// The height comes in positive and is negated, because a negative lfHeight asks for the height of
// the characters and not of the cell. Escapement is in tenths of a degree, so 300 turns the text
// by 30 degrees; the orientation gets the same value because GDI's compatible mode expects the two
// to agree.
LOGFONTW Font(int height, int escapement) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = 700;
  lf.lfEscapement = lf.lfOrientation = escapement;
  const char16_t face[] = u"DejaVu Sans";
  // The end of the array lies past its terminating zero, so 12 units are copied and the name
  // arrives terminated.
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  return lf;
}

// Of the state it touches, this puts back the font alone. Colour, alignment and background mode
// stay changed, so it belongs on a reference surface whose state is not compared afterwards.
void TextByHand(HDC dc, const LOGFONTW& lf, COLORREF colour, UINT align, int x, int y, const char16_t* text) {
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, colour);
  SetTextAlign(dc, align);
  SetBkMode(dc, TRANSPARENT);
  // The length is counted in UTF-16 units without the terminator, 6 for "Map 12".
  TextOutW(dc, x, y, reinterpret_cast<const WCHAR*>(text), static_cast<int>(std::char_traits<char16_t>::length(text)));
  SelectObject(dc, old);
  DeleteObject(font);
}

// The middle point (45, 30) lies inside kFrame: the line enters the frame on the left at x 30, y
// 37.5 and leaves it on the right at x 60, y 21.75. Clipping to the outside of the frame therefore
// cuts a visible piece out of the line.
const POINT kLeader[3] = {{5, 50}, {45, 30}, {85, 8}};
const RECT kFrame{30, 20, 60, 42};

std::vector<uint8_t> TriangleMetafile() {
  EmfTestWriter w(40, 30);
  w.Brush(1, 0x2020D0);
  w.Select(1);
  w.Points(86, {{2, 2}, {38, 6}, {20, 28}});
  return w.Bytes();
}

// A metafile moved by a turn of 30 degrees about (45, 30).
MetafilePlay TurnedMetafile(WinEnhMetaFile* mf, const CanvasPaint* background) {
  MetafilePlay m;
  m.metafile = mf;
  const double c = 0.8660254037844386, s = 0.5;
  m.m11 = c, m.m12 = s, m.m21 = -s, m.m22 = c;
  // The offsets keep (45, 30), the centre of dest, in place: x' = c * 45 - s * 30 + dx = 45 and y'
  // = s * 45 + c * 30 + dy = 30, which gives dx of about 21.03 and dy of about -18.48.
  m.dx = 45 - c * 45 + s * 30, m.dy = 30 - s * 45 - c * 30;
  m.x1 = 25, m.y1 = 15, m.x2 = 65, m.y2 = 45;
  m.dest = RECT{25, 15, 65, 45};
  m.background = background;
  return m;
}

// The device road of a metafile picture as the drawers played it.
void MetafileByHand(HDC dc, const MetafilePlay& m, HBRUSH ground) {
  // The saved state brings back the transform and the clip in one step at the end, so neither is
  // reset by hand.
  const int saved = SaveDC(dc);
  // SetWorldTransform fails unless the context is in advanced graphics mode, so the mode has to be
  // set first.
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM xf{float(m.m11), float(m.m12), float(m.m21), float(m.m22), float(m.dx), float(m.dy)};
  SetWorldTransform(dc, &xf);
  // The transform is already in force, so this rectangle is in logical units. It is one unit wider
  // than dest on each side, 24, 14, 66, 46, which leaves room for pixels on the edge of the
  // picture.
  IntersectClipRect(dc, m.dest.left - 1, m.dest.top - 1, m.dest.right + 1, m.dest.bottom + 1);
  // The ground goes down before the picture so that the picture lands on top of it. A null brush
  // means no ground, and the null pen keeps Rectangle from adding an outline.
  if (ground) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, ground);
    Rectangle(dc, m.dest.left, m.dest.top, m.dest.right, m.dest.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }
  EmfPlayStats stats;
  PlayEnhMetaFileStats(dc, m.metafile, &m.dest, &stats);
  RestoreDC(dc, saved);
}

// Owns the handle for its scope. The handle is null when the bytes are refused, so the tests
// assert it before use, and raw copies of it must not be used after this object is gone.
struct MetafileHandle {
  explicit MetafileHandle(const std::vector<uint8_t>& bytes)
      : h(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data())) {}
  ~MetafileHandle() {
    if (h) DeleteEnhMetaFile(h);
  }
  WinEnhMetaFile* h;
};

// One operation in two forms that must give equal pixels. The canvas form must also leave the
// context as it was, while the direct form may leave its colour or modes behind.
struct DeviceCase {
  const char* name;
  std::function<void(PaintCanvas&)> viaCanvas;
  std::function<void(HDC)> byHand;
};

}  // namespace

TEST(PaintCanvasDevice, OperationsDrawWhatTheirGdiCallsDrawOnBothBackends) {
  GdipSwitches on(1, 1);
  const LOGFONTW upright = Font(16, 0), turned = Font(14, 300);
  const COLORREF red = RGB(200, 20, 20);
  MetafileHandle metafile(TriangleMetafile());
  WinEnhMetaFile* mf = metafile.h;
  ASSERT_NE(mf, nullptr);
  // The same colour exists as a GDI brush for the direct calls and as a paint for the canvas. The
  // cases capture the brush by reference, so it is deleted after the loop.
  HBRUSH yellow = CreateSolidBrush(RGB(250, 230, 0));
  const CanvasPaint yellowPaint{RGB(250, 230, 0)};
  const std::vector<DeviceCase> cases = {
      {"text run on its baseline",
       [&](PaintCanvas& c) { c.DrawAlignedTextRun(FaceOf(upright), red, {CanvasTextAnchor::kLeft, CanvasTextAnchor::kBaseline}, 10, 30, u"Map 12"); },
       [&](HDC dc) { TextByHand(dc, upright, red, TA_BASELINE, 10, 30, u"Map 12"); }},
      {"turned run from its bottom right",
       [&](PaintCanvas& c) { c.DrawAlignedTextRun(FaceOf(turned), red, {CanvasTextAnchor::kRight, CanvasTextAnchor::kBottom}, 80, 50, u"River"); },
       [&](HDC dc) { TextByHand(dc, turned, red, TA_RIGHT | TA_BOTTOM, 80, 50, u"River"); }},
      {"centred run", [&](PaintCanvas& c) { c.DrawAlignedTextRun(FaceOf(upright), 0, {CanvasTextAnchor::kCentre, CanvasTextAnchor::kTop}, 45, 10, u"Centre"); },
       [&](HDC dc) { TextByHand(dc, upright, 0, TA_CENTER | TA_TOP, 45, 10, u"Centre"); }},
      {"dashed leader outside a frame",
       [&](PaintCanvas& c) {
         const POINT corners[4] = {{kFrame.left, kFrame.top}, {kFrame.right, kFrame.top},
                                   {kFrame.right, kFrame.bottom}, {kFrame.left, kFrame.bottom}};
         CanvasArea frame;
         frame.AddPolygon(corners, 4, false);
         // The line holds pointers to the points and to the frame, so both have to live until
         // StrokeLeaderLine has returned.
         PaintCanvas::LeaderLine line;
         line.style = PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT;
         line.width = 3;
         line.colour = red;
         line.points = kLeader;
         line.count = 3;
         line.outside = &frame;
         c.StrokeLeaderLine(line);
       },
       [&](HDC dc) {
         LOGBRUSH lb{BS_SOLID, red, 0};
         HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 3, &lb, 0, nullptr);
         HGDIOBJ old = SelectObject(dc, pen);
         HRGN frame = CreateRectRgn(kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
         // The context takes a copy of the region, so the region can be deleted later on its own.
         // RGN_DIFF keeps what lies outside the frame.
         ExtSelectClipRgn(dc, frame, RGN_DIFF);
         Polyline(dc, kLeader, 3);
         SelectClipRgn(dc, nullptr);
         DeleteObject(frame);
         SelectObject(dc, old);
         DeleteObject(pen);
       }},
      {"solid leader everywhere",
       [&](PaintCanvas& c) {
         // Colour and outside keep their defaults here. To match the direct calls, those must mean
         // black and no frame to stay out of.
         PaintCanvas::LeaderLine line;
         line.style = PS_GEOMETRIC | PS_SOLID;
         line.width = 1;
         line.points = kLeader;
         line.count = 3;
         c.StrokeLeaderLine(line);
       },
       [&](HDC dc) {
         LOGBRUSH lb{BS_SOLID, 0, 0};
         HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 1, &lb, 0, nullptr);
         HGDIOBJ old = SelectObject(dc, pen);
         Polyline(dc, kLeader, 3);
         SelectObject(dc, old);
         DeleteObject(pen);
       }},
      {"turned metafile on its background",
       [&](PaintCanvas& c) {
         EmfPlayStats stats;
         PlayMetafile(c, TurnedMetafile(mf, &yellowPaint), stats);
         // Both roads also paint the yellow ground, so equal pixels alone would not prove that any
         // record of the metafile was played.
         EXPECT_GT(stats.played, 0);
       },
       [&](HDC dc) { MetafileByHand(dc, TurnedMetafile(mf, nullptr), yellow); }},
  };
  for (const DeviceCase& c : cases) {
    HxGdiTestSurface byHand(kW, kH);
    c.byHand(byHand.dc);
    // Two blank surfaces would compare as equal, so the reference must show ink first. It is drawn
    // once and serves both backends.
    EXPECT_GT(byHand.CountInked(), 15) << c.name;
    for (const bool antiAliased : {false, true}) {
      HxGdiTestSurface via(kW, kH);
      // The canvas draws in other colours and the text cases need other modes, so a setting it
      // forgot to put back would show up in the checks below.
      SetTextColor(via.dc, RGB(1, 2, 3));
      SetTextAlign(via.dc, TA_LEFT | TA_TOP);
      SetBkMode(via.dc, OPAQUE);
      std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? via.g : nullptr, via.dc);
      c.viaCanvas(*canvas);
      EXPECT_EQ(via.CountApart(byHand), 0) << c.name << (antiAliased ? " (GDI+)" : " (GDI)");
      // The device's state is the caller's again, with no clip left behind.
      EXPECT_EQ(GetTextColor(via.dc), RGB(1, 2, 3)) << c.name;
      EXPECT_EQ(GetTextAlign(via.dc), static_cast<UINT>(TA_LEFT | TA_TOP)) << c.name;
      EXPECT_EQ(GetBkMode(via.dc), OPAQUE) << c.name;
      // GetClipRgn needs an existing region to write into. It answers 0 when the context has no
      // clip region, so even a clip as large as the surface would count as left behind.
      HRGN clip = CreateRectRgn(0, 0, 0, 0);
      EXPECT_EQ(GetClipRgn(via.dc, clip), 0) << c.name;
      DeleteObject(clip);
    }
  }
  DeleteObject(yellow);
}

// A metafile the drawing object can't play (this drawing layer makes no
// metafile images) is played on the device by the anti-aliased canvas asked
// for the drawing object, as the GDI canvas plays it.
TEST(PaintCanvasDevice, AMetafileTheDrawingObjectCannotPlayIsPlayedOnTheDevice) {
  GdipSwitches on(1, 1);
  MetafileHandle mf(TriangleMetafile());
  ASSERT_NE(mf.h, nullptr);
  _POLBRUSH ground;
  ground.Color = RGB(0, 90, 200);
  const POINT ref[4] = {{0, 0}, {0, kH}, {kW, kH}, {kW, 0}};
  BrushPaintFit fit;
  fit.figure = ref;
  fit.count = 4;
  const CanvasPaint background = PolBrushPaint(ground, fit);
  MetafilePlay m = TurnedMetafile(mf.h, &background);
  m.onDrawingObject = true;
  // This figure reaches beyond the turned picture, so a background painted over it would leave
  // colour where the direct calls leave the surface untouched.
  m.figure[0] = {20, 10}, m.figure[1] = {20, 50}, m.figure[2] = {70, 50}, m.figure[3] = {70, 10};
  HxGdiTestSurface byHand(kW, kH);
  HBRUSH groundBrush = CreateSolidBrush(ground.Color);
  // Of the play record, the direct road reads the metafile, the matrix and dest. The ground comes
  // in as a brush, and onDrawingObject and figure have no effect on it.
  MetafileByHand(byHand.dc, m, groundBrush);
  DeleteObject(groundBrush);
  for (const bool antiAliased : {false, true}) {
    HxGdiTestSurface via(kW, kH);
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? via.g : nullptr, via.dc);
    EmfPlayStats stats;
    PlayMetafile(*canvas, m, stats);
    EXPECT_GT(stats.played, 0) << antiAliased;
    EXPECT_EQ(via.CountApart(byHand), 0) << antiAliased;
    // (22, 12) is inside the figure, but turned back about (45, 30) it falls near x 16, left of
    // the clip edge at 24. It stays white unless the figure itself is filled.
    EXPECT_EQ(via.At(22, 12), 0xFFFFFFu) << "the drawing object's background is not drawn";
  }
}

// The background and text state: each Set answers what it replaced, so a
// drawer puts the device back as it found it.
TEST(PaintCanvasDevice, StateSettersAnswerWhatTheyReplace) {
  HxGdiTestSurface s(8, 8);
  for (const bool antiAliased : {false, true}) {
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? s.g : nullptr, s.dc);
    // Both passes share one surface, so the first answer depends on what went before and is
    // ignored. The second call then has a known value to report.
    canvas->SetBackgroundMode(OPAQUE);
    EXPECT_EQ(canvas->SetBackgroundMode(TRANSPARENT), OPAQUE);
    EXPECT_EQ(canvas->BackgroundMode(), TRANSPARENT);
    EXPECT_EQ(GetBkMode(s.dc), TRANSPARENT);
    canvas->SetBackgroundColour(RGB(9, 8, 7));
    EXPECT_EQ(canvas->SetBackgroundColour(RGB(1, 1, 1)), RGB(9, 8, 7));
    EXPECT_EQ(GetBkColor(s.dc), RGB(1, 1, 1));
    canvas->SetTextColour(RGB(4, 5, 6));
    EXPECT_EQ(canvas->SetTextColour(RGB(7, 7, 7)), RGB(4, 5, 6));
    EXPECT_EQ(canvas->TextColour(), RGB(7, 7, 7));
    const LOGFONTW lf = Font(12, 0);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ before = canvas->UseTextFont(font);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_FONT), static_cast<HGDIOBJ>(font));
    // The call with null must leave the font selected; the next line proves it, because it still
    // gets font back as the one replaced. That line also frees the font for deletion.
    EXPECT_EQ(canvas->UseTextFont(nullptr), nullptr);  // nothing selected
    EXPECT_EQ(canvas->UseTextFont(before), static_cast<HGDIOBJ>(font));
    DeleteObject(font);
    const auto* smooth = dynamic_cast<const GdipCanvas*>(canvas.get());
    EXPECT_EQ(smooth ? smooth->DrawingObject() : nullptr, antiAliased ? s.g : nullptr);
    canvas->SetStretchMode(HALFTONE);
    EXPECT_EQ(canvas->SetStretchMode(COLORONCOLOR), HALFTONE);
    EXPECT_EQ(GetStretchBltMode(s.dc), COLORONCOLOR);
  }
}

// The device figures' pens and brushes are strokes and paints held on the
// canvas: they draw as the GDI pen and brush of those values, a hold selects
// its pen again, letting go leaves the black pen and no brush, and a stroke
// GDI refuses holds nothing and selects nothing.
TEST(PaintCanvasDevice, HeldPensAndBrushesDrawAsTheirGdiObjectsUntilLetGo) {
  const RECT box{10, 8, 60, 40}, round{30, 20, 80, 55};
  CanvasStroke dashed;
  dashed.colour = RGB(200, 0, 0);
  dashed.dash = CanvasStroke::kDash;
  // CreatePen draws dashes for widths up to 1 only, so the dashed pen stays thin and the wide one
  // is solid.
  dashed.width = 1;
  CanvasStroke wide;
  wide.colour = RGB(0, 0, 200);
  wide.width = 5;
  wide.form.wide = true;
  CanvasPaint hatch;
  hatch.kind = CanvasPaint::kHatch;
  hatch.hatch = HS_DIAGCROSS;
  hatch.colour = RGB(0, 140, 0);
  // Apart from the dash this equals the wide stroke, which is accepted, so a refusal can come from
  // the dash alone.
  CanvasStroke refused = wide;
  refused.dash = CanvasStroke::kUserDashes;  // user dashes without lengths
  HxGdiTestSurface byHand(kW, kH);
  {
    HDC dc = byHand.dc;
    HPEN thin = CreatePen(PS_DASH, 1, dashed.colour);
    LOGBRUSH solid{BS_SOLID, wide.colour, 0};
    HPEN thick = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 5, &solid, 0, nullptr);
    LOGBRUSH hatched{BS_HATCHED, hatch.colour, HS_DIAGCROSS};
    HBRUSH brush = CreateBrushIndirect(&hatched);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, thin);
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    SelectObject(dc, thick);
    Ellipse(dc, round.left, round.top, round.right, round.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(thin);
    DeleteObject(thick);
    DeleteObject(brush);
  }
  ASSERT_GT(byHand.CountInked(), 100);
  for (const bool antiAliased : {false, true}) {
    HxGdiTestSurface via(kW, kH);
    std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? via.g : nullptr, via.dc);
    PaintCanvas& c = *canvas;
    const int first = c.HoldDevicePen(dashed);
    const int second = c.HoldDevicePen(wide);
    // No call selects the brush by its number afterwards, so holding it must be enough for both
    // figures to be filled with the hatch.
    const int brush = c.HoldDeviceBrush(hatch);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    ASSERT_NE(brush, 0);
    EXPECT_NE(first, second);
    // The wide pen was held last, so the dashed one is asked for by its number before the
    // rectangle is drawn.
    c.UseDevicePen(first);
    c.DeviceRect(box);
    c.UseDevicePen(second);
    c.DeviceEllipse(round);
    c.DropDevicePen(second);
    c.DropDevicePen(first);
    c.DropDeviceBrush(brush);
    EXPECT_EQ(via.CountApart(byHand), 0) << antiAliased;
    EXPECT_EQ(GetCurrentObject(via.dc, OBJ_PEN), GetStockObject(BLACK_PEN)) << antiAliased;
    EXPECT_EQ(GetCurrentObject(via.dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH)) << antiAliased;
    // The null pen serves as a marker: a refused hold that fell back to the black pen would
    // replace it and be noticed.
    c.UseDevicePen(0, PaintCanvas::NoDevicePen::kNone);
    EXPECT_EQ(c.HoldDevicePen(refused), 0) << antiAliased;
    EXPECT_EQ(GetCurrentObject(via.dc, OBJ_PEN), GetStockObject(NULL_PEN)) << antiAliased;
    // A pen let go is not selected again by its old hold.
    c.UseDevicePen(first);
    EXPECT_EQ(GetCurrentObject(via.dc, OBJ_PEN), GetStockObject(BLACK_PEN)) << antiAliased;
  }
}

// A translucent rectangle blends on the drawing object as its own FillRect
// does, and is opaque on GDI.
TEST(PaintCanvasDevice, ATranslucentRectangleBlendsOnlyOnTheDrawingObject) {
  const RECT box{10, 8, 50, 30};
  // The surfaces start black, so half-transparent white gives a grey that differs from both the
  // ground and the full colour.
  HxGdiTestSurface gdiSurface(kW, kH, 0x000000), gdipSurface(kW, kH, 0x000000), byHand(kW, kH, 0x000000);
  GdiCanvas gdi(gdiSurface.dc);
  GdipCanvas gdip(*gdipSurface.g, gdipSurface.dc);
  gdi.FillPath(CanvasPath::Rect(box), PaintCanvas::SolidPaint(RGB(255, 255, 255), 0x80));
  gdip.FillPath(CanvasPath::Rect(box), PaintCanvas::SolidPaint(RGB(255, 255, 255), 0x80));
  Gdiplus::SolidBrush* half = HxGdiCreateSolidBrush(0x80FFFFFF);
  ASSERT_NE(half, nullptr);
  byHand.g->FillRect(half, box.left, box.top, box.right - box.left, box.bottom - box.top);
  HxGdiDeleteBrush(half);
  EXPECT_EQ(gdipSurface.CountApart(byHand), 0);
  // The filled box covers the columns 10 to 49 and the rows 8 to 29, so its first and last pixels
  // are checked and then the one just past the corner.
  EXPECT_EQ(gdiSurface.At(10, 8), 0xFFFFFFu);
  EXPECT_EQ(gdiSurface.At(49, 29), 0xFFFFFFu);
  EXPECT_EQ(gdiSurface.At(50, 30), 0x000000u);  // right and bottom outside
  // If both roads ignored the alpha value, the comparison above would still find no difference.
  // These checks show that blending took place.
  const uint32_t blended = gdipSurface.At(20, 20);
  EXPECT_NE(blended, 0xFFFFFFu);
  EXPECT_NE(blended, 0x000000u);
}
