// Brushes of the GDI+ layer from colours, DIBs and brush entries, and the
// texture utilities they use.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "draw/HxGdiContext.h"
#include "draw/HxGdiDib.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleBrushPaint.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdiplus/GdipGraphics.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

namespace G = Gdiplus;

namespace {

// Four times the 8 x 8 Bayer matrix (1 for 0 at the first place, 232 for 236
// in row 5), row = memory row of the DIB, column = x.
constexpr BYTE kDither[8][8] = {
    {1, 128, 32, 160, 8, 136, 40, 168},   {192, 64, 224, 96, 200, 72, 232, 104},
    {48, 176, 16, 144, 56, 184, 24, 152}, {240, 112, 208, 80, 248, 120, 216, 88},
    {12, 140, 44, 172, 4, 132, 36, 164},  {204, 76, 232, 108, 196, 68, 228, 100},
    {60, 188, 28, 156, 52, 180, 20, 148}, {252, 124, 220, 92, 244, 116, 212, 84},
};

// Finishes a freshly allocated path gradient brush and takes charge of the pointer: a null from
// HxGdiMade ends it before any setter runs. One surround colour is passed, which GDI+ applies to
// the whole boundary. Without a centre point the brush keeps the one GDI+ worked out from the
// outline.
template <class T>
T* Gradient(T* brush, G::ARGB centre, G::ARGB surround, const POINT* centrePoint, int gamma) {
  if (!(brush = HxGdiMade(brush))) return nullptr;
  brush->SetCenterColor(G::Color(centre));
  G::Color around(surround);
  INT one = 1;
  brush->SetSurroundColors(&around, &one);
  if (centrePoint) brush->SetCenterPoint(G::Point(centrePoint->x, centrePoint->y));
  brush->SetGammaCorrection(gamma ? TRUE : FALSE);
  return brush;
}

// Reads p[0] before looping, so n must be at least 1; both callers turn away anything below 2. The
// maxima are the outermost points themselves, not one past them.
void Bounds(const POINT* p, int n, int& x0, int& y0, int& x1, int& y1) {
  x0 = x1 = p[0].x;
  y0 = y1 = p[0].y;
  for (int i = 1; i < n; ++i) {
    x0 = std::min<int>(x0, p[i].x);
    x1 = std::max<int>(x1, p[i].x);
    y0 = std::min<int>(y0, p[i].y);
    y1 = std::max<int>(y1, p[i].y);
  }
}

// A hatch magnified t times: the opaque hatch on a 32 x 32 white tile
// resampled to 32t x 32t and tiled at alpha, white keyed out when asked.
G::Brush* MagnifiedHatch(G::Brush* opaque, int t, bool keyWhite, int alpha) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // Made from the screen context, because a new memory context holds a monochrome bitmap and a
  // bitmap compatible with that would lose the hatch colours.
  HBITMAP bm = CreateCompatibleBitmap(screen, 32, 32);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bm);
  PatBlt(mem, 0, 0, 32, 32, WHITENESS);
  // The drawing object lives in the scope of this if, so it is gone before the bitmap is selected
  // out and its context deleted.
  if (std::unique_ptr<HxGdiGraphics> g(HxGdiContext::Get()->CreateGraphics(mem)); g) {
    // Without smoothing the hatch pixels keep their exact colours, so the white ones can match the
    // key later on.
    g->SetSmoothingMode(G::SmoothingModeNone);
    g->SetCompositingQuality(G::CompositingQualityAssumeLinear);
    g->FillRect(opaque, 0, 0, 32, 32);
  }
  // The bitmap has to leave the context before its bits are read, as GDI doesn't allow reading a
  // bitmap that is still selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  BITMAPINFOHEADER* dib = HxGdiDibFromBitmap(bm);
  DeleteObject(bm);
  BITMAPINFOHEADER* scaled = dib ? HxGdiDibScale(32 * t, 32 * t, 0, 0, 32, 32, dib) : nullptr;
  std::free(dib);
  // The function owns the plain hatch passed in: it is handed back when scaling or the texture
  // fails, and deleted once the magnified brush exists. Either way the caller has exactly one
  // brush to delete. With t = 3 the tile is 96 x 96.
  if (!scaled) return opaque;
  // Opaque white is the key here; 0 has a zero alpha byte, which HxGdiCreateTextureBrush reads as
  // no key.
  G::Brush* brush = HxGdiCreateTextureBrush(scaled, keyWhite ? 0xFFFFFFFFu : 0, alpha);
  std::free(scaled);
  if (!brush) return opaque;
  HxGdiDeleteBrush(opaque);
  return brush;
}

}  // namespace

