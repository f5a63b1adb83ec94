// Rectangle copies into an image (plain, darker value, key colour, through
// the source's mask) and the join of two images side by side.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/DibPixels.h"
#include "image/KvtImage.h"

namespace {

// Only the 40-byte header form is accepted; a null header, as in an image without a DIB, fails as
// well.
bool ValidHeader(const BITMAPINFOHEADER* h) { return h && h->biSize == sizeof(BITMAPINFOHEADER); }

// The gate for all the copies below. A 24 or 32-bit destination takes 8, 24 or 32-bit sources, but
// not 1 or 4 bits; any other destination needs a source of its own depth. PlainPixel relies on
// this.
bool DepthsCompatible(const BITMAPINFOHEADER* dst, const BITMAPINFOHEADER* src) {
  if (!ValidHeader(dst) || !ValidHeader(src)) return false;
  const int d = dst->biBitCount, s = src->biBitCount;
  if (d == 24 || d == 32) return s == 8 || s == 24 || s == 32;
  return d == s;
}

// The clipped rectangle: its first column and row, and how many of each.
struct ClippedRect {
  // The offsets are relative to the rectangle, not to either image, so one range serves both
  // sides. The end values are exclusive.
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;  // [c0, c1) x [r0, r1) of the rectangle
  bool Empty() const { return c0 >= c1 || r0 >= r1; }
};

// Clips against destination and source at once. With x = -5, w = 20, sx = 0, a destination 10 wide
// and a source 100 wide, c0 = 5 and c1 = min(20, 15, 100) = 15, so source columns 5 to 14 land on
// 0 to 9.
ClippedRect ClipRect(int x, int y, int w, int h, int sx, int sy, const BITMAPINFOHEADER* dst,
                     const BITMAPINFOHEADER* src) {
  ClippedRect c;
  // 64-bit arithmetic keeps extreme offsets from overflowing, such as the negation of the smallest
  // int.
  const int64_t c0 = std::max<int64_t>({0, -int64_t(x), -int64_t(sx)});
  const int64_t c1 = std::min<int64_t>({int64_t(w), int64_t(dst->biWidth) - x, int64_t(src->biWidth) - sx});
  const int64_t r0 = std::max<int64_t>({0, -int64_t(y), -int64_t(sy)});
  const int64_t r1 = std::min<int64_t>({int64_t(h), int64_t(dst->biHeight) - y, int64_t(src->biHeight) - sy});
  if (c0 < c1 && r0 < r1) {
    c.c0 = static_cast<int>(c0);
    c.c1 = static_cast<int>(c1);
    c.r0 = static_cast<int>(r0);
    c.r1 = static_cast<int>(r1);
  }
  return c;
}

// Calls fn(dstRow, dx, srcRow, sx, srcY) for every pixel of the clipped
// rectangle, rows from the last to the first, columns left to right.
template <class Fn>
void ForEachPixel(BYTE* dstBits, const BITMAPINFOHEADER* dst, const BYTE* srcBits, const BITMAPINFOHEADER* src, int x,
                  int y, int sx, int sy, const ClippedRect& c, Fn fn) {
  for (int r = c.r1 - 1; r >= c.r0; --r) {
    // Rows are addressed from the top of the picture here, so y, sy and the row passed to fn all
    // count downwards.
    BYTE* drow = DibTopDownRow(dstBits, dst, y + r);
    const BYTE* srow = DibTopDownRow(srcBits, src, sy + r);
    for (int k = c.c0; k < c.c1; ++k) fn(drow, x + k, srow, sx + k, sy + r);
  }
}

inline int PaletteIndex(const BITMAPINFOHEADER* h, const BYTE* row, int x) {
  return h->biBitCount == 8 ? row[x] : h->biBitCount == 4 ? DibGetNibble(row, x) : DibGetBit(row, x);
}

// The blue, green, red bytes of source pixel sx (palette sources through
// their palette).
inline const BYTE* SourceColour(const BITMAPINFOHEADER* src, const BYTE* srow, int sx) {
  // A palette entry starts with blue, green and red, like a 24 or 32-bit pixel, so callers can
  // treat all of these alike. 16 bits has no such bytes and gives null.
  switch (src->biBitCount) {
    case 1:
    case 4:
    case 8: return reinterpret_cast<const BYTE*>(DibPalette(src) + PaletteIndex(src, srow, sx));
    case 24: return srow + 3 * sx;
    case 32: return srow + 4 * sx;
    default: return nullptr;
  }
}

// One pixel written as the plain copy writes it.
inline void PlainPixel(const BITMAPINFOHEADER* dst, const BITMAPINFOHEADER* src, BYTE* drow, int dx,
                       const BYTE* srow, int sx) {
  const int d = dst->biBitCount;
  // Equal depths copy the stored value, so palette indices move over as they are and the colours
  // of the two palettes are not compared.
  if (d == src->biBitCount) {
    DibCopyPixel(drow, dx, srow, sx, d);
    return;
  }
  // 24 or 32 bits from 8, 24 or 32: three colour bytes, the fourth kept.
  std::memmove(drow + dx * (d / 8), SourceColour(src, srow, sx), 3);
}

// A plain sum of the three channels, enough to tell which of two entries is darker.
int PaletteSum(const BITMAPINFOHEADER* h, int index) {
  const RGBQUAD& q = DibPalette(h)[index];
  return q.rgbBlue + q.rgbGreen + q.rgbRed;
}
// 1 when index 1 of a 1-bit image is the darker colour.
bool OneIsDark(const BITMAPINFOHEADER* h) { return h->biClrUsed >= 2 && PaletteSum(h, 1) < PaletteSum(h, 0); }

}  // namespace

