// The view's own scale bar: horizontal (default) or vertical (ScaleBarV),
// each a white halo pass or box and the main pass.
#include "render/paint/drawers/ScaleBarDrawer.h"

#include <cmath>
#include <cstdlib>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/ScaleBarPattern.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "util/HxConf.h"
#include "util/HxFormat.h"

namespace {
// Draws a scale bar in one of two layouts. The entry packs style and unit switch into one code and
// picks the layout from the settings. The layout works out the ground length of a pixel, has a
// step and segment count chosen for the room it has, and runs its body once or twice: an optional
// white pass first, then the coloured one over it. Both passes share the same choice and ground
// length, so their figures match.
constexpr double kBarNauticalMile = 1852.0;
constexpr COLORREF kBarNavy = 0x800000, kBarWhite = 0xFFFFFF;

// The bits above the style byte hold the unit switch, so 0x0202 is style 2 in nautical miles.
bool BarNautical(int code) { return (code >> 8) == 2; }

// Label factor of nautical miles: the unit class only scales the number.
double BarLabelFactor(int code, int unit) {
  if (!BarNautical(code)) return 1.0;
  // Undoes the unit conversion of BarSegmentValue, because a nautical step is already in miles: a
  // step of 0.2 in the mm class becomes 200, and 200 * 0.001 prints as 0.2 again.
  return unit == kScaleBarMm ? 0.001 : unit == kScaleBarKm ? 1000.0 : 1.0;
}
// Turns the step from metres into the label's unit: 0.05 gives 50 for mm, 2000 gives 2 for km.
double BarSegmentValue(const ScaleBarChoice& c) {
  return c.unit == kScaleBarMm ? c.step * 1000.0 : c.unit == kScaleBarKm ? c.step / 1000.0 : c.step;
}

// The pen and label font of one pass of the bar, and the canvas it draws on.
struct BarPass {
  PaintCanvas& canvas;
  LOGFONTW font;
  COLORREF text = 0;
  PlainStyle pen;

