/*
 * Draws paths, style figures and symbol bitmaps with GDI on the canvas's device context. FillPath
 * and StrokePath ask whether the innermost style state claims a path and hand it to the pattern,
 * symbol or fitted helpers, otherwise drawing it as plain rings, a rectangle or through DrawPath.
 * BeginStyleState records what the device had on a stack and EndStyleState puts it back, innermost
 * first; the helpers lean on the stock objects selected in between. Pens and brushes made here are
 * deselected before they are deleted, because GDI does not delete one that is still selected.
 */
#include "draw/GdiCanvas.h"

#include <cstring>
#include <vector>

#include "draw/StyleGdiPen.h"
#include "image/RasterDibDraw.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiShapes.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"

// A brush entry of the transparent mode: the pattern drawn over its
// transparent colour in memory, tiled on with that colour keyed out.
void GdiFillTransparentPattern(HDC dc, const CanvasPaint& paint, const RECT& r, bool ellipse) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  CanvasPaint screened = paint;
  // A solid paint would cover the whole ground and leave nothing to key out, so it is turned into
  // the dither screen.
  screened.dithered = paint.kind == CanvasPaint::kSolid;
  screened.magnify = 1;
  HBRUSH pattern = GdiPaintBrush(screened);
  // The brush exists before the size is checked, so an empty or inverted rectangle still has to
  // delete it.
  if (!pattern || w <= 0 || h <= 0) {
    if (pattern) DeleteObject(pattern);
    return;
  }
  const int bkMode = SetBkMode(dc, TRANSPARENT);
  HDC mem = CreateCompatibleDC(dc);
  // Made compatible with dc, not mem: a new memory context holds a monochrome bitmap, and one
  // compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HBRUSH ground = CreateSolidBrush(paint.background);
  if (mem && bitmap) {
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    // The gaps of a hatch keep the ground in transparent mode, while a monochrome pattern brush
    // paints its 1 bits in the background colour, so those come out in the key colour too.
    SetBkColor(mem, paint.background);
    SetBkMode(mem, TRANSPARENT);
    HGDIOBJ oldBrush = SelectObject(mem, ground);
    // The ground covers the whole tile first, so the corners outside an ellipse hold the key
    // colour and drop out of the copy.
    PatBlt(mem, 0, 0, w, h, PATCOPY);
    SelectObject(mem, pattern);
    if (ellipse) {
      HGDIOBJ oldPen = SelectObject(mem, GetStockObject(NULL_PEN));
      // With a null pen GDI fills one pixel less at the right and bottom: for w = 10 the bound 11
      // fills columns 0 to 9.
      Ellipse(mem, 0, 0, w + 1, h + 1);
      SelectObject(mem, oldPen);
    } else {
      PatBlt(mem, 0, 0, w, h, PATCOPY);
    }
    SelectObject(mem, oldBrush);
    // A bitmap can be selected into only one device context at a time, so it leaves mem before it
    // is handed on.
    SelectObject(mem, oldBitmap);
    DrawBitmapTiled(dc, bitmap, r.left, r.top, w, h, static_cast<int>((paint.background & 0xFFFFFF) | 0x80000000u));
  }
  if (bitmap) DeleteObject(bitmap);
  if (mem) DeleteDC(mem);
  DeleteObject(ground);
  DeleteObject(pattern);
  SetBkMode(dc, bkMode);
}

namespace {

// Gaps in a hatch follow the background mode and colour the device context already has; neither is
// set here. A refused brush draws nothing.
void FillPlainPattern(HDC dc, const CanvasPaint& paint, const RECT& r) {
  HBRUSH pattern = GdiPaintBrush(paint);
  if (!pattern) return;
  HGDIOBJ old = SelectObject(dc, pattern);
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(pattern);
}

// A 1-bit copy whose darker colour is the replacement (the foreground).
std::vector<uint8_t> ForegroundDib(const void* image, size_t counted, COLORREF replacement) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  std::vector<uint8_t> dib(bytes, bytes + counted);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib.data(), sizeof h);
  if (h.biClrUsed < 2) return dib;
  uint8_t* t = dib.data() + sizeof h;
  // Table entries are stored blue, green, red. Black weighs 0 and white 100 * 255 = 25500, so
  // black is replaced; on a tie the first entry is.
  auto luma = [](const uint8_t* q) { return 30 * q[2] + 59 * q[1] + 11 * q[0]; };
  uint8_t* fg = luma(t) <= luma(t + 4) ? t : t + 4;
  fg[0] = GetBValue(replacement), fg[1] = GetGValue(replacement), fg[2] = GetRValue(replacement), fg[3] = 0;
  return dib;
}