// Returns 0 only when the source bits are missing or the depths don't fit. A rectangle clipped to
// nothing still returns 1 and marks the image modified.
int KvtImage::CopyRectFromDib(int x, int y, int width, int height, const BITMAPINFOHEADER* srcDib,
                              const unsigned char* srcBits, int sx, int sy) {
  if (!srcBits || !DepthsCompatible(m_pDib, srcDib)) return 0;
  const ClippedRect c = ClipRect(x, y, width, height, sx, sy, m_pDib, srcDib);
  if (!c.Empty()) {
    const BITMAPINFOHEADER* dst = m_pDib;
    ForEachPixel(GetBits(this), dst, srcBits, srcDib, x, y, sx, sy, c,
                 [dst, srcDib](BYTE* drow, int dx, const BYTE* srow, int px, int) {
                   PlainPixel(dst, srcDib, drow, dx, srow, px);
                 });
  }
  SetModified(1);
  return 1;
}

int KvtImage::CopyRect(int x, int y, int width, int height, const KvtImage* src, int sx, int sy) {
  if (!src) return 0;
  return CopyRectFromDib(x, y, width, height, src->m_pDib, GetBits(src), sx, sy);
}

// Merges instead of overwriting: for 1, 24 and 32-bit destinations the lower value of each bit or
// byte stays. Other depths hold indices or packed values that can't be compared this way and get a
// plain copy.
int KvtImage::CopyRectDarken(int x, int y, int width, int height, const KvtImage* src, int sx, int sy) {
  if (!src || !DepthsCompatible(m_pDib, src->m_pDib)) return 0;
  const BITMAPINFOHEADER* dst = m_pDib;
  const BITMAPINFOHEADER* sh = src->m_pDib;
  const ClippedRect c = ClipRect(x, y, width, height, sx, sy, dst, sh);
  if (!c.Empty()) {
    const int d = dst->biBitCount;
    ForEachPixel(GetBits(this), dst, GetBits(src), sh, x, y, sx, sy, c,
                 [dst, sh, d](BYTE* drow, int dx, const BYTE* srow, int px, int) {
                   if (d == 1) {
                     // Zero bits win and one bits leave the destination alone. The palettes are
                     // not consulted, so 0 counts as the dark value.
                     if (!DibGetBit(srow, px)) DibSetBit(drow, dx, 0);
                   } else if (d == 24 || d == 32) {
                     BYTE* o = drow + dx * (d / 8);
                     const BYTE* s = SourceColour(sh, srow, px);
                     // The fourth byte takes part only when both sides have one. With three
                     // channels, destination (200, 50, 90) and source (100, 80, 90) give (100, 50,
                     // 90).
                     const int n = d == 32 && sh->biBitCount == 32 ? 4 : 3;
                     for (int k = 0; k < n; ++k) o[k] = std::min(o[k], s[k]);
                   } else {
                     PlainPixel(dst, sh, drow, dx, srow, px);
                   }
                 });
  }
  SetModified(1);
  return 1;
}