  SIZE Extent(const std::u16string& s) const { return canvas.TextRunExtent(FaceOf(font), s); }
  void Text(int x, int y, CanvasTextAnchor::Across across, const std::u16string& s) const {
    canvas.DrawAlignedTextRun(FaceOf(font), text, CanvasTextAnchor{across}, x, y, s);
  }
  void FillWhite(int l, int t, int r, int b) const { canvas.ClearRect(RECT{l, t, r, b}); }
};

// Ground units per pixel across a device length of the view.
double BarGroundPerPixel(const PaintView& view, double pixels, int code) {
  const int D = view.Dpi();
  if (pixels <= 0 || D <= 0 || !(view.ScaleDenomi() > 0)) return 0.0;
  // Pixels to millimetres on the device, then to metres on the ground. At 96 dpi and 1:10000 one
  // pixel covers about 2.65 m. The length cancels out in the next division and only has to be
  // positive.
  const double ground = pixels / D * 25.4 * view.ScaleDenomi() / 1000.0;
  double g = ground / pixels;
  if (BarNautical(code)) g /= kBarNauticalMile;
  return g;
}

bool BarChoose(int style, double length, ScaleBarChoice& c) {
  return std::isfinite(length) && ChooseScaleBarLength(style, length, &c.unit, &c.step, &c.count);
}

void BarHorzBody(const PaintDrawArgs& a, const BarPass& pass, int code, const RECT& R, const ScaleBarChoice& c,
                 double g, int D, int dx, int dy, int bk) {
  const int s = code & 0xFF;
  const int pad = 5 * D / 96;
  const bool narrow = (R.right - R.left) < 128;
  const std::u16string total = ScaleBarValueText(code, c, c.count, true);
  const SIZE te = pass.Extent(total);
  const int tw = te.cx, th = te.cy;
  const int x0 = R.left + pad;
  const int x1 = static_cast<int>(x0 + c.step * c.count / g + 0.5);
  // Half the text height is added to the middle of the rectangle, which moves the bar down to make
  // room for labels above it.
  const int yc = (R.bottom + R.top + th) / 2;
  if (s == 2) {
    const SIZE z = pass.Extent(u"0");
    const int l = x0 - z.cx, r = dx + x1 + 3 * z.cx + 4, t = yc - pad - z.cy / 2, b = yc + pad + z.cy * 6 / 5;
    if (a.session.Printing() || !pass.canvas.IsAntiAliased()) pass.FillWhite(l, t, r, b);
    else pass.canvas.FillPath(CanvasPath::Rect(RECT{l, t, r, b}), PaintCanvas::SolidPaint(0xFFFFFF, 0x80));
    // The compact bar has just drawn its own box, so the general one below must not cover it.
    bk = 0;
  }
  if (bk) {
    const SIZE z = pass.Extent(u"0");
    pass.FillWhite(x0 - z.cx, yc - th - pad - z.cy / 2, dx + x1 + 3 * z.cx + 4, yc + pad + z.cy / 2);
  }
  // Inner ticks and labels need segments wider than the total's text: a step of 100 at 2.5 per
  // pixel is 40 pixels, enough for a total 24 wide.
  const BOOL allTicks = c.step / g > tw;
  ScaleBarCanvasFigure figure(pass.canvas, pass.pen);
  DrawScaleBarFigure(s, x0 + dx, yc + dy, figure, c.count, c.step, g, pad, allTicks);
  const int xe = static_cast<int>(x0 + c.step * c.count / g + 0.5);
  const int ty = s == 2 ? yc + th / 5 + pad + dy : yc - th - pad + dy;
  // The number ends and the unit starts at the same x, so they read as one label however many
  // digits there are.
  pass.Text(xe + dx + 2, ty, CanvasTextAnchor::kRight, total);
  pass.Text(xe + dx + 2, ty, CanvasTextAnchor::kLeft, ScaleBarUnitText(code, c.unit, false));
  pass.Text(x0 + dx - 2, ty, CanvasTextAnchor::kLeft, u"0");
  if (allTicks && !narrow) {
    for (int i = 1; i < c.count; ++i) {
      // Ten segments get a single inner label, at the middle.
      if (c.count == 10 && i != 5) continue;
      pass.Text(static_cast<int>(x0 + c.step * i / g + 0.5) + dx, ty, CanvasTextAnchor::kCentre, ScaleBarValueText(code, c, i, false));
    }
  }
}

void BarVertBody(const BarPass& pass, int code, const RECT& R, const ScaleBarChoice& c, double g, int D) {
  const int pad = 5 * D / 96;
  const std::u16string total = ScaleBarValueText(code, c, c.count, true);
  const SIZE te = pass.Extent(total);
  const int yb = R.bottom - pad;
  const int xL = R.left + te.cy + pad;
  const int bw = (3 * pad) / 2;
  ScaleBarCanvasFigure figure(pass.canvas, pass.pen);
  int prev = yb;
  for (int i = 1; i <= c.count; ++i) {
    // Measured from the bottom each time and not from the previous edge, so rounding errors do not
    // add up along the bar.
    const int yi = static_cast<int>(yb - c.step * i / g + 0.5);
    figure.Block(xL, prev, xL + bw, yi - 1, (i & 1) != 0);
    prev = yi;
  }
  const int ye = static_cast<int>(yb - c.step * c.count / g + 0.5);
  pass.Text(xL - te.cx / 2, ye - te.cy - 2, CanvasTextAnchor::kLeft, total + ScaleBarUnitText(code, c.unit, true));
}

// The font of the bar's labels.
LOGFONTW BarLabelFont(int D, bool heavy, bool guardZero) {
  LOGFONTW lf = PaintCanvas::GuiFont();
  // A negative lfHeight asks GDI for a character height: -12 at 192 dpi becomes -24.
  lf.lfHeight = -static_cast<int>(std::fabs(lf.lfHeight * D / 96.0));
  // Truncation can reach 0 at a very low dpi, and GDI reads 0 as its default height.
  if (guardZero && lf.lfHeight == 0) lf.lfHeight = 1;
  lf.lfWidth = 0;
  if (heavy) lf.lfWeight = 900;
  return lf;
}

// The halo pass (white, offsets -1) when bk is 0 or the layout always makes
// one, then the main pass in the text colour and a black pen.
template <class Body>
void BarTwoPasses(const PaintDrawArgs& a, const LOGFONTW& font, int D, bool halo, COLORREF textColor, Body body) {
  BarPass pass{a.canvas, font, kBarWhite, {}};
  // 0.15 mm in pixels: about 0.57 at 96 dpi and 3.5 at 600 before rounding.
  pass.pen.penWidth = HxRound(0.15 * D / 25.4);
  if (halo) {
    pass.pen.pen = kBarWhite;
    body(pass, -1, -1, 0);
  }
  pass.text = textColor;
  pass.pen.pen = 0;
  // The -1 tells the horizontal layout to use its own background mode, while the halo pass hands
  // over 0 and gets no general box.
  body(pass, 0, 0, -1);
}

void DrawScaleBar(const PaintDrawArgs& a) {
  const PaintDispMode* mode = a.session.DispMode();
  if (a.painter.IsCancelled() || !mode || !mode->ScaleBar2 || !a.canvas.HasDevice()) return;
  // The mask keeps higher bits of the argument out of the unit switch.
  const int code = (a.arg & 0xFF) | (mode->ScaleBar2 << 8);
  if (HxConfGetInt(u"SystemEnvMgr", u"ScaleBarV", 0)) DrawVertScaleBar(a, code, a.view.DeviceView());
  else DrawHorzScaleBar(a, code, a.view.DeviceView());
}
}  // namespace

