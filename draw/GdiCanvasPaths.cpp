// The aliased canvas's device operations: paths in a GDI pen and brush,
// clips as regions, transforms as the device's world transform, images.
#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiDib.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "image/KvtImage.h"
#include "platform/gdi/Gdi.h"
#include "style/StyleRecords.h"

namespace {

// The pen and brush of a path, selected while it lives (the null pen and
// brush for what is left out; the pen the device has when the stroke's
// can't be made or the stroke stands for it, and the device's brush for a
// paint of it).
struct GdiPathObjects {
  // The fallback objects are read from the device before anything is selected. A fill uses the
  // paint's colour alone, as a solid brush.
  GdiPathObjects(HDC dc, const CanvasPaint* fill, const CanvasStroke* stroke)
      : pen(dc, stroke && stroke->source == CanvasStroke::kOwnPen ? GdiStrokePen(*stroke) : nullptr,
            stroke ? GetCurrentObject(dc, OBJ_PEN) : GetStockObject(NULL_PEN)),
        brush(dc, fill && !fill->deviceBrush ? CreateSolidBrush(fill->colour) : nullptr,
              fill ? GetCurrentObject(dc, OBJ_BRUSH) : GetStockObject(NULL_BRUSH)) {}
  GdiPartObject pen, brush;
};

// GdiStrokePen casts the dash value straight to GDI's pen style, so the numbers must agree; a
// changed one stops the build here.
static_assert(CanvasStroke::kSolid == PS_SOLID && CanvasStroke::kDash == PS_DASH && CanvasStroke::kDot == PS_DOT &&
              CanvasStroke::kDashDot == PS_DASHDOT && CanvasStroke::kDashDotDot == PS_DASHDOTDOT &&
              CanvasStroke::kNull == PS_NULL && CanvasStroke::kInsideFrame == PS_INSIDEFRAME &&
              CanvasStroke::kUserDashes == PS_USERSTYLE);
// The pen-style word is GDI's.
static_assert(PS_GEOMETRIC == kPenGeometric && PS_ENDCAP_SQUARE == kPenCapSquare && PS_ENDCAP_FLAT == kPenCapFlat &&
              PS_JOIN_BEVEL == kPenJoinBevel && PS_JOIN_MITER == kPenJoinMiter);

// A copy of the device's clip region; null when it has none.
HRGN GdiSavedClip(HDC dc) {
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn answers 1 when there is a clip, 0 when there is none and -1 on an error; the last
  // two both give null. A region that is returned belongs to the caller.
  if (GetClipRgn(dc, saved) != 1) {
    DeleteObject(saved);
    saved = nullptr;
  }
  return saved;
}

// A packed bottom-up 24-bit DIB of w x h pixels, all zero.
std::vector<uint8_t> NewDib24(int w, int h, uint8_t** bits, int* stride) {
  *stride = (w * 3 + 3) & ~3;
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16. For 8 x 8
  // pixels the stride is 24, so 192 bytes of pixels follow the header.
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(*stride) * h);
  BITMAPINFOHEADER hdr{};
  hdr.biSize = sizeof(BITMAPINFOHEADER);
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biPlanes = 1;
  hdr.biBitCount = 24;
  // Header and pixels lie in one block because packed DIB calls take a single pointer. bits points
  // into the returned vector and holds as long as that vector isn't resized.
  std::memcpy(dib.data(), &hdr, sizeof hdr);
  *bits = dib.data() + sizeof hdr;
  return dib;
}

