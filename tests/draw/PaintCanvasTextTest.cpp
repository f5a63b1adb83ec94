// The text painter's canvas operations (runs in the selected font with their
// shadows and edges, turned runs, a clip kept outside a region, leaders, the
// device pen held black): each backend gives the pixels of the GDI and GDI+
// calls it stands for and leaves the device context as it found it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiObjects.h"
#include "draw/HxGdiTestSurface.h"
#include "draw/PaintCanvas.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleDrawFixtures.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipPen.h"
#include "platform/text/TextGdi.h"

namespace {

constexpr int kW = 120, kH = 70;
const POINT kLeader[] = {{6, 60}, {40, 8}, {110, 30}};

LOGFONTW Face(LONG height) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  const char16_t face[] = u"DejaVu Sans";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  return lf;
}

const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

struct TextCase {
  const char* name;
  std::function<void(PaintCanvas&)> viaCanvas;
  std::function<void(HDC)> byGdi;
  // Null: the anti-aliased canvas draws it through GDI too.
  std::function<void(HxGdiGraphics&, HDC)> byGdip;
};

PaintCanvas::TextEffects Effects(int edge, int shadow) {
  PaintCanvas::TextEffects e;
  e.edge = edge, e.shadow = shadow, e.edgeColour = RGB(250, 200, 0);
  return e;
}

// The clip a leader keeps outside of, on a device context with or without a clip of its own.
void ClipOutsideByGdi(HDC dc, const RECT& box) {
  HRGN region = CreateRectRgn(box.left, box.top, box.right, box.bottom);
  HRGN clip = CreateRectRgn(-0x3FFFFFF, -0x3FFFFFF, 0x3FFFFFF, 0x3FFFFFF);
  CombineRgn(clip, clip, region, RGN_DIFF);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  DeleteObject(region);
}

}  // namespace