// The box is x, y, width and height. An alpha of 255 or more draws straight onto the target;
// anything lower goes through a memory copy.
void DrawBitmapGdi(HDC dc, const BITMAPINFOHEADER* header, const int box[4], int mode, int alpha) {
  const int w = box[2], h = box[3];
  if (alpha >= 255) {
    DrawDibRect(dc, box[0], box[1], w, h, header, 0, 0, header->biWidth, header->biHeight, mode);
    return;
  }
  // Translucent: the symbol drawn over a copy of the target, blended back.
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bm = CreateCompatibleBitmap(dc, w, h);
  if (mem && bm) {
    HGDIOBJ old = SelectObject(mem, bm);
    // The constant alpha applies to the whole box, so pixels the symbol leaves out must already
    // equal the target: blended with themselves they do not change. At alpha 128 a black symbol
    // pixel over white ends near 127.
    BitBlt(mem, 0, 0, w, h, dc, box[0], box[1], SRCCOPY);
    DrawDibRect(mem, 0, 0, w, h, header, 0, 0, header->biWidth, header->biHeight, mode);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
    AlphaBlend(dc, box[0], box[1], w, h, mem, 0, 0, w, h, blend);
    SelectObject(mem, old);
  }
  if (bm) DeleteObject(bm);
  if (mem) DeleteDC(mem);
}

}  // namespace

// Only object is owned. The fallback is selected but never deleted, so a stock object or one owned
// elsewhere can serve.
GdiPartObject::GdiPartObject(HDC dc, HGDIOBJ object, HGDIOBJ fallback) : m_dc(dc), m_object(object) {
  m_old = SelectObject(dc, object ? object : fallback);
}

GdiPartObject::~GdiPartObject() {
  // The earlier object goes back first, which frees the made one for deletion.
  SelectObject(m_dc, m_old);
  if (m_object) DeleteObject(m_object);
}

// GDI leaves out the right and bottom bounds, so the added 1 brings in column x + w. With x = 10,
// w = 5 and grow = 1 the bounds are 9 and 17, and the ellipse spans columns 9 to 16.
void GdiEllipseBox(HDC dc, const int box[4], int grow) {
  Ellipse(dc, box[0] - grow, box[1] - grow, box[0] + box[2] + 1 + grow, box[1] + box[3] + 1 + grow);
}

int PaintCanvas::Dpi() const { return GetDeviceCaps(m_dc, LOGPIXELSX); }
int PaintCanvas::DpiY() const { return GetDeviceCaps(m_dc, LOGPIXELSY); }

GdiCanvas* GdiCanvasOf(PaintCanvas& canvas) { return canvas.m_gdi; }

GdiCanvas::~GdiCanvas() {
  while (!m_clips.empty()) PopClip();
  while (!m_styleStates.empty()) EndStyleState();
  UnclipOutside();
  ReleasePen();
  // Kept figure objects a drawer never let go, after the stock ones take their place.
  if (!m_figurePens.empty()) SelectObject(Dc(), GetStockObject(BLACK_PEN));
  if (!m_figureBrushes.empty()) SelectObject(Dc(), GetStockObject(NULL_BRUSH));
  // A hold that was let go stays as a null slot, because hold numbers are positions in the vector
  // plus one.
  for (HGDIOBJ o : m_figurePens)
    if (o) DeleteObject(o);
  for (HGDIOBJ o : m_figureBrushes)
    if (o) DeleteObject(o);
}

// The new canvas starts with empty stacks, so a style state begun on this one does not redirect
// paths drawn on the picture.
std::unique_ptr<PaintCanvas> GdiCanvas::OnPicture(const Picture& picture) const {
  return std::make_unique<GdiCanvas>(picture.Dc());
}