// Copies all but the pixels of the key colour, which leave the destination showing.
int KvtImage::CopyRectKeyed(int x, int y, int width, int height, const KvtImage* src, int sx, int sy,
                            unsigned key) {
  // A key with anything in its top byte means no key, so the plain copy does the work. 16-bit
  // images go the same way, as SourceColour has no colour bytes for them.
  if ((key >> 24) != 0 || (m_pDib && m_pDib->biBitCount == 16)) return CopyRect(x, y, width, height, src, sx, sy);
  if (!src || !DepthsCompatible(m_pDib, src->m_pDib)) return 0;
  const BITMAPINFOHEADER* dst = m_pDib;
  const BITMAPINFOHEADER* sh = src->m_pDib;
  const ClippedRect c = ClipRect(x, y, width, height, sx, sy, dst, sh);
  if (!c.Empty()) {
    const BYTE kb = static_cast<BYTE>(key >> 16), kg = static_cast<BYTE>(key >> 8), kr = static_cast<BYTE>(key);
    // Palette images of one depth look their indices up in the destination's palette.
    const bool viaDestPalette = sh->biBitCount <= 8 && dst->biBitCount == sh->biBitCount;
    ForEachPixel(GetBits(this), dst, GetBits(src), sh, x, y, sx, sy, c,
                 [&](BYTE* drow, int dx, const BYTE* srow, int px, int) {
                   const BYTE* s = viaDestPalette
                                       ? reinterpret_cast<const BYTE*>(DibPalette(dst) + PaletteIndex(sh, srow, px))
                                       : SourceColour(sh, srow, px);
                   // Between two 32-bit images a pixel matching the key is skipped only when its
                   // fourth byte is 0; with any other value there it is copied.
                   if (s && s[0] == kb && s[1] == kg && s[2] == kr &&
                       !(dst->biBitCount == 32 && sh->biBitCount == 32 && s[3] != 0))
                     return;
                   PlainPixel(dst, sh, drow, dx, srow, px);
                 });
  }
  SetModified(1);
  return 1;
}

// Copies only where the source's mask has a 1 bit. Without a mask, or into 16 or 32 bits, it falls
// back to the plain copy, which also deals with a null source.
int KvtImage::CopyRectMasked(int x, int y, int width, int height, const KvtImage* src, int sx, int sy) {
  if ((m_pDib && (m_pDib->biBitCount == 16 || m_pDib->biBitCount == 32)) || !src || !src->m_pMask)
    return CopyRect(x, y, width, height, src, sx, sy);
  if (!DepthsCompatible(m_pDib, src->m_pDib)) return 0;
  const BITMAPINFOHEADER* dst = m_pDib;
  const BITMAPINFOHEADER* sh = src->m_pDib;
  const ClippedRect c = ClipRect(x, y, width, height, sx, sy, dst, sh);
  if (!c.Empty()) {
    const BYTE* mask = src->m_pMask;
    // Mask rows are padded to 16 bits, not to the 32 bits of DIB rows: a width of 17 gives 32 / 16
    // * 2 = 4 bytes. They run from the top of the picture, which is why py indexes them directly.
    const size_t maskRow = static_cast<size_t>((sh->biWidth + 15) / 16) * 2;
    // Two 1-bit images may give opposite meanings to bit 1. If it is dark in the source and light
    // in the destination, a source 1 must be written as 0 to stay dark.
    const bool invert = dst->biBitCount == 1 && OneIsDark(dst) != OneIsDark(sh);
    ForEachPixel(GetBits(this), dst, GetBits(src), sh, x, y, sx, sy, c,
                 [&](BYTE* drow, int dx, const BYTE* srow, int px, int py) {
                   if (!DibGetBit(mask + maskRow * static_cast<size_t>(py), px)) return;
                   if (invert)
                     DibSetBit(drow, dx, !DibGetBit(srow, px));
                   else
                     PlainPixel(dst, sh, drow, dx, srow, px);
                 });
  }
  SetModified(1);
  return 1;
}

