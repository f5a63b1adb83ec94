#include "draw/StyleGdiPen.h"

#include <cstring>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/HxGdiDib.h"
#include "draw/StyleBrushPaint.h"
#include "draw/StylePenStroke.h"
#include "platform/gdi/Gdi.h"
#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace {

// The 8 x 8 thresholds of the transparent-brush dither, kDither[x][y].
constexpr uint8_t kDither[8][8] = {
    {1, 128, 32, 160, 8, 136, 40, 168},     {192, 64, 224, 96, 200, 72, 232, 104},
    {48, 176, 16, 144, 56, 184, 24, 152},   {240, 112, 208, 80, 248, 120, 216, 88},
    {12, 140, 44, 172, 4, 132, 36, 164},    {204, 76, 232, 108, 196, 68, 228, 100},
    {60, 188, 28, 156, 52, 180, 20, 148},   {252, 124, 220, 92, 244, 116, 212, 84},
};

// A packed bottom-up 24-bit DIB of w x h pixels, all zero.
std::vector<uint8_t> NewDib24(int w, int h, uint8_t** bits, int* stride) {
  *stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(*stride) * h);
  BITMAPINFOHEADER hdr{};
  hdr.biSize = sizeof(BITMAPINFOHEADER);
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biPlanes = 1;
  hdr.biBitCount = 24;
  std::memcpy(dib.data(), &hdr, sizeof hdr);
  *bits = dib.data() + sizeof hdr;
  return dib;
}

HBRUSH DitherBrush(COLORREF color) {
  uint8_t* bits = nullptr;
  int stride = 0;
  std::vector<uint8_t> dib = NewDib24(8, 8, &bits, &stride);
  const int rgb[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
  for (int y = 0; y < 8; ++y) {
    uint8_t* row = bits + static_cast<size_t>(7 - y) * stride;
    for (int x = 0; x < 8; ++x) {
      const int t = kDither[x][y];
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
  std::vector<uint8_t> dib = NewDib24(8 * k, 8 * k, &bits, &stride);
  HBRUSH result = nullptr;
  HBITMAP large = nullptr;
  if (tile && mem && big) {
    HGDIOBJ oldTile = SelectObject(mem, tile);
    PatBlt(mem, 0, 0, 8, 8, WHITENESS);
    HGDIOBJ oldBrush = SelectObject(mem, small);
    PatBlt(mem, 0, 0, 8, 8, PATCOPY);
    SelectObject(mem, oldBrush);
    void* pvBig = nullptr;
    large = CreateDIBSection(big, reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, &pvBig,
                             nullptr, 0);
    if (large) {
      HGDIOBJ oldLarge = SelectObject(big, large);
      StretchBlt(big, 0, 0, 8 * k, 8 * k, mem, 0, 0, 8, 8, SRCCOPY);
      SelectObject(big, oldLarge);
      std::memcpy(bits, pvBig, static_cast<size_t>(stride) * 8 * k);
      result = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    }
    SelectObject(mem, oldTile);
  }
  if (large) DeleteObject(large);
  if (tile) DeleteObject(tile);
  if (big) DeleteDC(big);
  if (mem) DeleteDC(mem);
  DeleteObject(small);
  return result;
}

}  // namespace

int StyleDitherThreshold(int x, int y) { return kDither[x & 7][y & 7]; }

int StylePatternHatch(int pattern) {
  switch (pattern) {
    case kPatternBDiagonal: return HS_BDIAGONAL;
    case kPatternCross: return HS_CROSS;
    case kPatternDiagCross: return HS_DIAGCROSS;
    case kPatternFDiagonal: return HS_FDIAGONAL;
    case kPatternHorizontal: return HS_HORIZONTAL;
    case kPatternVertical: return HS_VERTICAL;
    default: return -1;
  }
}

bool StyleBlockUsableDib(const StyleBlock& block) {
  return block.Size() >= sizeof(BITMAPINFOHEADER) &&
         HxGdiDibUsable(reinterpret_cast<const BITMAPINFOHEADER*>(block.Data()), block.Size()) != 0;
}

int ArcPenGdiWidth(const _ARCPEN& pen, int dpi) {
  const int d = dpi > 0 ? dpi : 96;
  if (!(pen.Width > 0)) return 0;
  return HxDevicePixels(pen.Width / 25.4 * d + 0.1);
}

int ArcPenDeviceDashes(const _ARCPEN& pen, int dpi, DWORD dashes[12]) {
  const int d = dpi > 0 ? dpi : 96;
  const int n = pen.DashCount;
  if (n == 0 || (pen.Style & kPenStyleMask) != kPenUserStyle) return 0;
  const double f = (pen.DashByWidth & 1) && !(pen.Width > 0) ? pen.Width : 1.0;
  int i = 0;
  while (i < n && i < kMaxDashCount) {
    if (!(pen.DashStyle[i] > 0)) {
      dashes[i] = 0;
    } else {
      const int v = HxDevicePixels(pen.DashStyle[i] * f / 25.4 * d);
      dashes[i] = v > 0 ? static_cast<DWORD>(v) : 1;  // never 0 (nor negative) for a dash that exists
    }
    const int h = i / 2;
    if (!(pen.DashStyle[h] > 0) && (h + 1 >= kMaxDashCount || !(pen.DashStyle[h + 1] > 0))) break;
    ++i;
  }
  return i & ~1;
}

HPEN CreateArcPenObject(const _ARCPEN* pen, int dpi) {
  if (!pen) return nullptr;
  return GdiStrokePen(ArcPenStroke(*pen, dpi, CanvasStroke::kNever, false));
}

int PolBrushToLogBrush(const _POLBRUSH* brush, LOGBRUSH* out) {
  if (!brush || !out) return 1;
  const int hatch = StylePatternHatch(brush->Pattern);
  if (brush->Pattern == kPatternBitmap && StyleBlockUsableDib(brush->Image)) {
    *out = LOGBRUSH{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<UINT_PTR>(brush->Image.Data())};
  } else if (hatch >= 0) {
    *out = LOGBRUSH{BS_HATCHED, brush->Color, static_cast<UINT_PTR>(hatch)};
  } else if (brush->Pattern == kPatternHollow) {
    *out = LOGBRUSH{BS_HOLLOW, brush->Color, 0};
  } else {
    *out = LOGBRUSH{BS_SOLID, brush->Color, 0};
  }
  return 1;
}

HBRUSH CreatePolBrushObject(const _POLBRUSH* brush, int flags, double ratio) {
  if (!brush) return nullptr;
  BrushPaintFit fit;
  fit.gdiFlags = flags;
  fit.gdiRatio = ratio;
  return GdiPaintBrush(PolBrushPaint(*brush, fit));
}

HBRUSH GdiPaintBrush(const CanvasPaint& paint) {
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
  if (paint.magnify > 1) return ScaledPatternBrush(lb, paint.magnify);
  return CreateBrushIndirect(&lb);
}

void PolylineWithOwnPen(HDC dc, HPEN pen, const POINT* points, int count) {
  HGDIOBJ old = pen ? SelectObject(dc, pen) : nullptr;
  Polyline(dc, points, count);
  if (pen) {
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}