TEST(PaintCanvasText, EachBackendDrawsWhatItsCallsDraw) {
  GdipSwitches on(1, 1);
  const RECT frame{30, 12, 70, 40};
  const std::vector<TextCase> cases = {
      {"a run in the selected font on the device's opaque background",
       [](PaintCanvas& c) {
         EXPECT_EQ(c.SelectedFontExtent(u"Gate").cx > 20, true);
         c.DrawSelectedFontRun(8, 6, u"Gate");
       },
       [](HDC dc) { TextOutW(dc, 8, 6, W(u"Gate"), 4); }, nullptr},
      {"a run with a three-pixel shadow and a one-pixel edge",
       [](PaintCanvas& c) { c.DrawSelectedFontEffects(10, 10, u"Pier", Effects(1, 3)); },
       [](HDC dc) {
         const COLORREF ramp[] = {RGB(106, 106, 106), RGB(149, 149, 149), RGB(192, 192, 192)};
         for (int n = 3; n >= 1; --n) {
           SetTextColor(dc, ramp[n - 1]);
           TextOutW(dc, 10 + n, 10 + n, W(u"Pier"), 4);
         }
         SetTextColor(dc, RGB(250, 200, 0));
         for (int i = -1; i <= 1; ++i)
           for (int j = -1; j <= 1; ++j) TextOutW(dc, 10 - i, 10 - j, W(u"Pier"), 4);
         SetTextColor(dc, RGB(1, 2, 3));
         TextOutW(dc, 10, 10, W(u"Pier"), 4);
       },
       nullptr},
      {"a run turned about the device's origin",
       [](PaintCanvas& c) {
         c.PushTransform(CanvasTransform{0.866f, -0.5f, 0.5f, 0.866f, 20, 50});
         c.DrawSelectedFontRun(0, 0, u"River");
         c.PopTransform();
         EXPECT_EQ(GetGraphicsMode(c.Dc()), GM_COMPATIBLE);
       },
       [](HDC dc) {
         const int saved = SaveDC(dc);
         SetGraphicsMode(dc, GM_ADVANCED);
         const XFORM xf{0.866f, -0.5f, 0.5f, 0.866f, 20, 50};
         SetWorldTransform(dc, &xf);
         TextOutW(dc, 0, 0, W(u"River"), 5);
         RestoreDC(dc, saved);
       },
       nullptr},
      {"a dashed leader kept outside its frame",
       [&](PaintCanvas& c) {
         GdiCanvasOf(c)->ClipOutside(CreateRectRgn(frame.left, frame.top, frame.right, frame.bottom));
         c.StrokePath(CanvasPath::Polyline(kLeader, 3),
                      PenWordStroke(RGB(0, 0, 200), 3, PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, CanvasStroke::kWithLineSwitch));
         GdiCanvasOf(c)->UnclipOutside();
       },
       [&](HDC dc) {
         ClipOutsideByGdi(dc, frame);
         LOGBRUSH lb{BS_SOLID, RGB(0, 0, 200), 0};
         HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 3, &lb, 0, nullptr);
         HGDIOBJ old = SelectObject(dc, pen);
         Polyline(dc, kLeader, 3);
         SelectObject(dc, old);
         DeleteObject(pen);
         SelectClipRgn(dc, nullptr);
       },
       [&](HxGdiGraphics& g, HDC dc) {
         ClipOutsideByGdi(dc, frame);
         Gdiplus::Pen* pen = HxGdiCreatePen(ColorToArgb(RGB(0, 0, 200)), 3, PS_DASH | PS_ENDCAP_FLAT);
         g.DrawPolyline(pen, kLeader, 3);
         HxGdiDeletePen(pen);
         SelectClipRgn(dc, nullptr);
       }},
  };
  const LOGFONTW font = Face(-18);
  for (const TextCase& c : cases) {
    for (const bool antiAliased : {false, true}) {
      HxGdiTestSurface expected(kW, kH), via(kW, kH);
      // Smoothed, so that the drawing object's lines are told from GDI's.
      for (HxGdiGraphics* g : {expected.g, via.g}) g->SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
      HFONT made[2];
      int k = 0;
      for (HDC dc : {expected.dc, via.dc}) {
        SetBkMode(dc, OPAQUE), SetBkColor(dc, RGB(255, 255, 160)), SetTextColor(dc, RGB(1, 2, 3));
        made[k] = CreateFontIndirectW(&font);
        SelectObject(dc, made[k++]);
      }
      if (antiAliased && c.byGdip) c.byGdip(*expected.g, expected.dc);
      else c.byGdi(expected.dc);
      const HGDIOBJ pen = GetCurrentObject(via.dc, OBJ_PEN), brush = GetCurrentObject(via.dc, OBJ_BRUSH);
      const HGDIOBJ selected = GetCurrentObject(via.dc, OBJ_FONT);
      std::unique_ptr<PaintCanvas> canvas = MakePaintCanvas(antiAliased ? via.g : nullptr, via.dc);
      c.viaCanvas(*canvas);
      const char* road = antiAliased ? " (GDI+)" : " (GDI)";
      EXPECT_GT(expected.CountInked(), 30) << c.name << road;
      EXPECT_EQ(via.CountApart(expected), 0) << c.name << road;
      EXPECT_EQ(GetBkMode(via.dc), OPAQUE) << c.name << road;
      EXPECT_EQ(GetTextColor(via.dc), RGB(1, 2, 3)) << c.name << road;
      EXPECT_EQ(GetCurrentObject(via.dc, OBJ_PEN), pen) << c.name << road;
      EXPECT_EQ(GetCurrentObject(via.dc, OBJ_BRUSH), brush) << c.name << road;
      EXPECT_EQ(GetCurrentObject(via.dc, OBJ_FONT), selected) << c.name << road;
      HRGN clip = CreateRectRgn(0, 0, 0, 0);
      EXPECT_EQ(GetClipRgn(via.dc, clip), 0) << c.name << road;
      DeleteObject(clip);
      for (HDC dc : {expected.dc, via.dc}) SelectObject(dc, GetStockObject(SYSTEM_FONT));
      for (HFONT f : made) DeleteObject(f);
    }
  }
}

