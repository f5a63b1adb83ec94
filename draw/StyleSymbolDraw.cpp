/*
 * Draws point pattern entries, which hold either a bitmap or a vector symbol, at a device point.
 * DrawPntPatSymbol chooses the path by the image kind: a bitmap goes to the canvas, tinted in a
 * copy if need be, and a symbol goes to the direct path, or to the fitted path when the entry has
 * a second factor. DrawPntPatVector is the fitted path, also called directly with a width and
 * height in mm. Both vector paths map each part's points through a SymbolMap and draw the parts in
 * stored order, so later parts cover earlier ones. The versions taking a device context wrap it in
 * a GdiCanvas for the call.
 */
#include "draw/StyleSymbolDraw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <numbers>

#include "draw/GdiCanvas.h"
#include "draw/PlainFigures.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleLineDraw.h"
#include "draw/StyleOutline.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolParts.h"
#include "geom/PolylineOffset.h"
#include "platform/gdi/GdiTypes.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"
#include "style/VSymbol.h"

namespace {

// Maps symbol units to device points: offset from the hot spot, scale,
// y flipped, turned by phi, moved to the device point.
struct SymbolMap {
  // The spot is in symbol units, kx and ky are pixels per unit, and (cx, cy) is the device point
  // the spot lands on. c and s are the cosine and sine of the turn and count only while turn is
  // set.
  double spotX, spotY, kx, ky, cx, cy, c = 1, s = 0;
  bool turn = false;