// Each colour channel is either full or off in each pixel, so the 8 x 8 pattern imitates the
// colour with the eight pure ones.
HBRUSH DitherBrush(COLORREF color) {
  uint8_t* bits = nullptr;
  int stride = 0;
  std::vector<uint8_t> dib = NewDib24(8, 8, &bits, &stride);
  const int rgb[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
  for (int y = 0; y < 8; ++y) {
    // The DIB is stored bottom-up, so picture row 0 goes into the last row of memory.
    uint8_t* row = bits + static_cast<size_t>(7 - y) * stride;
    for (int x = 0; x < 8; ++x) {
      // The three channels share the pixel's threshold. A channel of 192 is lit where the
      // threshold is 192 or less, so brighter channels light more pixels.
      const int t = StyleDitherThreshold(x, y);
      // Stored blue, green, red.
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = rgb[2 - c] >= t ? 255 : 0;
    }
  }
  return CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
}

// The described brush painted on 8 x 8 white pixels and enlarged k times.
HBRUSH ScaledPatternBrush(const LOGBRUSH& lb, int k) {
  HBRUSH small = CreateBrushIndirect(&lb);
  if (!small) return nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HDC big = CreateCompatibleDC(nullptr);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 8;
  bmi.bmiHeader.biHeight = 8;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* pv = nullptr;
  HBITMAP tile = CreateDIBSection(mem, &bmi, DIB_RGB_COLORS, &pv, nullptr, 0);
  uint8_t* bits = nullptr;
  int stride = 0;
  // For k = 3 the pattern is 24 x 24 with a stride of 72. A width of 8k pixels takes 24k bytes,
  // already a multiple of 4, so the rows have no padding.
  std::vector<uint8_t> dib = NewDib24(8 * k, 8 * k, &bits, &stride);
  HBRUSH result = nullptr;
  HBITMAP large = nullptr;
  if (tile && mem && big) {
    HGDIOBJ oldTile = SelectObject(mem, tile);
    // White goes down first, so pixels that the brush leaves alone are white.
    PatBlt(mem, 0, 0, 8, 8, WHITENESS);
    HGDIOBJ oldBrush = SelectObject(mem, small);
    PatBlt(mem, 0, 0, 8, 8, PATCOPY);
    SelectObject(mem, oldBrush);
    void* pvBig = nullptr;
    // The section is made from the header of dib, so its pixels have the same size, order and
    // stride as the block the brush is built from.
    large = CreateDIBSection(big, reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, &pvBig,
                             nullptr, 0);
    if (large) {
      HGDIOBJ oldLarge = SelectObject(big, large);
      // The enlargement is by a whole factor: each pattern pixel becomes a block of k x k.
      StretchBlt(big, 0, 0, 8 * k, 8 * k, mem, 0, 0, 8, 8, SRCCOPY);
      SelectObject(big, oldLarge);
      std::memcpy(bits, pvBig, static_cast<size_t>(stride) * 8 * k);
      result = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    }
    SelectObject(mem, oldTile);
  }
  // Both bitmaps have been selected out by now, so they can go, and the contexts after them. This
  // point is reached on failure too, hence the tests for null.
  if (large) DeleteObject(large);
  if (tile) DeleteObject(tile);
  if (big) DeleteDC(big);
  if (mem) DeleteDC(mem);
  DeleteObject(small);
  return result;
}

}  // namespace

HPEN GdiStrokePen(const CanvasStroke& s) {
  // Plain strokes get a CreatePen pen, which draws a dash style as a solid line when the width is
  // above 1. The caller owns the pen, and null means that GDI made none.
  if (!s.form.wide) return CreatePen(static_cast<int>(s.dash), s.width, s.colour);
  const DWORD style = StrokeStyleWord(s.dash, s.form);
  LOGBRUSH lb{BS_SOLID, s.colour, 0};
  // The size is tested before the header is read, so a picture too short for one isn't touched. A
  // picture that isn't usable falls back to the hatch, or to the plain colour when hatch is
  // negative.
  if (s.image && s.imageBytes >= sizeof(BITMAPINFOHEADER) &&
      HxGdiDibUsable(static_cast<const BITMAPINFOHEADER*>(s.image), s.imageBytes)) {
    lb = LOGBRUSH{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<UINT_PTR>(s.image)};
  } else if (s.hatch >= 0) {
    lb = LOGBRUSH{BS_HATCHED, s.colour, static_cast<UINT_PTR>(s.hatch)};
  }
  DWORD dashes[CanvasStroke::kMaxDashes];
  // The clamp keeps the loop inside dashes, whatever count the stroke carries.
  const int n = std::clamp(s.dashCount, 0, CanvasStroke::kMaxDashes);
  for (int i = 0; i < n; ++i) dashes[i] = static_cast<DWORD>(s.dashes[i]);
  // ExtCreatePen takes dash lengths for PS_USERSTYLE alone and wants a zero count and a null
  // pointer for other styles, so dashCount must be 0 there. Widths below 1 are raised to 1.
  return ExtCreatePen(style, static_cast<DWORD>(s.width > 1 ? s.width : 1), &lb, static_cast<DWORD>(n),
                      n ? dashes : nullptr);
}

