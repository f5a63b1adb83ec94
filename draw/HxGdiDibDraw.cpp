// Drawing packed DIBs and bitmaps through the GDI+ layer.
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
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPalette.h"
#include "platform/gdiplus/GdipGraphics.h"

namespace G = Gdiplus;

namespace {

constexpr int64_t kBandBytes = 134217728;  // 128 MiB of 24-bit pixels per band
// Largest temporary picture of the smooth 1-bit reduction (pixels).
constexpr int64_t kMaxReducedPixels = 64ll * 1024 * 1024;

// 0 and 255 both count as opaque: an alpha of 0 draws at full strength and does not hide the
// picture.
bool Translucent(int alpha) { return alpha >= 1 && alpha <= 254; }

G::ColorMatrix Identity() {
  G::ColorMatrix m{};
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
  return m;
}

// The opacity matrix and the colour key of an image draw; false when neither applies.
bool Attributes(int alpha, uint32_t transparent, G::ImageAttributes& attr) {
  // The key is on when the top byte of transparent is nonzero, and the lower three bytes are red,
  // green and blue in that order, not in COLORREF order: 0xFFFF0000 keys out red, 0x00FF0000 keys
  // nothing. On false, callers pass no attributes at all.
  const bool key = (transparent >> 24) != 0;
  if (!key && !Translucent(alpha)) return false;
  G::ColorMatrix m = Identity();
  if (Translucent(alpha)) m.m[3][3] = G::REAL(alpha / 255.0);
  if (key || Translucent(alpha)) attr.SetColorMatrix(&m, G::ColorMatrixFlagsDefault, G::ColorAdjustTypeBitmap);
  if (key) {
    G::ColorMap map;
    map.oldColor = G::Color(0xFF000000u | (transparent & 0xFFFFFFu));
    map.newColor = G::Color(0);
    attr.SetRemapTable(1, &map, G::ColorAdjustTypeBitmap);
  }
  return true;
}

// The device size of a destination rectangle under the world transform.
void DeviceSize(G::Graphics* g, int dx, int dy, int dw, int dh, int& tw, int& th) {
  // Takes the top-left, bottom-left and bottom-right corners through the transform and measures
  // the two sides between them, so a rotation doesn't change the result. A scale of 0.5 turns 200
  // x 100 into 100 x 50. Fractions are cut off, so a side shorter than one pixel becomes 0.
  G::Matrix m;
  if (g->GetTransform(&m) != G::Ok) {
    tw = dw;
    th = dh;
    return;
  }
  G::PointF p[3] = {G::PointF(G::REAL(dx), G::REAL(dy)), G::PointF(G::REAL(dx), G::REAL(dy + dh)),
                    G::PointF(G::REAL(dx + dw), G::REAL(dy + dh))};
  m.TransformPoints(p, 3);
  auto dist = [](const G::PointF& a, const G::PointF& b) {
    const double x = double(a.X) - b.X, y = double(a.Y) - b.Y;
    return std::sqrt(x * x + y * y);
  };
  tw = int(dist(p[1], p[2]));
  th = int(dist(p[1], p[0]));
}

G::Status DrawWindow(G::Graphics* g, G::Image* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                     const G::ImageAttributes* attr) {
  return g->DrawImage(image, G::Rect(dx, dy, dw, dh), sx, sy, sw, sh, G::UnitPixel, attr);
}

}  // namespace

int HxGdiDibBandCount(const BITMAPINFOHEADER* dib) {
  if (!dib) return 0;
  // Three bytes per pixel are assumed whatever the depth: 10000 x 10000 is 300,000,000 bytes,
  // which gives 2 + 1 = 3 bands.
  return int(int64_t(uint32_t(dib->biWidth)) * 3 * int64_t(uint32_t(dib->biHeight)) / kBandBytes + 1);
}

int HxGdiPreReduceSize(int sw, int sh, int tw, int th, int interpolationMode, int* W, int* H) {
  if (sw <= 0 || sh <= 0) return 0;
  const double k = interpolationMode == G::InterpolationModeHighQualityBicubic ? 3 : 2;
  // r is the stronger of the two shrink ratios. Thinning leaves about k times the target size for
  // the interpolation to work on: 4000 x 3000 into 500 x 375 has r = 8, and with k = 2 f is 0.25,
  // giving 1001 x 751. A target side of 0 makes r infinite and f 0, so the result is 1 x 1.
  const double r = std::max(double(sw) / tw, double(sh) / th);
  if (!(r >= k + 1)) return 0;
  const double f = k / r;
  *W = int(1 + sw * f);
  *H = int(1 + sh * f);
  return 1;
}