// Style figures are tested before the path's kind, so rings inside a pattern, symbol or fitted
// state never reach the switch. A rectangle is not a part and is filled normally even there.
void GdiCanvas::FillPath(const CanvasPath& path, const CanvasPaint& paint) {
  if (IsPartOf(StyleFigures::kPatternCopies, path)) return FillPatternPart(paint, path);
  if (IsPartOf(StyleFigures::kSymbolParts, path)) return FillSymbolPart(paint, path);
  if (IsPartOf(StyleFigures::kFittedParts, path)) return FillFittedPart(paint, path);
  HDC dc = Dc();
  switch (path.kind) {
    case CanvasPath::kRings: {
      HBRUSH brush = paint.entry ? GdiPaintBrush(paint) : CreateSolidBrush(paint.colour);
      HGDIOBJ old = SelectObject(dc, brush);
      // Rings with counts go to GDI in one call, so overlaps and holes follow the polygon fill
      // mode. Both calls also outline in the pen currently selected, which is left to the
      // surrounding state, such as the null pen of kAuroraBands.
      if (path.counts) PolyPolygon(dc, path.points, path.counts, path.figures);
      else Polygon(dc, path.points, path.count);
      SelectObject(dc, old);
      DeleteObject(brush);
      break;
    }
    case CanvasPath::kRect:
      if (!paint.entry) {
        HBRUSH brush = CreateSolidBrush(paint.colour);
        FillRect(dc, &path.box, brush);
        DeleteObject(brush);
      } else if (paint.seeThrough) {
        GdiFillTransparentPattern(dc, paint, path.box, false);
      } else {
        FillPlainPattern(dc, paint, path.box);
      }
      break;
    default: DrawPath(path, &paint, nullptr); break;
  }
}

// Fills the ring between the rectangle and the same one shrunk by a pixel on each side: 0,0,10,10
// less 1,1,9,9. A frame two pixels wide has an empty inner region and comes out solid. The alpha
// is ignored.
void GdiCanvas::FillSolidFrame(int left, int top, int right, int bottom, COLORREF color, BYTE) {
  HBRUSH solid = CreateSolidBrush(color);
  HRGN outer = CreateRectRgn(left, top, right, bottom);
  HRGN inner = CreateRectRgn(left + 1, top + 1, right - 1, bottom - 1);
  CombineRgn(outer, outer, inner, RGN_DIFF);
  FillRgn(Dc(), outer, solid);
  DeleteObject(inner);
  DeleteObject(outer);
  DeleteObject(solid);
}

void GdiCanvas::BlendTile(int x, int y, int w, int h, HDC source, int sourceX, int sourceY, BYTE alpha) {
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
  AlphaBlend(Dc(), x, y, w, h, source, sourceX, sourceY, w, h, blend);
}

void GdiCanvas::BeginStyleState(StyleFigures kind) {
  HDC dc = Dc();
  StyleState s{kind, nullptr, nullptr, GetBkMode(dc), 0, nullptr};
  switch (kind) {
    // Nothing is changed here: the fitted helpers select their own objects, and this only notes
    // what to return to.
    case StyleFigures::kFittedParts:
      s.pen = GetCurrentObject(dc, OBJ_PEN);
      s.brush = GetCurrentObject(dc, OBJ_BRUSH);
      break;
    case StyleFigures::kSymbolParts:
      s.pen = SelectObject(dc, GetStockObject(NULL_PEN));
      s.brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      break;
    case StyleFigures::kAuroraBands:
      s.pen = SelectObject(dc, GetStockObject(NULL_PEN));
      // The brush stays null for this kind, since each ring fill selects and restores its own.
      s.fillMode = SetPolyFillMode(dc, ALTERNATE);
      break;
    case StyleFigures::kPatternCopies:
      s.pen = SelectObject(dc, GetStockObject(BLACK_PEN));
      s.brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      // GetClipRgn writes into an existing region and returns 1 only if the device has a clip. A
      // null clip therefore records that there was none.
      s.clip = CreateRectRgn(0, 0, 0, 0);
      if (GetClipRgn(dc, s.clip) != 1) {
        DeleteObject(s.clip);
        s.clip = nullptr;
      }
      break;
  }
  m_styleStates.push_back(s);
}

// Must pair with BeginStyleState in reverse order; a call with nothing open does nothing.
void GdiCanvas::EndStyleState() {
  if (m_styleStates.empty()) return;
  const StyleState s = m_styleStates.back();
  m_styleStates.pop_back();
  HDC dc = Dc();
  SelectObject(dc, s.pen);
  // Bands saved no brush, so they leave before the brush is restored.
  if (s.kind == StyleFigures::kAuroraBands) {
    SetPolyFillMode(dc, s.fillMode);
    return;
  }
  SelectObject(dc, s.brush);
  SetBkMode(dc, s.bkMode);
  if (s.kind != StyleFigures::kPatternCopies) return;
  // GDI copies the region it is given, so the saved one can be deleted afterwards. Null removes
  // clipping, which is the state a device without a clip had.
  SelectClipRgn(dc, s.clip);
  if (s.clip) DeleteObject(s.clip);
}

// The clip pattern copies keep within: the device's when they began.
HRGN GdiCanvas::StyleClip() const {
  // Searches from the innermost state outwards, so a pattern copy is still found with another kind
  // begun inside it. Null means no limit, whether no copy is open or its device had no clip.
  for (auto it = m_styleStates.rbegin(); it != m_styleStates.rend(); ++it)
    if (it->kind == StyleFigures::kPatternCopies) return it->clip;
  return nullptr;
}

