/*
 * Converts pen and brush entries into the numbers GDI takes: millimetre widths and dashes become
 * device pixels, and a brush pattern becomes a LOGBRUSH. PolBrushToLogBrush picks the brush kind
 * with the help of StylePatternHatch and StyleBlockUsableDib; the pen measures and the dither
 * lookup stand alone. Nothing here keeps state, so calls may come in any order.
 */
#include "draw/StyleGdiPen.h"


#include "draw/HxGdiDib.h"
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

}  // namespace

// Masking with 7 repeats the table every 8 pixels, for negative coordinates too: (9, 2) reads
// kDither[1][2], which is 224, and x = -1 reads row 7.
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
  // The size test has to come first, because a shorter block has no complete header to read.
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
  // An odd last entry is dropped so that the entries stay in pairs: 5 becomes 4.
  return i & ~1;
}

int PolBrushToLogBrush(const _POLBRUSH* brush, LOGBRUSH* out) {
  if (!brush || !out) return 1;
  const int hatch = StylePatternHatch(brush->Pattern);
  // The LOGBRUSH points into the entry's own image, so the entry must outlive its use. A bitmap
  // that fails the test falls through to a solid brush in the entry's colour.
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