int HxGdiStretchCopiesFirst(int width, int height, int sx, int sy, int sw, int sh, int copyFirst) {
  // This test comes first because drawing the whole DIB overrides both the size rule and
  // copyFirst.
  if (sx == 0 && sy == 0 && sw == width && sh == height) return 0;
  if ((width > 2000 || height > 2000) && (sw < width || sh < height)) return 1;
  return copyFirst ? 1 : 0;
}

int HxGdiDrawDib1bpp(G::Graphics* g, const BITMAPINFOHEADER* header, const BYTE* pixels, int dx, int dy, int dw,
                     int dh, int sx, int sy, int sw, int sh, int alpha, int transparentOn, COLORREF foreground) {
  if (!g || !header || !pixels) return 0;
  std::unique_ptr<G::Bitmap> bitmap(
      HxGdiMade(new (std::nothrow) G::Bitmap(reinterpret_cast<const BITMAPINFO*>(header), pixels)));
  if (!bitmap) return 0;
  const G::REAL a = Translucent(alpha) ? G::REAL(alpha / 255.0) : 1.0f;
  const G::REAL fr = G::REAL(GetRValue(foreground) / 255.0), fg = G::REAL(GetGValue(foreground) / 255.0),
                fb = G::REAL(GetBValue(foreground) / 255.0);
  const int mode = g->GetInterpolationMode();
  int tw, th;
  DeviceSize(g, dx, dy, dw, dh, tw, th);
  // Taken only when a keyed picture shrinks under one of the two high-quality modes. The size must
  // be positive to make a bitmap, and the pixel limit equals 8192 x 8192. If tmp can't be made,
  // control falls through to the direct draw below.
  if (transparentOn && (mode == 6 || mode == 7) && (tw < sw || th < sh) && tw > 0 && th > 0 &&
      int64_t(tw) * th <= kMaxReducedPixels) {
    // Reduced smoothly onto white first, then white keyed out.
    std::unique_ptr<G::Bitmap> tmp(HxGdiMade(new (std::nothrow) G::Bitmap(tw, th, G::PixelFormat32bppARGB)));
    if (tmp) {
      {
        // The inner block ends this graphics before tmp is read as a source, so its drawing is
        // complete by then.
        G::Graphics tg(tmp.get());
        tg.Clear(G::Color(255, 255, 255, 255));
        tg.SetInterpolationMode(G::InterpolationMode(mode));
        G::ColorMatrix m = Identity();
        m.m[4][0] = fr;
        m.m[4][1] = fg;
        m.m[4][2] = fb;
        G::ImageAttributes attr;
        attr.SetColorMatrix(&m, G::ColorMatrixFlagsDefault, G::ColorAdjustTypeBitmap);
        DrawWindow(&tg, bitmap.get(), 0, 0, tw, th, sx, sy, sw, sh, &attr);
      }
      G::ColorMatrix m = Identity();
      // The foreground colour is already in tmp, so this pass applies just the opacity and the
      // key. Only exactly white pixels vanish; edge pixels blended between foreground and white
      // stay, which keeps the smoothing.
      m.m[3][3] = a;
      G::ImageAttributes attr;
      attr.SetColorMatrix(&m, G::ColorMatrixFlagsDefault, G::ColorAdjustTypeBitmap);
      G::ColorMap white;
      white.oldColor = G::Color(255, 255, 255, 255);
      white.newColor = G::Color(0);
      attr.SetRemapTable(1, &white, G::ColorAdjustTypeBitmap);
      return DrawWindow(g, tmp.get(), dx, dy, dw, dh, 0, 0, tw, th, &attr) == G::Ok ? 1 : 0;
    }
  }
  if (Translucent(alpha) || transparentOn || foreground != 0) {
    // Black takes the foreground colour; with the key on, white loses its alpha.
    G::ColorMatrix m = Identity();
    m.m[3][3] = a;
    // Output alpha becomes a - a x red. With a = 0.5, white (red 1) ends at 0 and black (red 0) at
    // 0.5. The foreground added below lifts black to that colour, while white is already at the
    // maximum.
    if (transparentOn) m.m[0][3] = -a;
    m.m[4][0] = fr;
    m.m[4][1] = fg;
    m.m[4][2] = fb;
    G::ImageAttributes attr;
    attr.SetColorMatrix(&m, G::ColorMatrixFlagsDefault, G::ColorAdjustTypeBitmap);
    return DrawWindow(g, bitmap.get(), dx, dy, dw, dh, sx, sy, sw, sh, &attr) == G::Ok ? 1 : 0;
  }
  return DrawWindow(g, bitmap.get(), dx, dy, dw, dh, sx, sy, sw, sh, nullptr) == G::Ok ? 1 : 0;
}