// A null record gives a null pen; otherwise the caller must delete the pen that comes back.
HPEN CreateArcPenObject(const _ARCPEN* pen, int dpi) {
  if (!pen) return nullptr;
  return GdiStrokePen(ArcPenStroke(*pen, dpi, CanvasStroke::kNever, false));
}

// The flags and the ratio reach the brush through the fit that PolBrushPaint works with. The brush
// is the caller's to delete.
HBRUSH CreatePolBrushObject(const _POLBRUSH* brush, int flags, double ratio) {
  if (!brush) return nullptr;
  BrushPaintFit fit;
  fit.gdiFlags = flags;
  fit.gdiRatio = ratio;
  return GdiPaintBrush(PolBrushPaint(*brush, fit));
}

HBRUSH GdiPaintBrush(const CanvasPaint& paint) {
  // Dithering comes before all else: the paint's kind and magnify aren't looked at then.
  if (paint.dithered) return DitherBrush(paint.colour);
  LOGBRUSH lb{BS_SOLID, paint.colour, 0};
  switch (paint.kind) {
    case CanvasPaint::kSolid: break;
    case CanvasPaint::kHatch: lb = LOGBRUSH{BS_HATCHED, paint.colour, static_cast<UINT_PTR>(paint.hatch)}; break;
    case CanvasPaint::kImage:
      lb = LOGBRUSH{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<UINT_PTR>(paint.image)};
      break;
    case CanvasPaint::kHollow: lb = LOGBRUSH{BS_HOLLOW, paint.colour, 0}; break;
  }
  // A factor of 1 or less means the plain brush; from 2 on the pattern is redrawn larger.
  if (paint.magnify > 1) return ScaledPatternBrush(lb, paint.magnify);
  return CreateBrushIndirect(&lb);
}

// Finds out by making the very pen that drawing would use and deleting it again, so the answer
// can't differ from GdiStrokePen's rules.
bool GdiTakesStroke(const CanvasStroke& stroke) {
  HPEN pen = GdiStrokePen(stroke);
  if (!pen) return false;
  DeleteObject(pen);
  return true;
}

bool GdiTakesPaint(const CanvasPaint& paint) {
  HBRUSH brush = GdiPaintBrush(paint);
  if (!brush) return false;
  DeleteObject(brush);
  return true;
}

void GdiCanvas::DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) {
  HDC dc = Dc();
  GdiPathObjects objects(dc, fill, stroke);
  switch (path.kind) {
    case CanvasPath::kPolyline:
      // first steps over the points of the figures already drawn: counts of 3 and 2 start the
      // second figure at point 3.
      for (int i = 0, first = 0; i < path.figures; first += path.FigureCount(i++))
        Polyline(dc, path.points + first, path.FigureCount(i));
      break;
    case CanvasPath::kRings: {
      // ALTERNATE leaves areas enclosed an even number of times unfilled, so a ring inside another
      // becomes a hole.
      const int oldMode = SetPolyFillMode(dc, ALTERNATE);
      if (path.counts) PolyPolygon(dc, path.points, path.counts, path.figures);
      else Polygon(dc, path.points, path.count);
      SetPolyFillMode(dc, oldMode);
      break;
    }
    case CanvasPath::kLines:
      // count is the number of lines here, not of points, so points must hold twice as many.
      for (int i = 0; i < path.count; ++i) {
        MoveToEx(dc, path.points[2 * i].x, path.points[2 * i].y, nullptr);
        LineTo(dc, path.points[2 * i + 1].x, path.points[2 * i + 1].y);
      }
      break;
    case CanvasPath::kRect: Rectangle(dc, path.box.left, path.box.top, path.box.right, path.box.bottom); break;
    case CanvasPath::kRoundRect:
      RoundRect(dc, path.box.left, path.box.top, path.box.right, path.box.bottom, path.corner, path.corner);
      break;
    case CanvasPath::kEllipses:
      for (int i = 0; i < path.figures; ++i) {
        const RECT& b = path.Box(i);
        Ellipse(dc, b.left, b.top, b.right, b.bottom);
      }
      break;
  }
}

