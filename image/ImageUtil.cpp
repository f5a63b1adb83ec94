/*
 * Converts and blends DIB pixels and formats a few texts for the image tools. Ownership differs
 * between the conversions: DupAs24 returns a new image, DibTo24 consumes its argument, and
 * DibTo32WithColourKey leaves its argument alone but may return that same pointer.
 * SavePngWithColourKey is built on the last of these, and FormatAngleDifference on FormatFixed.
 */
#include "image/ImageUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

#include "db/KvtDb.h"
#include "geom/Angle.h"
#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/PngCodec.h"
#include "image/WorldFile.h"
#include "util/HxFormat.h"

namespace {

// COLORREF keeps red in the lowest byte: r 255, g 128, b 0 gives 0x0080FF. The top byte stays 0,
// so keys are masked to 24 bits before they are compared with the result.
COLORREF ColourOf(BYTE r, BYTE g, BYTE b) { return static_cast<COLORREF>(r | g << 8 | b << 16); }

}  // namespace

std::u16string WorldFileNameOf(const std::u16string& path) {
  // The first name GDAL looks for.
  const std::vector<std::u16string> names = WorldFileNamesFor(path.c_str());
  return names.empty() ? std::u16string() : names.front();
}

int KvtImage::SaveWorldFile(const KvtImage* image, const std::u16string& path) {
  if (!image) return 0;
  const std::u16string name = WorldFileNameOf(path);
  if (name.empty()) return 0;
  return WriteWorldFile(image, name);
}

KvtImage* KvtImage::DupAs24(const KvtImage* image) {
  if (!image || !image->m_pDib) return nullptr;
  switch (image->GetBitCount()) {
    case 1: return Convert1To24(image, nullptr, nullptr);
    case 4: return Convert4To24(image, nullptr, nullptr);
    case 8: return Convert8To24(image, nullptr, nullptr);
    // Copied although the depth is right already, since DibTo24 deletes the result apart from the
    // source.
    case 24: return Dup(image, 0);
    case 32: return Convert32To24(image, nullptr, nullptr);
  }
  return nullptr;
}

BITMAPINFOHEADER* DibTo24(BITMAPINFOHEADER* dib) {
  if (!dib || dib->biBitCount == 24) return dib;
  KvtImage holder;
  KvtImage::SetDib(&holder, dib);
  std::unique_ptr<KvtImage> converted(KvtImage::DupAs24(&holder));
  // Detached again, or holder would take the DIB with it when it ends while the caller still gets
  // the pointer.
  if (!converted) return KvtImage::DetachDib(&holder);
  return KvtImage::DetachDib(converted.get());
}

int AlphaBlendImage(KvtImage* dest, int dx, int dy, int width, int height, const KvtImage* source, int sx, int sy,
                    int opacity, int options) {
  const BITMAPINFOHEADER* dh = KvtImage::GetDib(dest);
  const BITMAPINFOHEADER* sh = KvtImage::GetDib(source);
  if (!dh || !sh) return 0;
  const int db = dh->biBitCount, sb = sh->biBitCount;
  if ((db != 24 && db != 32) || (sb != 24 && sb != 32)) return 0;
  const bool full = opacity == 0 || opacity == 255;
  const bool keyed = source->HasTransparentColor();
  const COLORREF key = source->GetTransparentColor() & 0xFFFFFFu;
  BYTE* dbits = KvtImage::GetBits(dest);
  const BYTE* sbits = KvtImage::GetBits(source);
  const int dW = dh->biWidth, dH = dh->biHeight, sW = sh->biWidth, sH = sh->biHeight;
  for (int i = 0; i < height; ++i) {
    const int y = dy + i, v = sy + i;
    // Positions only rise, so one before either picture is skipped while one past the end stops
    // the loop; the columns are clipped likewise.
    if (y < 0 || v < 0) continue;
    if (y >= dH || v >= sH) break;
    BYTE* drow = DibTopDownRow(dbits, dh, y);
    const BYTE* srow = DibTopDownRow(sbits, sh, v);
    for (int j = 0; j < width; ++j) {
      const int x = dx + j, u = sx + j;
      if (x < 0 || u < 0) continue;
      if (x >= dW || u >= sW) break;
      BYTE* d = drow + static_cast<size_t>(x) * (db / 8);
      const BYTE* s = srow + static_cast<size_t>(u) * (sb / 8);
      if (keyed && ColourOf(s[2], s[1], s[0]) == key) continue;
      // k is the weight of the source pixel: 255 from a 24-bit source, else its alpha, then scaled
      // by the opacity, so alpha 128 at opacity 128 gives 64.
      int k = sb == 24 ? 255 : s[3];
      if (!full) k = k * opacity / 255;
      // With a 24-bit picture on either side only the three colour bytes change, and a 32-bit
      // destination keeps its alpha. For d 100, s 200 and k 128 mixing gives 150 and adding 249.
      if (db == 24 || sb == 24) {
        if (k == 255) {
          std::memcpy(d, s, 3);
        } else if (k != 0) {
          for (int c = 0; c < 3; ++c)
            d[c] = static_cast<BYTE>(options & 1 ? BlendByteAdditive(d[c], s[c], k) : BlendByte(d[c], s[c], k));
        }
        continue;
      }
      // Both 32-bit: "over". The source colour is weighted by its alpha and
      // the destination's by what shows through; both are normalised by the
      // result's alpha, so a colour over a transparent pixel keeps its value.
      const int a = k, m = d[3];
      // Alpha 128 over alpha 128 gives 128 + 63 = 191. The truncation here can lift the colour
      // quotient past 255: white over white comes to 48896 / 191 = 256, hence the clamp. When n is
      // 0 both pixels are fully transparent and there is nothing to divide by.
      const int n = a + (255 - a) * m / 255;
      if (n == 0) continue;
      for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>(std::min((s[c] * a + d[c] * m * (255 - a) / 255) / n, 255));
      d[3] = static_cast<BYTE>(n);
    }
  }
  return 1;
}