void GdiCanvas::ClipPatternCopy(const POINT rect[5], const CanvasArea& capsArea, const CanvasArea& joinsArea,
                                const RECT& reach) {
  // Saves the present clip first, so that one PopClip undoes this call.
  KeepClip();
  HRGN area = GdiCreatePolygonRgnIn(rect, 5, ALTERNATE, reach);
  const PaintGdiRegion caps(GdiAreaRegion(capsArea)), joins(GdiAreaRegion(joinsArea));
  // The order matters: caps are added, then joins flip what is there. A pixel in both the strip
  // and a join drops out, while one in a join alone comes in.
  if (caps) CombineRgn(area, area, caps.get(), RGN_OR);
  if (joins) CombineRgn(area, area, joins.get(), RGN_XOR);
  if (HRGN callerClip = StyleClip()) CombineRgn(area, area, callerClip, RGN_AND);  // never past the caller's clip
  // This replaces the device's clip rather than narrowing it, which is why the caller's clip had
  // to be combined in beforehand.
  SelectClipRgn(Dc(), area);
  DeleteObject(area);
}


namespace {

// Each figure of a part's path: the ellipse of each box, else each polyline
// or ring.
template <typename Figure, typename Ellipses>
void PartFigures(const CanvasPath& path, Ellipses ellipse, Figure figure) {
  if (path.kind == CanvasPath::kEllipses) {
    for (int i = 0; i < path.figures; ++i) ellipse(path.Box(i));
    return;
  }
  // The finished figure's count is added before i moves on: with counts 4 and 3 the figures start
  // at points 0 and 4.
  for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++))
    figure(path.points + first, path.FigureCount(i));
}

}  // namespace

void GdiCanvas::StrokePatternPart(const CanvasStroke& pen, const CanvasPath& path) {
  HDC dc = Dc();
  HPEN gdiPen = GdiStrokePen(pen);
  // If GDI refuses the pen, the black pen from BeginStyleState is still selected and draws
  // instead.
  if (gdiPen) SelectObject(dc, gdiPen);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  PartFigures(
      path, [&](const RECT& b) { Ellipse(dc, b.left, b.top, b.right - 1, b.bottom - 1); },
      [&](const POINT* points, int count) { Polyline(dc, points, count); });
  // Frees the made pen for deletion and restores the black pen the next part counts on.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  if (gdiPen) DeleteObject(gdiPen);
}

void GdiCanvas::FillPatternPart(const CanvasPaint& paint, const CanvasPath& path) {
  HDC dc = Dc();
  HBRUSH gdiBrush = GdiPaintBrush(paint);
  // If no brush could be made, the state's null brush stays and the part is left unfilled.
  if (gdiBrush) SelectObject(dc, gdiBrush);
  SelectObject(dc, GetStockObject(NULL_PEN));
  // Stays transparent for later parts; EndStyleState puts the saved mode back.
  SetBkMode(dc, TRANSPARENT);
  PartFigures(
      path, [&](const RECT& b) { Ellipse(dc, b.left, b.top, b.right, b.bottom); },
      [&](const POINT* points, int count) { Polygon(dc, points, count); });
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  if (gdiBrush) DeleteObject(gdiBrush);
}

void GdiCanvas::StrokeSymbolPart(const CanvasStroke& pen, const CanvasPath& path) {
  HDC dc = Dc();
  GdiPartObject selected(dc, GdiStrokePen(pen), GetStockObject(BLACK_PEN));
  PartFigures(
      path, [&](const RECT& b) { Ellipse(dc, b.left, b.top, b.right + 1, b.bottom + 1); },
      [&](const POINT* points, int count) {
        // Polyline draws nothing from a single point, so a dot is set as one pixel.
        if (count < 2) SetPixelV(dc, points[0].x, points[0].y, pen.colour);
        else Polyline(dc, points, count);
      });
}

void GdiCanvas::FillSymbolPart(const CanvasPaint& paint, const CanvasPath& path) {
  HDC dc = Dc();
  // A plain colour no entry gave is the knock-out silhouette.
  const bool knockOut = !paint.entry;
  if (knockOut) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetBkMode(dc, TRANSPARENT);
  }
  GdiPartObject selected(dc, knockOut ? CreateSolidBrush(paint.colour) : GdiPaintBrush(paint),
                         GetStockObject(NULL_BRUSH));
  PartFigures(
      path, [&](const RECT& b) { Ellipse(dc, b.left, b.top, b.right + 1, b.bottom + 1); },
      [&](const POINT* points, int count) {
        // One or two points enclose no area, so a pixel at the first marks the place, in the
        // paint's colour even when an entry supplies the brush.
        if (count < 3) SetPixelV(dc, points[0].x, points[0].y, paint.colour);
        else Polygon(dc, points, count);
      });
}