int HxGdiDrawDib(G::Graphics* g, const BITMAPINFOHEADER* header, const BYTE* pixels, int dx, int dy, int dw, int dh,
                 int sx, int sy, int sw, int sh, int alpha, uint32_t transparent, COLORREF foreground) {
  if (!g || !header || !pixels) return 0;
  // Only the 1-bit path uses foreground; at other depths it has no effect.
  if (header->biBitCount == 1)
    return HxGdiDrawDib1bpp(g, header, pixels, dx, dy, dw, dh, sx, sy, sw, sh, alpha, (transparent >> 24) != 0,
                            foreground);
  G::Bitmap* raw;
  if (header->biBitCount == 32) {
    // The fourth byte is alpha; rows read from the top stand the picture upright.
    const int row = int(HxGdiDibRowBytes(uint64_t(header->biWidth) * 32));
    // The top picture row is the last in memory: at 100 x 50 a row is 400 bytes, so top is 19600
    // bytes in and the stride is -400. The bitmap stands on these pixels, which must stay valid
    // until the draw is done.
    BYTE* top = const_cast<BYTE*>(pixels) + uint64_t(row) * uint64_t(header->biHeight - 1);
    raw = new (std::nothrow) G::Bitmap(header->biWidth, header->biHeight, -row, G::PixelFormat32bppARGB, top);
  } else {
    raw = new (std::nothrow) G::Bitmap(reinterpret_cast<const BITMAPINFO*>(header), pixels);
  }
  std::unique_ptr<G::Bitmap> bitmap(HxGdiMade(raw));
  if (!bitmap) return 0;
  G::ImageAttributes attr;
  const bool any = Attributes(alpha, transparent, attr);
  return DrawWindow(g, bitmap.get(), dx, dy, dw, dh, sx, sy, sw, sh, any ? &attr : nullptr) == G::Ok ? 1 : 0;
}