G::SolidBrush* HxGdiCreateSolidBrush(G::ARGB color) { return HxGdiMade(new (std::nothrow) G::SolidBrush(G::Color(color))); }

// The range check comes before the cast to the enum. Its null makes HxGdiCreatePaintBrush fall
// back to a plain colour.
G::HatchBrush* HxGdiCreateHatchBrush(int hatchStyle, G::ARGB fore, G::ARGB back) {
  if (hatchStyle < G::HatchStyleMin || hatchStyle > G::HatchStyleMax) return nullptr;
  return HxGdiMade(new (std::nothrow) G::HatchBrush(G::HatchStyle(hatchStyle), G::Color(fore), G::Color(back)));
}

G::TextureBrush* HxGdiCreateTextureBrush(const BITMAPINFOHEADER* dib, G::ARGB key, int alpha, size_t dibBytes) {
  const std::unique_ptr<G::Bitmap> bitmap(HxGdiBitmapFromDib(dib, dibBytes));
  if (!bitmap) return nullptr;
  std::unique_ptr<G::Bitmap> clone;
  // A key counts when its alpha byte is not zero, and alpha counts from 1 to 254; 0 and 255 both
  // leave the pixels as they are. Either one needs a 32-bit copy with an alpha channel, which also
  // keeps the caller's DIB unchanged. If the copy can't be made, the texture uses the plain
  // bitmap.
  if ((key >> 24) || (alpha >= 1 && alpha <= 254)) {
    clone.reset(
        HxGdiMade(bitmap->Clone(0, 0, INT(bitmap->GetWidth()), INT(bitmap->GetHeight()), G::PixelFormat32bppARGB)));
    if (clone) HxGdiRecolorImage(clone.get(), key, 0, alpha);
  }
  return HxGdiMade(new (std::nothrow) G::TextureBrush(clone ? clone.get() : bitmap.get(), G::WrapModeTile));
}

// With angleIsScalable set, GDI+ adapts the angle to the proportions of the rectangle. A rectangle
// without width or height makes no brush, which is why HxGdiLinearGradientRect widens its box.
G::LinearGradientBrush* HxGdiCreateLinearGradient(int x, int y, int width, int height, G::ARGB c1, G::ARGB c2,
                                                  float angle, int angleIsScalable, int gammaCorrection) {
  G::LinearGradientBrush* brush = HxGdiMade(new (std::nothrow) G::LinearGradientBrush(
      G::Rect(x, y, width, height), G::Color(c1), G::Color(c2), angle, angleIsScalable ? TRUE : FALSE));
  if (brush) brush->SetGammaCorrection(gammaCorrection ? TRUE : FALSE);
  return brush;
}

namespace {
// Shared by the linear and path brushes, whose GDI+ calls have the same form. GDI+ expects the
// positions to run from 0 to 1 and refuses other lists, which gives 0. For a path brush, position
// 0 is the boundary and 1 the centre.
template <class T>
int PresetBlend(T* brush, const G::ARGB* colors, const float* positions, int count) {
  if (!brush || !colors || !positions || count <= 0) return 0;
  std::vector<G::Color> c;
  for (int i = 0; i < count; ++i) c.emplace_back(colors[i]);
  return brush->SetInterpolationColors(c.data(), positions, count) == G::Ok ? 1 : 0;
}
}  // namespace

int HxGdiSetLineBlend(G::LinearGradientBrush* brush, const G::ARGB* colors, const float* positions, int count) {
  return PresetBlend(brush, colors, positions, count);
}

int HxGdiSetPathBlend(G::PathGradientBrush* brush, const G::ARGB* colors, const float* positions, int count) {
  return PresetBlend(brush, colors, positions, count);
}

G::PathGradientBrush* HxGdiCreatePathGradient(const POINT* points, int count, G::ARGB centre, G::ARGB surround,
                                              const POINT* centrePoint, int gammaCorrection) {
  if (!points || count <= 0) return nullptr;
  std::vector<G::Point> p;
  for (int i = 0; i < count; ++i) p.emplace_back(points[i].x, points[i].y);
  // Clamping keeps the gradient from repeating, so nothing is painted outside the outline.
  return Gradient(new (std::nothrow) G::PathGradientBrush(p.data(), count, G::WrapModeClamp), centre, surround,
                  centrePoint, gammaCorrection);
}

G::PathGradientBrush* HxGdiCreatePathGradientFromPath(const G::GraphicsPath* path, G::ARGB centre,
                                                      G::ARGB surround, const POINT* centrePoint,
                                                      int gammaCorrection) {
  if (!path) return nullptr;
  return Gradient(new (std::nothrow) G::PathGradientBrush(path), centre, surround, centrePoint, gammaCorrection);
}

