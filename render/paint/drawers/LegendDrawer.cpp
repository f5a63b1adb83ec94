// Palette legends: the layout of the style table's legend block stretched
// over the picture, cell texts, samples of pens, brushes and patterns, and
// the grid lines.
#include "render/paint/drawers/LegendDrawer.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleRectFill.h"
#include "draw/StyleSymbolDraw.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/PaletteWindow.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"
#include "util/HxFormat.h"
#include "util/HxSysInfo.h"

namespace {
// The layout writes its column widths into the palette, which the project
// cache shares between paints: one layout at a time.
std::mutex& LegendLayoutLock() {
  static std::mutex lock;
  return lock;
}

// What the caption and range cells of an entry show.
struct LegendHead {
  std::u16string caption;
  int32_t range0 = 0, range1 = 0;
};
template <class T>
LegendHead HeadOf(const T& e) {
  return LegendHead{std::u16string(StyleCaptionText(e.Caption)), e.Range0, e.Range1};
}

void PenSample(const PaintDrawContext& ctx, const _ARCPEN& pen, const RECT& c, int ti) {
  const int D = ctx.view.Dpi();
  const int m = (c.top + c.bottom) / 2;
  int i = ti;
  if ((pen.Style & kPenCapMask) != kPenCapFlat) i += static_cast<int>(pen.Width / 25.4 * D / 2 + 1);
  // Smoothed whatever the line switch, but for an entry that asks for GDI.
  const CanvasStroke stroke =
      ArcPenStroke(pen, D, (pen.GdiplusFlag & 1) ? CanvasStroke::kNever : CanvasStroke::kAlways, true);
  ctx.canvas.StrokeClippedLine(stroke, POINT{c.left + i, m}, POINT{c.right - i, m},
                               RECT{c.left + 1, c.top + 1, c.right, c.bottom});
}

void BrushSample(const PaintDrawContext& ctx, const _POLBRUSH& entry, const RECT& c, int bi, int level,
                 const PaletteWindow& w) {
  _POLBRUSH brush = entry;
  if (level >= 3 && brush.Mode == kBrushModeTransparent) brush.Mode = 0, brush.ColorTP = 0xFFFFFF;
  const RECT in{c.left + bi, c.top + bi, c.right - bi, c.bottom - bi};
  if (in.right <= in.left || in.bottom <= in.top) return;
  FillRectWithPolBrush((brush.GdiplusFlag & 1) ? ctx.canvas.Aliased() : ctx.canvas, &brush, in);
  if (!w.PolFrame) return;
  PlainStyle frame;
  frame.penWidth = HxRound(w.PolFrameWidth * ctx.view.Dpi() / 25.4);
  PlainRect(ctx.canvas, frame, in);
}

void PatternSample(const PaintDrawContext& ctx, const _PNTPAT& entry, const RECT& c, int level, bool textBox) {
  const int D = ctx.view.Dpi();
  const int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
  _PNTPAT e = entry;
  switch (PntPatImageKind(&e) & kStyleImageKindMask) {
    case kStyleImageDib:
      if (level >= 3 && ctx.session.Printing()) e.tpMode = 0;
      DrawPntPatSymbol(ctx.canvas, &e, cx, cy, D / 96.0, D, 0, 1.0, kNoRecolor, 0.0);
      break;
    case kStyleImageSymbol: {
      if (e.Image.Size() < sizeof(_VSYMBOL)) return;
      _VSYMBOL v;
      std::memcpy(&v, e.Image.Data(), sizeof v);
      const double ew = (v.Rect.x2 - v.Rect.x1) * D / 25.4, eh = (v.Rect.y2 - v.Rect.y1) * D / 25.4;
      if (!(ew > 0) || !(eh > 0)) return;
      double s = 0.9 * std::min((c.right - c.left) / ew, (c.bottom - c.top) / eh);
      if (textBox) s *= 0.7;
      if (e.Factor > 0) s /= e.Factor;
      DrawPntPatSymbol(ctx.canvas, &e, cx, cy, s, D, 0, 1.0, kNoRecolor, 0.0);
      break;
    }
    default: break;
  }
}
}  // namespace