// The total length stays the same, so the step must be multiplied before the count changes: 4
// segments of 50 become 2 of 100, 5 of 20 become 1 of 100. Counts of 1 and 2 stay.
void ScaleBarFold(ScaleBarChoice& c) {
  if (c.count >= 10) c.step *= c.count, c.count = 1;
  else if (c.count > 2 && c.count % 2 == 0) c.step *= c.count / 2, c.count = 2;
  else if (c.count > 2) c.step *= c.count, c.count = 1;
}

int GetScaleBarBackMode() {
  // The settings combine bit by bit: 1 and 2 give 3, which is not the print-only mode 2 and so
  // puts a box on the screen too.
  return HxConfGetInt(u"SystemEnvMgr", u"ScaleBarBk", 0) | HxConfGetInt(u"ScaleBar", u"FillBk", 0);
}

std::u16string ScaleBarValueText(int code, const ScaleBarChoice& c, int i, bool total) {
  const double f = BarLabelFactor(code, c.unit), v = BarSegmentValue(c);
  if (f < 1) return HxFormat(u"%.1f", i * v * f);
  // Adding 0.5 keeps a product that lands just under a whole number from losing one.
  if (f > 1) return HxFormat(u"%d", static_cast<int>(i * v * f + 0.5));
  return HxFormat(u"%d", static_cast<int>(total ? i * v : i * v + 0.5));
}

std::u16string ScaleBarUnitText(int code, int unit, bool vertical) {
  if (BarNautical(code)) return vertical ? u" NM" : u"NM";
  return unit == kScaleBarMm ? u" mm" : unit == kScaleBarM ? u" m" : u" km";
}

void DrawHorzScaleBar(const PaintDrawArgs& a, int code, const _FRECT& v) {
  const int D = a.view.Dpi();
  int bk = GetScaleBarBackMode();
  const int s = code & 0xFF;
  const double g = BarGroundPerPixel(a.view, v.x2 - v.x1, code);
  if (!(g > 0)) return;
  RECT R;
  const int w = static_cast<int>(v.x2 - v.x1);
  if (s == 2) {
    // Multiplying before dividing keeps the integer arithmetic from dropping to 0: 60 * 120 / 96
    // is 75.
    R.left = static_cast<int>(v.x1 + 60 * D / 96), R.right = static_cast<int>(v.x1 + 180 * D / 96);
    R.top = static_cast<int>(v.y2 - 48 * D / 96), R.bottom = R.top + 36 * D / 96;
  } else {
    // The bar gets the middle half of the view: 200 to 600 in a view 800 wide.
    R.left = static_cast<int>(v.x1 + w / 4), R.right = static_cast<int>(v.x2 - w / 4);
    R.bottom = static_cast<int>(v.y2 - 9 * D / 96), R.top = R.bottom - 33 * D / 96;
  }
  ScaleBarChoice c;
  if (!BarChoose(s, (R.right - R.left) * g, c)) return;
  if (s == 2) {
    const int W = R.right - R.left;
    ScaleBarFold(c);
    R.left = static_cast<int>(v.x1 + 64 * D / 96), R.right = R.left + W;
    // Mode 1 rules out the halo, so the compact bar is drawn in a single pass.
    bk = 1;
  }
  // On the screen mode 2 turns into the halo, so this must come before the halo test in the call
  // below.
  if (bk == 2 && !a.session.Printing()) bk = 0;
  BarTwoPasses(a, BarLabelFont(D, s != 2, true), D, bk == 0, s == 2 ? 0 : kBarNavy,
               [&](const BarPass& pass, int dx, int dy, int passBk) {
                 BarHorzBody(a, pass, code, R, c, g, D, dx, dy, passBk < 0 ? bk : passBk);
               });
}

void DrawVertScaleBar(const PaintDrawArgs& a, int code, const _FRECT& v) {
  const int D = a.view.Dpi();
  int bk = GetScaleBarBackMode();
  const double g = BarGroundPerPixel(a.view, v.y2 - v.y1, code);
  if (!(g > 0)) return;
  const int w = static_cast<int>(v.x2 - v.x1);
  RECT R;
  R.left = static_cast<int>(v.x1 + 4 * D / 96), R.right = R.left + w / 4;
  R.bottom = static_cast<int>(v.y2 - 24 * D / 96), R.top = R.bottom - 28 * D / 96;
  ScaleBarChoice c;
  // The bar may take up to half the view's height. If no length can be chosen, nothing is drawn.
  if (!BarChoose(code & 0xFF, (static_cast<int>(v.y2 - v.y1) / 2) * g, c)) return;
  // No box stands behind the vertical bar; a background mode other than 0 only leaves its halo out.
  if (bk == 2 && !a.session.Printing()) bk = 0;
  BarTwoPasses(a, BarLabelFont(D, true, false), D, bk == 0, kBarNavy,
               [&](const BarPass& pass, int, int, int) { BarVertBody(pass, code, R, c, g, D); });
}

void RegisterScaleBarDrawers(PaintDrawers& table) { table.Register(PaintOp::kScaleBar, DrawScaleBar); }