G::PathGradientBrush* HxGdiCreateEllipseGradient(int x, int y, int width, int height, G::ARGB centre,
                                                 G::ARGB surround, const POINT* centrePoint, int gammaCorrection) {
  // The path is just a local: the brush takes its own copy of the outline, so it can go when this
  // returns.
  G::GraphicsPath path;
  path.AddEllipse(G::Rect(x, y, width, height));
  return HxGdiCreatePathGradientFromPath(&path, centre, surround, centrePoint, gammaCorrection);
}

// Finds the rectangle for HxGdiCreateEllipseGradient that encloses the figure's box. The points
// (0,0) and (8,6) give centre (4,3), half sizes 4 and 3 and q = 25. Then A = 5, d = 1 - 16/25 =
// 0.36 and B = sqrt(9 / 0.36) = 5, so the rectangle is -2, -3, 12, 12.
int HxGdiEllipseGradientRect(const POINT* p, int n, int rect[4]) {
  if (!p || n < 2) return 0;
  double cx, cy, hx, hy;
  if (n == 2) {
    // The sums are taken in double, so far-apart coordinates can't overflow an int.
    cx = (double(p[0].x) + p[1].x) / 2;
    cy = (double(p[0].y) + p[1].y) / 2;
    hx = std::fabs(double(p[0].x) - p[1].x) / 2;
    hy = std::fabs(double(p[0].y) - p[1].y) / 2;
  } else {
    int x0, y0, x1, y1;
    Bounds(p, n, x0, y0, x1, y1);
    cx = (double(x0) + x1) / 2;
    cy = (double(y0) + y1) / 2;
    hx = (double(x1) - x0) / 2;
    hy = (double(y1) - y0) / 2;
  }
  const double q = hx * hx + hy * hy;
  // All points equal: no ellipse (the brush falls back to a plain one).
  if (q <= 0) return 0;
  double A, B;
  // The ellipse through the box corners whose longer semi-axis is the half
  // diagonal; a flat box gives the limit, the circle of the half diagonal.
  if (hx > hy) {
    A = std::sqrt(q);
    const double d = 1 - hx * hx / q;
    // d equals hy * hy / q, so B comes out as the half diagonal, the same as A. For a flat box hy
    // and d are both 0, and the test avoids dividing 0 by 0.
    B = d > 0 ? std::sqrt(hy * hy / d) : A;
  } else {
    B = std::sqrt(q);
    const double d = 1 - hy * hy / q;
    A = d > 0 ? std::sqrt(hx * hx / d) : B;
  }
  // One pixel is added on each side after rounding, so rounding down doesn't leave the corners
  // outside.
  rect[0] = HxRound(cx - A) - 1;
  rect[1] = HxRound(cy - B) - 1;
  rect[2] = 2 * HxRound(A) + 2;
  rect[3] = 2 * HxRound(B) + 2;
  return 1;
}

// The box grows by a pixel on each side, since a GDI+ linear gradient starts over at its
// rectangle's edge and the outermost pixels would take the wrong end colour. Points (10,20) and
// (50,20) give 9, 19, 43, 3, so even a flat line yields a usable height.
int HxGdiLinearGradientRect(const POINT* p, int n, int rect[4]) {
  if (!p || n < 2) return 0;
  int x0, y0, x1, y1;
  Bounds(p, n, x0, y0, x1, y1);
  rect[0] = x0 - 1;
  rect[1] = y0 - 1;
  rect[2] = x1 - x0 + 3;
  rect[3] = y1 - y0 + 3;
  return 1;
}

// Resolves the brush entry into a paint fitted to the figure, then builds it as any other paint,
// so both routes give the same brush.
G::Brush* HxGdiCreateBrush(const _POLBRUSH* e, const POINT* points, int n, const POINT* centrePoint, double scale) {
  if (!e) return nullptr;
  BrushPaintFit fit;
  fit.figure = points;
  fit.count = n;
  fit.centre = centrePoint;
  fit.scale = scale;
  return HxGdiCreatePaintBrush(PolBrushPaint(*e, fit));
}