void DrawLegendCellText(PaintCanvas& canvas, const std::u16string& text, int l, int t, int r, int b, bool stretch,
                        const LOGFONTW& font, COLORREF color, bool centre) {
  if (text.empty()) return;
  SIZE e = canvas.TextRunExtent(FaceOf(font), text);
  if (!stretch || (e.cx < r - l && e.cy < b - t - 2)) {
    canvas.DrawTextRun(FaceOf(font), color, centre ? (l + r - e.cx) / 2 : l, (t + b - e.cy) / 2, text);
    return;
  }
  LOGFONTW lf = font;
  lf.lfHeight = -static_cast<int>(std::fabs(lf.lfHeight * static_cast<double>(r - l) / std::max<LONG>(1, e.cx) * 0.85));
  lf.lfWidth = 0;
  if (std::abs(static_cast<int>(lf.lfHeight)) < 3) return;
  e = canvas.TextRunExtent(FaceOf(lf), text);
  if (e.cy >= b - t - 2 && e.cy > 0) {
    lf.lfHeight = -static_cast<int>(std::fabs(lf.lfHeight * static_cast<double>(b - t - 2) / e.cy));
    e = canvas.TextRunExtent(FaceOf(lf), text);
  }
  canvas.DrawTextRun(FaceOf(lf), color, centre ? (l + r - e.cx) / 2 : l, (t + b - e.cy) / 2, text);
}

std::u16string LegendRangeText(int32_t range0, int32_t range1, bool japanese) {
  if (range0 == static_cast<int32_t>(0x80000000u) && range1 == 0x7FFFFFFF)
    return japanese ? u"デフォルト" : u"Default";
  if (range0 == range1) return HxFormat(u" %7d", range0);
  return HxFormat(u" %7d - %7d", range0, range1);
}