  // The turn comes after the scaling and the flip, so it works on pixels. With the spot at (0, 0),
  // a scale of 2 and the device point (100, 100), the point (3, 4) becomes the offset (6, -8) and
  // lands on (106, 92); with c = 0 and s = 1 it lands on (108, 106).
  _FPOINT Exact(const _FPOINT& p) const {
    const double dx = (p.x - spotX) * kx;
    const double dy = -(p.y - spotY) * ky;
    if (!turn) return _FPOINT(dx + cx, dy + cy);
    return _FPOINT(dx * c - dy * s + cx, dx * s + dy * c + cy);
  }
  std::vector<POINT> Device(const std::vector<_FPOINT>& pts) const {
    std::vector<POINT> out;
    out.reserve(pts.size());
    for (const _FPOINT& p : pts) {
      const _FPOINT t = Exact(p);
      const POINT q{HxDevicePixels(t.x), HxDevicePixels(t.y)};
      // Neighbouring points that fall on the same pixel are merged, so a small part can shrink to
      // a single point. The result is empty only for a part without points.
      if (out.empty() || out.back().x != q.x || out.back().y != q.y) out.push_back(q);
    }
    return out;
  }
};

// The device box of a circle part: its box (x, y, w, h) from the exact points.
void CircleDeviceBox(const SymbolMap& map, const StyleSymbolPart& part, double ratio, int box[4]) {
  // A circle part needs two points, its centre and one on its rim. They are taken before they are
  // cut to whole pixels, since a small circle's two points could merge in Device.
  CirclePartBoxF(map.Exact(part.points[0]), map.Exact(part.points[1]), &box[0], &box[1], &box[2], &box[3], nullptr,
                 ratio);
}

// A dpi below 1 means the canvas's own resolution.
int DeviceDpi(const PaintCanvas& canvas, int dpi) { return dpi >= 1 ? dpi : canvas.Dpi(); }

BITMAPINFOHEADER DibHeader(const _PNTPAT& entry) {
  BITMAPINFOHEADER h;
  // Copied out rather than cast, because the block's bytes need not be aligned for the header. The
  // block must hold a whole header, which PntPatBitmapBox checks for DrawBitmapSymbol before it
  // gets here.
  std::memcpy(&h, entry.Image.Data(), sizeof h);
  return h;
}

// A tinted copy of the entry's DIB: the colour table of palette images, the
// pixels themselves at 16 bits and more (the same look as a palette copy;
// 16-bit pixels are 5-5-5 and keep that precision).
std::vector<uint8_t> TintedDib(const _PNTPAT& entry, COLORREF replacement) {
  // The tint works on this copy, so the entry keeps its own colours for the next drawing.
  std::vector<uint8_t> dib(entry.Image.Data(), entry.Image.Data() + StyleDibSize(entry.Image));
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  if (h.biBitCount <= 8) {
    std::vector<uint32_t> table(h.biClrUsed);
    std::memcpy(table.data(), dib.data() + sizeof h, table.size() * 4);
    TintColours(table.data(), static_cast<int>(table.size()), replacement, entry.tpMode, entry.ColorTP);
    std::memcpy(dib.data() + sizeof h, table.data(), table.size() * 4);
    return dib;
  }
  const int bytes = h.biBitCount / 8;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
  // bytes.
  const size_t stride = (static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  uint8_t* bits = dib.data() + sizeof h + 4ull * h.biClrUsed;
  // A pixel as 0xRRGGBB; 16-bit pixels are 5-5-5, each channel widened to 8 bits.
  auto read = [bytes](const uint8_t* p) -> uint32_t {
    if (bytes != 2) return (p[2] << 16) | (p[1] << 8) | p[0];
    const unsigned v = p[0] | (p[1] << 8);
    // The top bits are repeated at the bottom, so that 0 stays 0 and 31 becomes 255 rather than
    // 248. White must come out as 255, because TintColours leaves a red of 255 alone.
    auto wide = [](unsigned c) { return (c << 3) | (c >> 2); };
    return (wide((v >> 10) & 31) << 16) | (wide((v >> 5) & 31) << 8) | wide(v & 31);
  };
  auto write = [bytes](uint8_t* p, uint32_t c) {
    if (bytes != 2) {
      p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
      if (bytes == 4) p[3] = 0;
      return;
    }
    // Keeps the top five bits of each channel, which undoes the widening in read exactly: a colour
    // the tint leaves alone is written back unchanged.
    const unsigned v = (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31);
    p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF;
  };
  // The distinct colours are the palette.
  std::map<uint32_t, uint32_t> colours;
  // TintColours scales by the brightest colour of the whole image, so all colours have to be
  // collected before any pixel is changed.
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) colours.emplace(read(bits + y * stride + static_cast<size_t>(x) * bytes), 0);
  std::vector<uint32_t> table;
  for (const auto& c : colours) table.push_back(c.first);
  std::vector<uint32_t> tinted = table;
  TintColours(tinted.data(), static_cast<int>(tinted.size()), replacement, entry.tpMode, entry.ColorTP);
  // The tinted list is in the same order as the table, so equal indexes pair an old colour with
  // its new one.
  for (size_t i = 0; i < table.size(); ++i) colours[table[i]] = tinted[i];
  for (int y = 0; y < h.biHeight; ++y)
    for (int x = 0; x < h.biWidth; ++x) {
      uint8_t* p = bits + y * stride + static_cast<size_t>(x) * bytes;
      write(p, colours[read(p)]);
    }
  return dib;
}

void DrawBitmapSymbol(PaintCanvas& canvas, const _PNTPAT& entry, int x, int y, double scale, int knockOut,
                      double scale2, bool recolor, COLORREF replacement, double angle) {
  int box[4];
  // This also rejects images that are no usable bitmap, so the header and pixels may be read from
  // here on.
  if (!PntPatBitmapBox(&entry, x, y, scale, scale2, box)) return;
  if (knockOut) {
    // The white silhouette, aliased.
    PlainStyle white;
    white.stroked = false;
    white.filled = true;
    white.fill = 0xFFFFFF;
    PlainRect(canvas, white, RECT{box[0], box[1], box[0] + box[2], box[1] + box[3]});
    return;
  }
  const BITMAPINFOHEADER header = DibHeader(entry);
  const bool oneBit = header.biBitCount == 1;
  // The symbol points into this copy, which must therefore live until DrawSymbolBitmap has
  // returned.
  std::vector<uint8_t> copy;
  // A one-bit image is not tinted here; it goes out as it is, with the foreground flag and the
  // replacement colour set instead.
  if (recolor && !oneBit) copy = TintedDib(entry, replacement);
  PaintCanvas::SymbolBitmap symbol;
  symbol.dib = copy.empty() ? static_cast<const void*>(entry.Image.Data()) : copy.data();
  symbol.bytes = copy.empty() ? entry.Image.Size() : copy.size();
  // For an untinted image, bytes is the length of the whole block and counted the length of the
  // bitmap in it, the same length TintedDib copies.
  symbol.counted = copy.empty() ? static_cast<size_t>(StyleDibSize(entry.Image)) : copy.size();
  std::copy(box, box + 4, symbol.box);
  symbol.angle = angle, symbol.x = x, symbol.y = y;
  symbol.alpha = entry.Alpha;
  symbol.keyMode = entry.tpMode, symbol.key = entry.ColorTP;
  symbol.foreground = recolor && oneBit, symbol.replacement = replacement;
  canvas.DrawSymbolBitmap(symbol);
}

const _ARCPEN& KnockOutPen() {
  // Built once and kept for the whole run, so strokes and callers may hold its address. Apart from
  // the colour it has the record's default values.
  static const _ARCPEN pen = [] {
    _ARCPEN p;
    p.Color = 0xFFFFFF;
    return p;
  }();
  return pen;
}

const _POLBRUSH& KnockOutBrush() {
  static const _POLBRUSH brush = [] {
    _POLBRUSH b;
    b.Color = 0xFFFFFF;
    b.ColorTP = 0xFFFFFF;
    return b;
  }();
  return brush;
}

// The figure a part's brush is fitted to: the circle's polygon for a circle.
std::vector<POINT> PartFigure(const SymbolMap& map, const StyleSymbolPart& part, const std::vector<POINT>& pts,
                              double ratio) {
  // A circle's own points are just its centre and a rim point, which would give a fill nothing to
  // span.
  if (!part.IsCircle()) return pts;
  std::vector<POINT> ring;
  int b[4];
  CirclePartBoxF(map.Exact(part.points[0]), map.Exact(part.points[1]), &b[0], &b[1], &b[2], &b[3], &ring, ratio);
  return ring;
}

// The direct path: the symbol turned by its own rotation, recoloured; parts
// through GDI+ when the graphics' line or fill switch is on (never the
// knock-out silhouette).
void DrawVectorDirect(PaintCanvas& canvas, const _PNTPAT& entry, const StyleSymbol& symbol, int x, int y, double scale,
                      int dpi, int knockOut, double scale2, bool recolor, COLORREF replacement) {
  const int d = DeviceDpi(canvas, dpi);
  // Pixels per symbol unit, with a unit taken as 1 mm: 96 dpi, scale 1 and a factor of 2 give 96 /
  // 25.4 * 2 = 7.56.
  const double k = d / 25.4 * scale * entry.Factor;
  SymbolMap map{entry.Spot[0], entry.Spot[1], k, k, static_cast<double>(x), static_cast<double>(y)};
  if (symbol.header.Rotation != 0) {
    // Rotation is in degrees. Device y runs downwards, so the minus sign makes a positive rotation
    // turn counter-clockwise on the screen.
    const double phi = -symbol.header.Rotation * std::numbers::pi / 180;
    map.turn = true, map.c = std::cos(phi), map.s = std::sin(phi);
  }
  const PaintCanvas::StyleFiguresScope parts(canvas, PaintCanvas::StyleFigures::kSymbolParts);
  for (const StyleSymbolPart& part : symbol.parts) {
    const std::vector<POINT> pts = map.Device(part.points);
    if (pts.empty()) continue;
    int box[4] = {0, 0, 0, 0};
    if (part.IsCircle()) CircleDeviceBox(map, part, 1.0, box);
    const int* circle = part.IsCircle() ? box : nullptr;
    const int n = static_cast<int>(pts.size());
    if (part.Drawing() == kVPatLine) {
      _ARCPEN pen;
      PenFromPartStyle(&part.head.Style.Pen, scale2, &pen);
      pen.Alpha = entry.Alpha;
      if (recolor) pen.Color = KeepWhite(pen.Color, replacement);
      // The knock-out silhouette is aliased.
      const _ARCPEN white = SilhouettePen(d);
      // The stroke points back at the pen it was made from, so both pens are declared in this
      // scope and stay until StrokePath has run.
      const CanvasStroke stroke =
          knockOut ? ArcPenStroke(white, d, CanvasStroke::kNever, true)
                   : ArcPenStroke(pen, d, CanvasStroke::kWithLineSwitch, true);
      canvas.StrokePath(PartLine(pts.data(), n, circle), stroke);
    } else if (part.Drawing() == kVPatPolygon) {
      _POLBRUSH brush;
      VPatBrushToPolBrush(part.head.Style.Brush, brush);
      brush.Alpha = entry.Alpha;
      if (recolor) brush.Color = KeepWhite(brush.Color, replacement);
      // The paint may refer to this figure and to the brush above, so both must outlive the fill.
      const std::vector<POINT> figure = PartFigure(map, part, pts, 1.0);
      BrushPaintFit fit;
      fit.figure = figure.data();
      fit.count = static_cast<int>(figure.size());
      CanvasPaint paint = PolBrushPaint(brush, fit);
      paint.smooth.when = CanvasPaint::kWithFillSwitch;
      // The knock-out silhouette: plain white, aliased.
      CanvasPaint white;
      white.colour = 0xFFFFFF;
      canvas.FillPath(PartRing(pts.data(), n, circle), knockOut ? white : paint);
    }
  }
}

}  // namespace