BITMAPINFOHEADER* DibTo32WithColourKey(const BITMAPINFOHEADER* dib, COLORREF key) {
  if (!dib) return nullptr;
  const int bits = dib->biBitCount;
  // 16 bits carries no colour this conversion can read: refused.
  if (bits > 24 || bits == 16 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
    return const_cast<BITMAPINFOHEADER*>(dib);
  const int w = dib->biWidth, h = std::abs(dib->biHeight);
  const size_t row = static_cast<size_t>(w) * 4;
  auto* out = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER) + row * h));
  // As with a refused depth, the input itself comes back, so a caller must compare the pointers
  // before freeing the result.
  if (!out) return const_cast<BITMAPINFOHEADER*>(dib);
  *out = *dib;
  out->biBitCount = 32;
  out->biClrUsed = 0;
  out->biClrImportant = 0;
  out->biCompression = 0;
  out->biSizeImage = static_cast<DWORD>(row * h);
  const RGBQUAD* palette = DibPalette(dib);
  const int colours = bits <= 8 ? (dib->biClrUsed ? static_cast<int>(dib->biClrUsed) : 1 << bits) : 0;
  const BYTE* src = reinterpret_cast<const BYTE*>(palette + colours);
  BYTE* dst = reinterpret_cast<BYTE*>(out + 1);
  const size_t srow = DibPixelRowBytes(dib);
  const COLORREF k = key & 0xFFFFFFu;
  for (int y = 0; y < h; ++y) {
    const BYTE* s = src + srow * y;
    BYTE* d = dst + row * y;
    for (int x = 0; x < w; ++x) {
      BYTE b, g, r;
      if (bits == 24) {
        b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
      } else {
        const int index = bits == 1 ? DibGetBit(s, x) : bits == 4 ? DibGetNibble(s, x) : s[x];
        // An index past a short table counts as black instead of reading pixel data as a colour;
        // with a black key it becomes transparent.
        const RGBQUAD q = index < colours ? palette[index] : RGBQUAD{0, 0, 0, 0};
        b = q.rgbBlue, g = q.rgbGreen, r = q.rgbRed;
      }
      d[4 * x] = b, d[4 * x + 1] = g, d[4 * x + 2] = r;
      d[4 * x + 3] = ColourOf(r, g, b) == k ? 0 : 255;
    }
  }
  return out;
}

int SavePngWithColourKey(const std::u16string& path, const BITMAPINFOHEADER* dib, COLORREF key) {
  if (!dib || path.empty()) return 0;
  BITMAPINFOHEADER* converted = DibTo32WithColourKey(dib, key);
  const int rc = SavePngToFile(path.c_str(), converted, nullptr, 0, key);
  if (converted != dib) std::free(converted);
  return rc == 0 ? 1 : 0;
}

void SetLastRecordField(KvtDb* table, const char16_t* field, const std::u16string& text) {
  if (!table || !field) return;
  const int f = table->FindField(field);
  if (f < 0) return;
  // The record count is itself the number of the last record, so records are numbered from 1.
  table->SetText(f, table->GetRecordCount(), text.c_str());
}

std::u16string FormatFixed(double x, int decimals) {
  // The first pass turns %% into % and fills in the count, so 3 decimals make the format "%.3f";
  // counts outside 0 to 30 are clamped.
  const std::u16string format = HxFormat(u"%%.%df", std::clamp(decimals, 0, 30));
  return HxFormat(HxRuntimeFormat(format), x);
}

std::u16string FormatAngleDifference(const _FPOINT& p1, const _FPOINT& p2, const _FPOINT& p3, const _FPOINT& p4) {
  const double a = Atan2Positive(p2.y - p1.y, p2.x - p1.x);
  const double b = Atan2Positive(p4.y - p3.y, p4.x - p3.x);
  // The difference is not folded into one turn: directions of 350 and 10 degrees give -340.000.
  return FormatFixed((b - a) * 180 / std::numbers::pi, 3);
}
