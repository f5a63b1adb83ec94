/*
 * Writes a label along a polyline, one turned character at a time. DrawCurvedText settles the font
 * height and width first, then measures the prepared text, turns the map points into device points
 * and hands both to LayOutCurvedText. The layout works in millimetres along the line and in pixels
 * across the device, with dpi joining the two. It returns one place and angle per character, which
 * DrawCurvedGlyphs turns into single text runs. An empty layout means that nothing is drawn.
 */
#include "render/paint/drawers/CurvedText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "geom/PolylineOffset.h"
#include "platform/text/TextTypes.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "util/HxConf.h"
#include "util/HxWideText.h"

namespace {

constexpr double kMmPerInch = 25.4;

// Characters of a text, a surrogate pair as one.
std::vector<std::u16string> Characters(std::u16string_view text) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = HxIsPairAt(text, i) ? 2 : 1;
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// A segment with dx 0 counts as vertical, even one of zero length, which gives pi/2 where atan2
// would give 0.
double Direction(double dx, double dy) {
  if (dx == 0) return dy >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
  return std::atan2(dy, dx);
}

// Half a turn is taken off or added so that text at this angle is not upside down: 3pi/4 becomes
// -pi/4. One step is enough because Direction stays within -pi to pi.
double Folded(double z) {
  if (z > std::numbers::pi / 2) return z - std::numbers::pi;
  if (z < -std::numbers::pi / 2) return z + std::numbers::pi;
  return z;
}

// Entry j is the segment from P[j] to P[j + 1], so there is one entry fewer than points, and it
// must be rebuilt whenever P changes.
std::vector<double> Lengths(const std::vector<_FPOINT>& P, int dpi) {
  std::vector<double> L;
  for (size_t j = 0; j + 1 < P.size(); ++j) L.push_back(std::hypot(P[j + 1].x - P[j].x, P[j + 1].y - P[j].y) * kMmPerInch / dpi);
  return L;
}

}  // namespace

std::u16string CurvedTextPrepare(std::u16string_view text) {
  std::u16string s(text.substr(0, 255));
  // The cut at 255 units can split a surrogate pair; the half left over is dropped.
  if (!s.empty() && HxIsHighSurrogate(s.back())) s.pop_back();
  if (Characters(s).size() == 1) s = u"\u3000" + s + u"\u3000";
  return s;
}

// With its fix flag set, a limit replaces the height, keeps its sign and scales the width alike: h
// -4, w 2 and m 8 give h -8, w 4. Without the flag, a height outside the limit rejects the text.
// Heights of 2 or less are refused even when a limit produced them.
bool CurvedTextFitHeight(double& h, double& w, double m, double M, bool minFix, bool maxFix) {
  const double ah = std::abs(h);
  if (minFix && ah < m) {
    if (ah > 0) w = w * m / ah;
    h = h <= 0 ? -m : m;
  } else if (maxFix && M > 0 && ah > M) {
    w = w * M / ah;
    h = h < 0 ? -M : M;
  } else if (ah <= 2 || ah < m || (M > 0 && ah > M)) {
    return false;
  }
  return std::abs(h) > 2;
}

// P needs two points or more, and L must belong to it. The distance is clamped, not extended past
// an end.
int PolylinePositionAt(const std::vector<_FPOINT>& P, const std::vector<double>& L, int a, double d, double& x,
                       double& y, double& z) {
  const int last = static_cast<int>(P.size()) - 1;
  double sum = 0;
  if (d >= 0) {
    for (int j = a; j < last; ++j) {
      sum += L[j];
      if (sum - d >= 0) {
        // f is the share still ahead in this segment, so it weights the near vertex. With lengths
        // 10 and 10, a 0 and d 13, sum is 20 and f is 0.7: the point lies 0.3 of the way along the
        // second segment.
        const double f = L[j] > 0 ? (sum - d) / L[j] : 0;
        x = f * P[j].x + (1 - f) * P[j + 1].x;
        y = f * P[j].y + (1 - f) * P[j + 1].y;
        z = Direction(P[j + 1].x - P[j].x, P[j + 1].y - P[j].y);
        return 1;
      }
    }
    x = P[last].x;
    y = P[last].y;
    z = Folded(Direction(P[last].x - P[last - 1].x, P[last].y - P[last - 1].y));
    return 0;
  }
  // Walking backwards still takes the direction from the lower vertex to the higher, so characters
  // on both sides of the start turn the same way.
  for (int j = a; j > 0; --j) {
    sum += L[j - 1];
    if (sum + d >= 0) {
      const double g = L[j - 1] > 0 ? (sum + d) / L[j - 1] : 0;
      x = g * P[j].x + (1 - g) * P[j - 1].x;
      y = g * P[j].y + (1 - g) * P[j - 1].y;
      z = Direction(P[j].x - P[j - 1].x, P[j].y - P[j - 1].y);
      return 1;
    }
  }
  x = P[0].x;
  y = P[0].y;
  z = Folded(Direction(P[1].x - P[0].x, P[1].y - P[0].y));
  return 0;
}

