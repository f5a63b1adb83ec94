// Smoothed text: one piece drawn with its shadow and edge into an off-screen
// bitmap at a height where small fonts keep their shape, then drawn onto the
// device through the drawing object, shrunk back, with an opacity.
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipBrush.h"
#include "platform/text/TextGdi.h"
#include "render/draw/HxGdiContext.h"
#include "render/draw/HxGdiGraphics.h"
#include "render/draw/HxGdiObjects.h"
#include "render/paint/TextPainter.h"
#include "util/HxCharWidth.h"
#include "util/HxRecords.h"

namespace {
constexpr int64_t kMaxOffscreenPixels = int64_t{1} << 22;
}  // namespace

TextOffscreenSize TextOffscreenMeasure(int dpi, const LOGFONTW& lf, SIZE extent, int edge, int shadow) {
  TextOffscreenSize o;
  const int H = std::abs(static_cast<int>(lf.lfHeight));
  int M = HxGdiGraphics::GetParam(42);
  if (M < 32) M = 32;
  if (dpi > 72) M = M * dpi / 72;
  o.k = H > 0 && H <= M ? static_cast<double>(M) / H : 1;
  o.bh = static_cast<int>((extent.cy + shadow + 2 * edge + 4) * o.k + 32);
  o.bw = static_cast<int>((extent.cx + extent.cx / 4 + shadow + 2 * edge) * o.k + 32);
  if (lf.lfItalic) o.bw += o.bw / 4;
  const int w = static_cast<int>(std::abs(static_cast<int>(lf.lfWidth)) * o.k);
  const int h = static_cast<int>(lf.lfHeight * o.k);
  if (w > 0 && h != 0) {
    o.r = 2.0 * w / std::abs(h);
    o.bw = static_cast<int>(o.bw / o.r);
  }
  return o;
}

void TextPainter::TextOutGdiPlus(HxGdiGraphics* g, HDC dc, int x, int y, const char16_t* text, int len,
                                 const LOGFONTW& lf, COLORREF crText, int edge, int shadow, COLORREF crEffect,
                                 int alpha) {
  const int H = std::abs(static_cast<int>(lf.lfHeight));
  const bool vertical = lf.lfFaceName[0] == u'@';
  const bool firstHalf = len > 0 && !HxIsFullWidthChar(text[0]);
  bool device = (HxGdiGraphics::GetParam(41) && HxGdiGraphics::GetParam(42) < H && H < HxGdiGraphics::GetParam(43)) ||
                (vertical && !lf.lfItalic && !HxGdiGraphics::GetParam(44));
  if (vertical && ((bTateHan && firstHalf) || (bTateItalic && lf.lfItalic && !firstHalf))) device = false;
  // Vertical pieces keep the device route: their off-screen drawing (a GDI
  // memory bitmap turned a quarter) is not built.
  if (device || vertical || !g || len <= 0) {
    TextOutEffects(dc, text, len, crText, x, y, edge, shadow, crEffect);
    return;
  }
  SIZE extent{0, 0};
  GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(text), len, &extent);
  const TextOffscreenSize o = TextOffscreenMeasure(nDpi, lf, extent, edge, shadow);
  // A piece too large for one off-screen bitmap is written on the device.
  if (o.bw <= 0 || o.bh <= 0 || static_cast<int64_t>(o.bw) * o.bh > kMaxOffscreenPixels) {
    TextOutEffects(dc, text, len, crText, x, y, edge, shadow, crEffect);
    return;
  }
  LOGFONTW work = lf;
  work.lfHeight = static_cast<LONG>(lf.lfHeight * o.k);
  work.lfWidth = static_cast<LONG>(std::abs(static_cast<int>(lf.lfWidth)) * o.k);
  work.lfCharSet = DEFAULT_CHARSET;
  work.lfEscapement = work.lfOrientation = 0;  // the bitmap is turned instead
  const uint32_t key = crText == 0xFFFFFF ? 0xFDFEFE : 0xFFFFFF;

  Gdiplus::Bitmap* bitmap = HxGdiCreateBitmap(o.bw, o.bh, Gdiplus::PixelFormat32bppARGB);
  if (!bitmap) return;
  HxGdiGraphics* off = HxGdiContext::Get()->CreateGraphicsOnImage(bitmap);
  Gdiplus::Font* font = off ? HxGdiCreateFont(dc, &work) : nullptr;
  const std::u16string piece(text, static_cast<size_t>(len));
  const WCHAR* wtext = reinterpret_cast<const WCHAR*>(piece.c_str());
  auto draw = [&](uint32_t argb, int px, int py) {
    Gdiplus::SolidBrush* brush = HxGdiCreateSolidBrush(argb);
    if (!brush) return;
    off->DrawString(font, brush, px, py, wtext);
    HxGdiDeleteBrush(brush);
  };
  int e = 0;
  if (font) {
    if (shadow > 0) {
      const int w = static_cast<int>(shadow * o.k + 0.5);
      for (int j = 1; j <= w; ++j) {
        const COLORREF c = ShadowRamp(j, w);
        draw(MakeArgb(nShadowAlpha, GetRValue(c), GetGValue(c), GetBValue(c)), j, j);
      }
    }
    if (edge > 0) {
      e = static_cast<int>(edge * o.k + 0.5);
      const uint32_t ce = MakeArgb(255, GetRValue(crEffect), GetGValue(crEffect), GetBValue(crEffect));
      for (int i = 0; i <= e; ++i)
        for (int j = 0; j <= e; ++j) draw(ce, 2 * i, 2 * j);
    }
    draw(MakeArgb(255, GetRValue(crText), GetGValue(crText), GetBValue(crText)), e, e);
    off->Flush();
  }
  if (font) {
    if (lf.lfOrientation) g->RotateAt(-lf.lfOrientation / 10.0f, static_cast<float>(x), static_cast<float>(y), 0);
    const int bw = static_cast<int>(o.bw * o.r);
    const int c = static_cast<int>((extent.cy / 6) * o.r);
    g->DrawImageAttr(bitmap, x - c, y, static_cast<int>(bw / o.k), static_cast<int>(o.bh / o.k), 0, 0, bw, o.bh,
                     alpha == 0 ? 255 : alpha, 0xFF000000u | MakeArgb(0, GetRValue(key), GetGValue(key), GetBValue(key)));
    if (lf.lfOrientation) g->ResetTransform();
  }
  HxGdiDeleteFont(font);
  if (off) delete off;  // the drawing object deletes the bitmap with itself
  else HxGdiDeleteBitmap(bitmap);
}