// A leader's pen-style word the device's wide pen refuses (a user dash
// without lengths, an unknown dash kind or pen type) draws no aliased line,
// not one in the pen the device happens to hold; the smoothed line takes
// the word as it is.
TEST(PaintCanvasText, ALeaderTheWidePenRefusesDrawsNoAliasedLine) {
  const POINT leader[] = {{10, 10}, {60, 40}, {90, 12}};
  for (const uint32_t word : {uint32_t{PS_USERSTYLE}, uint32_t{PS_ALTERNATE}, uint32_t{9}, uint32_t{0x20000}}) {
    HxGdiTestSurface s(kW, kH);
    HPEN red = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(s.dc, red);
    {
      GdiCanvas canvas(s.dc);
      canvas.StrokePath(CanvasPath::Polyline(leader, 3),
                        PenWordStroke(RGB(0, 0, 200), 3, PS_GEOMETRIC | word | PS_ENDCAP_FLAT, CanvasStroke::kWithLineSwitch));
    }
    EXPECT_EQ(s.CountInked(), 0) << std::hex << word;
    SelectObject(s.dc, old);
    DeleteObject(red);
  }
  GdipSwitches on(1, 1);
  HxGdiTestSurface expected(kW, kH), via(kW, kH);
  Gdiplus::Pen* pen = HxGdiCreatePen(ColorToArgb(RGB(0, 0, 200)), 3, PS_USERSTYLE | PS_ENDCAP_FLAT);
  expected.g->DrawPolyline(pen, leader, 3);
  HxGdiDeletePen(pen);
  MakePaintCanvas(via.g, via.dc)
      ->StrokePath(CanvasPath::Polyline(leader, 3),
                   PenWordStroke(RGB(0, 0, 200), 3, PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, CanvasStroke::kWithLineSwitch));
  EXPECT_GT(expected.CountInked(), 30);
  EXPECT_EQ(via.CountApart(expected), 0);
}

// Keeping a leader out of its frame leaves the device's own clip as it was:
// inside it and outside the region is drawn, the rest not, and the clip
// before comes back; a null region changes nothing.
TEST(PaintCanvasText, AClipOutsideARegionKeepsWithinTheDevicesOwnClipAndPutsItBack) {
  for (const bool ownClip : {false, true}) {
    HxGdiTestSurface s(kW, kH);
    if (ownClip) IntersectClipRect(s.dc, 0, 0, 60, kH);
    GdiCanvas canvas(s.dc);
    canvas.ClipOutside(nullptr);
    canvas.UnclipOutside();
    canvas.ClipOutside(CreateRectRgn(20, 20, 40, 40));
    RECT all{0, 0, kW, kH};
    HBRUSH black = CreateSolidBrush(0);
    FillRect(s.dc, &all, black);
    canvas.UnclipOutside();
    EXPECT_TRUE(s.Dark(10, 10)) << ownClip;
    EXPECT_FALSE(s.Dark(30, 30)) << ownClip;
    EXPECT_EQ(s.Dark(90, 10), !ownClip);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(s.dc, clip), ownClip ? 1 : 0);
    if (ownClip) {
      HRGN before = CreateRectRgn(0, 0, 60, kH);
      EXPECT_TRUE(EqualRgn(clip, before));
      DeleteObject(before);
    }
    DeleteObject(clip);
    DeleteObject(black);
  }
}

// The web tiles' outline pen: the black stock pen while the holder lives,
// the pen before it afterwards; a kept font is made anew for a new description.
TEST(PaintCanvasText, TheBlackDevicePenAndTheKeptFontHoldTheirObjects) {
  HxGdiTestSurface s(kW, kH);
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  SelectObject(s.dc, red);
  GdiCanvas canvas(s.dc);
  {
    const BlackDevicePen black(canvas);
    EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  }
  EXPECT_EQ(GetCurrentObject(s.dc, OBJ_PEN), red);
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  DeleteObject(red);
  PaintKeptFont kept;
  kept.Make(Face(-12));
  ASSERT_NE(kept.h, nullptr);
  LOGFONTW lf{};
  ASSERT_GT(GetObjectW(kept.h, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfHeight, -12);
  kept.Make(Face(-20));
  ASSERT_GT(GetObjectW(kept.h, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfHeight, -20);
}