void GdiCanvas::StrokePath(const CanvasPath& path, const CanvasStroke& stroke) {
  // Tested first, so a stroke in the device's pen bypasses the part helpers even inside a style
  // state.
  if (stroke.source != CanvasStroke::kOwnPen) return StrokeInDevicePen(path, stroke);
  if (IsPartOf(StyleFigures::kPatternCopies, path)) return StrokePatternPart(stroke, path);
  if (IsPartOf(StyleFigures::kSymbolParts, path)) return StrokeSymbolPart(stroke, path);
  if (IsPartOf(StyleFigures::kFittedParts, path)) return StrokeFittedPart(stroke, path);
  DrawPath(path, nullptr, &stroke);
}

void GdiCanvas::DrawSymbolBitmap(const SymbolBitmap& symbol) {
  HDC dc = Dc();
  const int* box = symbol.box;
  const auto* dib = static_cast<const BITMAPINFOHEADER*>(symbol.dib);
  // Declared outside the branch because dib may point into it until the drawing is done.
  std::vector<uint8_t> copy;
  if (symbol.foreground) {
    copy = ForegroundDib(symbol.dib, symbol.counted, symbol.replacement);
    dib = reinterpret_cast<const BITMAPINFOHEADER*>(copy.data());
  }
  // An alpha of 0 counts as not given and draws opaque; 1 to 254 are translucent.
  const int alpha = symbol.alpha == 0 ? 255 : symbol.alpha;
  // The colour table as a background palette, the transparent colour only
  // in mode 1; the angle does not apply.
  HPALETTE palette = nullptr;
  HPALETTE oldPalette = nullptr;
  if (dib->biClrUsed > 0) {
    std::vector<uint8_t> lp(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * dib->biClrUsed);
    auto* logPalette = reinterpret_cast<LOGPALETTE*>(lp.data());
    logPalette->palVersion = 0x300;
    logPalette->palNumEntries = static_cast<WORD>(dib->biClrUsed);
    // The table follows the header in four-byte entries ordered blue, green, red, so bytes 2, 1
    // and 0 are swapped into the palette's red, green, blue.
    const uint8_t* table = reinterpret_cast<const uint8_t*>(dib) + sizeof(BITMAPINFOHEADER);
    for (DWORD i = 0; i < dib->biClrUsed; ++i)
      logPalette->palPalEntry[i] = PALETTEENTRY{table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 0};
    palette = CreatePalette(logPalette);
    if (palette) {
      oldPalette = SelectPalette(dc, palette, TRUE);
      RealizePalette(dc);
    }
  }
  // The high bit keeps a black key (0) apart from the 0 that means no key.
  const int mode = symbol.keyMode == 1 ? static_cast<int>(symbol.key | 0x80000000u) : 0;
  DrawBitmapGdi(dc, dib, box, mode, alpha);
  if (palette) {
    SelectPalette(dc, oldPalette, TRUE);
    DeleteObject(palette);
  }
}

void GdiCanvas::StrokeFittedPart(const CanvasStroke& pen, const CanvasPath& path) {
  HDC dc = Dc();
  // Unlike a symbol's state, the fitted one selects nothing at its start, so the null brush that
  // keeps ellipses hollow is chosen here.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  GdiPartObject selected(dc, GdiStrokePen(pen), GetStockObject(BLACK_PEN));
  PartFigures(
      path, [&](const RECT& b) { Ellipse(dc, b.left, b.top, b.right + 1, b.bottom + 1); },
      [&](const POINT* points, int count) { Polyline(dc, points, count); });
}

void GdiCanvas::FillFittedPart(const CanvasPaint& paint, const CanvasPath& path) {
  HDC dc = Dc();
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetBkMode(dc, TRANSPARENT);
  GdiPartObject selected(dc, GdiPaintBrush(paint), GetStockObject(NULL_BRUSH));
  PartFigures(
      path, [&](const RECT& b) { Ellipse(dc, b.left, b.top, b.right + 1, b.bottom + 1); },
      [&](const POINT* points, int count) {
        // Figures of fewer than three points are dropped, where a symbol part would leave a pixel.
        if (count >= 3) Polygon(dc, points, count);
      });
}
