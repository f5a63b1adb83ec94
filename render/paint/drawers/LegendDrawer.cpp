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
#include "draw/StyleLineDraw.h"
#include "draw/StylePatternLine.h"
#include "draw/PlainFigures.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleRectFill.h"
#include "draw/StyleSymbolDraw.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/PaletteWindow.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VSymbol.h"
#include "util/HxFormat.h"
#include "util/HxRecords.h"
#include "util/HxSysInfo.h"

namespace {
// The type bits of an id naming a symbol of the line-symbol library.
constexpr int32_t kLibrarySymbolTypes = 0x70000000;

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

// A pen with a vector pattern: copies along the cell's middle, as many as
// the pen asks (its factor, 1 without one) or as fit, no higher than 80 % of
// the cell; round and square ends are pulled in to stay inside. False when
// nothing was drawn.
bool PatternPenSample(const PaintDrawContext& ctx, const _ARCPEN& pen, const RECT& c, int ti) {
  if (!ArcPenHasVectorPattern(&pen) || pen.VSymbol.Size() < sizeof(_VSYMBOL)) return false;
  _VSYMBOL v;
  std::memcpy(&v, pen.VSymbol.Data(), sizeof v);
  const double pw = std::fabs(v.Rect.x2 - v.Rect.x1), ph = std::fabs(v.Rect.y2 - v.Rect.y1);
  if (!(ph > 0)) return false;
  const int D = ctx.view.Dpi();
  const int m = (c.top + c.bottom) / 2;
  int x1 = c.left + 5 + ti, x2 = c.right - 5 - ti;
  const double u = (pw + (pen.WidthCtrl ? pen.Width : ph)) / 25.4 * D + 2;
  const double count = pen.Factor > 0 ? pen.Factor : 1.0;
  const double n = std::min(count, (x2 - x1) / u);
  double scale = pen.WidthCtrl ? pen.Width / ph : n;
  if (n < 1) scale *= n;
  scale = std::min(scale, std::fabs(0.8 * (c.bottom - c.top - 1) / (ph * D / 25.4)));
  if ((pen.VpatFlags & kVpatCapMask) <= kVpatCapSquare) {
    const int keep = HxDevicePixelsTrunc(ph * scale / 25.4 * D / 2 + 1) + 2;
    x1 = std::max(x1, static_cast<int>(c.left) + keep), x2 = std::min(x2, static_cast<int>(c.right) - keep);
  }
  if (x2 <= x1) return false;
  const POINT line[2] = {{x1, m}, {x2, m}};
  double phase = 0;
  PaintCanvas& canvas = (pen.GdiplusFlag & 1) ? ctx.canvas.Aliased() : ctx.canvas;
  return DrawPatternLine(canvas, pen.VSymbol, line, 2, scale, scale, D, &phase, pen.VpatFlags) != 0;
}

void PenSample(const PaintDrawContext& ctx, const _ARCPEN& pen, const RECT& c, int ti) {
  const int D = ctx.view.Dpi();
  const int m = (c.top + c.bottom) / 2;
  if (PatternPenSample(ctx, pen, c, ti)) return;
  if (pen.Line2D > 0 && (pen.Line2D & kLibrarySymbolTypes)) {
    // A line symbol of the library, in the pen's colour; without a library the plain pen.
    const POINT ends[2] = {{c.left + ti, m}, {c.right - ti, m}};
    const RECT cell{c.left + 5, c.top + 5, c.right - 5, c.bottom - 5};
    if (KvtPaintGetServices().DrawLineSample(ctx.canvas, cell, pen.Line2D, ends, 2, static_cast<int>(pen.Color)))
      return;
  }
  int i = ti;
  if ((pen.Style & kPenCapMask) != kPenCapFlat) i += HxDevicePixelsTrunc(pen.Width / 25.4 * D / 2 + 1);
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
  if (entry.ExBrush > 0 && (entry.ExBrush & kLibrarySymbolTypes)) {
    // A polygon symbol of the library: its colour only for a transparent brush.
    KvtPaintGetServices().DrawPolSample(ctx.canvas, in, entry.ExBrush,
                                        entry.Mode == kBrushModeTransparent ? static_cast<int>(entry.Color) : -1);
    return;
  }
  FillRectWithPolBrush((brush.GdiplusFlag & 1) ? ctx.canvas.Aliased() : ctx.canvas, &brush, in);
  if (!w.PolFrame) return;
  PlainStyle frame;
  frame.penWidth = HxDevicePixels(w.PolFrameWidth * ctx.view.Dpi() / 25.4);
  PlainRect(ctx.canvas, frame, in);
}

void PatternSample(const PaintDrawContext& ctx, const _PNTPAT& entry, const RECT& c, int level, bool textBox) {
  const int D = ctx.view.Dpi();
  const int cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
  _PNTPAT e = entry;
  if (entry.ExPat & kLibrarySymbolTypes) {
    // A point symbol of the library: the pattern's colour only when it is transparent.
    const RECT cell{c.left + 1, c.top + 1, c.right - 1, c.bottom - 1};
    KvtPaintGetServices().DrawPntSample(ctx.canvas, cell, entry.ExPat,
                                        entry.tpMode == 1 ? static_cast<int>(entry.ColorTP) : -1);
    return;
  }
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
      if (v.Rotation != 0) {
        // Sampled unturned; the entry's symbol is shared with its palette: the copy turns its own bytes back.
        std::vector<uint8_t> bytes(e.Image.Data(), e.Image.Data() + e.Image.Size());
        v.Rotation = 0;
        std::memcpy(bytes.data(), &v, sizeof v);
        e.Image = StyleBlock::FromBytes(bytes.data(), bytes.size());
      }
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

namespace {

// Features drawn with the entry of a palette position (pens, brushes and patterns).
int UseCountAt(RenderParams& rp, int pos) {
  const int index = rp.GetDefaultPaletteId(pos) & kPaletteIdIndexMask;
  switch (rp.GetPaletteIdKind(pos)) {
    case kPaletteIdPen: {
      const ArcPenEntry* e = rp.ArcPenAt(index);
      return e ? e->UseCount.load(std::memory_order_relaxed) : 0;
    }
    case kPaletteIdBrush: {
      const PolBrushEntry* e = rp.PolBrushAt(index);
      return e ? e->UseCount.load(std::memory_order_relaxed) : 0;
    }
    case kPaletteIdPntPat: {
      const PntPatEntry* e = rp.PntPatAt(index);
      return e ? e->UseCount.load(std::memory_order_relaxed) : 0;
    }
    default: return 0;
  }
}

}  // namespace

int DrawPaletteLegend(const PaintDrawContext& ctx, RenderParams* rp, const _FPOINT q[4], int level, int slaveFlags) {
  if (!rp || !ctx.canvas.HasDevice() || ctx.host.IsCancelled()) return 0;
  const int D = ctx.view.Dpi();
  const double H = std::hypot(q[1].x - q[0].x, q[1].y - q[0].y), W = std::hypot(q[3].x - q[0].x, q[3].y - q[0].y);
  std::vector<int> items, rowHeights;
  int columns = 0, rows = 0;
  std::vector<int32_t> widths;
  PaletteWindow w;
  // Held to the end: the cells are read back through the layout the palette keeps.
  std::lock_guard<std::mutex> guard(LegendLayoutLock());
  const bool slave = slaveFlags >= 0;
  std::vector<int32_t> stored;
  rp->GetColumnWidths(stored);
  // A slave legend lays every entry out for the grid (no arrows or text
  // boxes), then lists those it shows in the grid's top left cells.
  if (!rp->LayoutPalette(items, columns, rows, rowHeights, slave ? 3 : 0)) return 0;
  rp->GetColumnWidths(widths);
  if (stored.size() >= widths.size()) widths = stored;
  rp->SetColumnWidths(widths);
  rp->GetPaletteWindow(w);
  if (items.empty() || columns <= 0 || rows <= 0) return 0;
  double U = 0, V = 0;
  for (int k = 0; k < columns && k < static_cast<int>(widths.size()); ++k) U += widths[k];
  for (int h : rowHeights) V += h;
  if (U < 1 || V < 1 || !(W > 0) || !(H > 0)) return 0;
  if (slave) {
    const int ok = rp->LayoutPalette(items, columns, rows, rowHeights, 1 | (slaveFlags & 2));
    rp->SetColumnWidths(widths);
    rp->GetPaletteWindow(w);
    if (!ok || items.empty() || columns <= 0 || rows <= 0) return 0;
  }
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
  // A slave's box keeps inside its corners.
  const int left = slave ? static_cast<int>(std::ceil(x0)) : HxRound(x0);
  const int top = slave ? static_cast<int>(std::ceil(y0)) : HxRound(y0);
  const int right = slave ? static_cast<int>(std::floor(x0 + U * sx)) : HxRound(x0 + U * sx);
  const int bottom = slave ? static_cast<int>(std::floor(y0 + V * sy)) : static_cast<int>(y0 + V * sy);
  canvas.ClearRect(RECT{left, top, right, bottom});
  if (titled)
    DrawLegendCellText(canvas, title, left + 8, HxRound(y0), right - 8, HxRound(y0 + titleUnits * sy),
                       w.StretchText != 0, lf, ink, true);
  const bool japanese = HxUseJapanese() != 0;
  const CanvasFaceMetrics tm = canvas.TextRunMetrics(FaceOf(lf));
  // Stored widths are held before they become pixels (a file's 1e300 mm, or no number).
  const int ti = HxDevicePixelsTrunc(w.FrameWidth * D / 25.4 * 2 + tm.averageWidth);
  const int bi = HxDevicePixelsTrunc(w.PolFrameWidth * D / 25.4 * 2 + tm.averageWidth / 2);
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
        if (slave && (slaveFlags & 1)) head.caption = HxFormat(u"%s (%d)", head.caption.c_str(), UseCountAt(*rp, pos));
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
    // A slave's lines end below its last listed row.
    const int last = slave ? HxRound(y0 + above * sy) : bottom;
    line(left, top, right, top);
    for (int t : rowTops) line(left, t, right, t);
    line(left, last, right, last);
    const int below = titled ? HxRound(y0 + titleUnits * sy) : top;
    double leftUnits = 0;
    for (int k = 0; k < columns; ++k) {
      const int x = HxRound(x0 + leftUnits * sx);
      line(x, k == 0 ? top : below, x, last);
      leftUnits += k < static_cast<int>(widths.size()) ? widths[k] : 0;
    }
    line(right, top, right, last);
    PlainStyle grid;
    grid.penWidth = HxRound(w.FrameWidth * D / 25.4);
    PlainLines(canvas, grid, ends.data(), static_cast<int>(ends.size() / 2));
  }
  return 1;
}