std::vector<CurvedGlyph> LayOutCurvedText(const CurvedTextInput& in, _FPOINT* middleOut,
                                          std::vector<_FPOINT>* lineOut) {
  const std::vector<std::u16string> chars = Characters(in.text);
  const int n = static_cast<int>(chars.size());
  if (n < 2 || in.device.size() < 2 || in.dpi <= 0) return {};
  // The extent is shared out evenly in whole pixels, so narrow and wide characters get the same
  // cell: 100 pixels over 3 characters count as 33.
  const double charW = static_cast<double>(in.extent.cx / n) * kMmPerInch / in.dpi;
  const double charH = in.extent.cy * kMmPerInch / in.dpi;
  const double along = in.vertical ? charH : charW;
  const double across = in.vertical ? charW : charH;
  double pitch = along * (1 + in.spacing);
  const double cellH = charH * 0.9;

  std::vector<_FPOINT> P = in.device;
  double off = 0;
  // Characters are centred on the line, so half their size across it is added to the gap: offset 1
  // and size 4 move the line by 3 mm. For any other side the offset has no effect.
  if (HxEqualsNoCase(in.side, u"L")) off = in.offset + across / 2;
  else if (HxEqualsNoCase(in.side, u"R")) off = -in.offset - across / 2;
  if (off != 0) {
    const double e = std::trunc(off / kMmPerInch * in.dpi);
    std::vector<_FPOINT> moved;
    if (ShiftPolylineInSteps(P.data(), static_cast<int>(P.size()), e, e, moved, OFFSET_NO_LOOPS) < 1 ||
        moved.size() < 2)
      return {};
    P = std::move(moved);
  }
  std::vector<double> L = Lengths(P, in.dpi);
  double total = 0;
  for (double l : L) total += l;
  if (!(total >= 1)) return {};
  // The text needs n - 1 steps plus one character. Five characters of 4 mm at pitch 6 need 28 mm;
  // on a 20 mm line the pitch drops to 4.
  if (total < (n - 1) * pitch + along) pitch = (total - along) / (n - 1);

  int middle = 0;
  double sum = 0;
  for (size_t k = 0; k < L.size(); ++k) {
    sum += L[k];
    if (sum > total / 2) {
      const double t = L[k] > 0 ? (sum - total / 2) / L[k] : 0;
      _FPOINT mid;
      mid.x = t * P[k].x + (1 - t) * P[k + 1].x;
      mid.y = t * P[k].y + (1 - t) * P[k + 1].y;
      // The middle becomes a vertex so that distances can be counted from it both ways. The loop
      // must stop here, since L no longer matches P.
      P.insert(P.begin() + static_cast<std::ptrdiff_t>(k) + 1, mid);
      middle = static_cast<int>(k) + 1;
      if (middleOut) *middleOut = mid;
      break;
    }
  }
  L = Lengths(P, in.dpi);
  if (lineOut) *lineOut = P;

  std::vector<CurvedGlyph> glyphs;
  for (int m = 0; m < n; ++m) {
    CurvedGlyph g;
    g.text = chars[m];
    // Distances are symmetrical about the middle: four characters at pitch 5 fall at -7.5, -2.5,
    // 2.5 and 7.5.
    const double d = (m - (n - 1) / 2.0) * pitch;
    double z = 0;
    PolylinePositionAt(P, L, middle, d, g.x, g.y, z);
    // Device y grows downwards while font angles count counter-clockwise, hence the minus sign.
    g.angle = -z * 180 / std::numbers::pi + in.angle0;
    const double rad = g.angle * std::numbers::pi / 180;
    const double c = std::cos(rad), s = -std::sin(rad);
    // K and J lead from the cell's top-left corner to its centre, turned with the character. At 0
    // degrees they are half the width and half the height; at 90 degrees the corner lies half a
    // height left of the centre and half a width below it.
    const double K = (charW * c - cellH * s) / 2 / kMmPerInch * in.dpi;
    const double J = (charW * s + cellH * c) / 2 / kMmPerInch * in.dpi;
    g.topLeft = POINT{static_cast<LONG>(g.x - K), static_cast<LONG>(g.y - J)};
    glyphs.push_back(std::move(g));
  }
  return glyphs;
}