int DrawPaletteLegend(const PaintDrawContext& ctx, RenderParams* rp, const _FPOINT q[4], int level) {
  if (!rp || !ctx.canvas.HasDevice() || ctx.host.IsCancelled()) return 0;
  const int D = ctx.view.Dpi();
  const double H = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y), W = std::hypot(q[3].x - q[0].x, q[3].y - q[0].y);
  std::vector<int> items, rowHeights;
  int columns = 0, rows = 0;
  std::vector<int32_t> widths;
  PaletteWindow w;
  // Held to the end: the cells are read back through the layout the palette keeps.
  std::lock_guard<std::mutex> guard(LegendLayoutLock());
  std::vector<int32_t> stored;
  rp->GetColumnWidths(stored);
  if (!rp->LayoutPalette(items, columns, rows, rowHeights, 0)) return 0;
  rp->GetColumnWidths(widths);
  if (stored.size() >= widths.size()) {
    widths = stored;
    rp->SetColumnWidths(stored);
  }
  rp->GetPaletteWindow(w);
  if (items.empty() || columns <= 0 || rows <= 0) return 0;
  double U = 0, V = 0;
  for (int k = 0; k < columns && k < static_cast<int>(widths.size()); ++k) U += widths[k];
  for (int h : rowHeights) V += h;
  if (U < 1 || V < 1 || !(W > 0) || !(H > 0)) return 0;
  const int h = std::abs(static_cast<int>(w.Font.lfHeight));
  const std::u16string title = rp->GetTitle();
  const bool titled = w.FrameTitle && !title.empty();
  const double titleUnits = titled ? 2.0 * h : 0.0;
  V += titleUnits;
  const double sx = W / U, sy = H / V;
  LOGFONTW lf = w.Font;
  lf.lfHeight = static_cast<int>(-h * D / 96.0 - 0.5);
  lf.lfWidth = 0;
  const COLORREF ink = static_cast<COLORREF>(w.FontColor) & 0xFFFFFF;
  PaintCanvas& canvas = ctx.canvas;
  const double x0 = q[0].x, y0 = q[0].y - H;
  const int left = HxRound(x0), top = HxRound(y0), right = HxRound(x0 + U * sx), bottom = static_cast<int>(y0 + V * sy);
  canvas.ClearRect(RECT{left, top, right, bottom});
  if (titled)
    DrawLegendCellText(canvas, title, left + 8, HxRound(y0), right - 8, HxRound(y0 + titleUnits * sy),
                       w.StretchText != 0, lf, ink, true);
  const bool japanese = HxUseJapanese() != 0;
  const CanvasFaceMetrics tm = canvas.TextRunMetrics(FaceOf(lf));
  const int ti = static_cast<int>(w.FrameWidth * D / 25.4 * 2 + tm.averageWidth);
  const int bi = static_cast<int>(w.PolFrameWidth * D / 25.4 * 2 + tm.averageWidth / 2);
  const _FRECT& dv = ctx.view.DeviceView();
  const double mx = (dv.x1 + dv.x2) / 2, my = (dv.y1 + dv.y2) / 2;
  const _FRECT cull(mx - (mx - dv.x1) * 1.5, my - (my - dv.y1) * 1.5, mx + (dv.x2 - mx) * 1.5, my + (dv.y2 - my) * 1.5);
  std::vector<int> rowTops;
  double above = titleUnits;
  for (int j = 0; j < rows; ++j) {
    const int ct = HxRound(y0 + above * sy), cb = HxRound(y0 + (above + rowHeights[j]) * sy);
    rowTops.push_back(ct);
    above += rowHeights[j];
    if (cb < cull.y1 || ct > cull.y2) continue;
    double leftUnits = 0;
    for (int k = 0; k < columns; ++k) {
      const int cw = k < static_cast<int>(widths.size()) ? widths[k] : 0;
      const RECT c{HxRound(x0 + leftUnits * sx), ct, HxRound(x0 + (leftUnits + cw) * sx), cb};
      leftUnits += cw;
      if (c.right < cull.x1 || c.left > cull.x2) continue;
      int pos = 0, kind = 0;
      if (!rp->PaletteCellLayout(k, j, items, columns, rows, &pos, &kind)) continue;
      void* entry = rp->EntryFromPaletteId(pos);
      if (!entry) continue;
      const int idKind = rp->GetPaletteIdKind(pos);
      LegendHead head;
      if (idKind == kPaletteIdPen) head = HeadOf(*static_cast<const _ARCPEN*>(entry));
      else if (idKind == kPaletteIdBrush) head = HeadOf(*static_cast<const _POLBRUSH*>(entry));
      else head = HeadOf(*static_cast<const _PNTPAT*>(entry));
      if (kind == 1) {
        DrawLegendCellText(canvas, head.caption, c.left + ti, c.top, c.right - ti, c.bottom, w.StretchText != 0, lf,
                           ink, false);
      } else if (kind == 2) {
        DrawLegendCellText(canvas, LegendRangeText(head.range0, head.range1, japanese), c.left + ti, c.top,
                           c.right - ti, c.bottom, w.StretchText != 0, lf, ink, false);
      } else if (idKind == kPaletteIdPen) {
        PenSample(ctx, *static_cast<const _ARCPEN*>(entry), c, ti);
      } else if (idKind == kPaletteIdBrush) {
        BrushSample(ctx, *static_cast<const _POLBRUSH*>(entry), c, bi, level, w);
      } else {
        PatternSample(ctx, *static_cast<const _PNTPAT*>(entry), c, level, idKind == kPaletteIdTextBox);
      }
    }
  }
  if (w.Frame) {
    std::vector<POINT> ends;
    auto line = [&](int xa, int ya, int xb, int yb) {
      ends.push_back(POINT{xa, ya});
      ends.push_back(POINT{xb, yb});
    };
    line(left, top, right, top);
    for (int t : rowTops) line(left, t, right, t);
    line(left, bottom, right, bottom);
    const int below = titled ? HxRound(y0 + titleUnits * sy) : top;
    double leftUnits = 0;
    for (int k = 0; k < columns; ++k) {
      const int x = HxRound(x0 + leftUnits * sx);
      line(x, k == 0 ? top : below, x, bottom);
      leftUnits += k < static_cast<int>(widths.size()) ? widths[k] : 0;
    }
    line(right, top, right, bottom);
    PlainStyle grid;
    grid.penWidth = HxRound(w.FrameWidth * D / 25.4);
    PlainLines(canvas, grid, ends.data(), static_cast<int>(ends.size() / 2));
  }
  return 1;
}