void GdiCanvas::PushClip(const CanvasPath& area) {
  HDC dc = Dc();
  // The clip is saved before it is narrowed, and a device without one pushes null, so each push
  // has its entry for PopClip.
  m_clips.push_back(GdiSavedClip(dc));
  if (area.kind == CanvasPath::kRect || area.kind == CanvasPath::kRoundRect) {
    // A rounded rectangle clips to its whole box; the corners aren't cut.
    IntersectClipRect(dc, area.box.left, area.box.top, area.box.right, area.box.bottom);
    return;
  }
  const int one = area.count;
  // Without counts the points form one ring of count points, so figures must be 1 in that case.
  HRGN shape = CreatePolyPolygonRgn(area.points, area.counts ? area.counts : &one, area.figures, ALTERNATE);
  ExtSelectClipRgn(dc, shape, RGN_AND);
  DeleteObject(shape);
}

// Saves the clip without changing it, so the caller may alter it freely and then return by
// PopClip.
void GdiCanvas::KeepClip() { m_clips.push_back(GdiSavedClip(Dc())); }

void GdiCanvas::PopClip() {
  if (m_clips.empty()) return;
  HRGN saved = m_clips.back();
  m_clips.pop_back();
  // Selecting null takes the clip off, which is right for a device that had none. GDI works on a
  // copy, so the saved region can be deleted.
  SelectClipRgn(Dc(), saved);
  if (saved) DeleteObject(saved);
}

void GdiCanvas::PushTransform(const CanvasTransform& t) {
  HDC dc = Dc();
  // The state is saved before the mode and the transform change, so that RestoreDC undoes both. It
  // also undoes other changes made in between, such as clips and selected objects.
  m_transforms.push_back(SaveDC(dc));
  // SetWorldTransform fails unless the device is in the advanced mode.
  SetGraphicsMode(dc, GM_ADVANCED);
  const XFORM transform{t.m11, t.m12, t.m21, t.m22, t.dx, t.dy};
  // The transform replaces the current one and isn't multiplied with it, so a nested push must
  // bring the full transform.
  SetWorldTransform(dc, &transform);
}

void GdiCanvas::PopTransform() {
  if (m_transforms.empty()) return;
  const int saved = m_transforms.back();
  m_transforms.pop_back();
  // SaveDC answers 0 when it fails, and then there is nothing to restore.
  if (saved) RestoreDC(Dc(), saved);
}

void GdiCanvas::DrawImage(const CanvasImage& image, int x, int y) {
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0 || !image.pixels) return;
  // A top-down 32-bit picture: blue in the low byte of each word.
  std::vector<DWORD> bits(static_cast<size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // COLORREF has red in the low byte, the DIB blue, so the outer two change places: 0x332211
      // becomes 0x112233. stride counts pixels, not bytes.
      const COLORREF c = image.pixels[static_cast<size_t>(j) * image.stride + i];
      bits[static_cast<size_t>(j) * w + i] = (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // The negative height marks the rows as top-down, in the order they were copied.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(Dc(), x, y, w, h, 0, 0, 0, h, bits.data(), &info, DIB_RGB_COLORS);
}

void GdiCanvas::DrawImage(const KvtImage& image, const RECT& dest) {
  // An opaque word: the image is stretched whole, no colour left out.
  constexpr unsigned kOpaque = 0xFF000000u;
  image.Draw(Dc(), dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, kOpaque);
}