// `side` says where `other` goes: 0 above, 1 to the left, 2 to the right, 3 below. The result has
// the greater of the two depths and belongs to the caller; both inputs stay unchanged.
KvtImage* KvtImage::Join(const KvtImage* other, int side, int overlap) const {
  if (!other || !m_pDib || !other->m_pDib || side < 0 || side > 3) return nullptr;
  const KvtImage* deeper = other->GetBitCount() > GetBitCount() ? other : this;
  const int w0 = GetWidth(), h0 = GetHeight(this), w1 = other->GetWidth(), h1 = GetHeight(other);
  const bool vertical = side == 0 || side == 3;
  // The overlap is shared, so it counts once: widths 100 and 50 with overlap 10 give 140. The sum
  // is 64-bit, so it can't wrap before the size check.
  const int64_t ow = vertical ? std::max(w0, w1) : int64_t(w0) + w1 - overlap;
  const int64_t oh = vertical ? int64_t(h0) + h1 - overlap : std::max(h0, h1);
  if (ow < 1 || oh < 1 || ow > kKvtImageMaxSide || oh > kKvtImageMaxSide) return nullptr;
  std::unique_ptr<KvtImage> out = DupProperties(this);
  if (!Create(out.get(), static_cast<int>(ow), static_cast<int>(oh), deeper->GetBitCount(), deeper->GetColorCount(),
              deeper->GetPalette(), 1))
    return nullptr;
  // Each side at the joined picture's depth: the side itself when it has
  // that depth already, else a converted copy owned here.
  const KvtImage* a = ConvertToDepthOf(this, out.get());
  const KvtImage* b = ConvertToDepthOf(other, out.get());
  // A converted copy is owned here, while an image returned as itself is not, or the caller's own
  // object would be deleted. This stands before the null check so that one copy is freed when the
  // other conversion failed.
  const std::unique_ptr<const KvtImage> ownA(a != this ? a : nullptr), ownB(b != other ? b : nullptr);
  if (!a || !b) return nullptr;
  {
    // The upper or left picture always goes to (0, 0); the switch then places the second one. For
    // side 2 with w0 = 100 and overlap 10 that is x = 90.
    const KvtImage* first = side <= 1 ? b : a;
    const KvtImage* second = side <= 1 ? a : b;
    int px = 0, py = 0;
    switch (side) {
      case 0: py = h1 - overlap; break;
      case 1: px = w1 - overlap; break;
      case 2: px = w0 - overlap; break;
      default: py = h0 - overlap; break;
    }
    auto paste = [&](const KvtImage* img, int at_x, int at_y) {
      const int w = img->GetWidth(), h = GetHeight(img);
      // In an overlap the dark content of both pictures must survive, so they are merged. At 4 and
      // 8 bits CopyRectDarken copies plainly, and there the second picture covers the shared
      // strip.
      return overlap == 0 ? out->CopyRect(at_x, at_y, w, h, img, 0, 0) : out->CopyRectDarken(at_x, at_y, w, h, img, 0, 0);
    };
    paste(first, 0, 0);
    paste(second, px, py);
    // The result's extent becomes the union of both pictures' extents, replacing the one
    // DupProperties took from this image alone.
    CoordInfo frame;
    frame.Assign(*this);
    frame.UnionExtent(other->Info());
    out->CoordInfo::Assign(frame);
  }
  return out.release();
}

// Returns `image` itself when the depths agree, otherwise a new image the caller must delete.
// Compare the pointers before deleting, as Join does. Depths other than 1, 4, 8, 24 and 32 give
// null unless both are equal.
KvtImage* KvtImage::ConvertToDepthOf(const KvtImage* image, const KvtImage* partner) {
  if (!image || !partner || !image->m_pDib || !partner->m_pDib) return nullptr;
  const int from = image->GetBitCount(), to = partner->GetBitCount();
  if (from == to) return const_cast<KvtImage*>(image);
  auto known = [](int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; };
  if (!known(from) || !known(to)) return nullptr;
  if (to == 32) return ConvertTo32Bit(image);
  // The fourth byte goes first, then the 24-bit copy is converted further. That step is freed on
  // return, since the recursion makes a new image for each depth still possible here.
  if (from == 32) {
    std::unique_ptr<KvtImage> rgb(Convert32To24(image, nullptr, nullptr));
    if (!rgb || to == 24) return rgb.release();
    KvtImage* result = ConvertToDepthOf(rgb.get(), partner);
    return result == rgb.get() ? rgb.release() : result;
  }
  // Dithered at the neutral level 128, so shades survive as dot density.
  if (to == 1) return ConvertToBilevel(image, 1, 128, nullptr, nullptr);
  switch (from) {
    case 1:
      return to == 4 ? Convert1To4(image, nullptr, nullptr)
             : to == 8 ? Convert1To8(image, nullptr, nullptr)
                       : Convert1To24(image, nullptr, nullptr);
    case 4: return to == 8 ? Convert4To8(image, nullptr, nullptr) : Convert4To24(image, nullptr, nullptr);
    case 8: return to == 4 ? Convert8To4(image, 16, nullptr, nullptr) : Convert8To24(image, nullptr, nullptr);
    default:  // 24
      return to == 4 ? ReduceTo4Bit(image, 16, nullptr, nullptr) : ReduceTo8Bit(image, 236, nullptr, nullptr);
  }
}

// Always a new image, even for a 32-bit source. The key of -1 makes no pixel transparent: every
// pixel gets alpha 255.
KvtImage* KvtImage::ConvertTo32Bit(const KvtImage* image) {
  if (!image || !image->m_pDib) return nullptr;
  switch (image->GetBitCount()) {
    case 32: return Dup(image, 1);
    case 24: return ConvertTo32(image, -1, 255, nullptr);
    case 1:
    case 4:
    case 8: {
      const std::unique_ptr<KvtImage> rgb(image->GetBitCount() == 1   ? Convert1To24(image, nullptr, nullptr)
                                          : image->GetBitCount() == 4 ? Convert4To24(image, nullptr, nullptr)
                                                                      : Convert8To24(image, nullptr, nullptr));
      if (!rgb) return nullptr;
      return ConvertTo32(rgb.get(), -1, 255, nullptr);
    }
    default: return nullptr;
  }
}