// Tints in place, in two passes, because the brightest level m must be known before any colour is
// scaled. The table holds 0xRRGGBB while a COLORREF has red in its low byte, hence the work by
// channel. Only the red byte decides whether a colour takes part: 255 and the grey level of the
// key colour are left alone. With tpMode 0 there is no key level, and 255 stands in for it.
void TintColours(uint32_t* colours, int count, COLORREF replacement, int tpMode, COLORREF colorTP) {
  const int kept = tpMode == 0 ? 255 : (30 * GetRValue(colorTP) + 59 * GetGValue(colorTP) + 11 * GetBValue(colorTP)) / 100;
  auto red = [](uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
  auto takesPart = [&](uint32_t c) { return red(c) != 255 && red(c) != kept; };
  int m = 0;
  for (int i = 0; i < count; ++i)
    if (takesPart(colours[i])) m = std::max(m, red(colours[i]));
  const int rr = GetRValue(replacement), rg = GetGValue(replacement), rb = GetBValue(replacement);
  for (int i = 0; i < count; ++i) {
    const uint32_t c = colours[i];
    if (!takesPart(c)) continue;
    // All colours taking part have red 0, so there are no levels to scale and they become the flat
    // replacement colour.
    if (m == 0) {
      colours[i] = (static_cast<uint32_t>(rr) << 16) | (rg << 8) | rb;
      continue;
    }
    // Dividing by m + 1 keeps the brightest level just below the replacement: with m = 127 and a
    // replacement red of 200, level 64 gives 100 and level 127 gives 198.
    const int r = red(c) * rr / (m + 1);
    const int g = static_cast<int>((c >> 8) & 0xFF) * rg / (m + 1);
    const int b = static_cast<int>(c & 0xFF) * rb / (m + 1);
    colours[i] = (static_cast<uint32_t>(r) << 16) | (g << 8) | b;
  }
}

bool PntPatBitmapBox(const _PNTPAT* entry, int x, int y, double scale, double scale2, int box[4]) {
  if ((PntPatImageKind(entry) & kStyleImageKindMask) != kStyleImageDib || !StyleBlockUsableDib(entry->Image))
    return false;
  double s = scale * scale2;
  // A factor of 0 or less counts as 1.
  if (entry->Factor > 0) s *= entry->Factor;
  const BITMAPINFOHEADER h = DibHeader(*entry);
  // The spot is scaled with the image, so it stays on (x, y): x = 100, a spot of 8 and s = 0.5 put
  // the left edge at 96.
  box[0] = HxDevicePixelsTrunc(x - entry->Spot[0] * s);
  box[1] = HxDevicePixelsTrunc(y - entry->Spot[1] * s);
  box[2] = HxDevicePixelsTrunc(h.biWidth * s);
  box[3] = HxDevicePixelsTrunc(h.biHeight * s);
  // Refuses an empty side, and a box under 2 pixels both ways: 1 by 1 is refused, 10 by 1 is
  // drawn. The box is filled in even when the size is refused.
  return !(box[2] < 2 && box[3] < 2) && box[2] > 0 && box[3] > 0;
}

void DrawPntPatSymbol(PaintCanvas& canvas, const _PNTPAT* entry, int x, int y, double scale, int dpi, int knockOut,
                      double scale2, int recolor, double angle) {
  if (!entry || !canvas.HasDevice()) return;
  const int kind = PntPatImageKind(entry) & kStyleImageKindMask;
  // Recolouring needs both the entry's flag and a colour from the caller.
  const bool tint = (entry->RecolorFlags & 1) && recolor != kNoRecolor;
  const COLORREF replacement = static_cast<COLORREF>(recolor) & 0xFFFFFF;
  if (kind == kStyleImageDib) {
    DrawBitmapSymbol(canvas, *entry, x, y, scale, knockOut, scale2, tint, replacement, angle);
    return;
  }
  if (kind != kStyleImageSymbol) return;
  StyleSymbol symbol;
  if (!ReadStyleSymbol(entry->Image, symbol)) return;
  if (entry->Factor2 > 0) {
    // The factors are multiplied into the width and height passed on, so the copy carries 1 for
    // both and they can't count twice. A symbol 10 units wide with a factor of 2 is drawn 20 mm
    // wide. DrawPntPatVector doesn't look at Factor2, so the call can't come back here.
    _PNTPAT unit = *entry;
    unit.Factor = unit.Factor2 = 1.0f;
    const _FRECT& r = symbol.header.Rect;
    DrawPntPatAt(canvas, &unit, x, y, entry->Factor * (r.x2 - r.x1), angle, knockOut ? &KnockOutPen() : nullptr,
                 knockOut ? &KnockOutBrush() : nullptr, dpi, entry->Factor2 * (r.y2 - r.y1), 0, scale2);
    return;
  }
  DrawVectorDirect(canvas, *entry, symbol, x, y, scale, dpi, knockOut, scale2, tint, replacement);
}

void DrawPntPatNoGdip(HDC dc, const _PNTPAT* entry, int x, int y, double scale, int dpi, int knockOut,
                      double scale2) {
  GdiCanvas canvas(dc);
  DrawPntPatSymbol(canvas, entry, x, y, scale, dpi, knockOut, scale2, kNoRecolor, 0);
}

namespace {

// The parts of a vector symbol fitted by the map: lines with their pens,
// polygons with their brushes (or the overrides; a white part keeps its
// own brush), each with its outline copy when outline is set.
void DrawFittedParts(PaintCanvas& canvas, const _PNTPAT& entry, const StyleSymbol& symbol, const SymbolMap& map,
                     double ratio, int o, double outline, const _ARCPEN* penOverride, const _POLBRUSH* brushOverride,
                     int d, double scale2) {
  // The override stroke points at this copy, so it has to stay in scope for the whole loop. Stroke
  // and paint are made once because they are the same for each part that takes them.
  _ARCPEN scaled;
  if (penOverride) ScalePenCopy(penOverride, scale2, &scaled);
  const CanvasStroke overridePen = penOverride ? ArcPenStroke(scaled, d, CanvasStroke::kAlways, true) : CanvasStroke{};
  const CanvasPaint overridePaint = brushOverride ? PolBrushPaint(*brushOverride) : CanvasPaint{};
  std::vector<POINT> shifted;
  for (const StyleSymbolPart& part : symbol.parts) {
    const std::vector<POINT> pts = map.Device(part.points);
    if (pts.empty()) continue;
    int box[4] = {0, 0, 0, 0};
    if (part.IsCircle()) CircleDeviceBox(map, part, ratio, box);
    const bool shift = outline > 0 && !part.IsCircle() &&
                       ShiftLPolylineInSteps(pts.data(), static_cast<int>(pts.size()), o, o, shifted, 0) > 0;
    const int* circle = part.IsCircle() ? box : nullptr;
    const int n = static_cast<int>(pts.size());
    // The outline copy: the circle grown by o on every side, or the shifted polyline.
    const bool grown = circle && outline > 0;
    const RECT grownBox{box[0] - o, box[1] - o, box[0] + box[2] + o, box[1] + box[3] + o};
    // The vector is reused from part to part and may still hold an earlier part's points when no
    // shift was made; the count of 0 keeps those from being drawn.
    const int shiftedCount = shift ? static_cast<int>(shifted.size()) : 0;
    if (part.Drawing() == kVPatLine) {
      // A part with a null pen stays invisible even under an override pen.
      if ((part.head.Style.Pen.Style & kPenStyleMask) == kPenNull) continue;
      _ARCPEN pen;
      if (!penOverride) PenFromPartStyle(&part.head.Style.Pen, scale2, &pen);
      // The part's own pen at the entry's opacity (written out as the part's pen).
      _ARCPEN translucent = pen;
      translucent.Alpha = entry.Alpha;
      CanvasStroke own;
      if (!penOverride) {
        own = ArcPenStroke(translucent, d, CanvasStroke::kAlways, true);
        // ArcPenStroke has set the entry to the translucent pen; this must follow it to point back
        // at the part's own pen.
        own.entry = &pen;
      }
      const CanvasStroke& stroke = penOverride ? overridePen : own;
      canvas.StrokePath(PartLine(pts.data(), n, circle), stroke);
      if (grown) canvas.StrokePath(CanvasPath::Ellipse(grownBox), stroke);
      if (shiftedCount > 0) canvas.StrokePath(CanvasPath::Polyline(shifted.data(), shiftedCount), stroke);
    } else if (part.Drawing() == kVPatPolygon) {
      const bool override = brushOverride && part.head.Style.Brush.Color != 0xFFFFFF;
      // The part's own brush fitted to it at the entry's opacity (written out
      // as the part's brush); the paint points into the brush and the figure.
      _POLBRUSH brush;
      std::vector<POINT> fitted;
      CanvasPaint own;
      if (!override) {
        VPatBrushToPolBrush(part.head.Style.Brush, brush);
        fitted = PartFigure(map, part, pts, ratio);
        BrushPaintFit fit;
        fit.figure = fitted.data();
        fit.count = static_cast<int>(fitted.size());
        fit.alpha = entry.Alpha;
        own = PolBrushPaint(brush, fit);
      }
      const CanvasPaint& paint = override ? overridePaint : own;
      // The outline copy first, under the part.
      if (grown) canvas.FillPath(CanvasPath::Ellipse(grownBox), paint);
      // A ring needs three points to enclose an area, and the shift may leave fewer.
      if (shiftedCount >= 3) canvas.FillPath(CanvasPath::Ring(shifted.data(), shiftedCount), paint);
      canvas.FillPath(PartRing(pts.data(), n, circle), paint);
    }
  }
}

}  // namespace

// Fits the symbol to a width and height in mm, where 0 or less means not given. The turn is the
// angle passed in; the rotation in the symbol's header is not applied here.
void DrawPntPatVector(PaintCanvas& canvas, const _PNTPAT* entry, _FPOINT point, double width, double angle,
                      const _ARCPEN* penOverride, const _POLBRUSH* brushOverride, int dpi, double height,
                      double outline, double scale2) {
  StyleSymbol symbol;
  if (!entry || !canvas.HasDevice() || !PntPatSymbol(entry, symbol)) return;
  const int d = DeviceDpi(canvas, dpi);
  const _FRECT& r = symbol.header.Rect;
  double kx = d / 25.4 * entry->Factor;
  double ky = kx;
  // A width alone scales both directions alike, a height alone changes only ky, and with neither
  // the entry's factor holds. At 96 dpi a width of 20 over 10 units gives 7.56 pixels per unit. A
  // symbol without extent in a direction skips that fit, which would divide by zero.
  if (width > 0 && r.x2 != r.x1) kx = ky = d / 25.4 * width / (r.x2 - r.x1);
  if (height > 0 && r.y2 != r.y1) ky = d / 25.4 * height / (r.y2 - r.y1);
  SymbolMap map{entry->Spot[0], entry->Spot[1], kx, ky, point.x, point.y};
  // The angle is in radians, and positive turns counter-clockwise on the screen, as in
  // DrawVectorDirect.
  if (angle != 0) map.turn = true, map.c = std::cos(-angle), map.s = std::sin(-angle);
  const double ratio = height > 0 && width > 0 ? height / width : 1.0;
  const int o = static_cast<int>(-outline / 25.4 * d);
  const PaintCanvas::StyleFiguresScope parts(canvas, PaintCanvas::StyleFigures::kFittedParts);
  DrawFittedParts(canvas, *entry, symbol, map, ratio, o, outline, penOverride, brushOverride, d, scale2);
}

void DrawPntPatAt(PaintCanvas& canvas, const _PNTPAT* entry, int x, int y, double width, double angle,
                  const _ARCPEN* penOverride, const _POLBRUSH* brushOverride, int dpi, double height, double outline,
                  double scale2) {
  // A whole-pixel point takes the same path as an exact one.
  DrawPntPatVector(canvas, entry, _FPOINT(x, y), width, angle, penOverride, brushOverride, dpi, height, outline,
                   scale2);
}

_PNTPAT VectorEntryWithRotation(const _PNTPAT& entry, double degrees) {
  _PNTPAT out = entry;
  // An image too short for the symbol header comes back as an unchanged copy. The size is the only
  // check, so the entry must be known to hold a vector symbol.
  if (entry.Image.Size() < sizeof(_VSYMBOL)) return out;
  std::vector<uint8_t> bytes(entry.Image.Data(), entry.Image.Data() + entry.Image.Size());
  const float r = static_cast<float>(degrees);
  // Only the rotation in the header is replaced, in degrees and at float precision, and in copied
  // bytes, so the entry passed in keeps its own. DrawVectorDirect is what later turns the symbol
  // by it.
  std::memcpy(bytes.data() + offsetof(_VSYMBOL, Rotation), &r, sizeof r);
  out.Image = StyleBlock::Adopt(std::move(bytes));
  return out;
}

double VectorEntryRotation(const _PNTPAT& entry) {
  if (entry.Image.Size() < sizeof(_VSYMBOL)) return 0;
  float r = 0;
  // Copied byte by byte for the same reason as the bitmap header: the block may not be aligned for
  // a float.
  std::memcpy(&r, entry.Image.Data() + offsetof(_VSYMBOL, Rotation), sizeof r);
  return r;
}

void DrawPntPatVectorAt(HDC dc, const _PNTPAT* entry, int x, int y, double width, double angle,
                        const _ARCPEN* penOverride, const _POLBRUSH* brushOverride, int dpi, double height,
                        double outline, double scale2) {
  // The canvas lasts for this one call; the device context stays the caller's.
  GdiCanvas canvas(dc);
  DrawPntPatAt(canvas, entry, x, y, width, angle, penOverride, brushOverride, dpi, height, outline, scale2);
}