G::Brush* HxGdiCreatePaintBrush(const CanvasPaint& paint) {
  using S = CanvasPaint::Smooth;
  const S& s = paint.smooth;
  const POINT* centre = s.hasCentre ? &s.centre : nullptr;
  G::Brush* made = nullptr;
  switch (s.kind) {
    // Leaves made null on purpose, so the last line creates the solid brush.
    case S::kSolid: break;
    case S::kHatch:
      made = HxGdiCreateHatchBrush(s.hatch, s.fore, s.back);
      // Just the magnified hatch reads keyWhite and alpha; at a magnification of 1 the two colours
      // are used as given.
      if (made && s.magnify > 1) return MagnifiedHatch(made, s.magnify, s.keyWhite, s.alpha);
      break;
    case S::kTexture:
      // Returns directly, so a texture that fails gives null rather than the plain colour.
      return HxGdiCreateTextureBrush(static_cast<const BITMAPINFOHEADER*>(s.image), s.key, s.alpha, s.imageBytes);
    case S::kScreen:
      if (BITMAPINFOHEADER* dib = HxGdiDitherDib(paint.colour)) {
        made = HxGdiCreateTextureBrush(dib, s.key, s.alpha);
        std::free(dib);
      }
      break;
    case S::kLinearGradient:
      made = HxGdiCreateLinearGradient(s.box[0], s.box[1], s.box[2], s.box[3], s.fore, s.back, s.angle, 1, s.gamma);
      break;
    case S::kPathGradient:
      made = HxGdiCreatePathGradient(s.outline.data(), static_cast<int>(s.outline.size()), s.fore, s.back, centre,
                                     s.gamma);
      break;
    case S::kEllipseGradient:
      made = HxGdiCreateEllipseGradient(s.box[0], s.box[1], s.box[2], s.box[3], s.fore, s.back, centre, s.gamma);
      break;
  }
  // A hatch, gradient or screen the drawing object can't make: the plain colour.
  return made ? made : HxGdiCreateSolidBrush(s.fore);
}

// Answers 1 when an entry is to be drawn through GDI+. Symbol and aurora entries give 0, and a
// bitmap entry gives 1 if its image is a DIB.
int PolBrushNeedsGdip(const _POLBRUSH* e) {
  if (!e || e->Pattern == kPatternSymbol || e->Pattern == kPatternAurora) return 0;
  if (e->Pattern == kPatternBitmap) return e->Image.IsDib() ? 1 : 0;
  return 1;
}

void HxGdiDeleteBrush(G::Brush* brush) { delete brush; }

// Compares the whole ARGB value, so an opaque pixel matches a key with alpha 255. A matching pixel
// takes the replacement with its own alpha, not the alpha argument; HxGdiCreateTextureBrush passes
// 0 to make it fully transparent. Pixels that can't be read are skipped.
void HxGdiRecolorImage(G::Bitmap* bitmap, G::ARGB key, G::ARGB replacement, int alpha) {
  if (!bitmap) return;
  const int w = int(bitmap->GetWidth()), h = int(bitmap->GetHeight());
  const bool translucent = alpha >= 1 && alpha <= 254;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      G::Color c;
      if (bitmap->GetPixel(x, y, &c) != G::Ok) continue;
      if (c.GetValue() == key)
        bitmap->SetPixel(x, y, G::Color(replacement));
      else if (translucent)
        bitmap->SetPixel(x, y, G::Color(BYTE(alpha), c.GetR(), c.GetG(), c.GetB()));
    }
  }
}

int HxGdiReplaceColor(G::Bitmap* bitmap, G::ARGB from, G::ARGB to) {
  if (!bitmap) return 0;
  const int w = int(bitmap->GetWidth()), h = int(bitmap->GetHeight());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      G::Color c;
      if (bitmap->GetPixel(x, y, &c) == G::Ok && c.GetValue() == from) bitmap->SetPixel(x, y, G::Color(to));
    }
  }
  // The result is the bitmap's height, not a count of changed pixels.
  return h;
}

// Returns a calloc block that the caller releases with free. The zeroed header fields mean an
// uncompressed DIB without a palette. Eight pixels of 3 bytes fill 24 bytes, already a multiple of
// 4, so rows need no padding.
BITMAPINFOHEADER* HxGdiDitherDib(COLORREF color) {
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + 192));
  if (!dib) return nullptr;
  dib->biSize = 40;
  dib->biWidth = 8;
  dib->biHeight = 8;
  dib->biPlanes = 1;
  dib->biBitCount = 24;
  dib->biSizeImage = 192;
  BYTE* px = reinterpret_cast<BYTE*>(dib) + 40;
  // DIB pixels are stored blue, green, red.
  const BYTE rgb[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  // Each channel is dithered on its own against the same thresholds, which run from 1 to 252: 0
  // lights no pixel, 255 lights all of them, and 128 lights 33 of the 64.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) px[y * 24 + x * 3 + c] = rgb[c] >= kDither[y][x] ? 255 : 0;
  return dib;
}