void DrawCurvedGlyphs(PaintCanvas& canvas, const LOGFONTW& base, COLORREF color,
                      const std::vector<CurvedGlyph>& glyphs, const _FPOINT* debugMiddle) {
  PlainStyle mark;
  mark.stroked = false;
  mark.filled = true;
  mark.fill = 0x00FF00;
  auto box = [](double x, double y) {
    return RECT{static_cast<LONG>(x - 4), static_cast<LONG>(y - 4), static_cast<LONG>(x + 4 + 1),
                static_cast<LONG>(y + 4 + 1)};
  };
  if (debugMiddle) {
    const RECT dot = box(debugMiddle->x, debugMiddle->y);
    PlainEllipses(canvas, mark, &dot, 1);
  }
  for (const CurvedGlyph& g : glyphs) {
    if (debugMiddle) PlainRect(canvas, mark, box(g.x, g.y));
    LOGFONTW lf = base;
    // Font angles are in tenths of a degree: 12.3 becomes 123.
    lf.lfEscapement = lf.lfOrientation = HxRound(g.angle * 10);
    canvas.DrawTextRun(FaceOf(lf), color, g.topLeft.x, g.topLeft.y, g.text);
  }
}

int DrawCurvedText(const PaintDrawContext& ctx, const _FPOINT* points, int count, std::u16string_view textIn, LOGFONTW lf,
                   COLORREF color, double baseAngle, double spacing, double offset, std::u16string_view side,
                   const CurvedTextSize* size) {
  if (textIn.empty() || !points || count < 2 || !ctx.canvas.HasDevice()) return 0;
  lf.lfQuality = PROOF_QUALITY;
  if (lf.lfHeight == 0) return 0;
  double h = lf.lfHeight, w = lf.lfWidth;
  if (ctx.view.ScaleDenomiView() > 0 && ctx.view.LayerScaleDenomi() > 0) {
    // The scale takes the record's size before it was cut to whole units.
    const double ratio = ctx.view.LayerScaleDenomi() / ctx.view.ScaleDenomiView();
    // Scaling before rounding keeps the fraction: a height of 2.6 at ratio 10 gives 26, where the
    // cut value 2 would give 20.
    if (size) h = size->height, w = size->width;
    h *= ratio, w *= ratio;
  }
  const PaintSysSettings& sys = ctx.session.SysSettings();
  // The limits apply to the scaled size, so zooming can make a label vanish or stop growing.
  if (!CurvedTextFitHeight(h, w, ctx.session.MinTextPx(), ctx.session.MaxTextPx(), sys.minTextFix != 0,
                           sys.maxTextFix != 0))
    return 0;
  lf.lfHeight = HxDevicePixels(h);
  lf.lfWidth = HxDevicePixels(w);
  const double angle0 = baseAngle + (ctx.session.RotText() ? ctx.view.RotationDeg() : 0.0);
  lf.lfEscapement = lf.lfOrientation = HxRound(angle0 * 10);
  lf.lfCharSet = DEFAULT_CHARSET;
  if (ctx.settings.m_bTextNonAntialiased) lf.lfQuality = NONANTIALIASED_QUALITY;

  CurvedTextInput in;
  // Preparing comes before measuring, because the layout divides the extent by the number of
  // prepared characters, padding included.
  in.text = CurvedTextPrepare(textIn);
  in.dpi = ctx.view.Dpi();
  in.vertical = lf.lfFaceName[0] == u'@';
  in.spacing = spacing;
  in.offset = offset;
  in.side = side;
  in.angle0 = angle0;
  // The extent of the whole text in the label font, unturned.
  LOGFONTW upright = lf;
  upright.lfEscapement = upright.lfOrientation = 0;
  in.extent = ctx.canvas.TextRunExtent(FaceOf(upright), in.text);
  for (int i = 0; i < count; ++i) {
    _FPOINT device;
    ctx.view.MapToViewF(points[i], device);
    in.device.push_back(device);
  }
  const bool debug = HxConfGetInt(u"NTXWCmd", u"LADEBUG", 0) != 0;
  _FPOINT middle;
  const std::vector<CurvedGlyph> glyphs = LayOutCurvedText(in, &middle);
  if (glyphs.empty()) return 0;
  DrawCurvedGlyphs(ctx.canvas, lf, color, glyphs, debug ? &middle : nullptr);
  return 1;
}