int HxGdiDrawDibBands(G::Graphics* g, const BITMAPINFOHEADER* dib, int dx, int dy, int dw, int dh, int sx, int sy,
                      int sw, int sh, int alpha, uint32_t transparent, COLORREF foreground) {
  if (!g || !HxGdiDibUsable(dib) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  const int b = HxGdiDibBandCount(dib);
  const BYTE* p = HxGdiDibPixels(dib);
  if (b == 1)
    return HxGdiDrawDib(g, dib, p, dx, dy, dw, dh, sx, sy, sw, sh, alpha, transparent, foreground);
  // Each band is described by a header copy over the source's own rows.
  const size_t headBytes = 40 + 4 * size_t(dib->biClrUsed);
  auto* band = static_cast<BITMAPINFOHEADER*>(std::malloc(headBytes));
  if (!band) return 0;
  std::memcpy(band, dib, headBytes);
  const int64_t height = dib->biHeight;
  const uint64_t row = HxGdiDibRowBytes(uint64_t(dib->biWidth) * dib->biBitCount);
  // D and E are the destination and source rows per band, C the whole source rows per destination
  // row. With b = 3, sh = 10000 and dh = 1000 they are 334, 3334 and 10. Neighbouring bands
  // overlap by C source rows and one destination row on each side, to cover the seams: band 1
  // takes source rows from sy + 3324, 3354 of them, into 336 rows from dy + 333.
  const int64_t D = dh / b + 1, E = sh / b + 1, C = sh / dh;
  int result = 0;
  for (int i = 0; i < b; ++i) {
    int64_t dTop = dy + D * i, dH = i == b - 1 ? dh - (b - 1) * D : D;
    int64_t sTop = sy + E * i, sH = i == b - 1 ? sh - (b - 1) * E : E;
    if (i > 0) {
      sTop -= C;
      sH += C;
      dTop -= 1;
      dH += 1;
    }
    if (i < b - 1) {
      sH += C;
      dH += 1;
    }
    sH = std::min(sH, height - sTop);
    // Rows outside the DIB are never handed out.
    if (sTop < 0 || sH <= 0 || dH <= 0) {
      result = 0;
      continue;
    }
    band->biHeight = LONG(sH);
    band->biSizeImage = DWORD(row * uint64_t(sH));
    // Bottom-up storage puts the rows below the band first, so those are skipped: a band with sTop
    // = 0 and sH = 3344 in a DIB 10000 high starts 6656 rows in. The band's own top is then row 0,
    // hence the source y of 0 below.
    const BYTE* bandPixels = p + row * uint64_t(std::max<int64_t>(0, height - sTop - sH));
    result = HxGdiDrawDib(g, band, bandPixels, dx, int(dTop), dw, int(dH), sx, 0, sw, int(sH), alpha, transparent,
                          foreground);
  }
  std::free(band);
  return result;
}

int HxGdiGraphics::StretchDib(const BITMAPINFOHEADER* dib, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                              int sh, int alpha, uint32_t transparent, COLORREF foreground, size_t dibBytes) {
  if (!m_graphics || !HxGdiDibUsable(dib, dibBytes) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  int tw, th;
  DeviceSize(m_graphics.get(), dx, dy, dw, dh, tw, th);
  // Enlarging in one direction is enough to come here, even if the other shrinks. The cut-out has
  // no pixels beyond the window, so interpolation at its edges can't pick up neighbours from the
  // full DIB.
  if (tw > sw || th > sh) {
    // Enlarged: the window alone.
    BITMAPINFOHEADER* c = HxGdiDibCrop(dib, sx, sy, sw, sh);
    if (!c) return 0;
    const int r = HxGdiDrawDibBands(m_graphics.get(), c, dx, dy, dw, dh, 0, 0, sw, sh, alpha, transparent, foreground);
    std::free(c);
    return r;
  }
  int W, H;
  if (HxGdiPreReduceSize(sw, sh, tw, th, GetInterpolationMode(), &W, &H)) {
    // Thinning is optional: if the copy can't be made or its draw fails, the unthinned window is
    // tried below.
    if (BITMAPINFOHEADER* s = HxGdiDibScale(W, H, sx, sy, sw, sh, dib)) {
      const int r = HxGdiDrawDibBands(m_graphics.get(), s, dx, dy, dw, dh, 0, 0, W, H, alpha, transparent, foreground);
      std::free(s);
      if (r) return r;
    }
  }
  const int copy = HxGdiStretchCopiesFirst(dib->biWidth, dib->biHeight, sx, sy, sw, sh,
                                           HxGdiContext::GetStretchCopyFirst());
  int r = 0;
  if (!copy) r = HxGdiDrawDibBands(m_graphics.get(), dib, dx, dy, dw, dh, sx, sy, sw, sh, alpha, transparent, foreground);
  // The cut-out also serves as a second attempt when drawing straight from the DIB gave 0.
  if (copy || !r) {
    BITMAPINFOHEADER* c = HxGdiDibCrop(dib, sx, sy, sw, sh);
    r = c ? HxGdiDrawDibBands(m_graphics.get(), c, dx, dy, dw, dh, 0, 0, sw, sh, alpha, transparent, foreground) : 0;
    std::free(c);
  }
  return r;
}

int HxGdiGraphics::StretchDibWhole(const BITMAPINFOHEADER* dib, int dx, int dy, int dw, int dh, int alpha) {
  return StretchDibAlpha(dib, dx, dy, dw, dh, alpha, 0);
}

int HxGdiGraphics::StretchDibAlpha(const BITMAPINFOHEADER* dib, int dx, int dy, int dw, int dh, int alpha,
                                   uint32_t transparent) {
  // dib is checked here because its width and height are read before StretchDib can validate it.
  if (!m_graphics || !dib || dw <= 0 || dh <= 0) return 0;
  return StretchDib(dib, dx, dy, dw, dh, 0, 0, dib->biWidth, dib->biHeight, alpha, transparent, 0);
}

int HxGdiGraphics::DrawImageAttr(G::Bitmap* bitmap, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                                 int alpha, uint32_t transparent) {
  if (!m_graphics || !bitmap) return 0;
  G::ImageAttributes attr;
  const bool any = Attributes(alpha, transparent, attr);
  return Done(DrawWindow(m_graphics.get(), bitmap, dx, dy, dw, dh, sx, sy, sw, sh, any ? &attr : nullptr));
}

int HxGdiGraphics::DrawImage(G::Image* image, int x, int y, int w, int h) {
  if (!m_graphics || !image || w <= 0 || h <= 0) return 0;
  return Done(m_graphics->DrawImage(image, G::Rect(x, y, w, h)));
}

int HxGdiGraphics::DrawImageRectF(G::Image* image, float x, float y, float w, float h) {
  // Written as !(w > 0) so that NaN is refused as well.
  if (!m_graphics || !image || !(w > 0) || !(h > 0)) return 0;
  return Done(m_graphics->DrawImage(image, G::RectF(x, y, w, h)));
}

void HxGdiDrawDcBitmap(HxGdiGraphics* g, int dx, int dy, int dw, int dh, HDC source, int sx, int sy, int alpha) {
  if (!g || !source) return;
  // The context's own bitmap and palette handed back by selecting stand-ins.
  HBITMAP stand = CreateCompatibleBitmap(source, 1, 1);
  // Selecting another bitmap returns the current one and frees it from the device context, since
  // GDI+ should not be given a bitmap that is still selected. From here on, source must get both
  // old objects back.
  auto bitmap = static_cast<HBITMAP>(SelectObject(source, stand));
  HPALETTE palette = SelectPalette(source, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
  if (G::Bitmap* copy = HxGdiBitmapFromHbitmap(bitmap, palette)) {
    g->DrawImageAttr(copy, dx, dy, dw, dh, sx, sy, dw, dh, alpha, 0);
    HxGdiDeleteBitmap(copy);
  }
  // Restoring comes before DeleteObject, because GDI can't delete a bitmap that is still selected
  // into a device context.
  SelectPalette(source, palette, FALSE);
  SelectObject(source, bitmap);
  DeleteObject(stand);
}

G::Bitmap* HxGdiDibToArgbBitmap(const BITMAPINFOHEADER* dib, COLORREF key, int alpha) {
  const std::unique_ptr<G::Bitmap> bitmap(HxGdiBitmapFromDib(dib));
  if (!bitmap) return nullptr;
  G::Bitmap* argb =
      HxGdiMade(bitmap->Clone(0, 0, INT(bitmap->GetWidth()), INT(bitmap->GetHeight()), G::PixelFormat32bppARGB));
  // A COLORREF keeps red in its lowest byte and GDI+ keeps blue there, so the key is rebuilt:
  // 0x000000FF, red, becomes 0xFFFF0000. An alpha outside 1 to 254 is passed as 255.
  if (argb)
    HxGdiRecolorImage(argb, 0xFF000000u | (G::ARGB(GetRValue(key)) << 16) | (G::ARGB(GetGValue(key)) << 8) |
                                GetBValue(key),
                      0, alpha >= 1 && alpha <= 254 ? alpha : 255);
  return argb;
}

G::Image* HxGdiDibThumbnail(const BITMAPINFOHEADER* dib, int width, int height) {
  if (!HxGdiDibUsable(dib) || width <= 0 || height <= 0) return nullptr;
  const double d = std::max(double(dib->biWidth) / width, double(dib->biHeight) / height);
  BITMAPINFOHEADER* thinned = nullptr;
  if (d >= 4) {
    // The DIB is first thinned to 2, 3 or 4 times the thumbnail size, more for stronger
    // reductions. 1600 x 1200 into 200 x 150 has d = 8, so f is 0.375 and the copy 600 x 450. The
    // lower limit of 1 keeps a very narrow picture from rounding to 0, which HxGdiDibScale
    // refuses.
    const double f = d <= 6 ? 2 / d : d <= 10 ? 3 / d : 4 / d;
    thinned = HxGdiDibScale(std::max(1, int(dib->biWidth * f + 0.5)), std::max(1, int(dib->biHeight * f + 0.5)),
                            0, 0, dib->biWidth, dib->biHeight, dib);
  }
  // When thinning wasn't needed or failed, the full DIB is the source.
  std::unique_ptr<G::Bitmap> source(HxGdiBitmapFromDib(thinned ? thinned : dib));
  G::Bitmap* thumb = source ? HxGdiMade(new (std::nothrow) G::Bitmap(width, height, G::PixelFormat32bppARGB)) : nullptr;
  if (thumb) {
    G::Graphics tg(thumb);
    // The picture is stretched over the whole width x height; its proportions are not kept.
    tg.DrawImage(source.get(), G::Rect(0, 0, width, height));
  }
  source.reset();  // it may stand on the thinned pixels
  std::free(thinned);
  return thumb;
}
