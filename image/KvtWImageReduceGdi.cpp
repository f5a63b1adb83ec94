// The zoom-out reduction drawn through the GDI+ layer: the block is drawn
// scaled into a white 24-bit bitmap, first by nearest neighbour and then,
// two pixels in from every side, again by high-quality bicubic filtering.
// The pyramid itself reduces by its own 2 x 2 rules; this form is kept for
// builders that want filtered levels.
#include <cstring>
#include <vector>

#include "image/KvtWImage.h"
#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipGraphics.h"

namespace {

uint32_t RowBytes24(int w) { return static_cast<uint32_t>((int64_t(w) * 24 + 31) / 32 * 4); }

}  // namespace

int KvtWImage::ReduceWithGdi(const uint8_t* block, int width, int height, int bits, int factor, uint8_t* out) const {
  if (!block || !out || width < 1 || height < 1 || factor < 1) return 0;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  const int w = width / factor, h = height / factor;
  if (w < 1 || h < 1) return 0;
  // The block as a top-down bitmap; 8 bits with the image's palette (a grey
  // ramp for a level without one).
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* head = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  head->biSize = sizeof(BITMAPINFOHEADER);
  head->biWidth = width;
  head->biHeight = -height;
  head->biPlanes = 1;
  head->biBitCount = static_cast<WORD>(bits);
  head->biCompression = BI_RGB;
  if (bits == 8) {
    auto* colours = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    if (m_nPalette > 0) {
      std::memcpy(colours, m_Palette, sizeof(RGBQUAD) * static_cast<size_t>(m_nPalette));
    } else {
      for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
    head->biClrUsed = 256;
  }
  Gdiplus::Bitmap source(reinterpret_cast<const BITMAPINFO*>(info.data()), block);
  if (source.GetLastStatus() != Gdiplus::Ok || source.GetWidth() != UINT(width)) return 0;
  const uint32_t stride = RowBytes24(w);
  std::memset(out, 0xFF, size_t(stride) * h);
  Gdiplus::Bitmap target(w, h, static_cast<INT>(stride), Gdiplus::PixelFormat24bppRGB, out);
  if (target.GetLastStatus() != Gdiplus::Ok) return 0;
  {
    // The drawing reaches `out` when the graphics object goes.
    Gdiplus::Graphics g(&target);
    const Gdiplus::Rect all(0, 0, w, h);
    g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    if (g.DrawImage(&source, all, 0, 0, width, height, Gdiplus::UnitPixel) != Gdiplus::Ok) return 0;
    if (w > 4 && h > 4) {
      g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
      g.SetClip(Gdiplus::Rect(2, 2, w - 4, h - 4), Gdiplus::CombineModeReplace);
      if (g.DrawImage(&source, all, 0, 0, width, height, Gdiplus::UnitPixel) != Gdiplus::Ok) return 0;
    }
  }
  return 1;
}
