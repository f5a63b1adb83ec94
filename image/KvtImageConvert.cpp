// KvtImage depth conversions and colour reductions: each makes a new image
// with the source's properties and leaves the source unchanged.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/KvtImage.h"
#include "image/RasterDesc.h"
#include "image/RasterQuantize.h"
#include "util/HxProgress.h"

namespace {

constexpr int kErrNoMemory = 90;
constexpr int kErrStopped = 9;

void SetError(int* error, int code) {
  if (error) *error = code;
}

// Palette index of pixel x in a stored row of 1, 2, 4 or 8 bits.
int IndexAt(const BYTE* row, int x, int bits) {
  // The leftmost pixel sits in the highest bits. At 4 bits, x = 5 reads byte 2 and, being odd, its
  // low nibble; at 2 bits, x = 5 reads byte 1 shifted right by 4.
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return row[x];
  }
}

// Changes only the bits of pixel x, so neighbours sharing the byte survive. It packs 1 and 4 bits;
// any other depth is written as a whole byte, so 2 is not a valid target depth.
void PutIndex(BYTE* row, int x, int bits, int index) {
  switch (bits) {
    case 1: {
      const BYTE m = static_cast<BYTE>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<BYTE>(index ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
      break;
    }
    case 4: {
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = static_cast<BYTE>((row[x >> 1] & ~(15 << shift)) | ((index & 15) << shift));
      break;
    }
    default: row[x] = static_cast<BYTE>(index);
  }
}

// A new image with the source's properties and an empty DIB of `bits`;
// palette images take `colours` entries of `palette`.
std::unique_ptr<KvtImage> NewLike(const KvtImage* src, int bits, int colours, const RGBQUAD* palette, int* error) {
  // src must not be null; the callers check that first. Either failure, of the property copy or of
  // the DIB, is reported as error 90.
  std::unique_ptr<KvtImage> out = KvtImage::DupProperties(src);
  if (!out) {
    SetError(error, kErrNoMemory);
    return nullptr;
  }
  if (!KvtImage::Create(out.get(), src->GetWidth(), KvtImage::GetHeight(src), bits, colours, palette, 0)) {
    SetError(error, kErrNoMemory);
    return nullptr;
  }
  if (out->GetResolution() > 0) KvtImage::SetResolution(out.get(), out->GetResolution());
  return out;
}

int Stopped(HxProgress* progress, int row, int rows) { return progress && progress->Step(row, rows) != 0; }

// Writes every pixel of src into dst through `convert(srcRow, dstRow, x)`;
// null (error 9) when the progress object stops.
template <class F>
std::unique_ptr<KvtImage> ForEachPixel(const KvtImage* src, std::unique_ptr<KvtImage> dst, int* error,
                                       HxProgress* progress, F convert) {
  // Both images must have the same width and height, as the loop bounds come from src alone. dst
  // is owned here, so a stop destroys the half-written image.
  const int w = src->GetWidth(), h = KvtImage::GetHeight(src);
  const int sr = KvtImage::GetRowBytes(src), dr = KvtImage::GetRowBytes(dst.get());
  const BYTE* sb = KvtImage::GetBits(src);
  BYTE* db = KvtImage::GetBits(dst.get());
  for (int y = 0; y < h; ++y) {
    if (Stopped(progress, y, h)) {
      SetError(error, kErrStopped);
      return nullptr;
    }
    const BYTE* s = sb + static_cast<size_t>(y) * sr;
    BYTE* d = db + static_cast<size_t>(y) * dr;
    // Rows are walked in stored order, bottom row first, so the last argument turns y into the
    // picture row counted from the top: with h = 10, stored row 0 is picture row 9.
    for (int x = 0; x < w; ++x) convert(s, d, x, h - 1 - y);
  }
  SetError(error, 0);
  return dst;
}

std::unique_ptr<KvtImage> PaletteTo24(const KvtImage* src, int bits, int* error, HxProgress* progress) {
  // A null image or a wrong depth returns null without touching *error, so a caller can't tell
  // this case from the error code.
  if (!src || src->GetBitCount() != bits) return nullptr;
  std::unique_ptr<KvtImage> out = NewLike(src, 24, 0, nullptr, error);
  if (!out) return nullptr;
  const RGBQUAD* table = src->GetPalette();
  const int n = src->GetColorCount();
  return ForEachPixel(src, std::move(out), error, progress, [&](const BYTE* s, BYTE* d, int x, int) {
    const int i = IndexAt(s, x, bits);
    // An index beyond the colour table becomes black instead of reading past the table.
    const RGBQUAD c = i < n ? table[i] : RGBQUAD{0, 0, 0, 0};
    d[3 * x] = c.rgbBlue;
    d[3 * x + 1] = c.rgbGreen;
    d[3 * x + 2] = c.rgbRed;
  });
}

// Indices and colour table carry over unchanged, so no colour is lost; only the packing of the
// pixels differs.
std::unique_ptr<KvtImage> WidenIndices(const KvtImage* src, int from, int to, int* error, HxProgress* progress) {
  if (!src || src->GetBitCount() != from) return nullptr;
  std::unique_ptr<KvtImage> out = NewLike(src, to, src->GetColorCount(), src->GetPalette(), error);
  if (!out) return nullptr;
  return ForEachPixel(src, std::move(out), error, progress,
                      [&](const BYTE* s, BYTE* d, int x, int) { PutIndex(d, x, to, IndexAt(s, x, from)); });
}

// The source as a 24-bit image: a copy of a 24-bit one, palette images widened.
std::unique_ptr<KvtImage> As24(const KvtImage* src, int* error) {
  switch (src->GetBitCount()) {
    case 1: case 2: case 4: case 8: return PaletteTo24(src, src->GetBitCount(), error, nullptr);
    case 24: return std::unique_ptr<KvtImage>(KvtImage::Dup(src, 0));
    default: return nullptr;
  }
}

// The standard 16 x 16 Bayer matrix (values 0 to 255).
int Bayer16(int x, int y) {
  int v = 0;
  for (int bit = 0; bit < 4; ++bit) {
    const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
    // Each bit pair picks a cell of a 2 x 2 pattern, and the lowest coordinate bits get the
    // highest weight, which spreads neighbouring thresholds far apart: (0,0) gives 0, (1,0) gives
    // 128, (0,1) gives 192 and (1,1) gives 64.
    v |= (((xb ^ yb) << 1) | yb) << (2 * (3 - bit));
  }
  return v;
}

// 24-bit source reduced to at most `colours` colours of `bits` (4 or 8) bits.
std::unique_ptr<KvtImage> Quantize24(const KvtImage* src, int colours, int bits, int* error, HxProgress* progress) {
  // The count is forced into 2 to 16 for 4 bits and 2 to 256 for 8 bits, so 0 or a negative
  // request still gives two colours.
  if (colours < 2) colours = 2;
  const int cap = bits == 4 ? 16 : 256;
  if (colours > cap) colours = cap;
  // The quantizer writes 8-bit indices whatever the final depth. It gets an image without a
  // palette, and the colours are read back from that image afterwards.
  std::unique_ptr<KvtImage> eight = NewLike(src, 8, 0, nullptr, error);
  if (!eight) return nullptr;
  RASTERDESC s{}, d{};
  RasterDescFromDib(KvtImage::GetDib(src), &s);
  RasterDescFromDib(KvtImage::GetDib(eight.get()), &d);
  // Every quantizer failure is reported as error 90, whatever its cause.
  if (RasterQuantize(colours, &s, &d, 2) != RASTER_OK) {
    SetError(error, kErrNoMemory);
    return nullptr;
  }
  // On this path the progress object is never asked, so an 8-bit reduction can't be stopped from
  // here; only the 4-bit packing below reports rows.
  if (bits == 8) {
    SetError(error, 0);
    return eight;
  }
  // Sixteen palette entries are enough because `colours` was capped at 16 above, which keeps the
  // indices within a nibble.
  std::unique_ptr<KvtImage> four = NewLike(src, 4, 16, eight->GetPalette(), error);
  if (!four) return nullptr;
  return ForEachPixel(eight.get(), std::move(four), error, progress,
                      [](const BYTE* s8, BYTE* d4, int x, int) { PutIndex(d4, x, 4, s8[x]); });
}

}  // namespace

// In this and the conversions below, release() passes ownership to the caller, who must delete the
// image.
KvtImage* KvtImage::Convert1To24(const KvtImage* image, int* error, HxProgress* progress) {
  return PaletteTo24(image, 1, error, progress).release();
}
KvtImage* KvtImage::Convert4To24(const KvtImage* image, int* error, HxProgress* progress) {
  return PaletteTo24(image, 4, error, progress).release();
}
KvtImage* KvtImage::Convert8To24(const KvtImage* image, int* error, HxProgress* progress) {
  return PaletteTo24(image, 8, error, progress).release();
}
KvtImage* KvtImage::Convert1To4(const KvtImage* image, int* error, HxProgress* progress) {
  return WidenIndices(image, 1, 4, error, progress).release();
}
KvtImage* KvtImage::Convert1To8(const KvtImage* image, int* error, HxProgress* progress) {
  return WidenIndices(image, 1, 8, error, progress).release();
}
KvtImage* KvtImage::Convert4To8(const KvtImage* image, int* error, HxProgress* progress) {
  return WidenIndices(image, 4, 8, error, progress).release();
}

// Keeps the first three bytes of each pixel, blue, green and red, and drops the fourth.
KvtImage* KvtImage::Convert32To24(const KvtImage* image, int* error, HxProgress* progress) {
  if (!image || image->GetBitCount() != 32) return nullptr;
  std::unique_ptr<KvtImage> out = NewLike(image, 24, 0, nullptr, error);
  if (!out) return nullptr;
  return ForEachPixel(image, std::move(out), error, progress,
                      [](const BYTE* s, BYTE* d, int x, int) { std::memcpy(d + 3 * x, s + 4 * x, 3); })
      .release();
}

// Builds a 32-bit copy in which pixels of the key colour get alpha 0 and the others `alpha`.
// Palette images are widened to 24 bits first; a 32-bit source loses its own alpha values. Depths
// other than these give null.
KvtImage* KvtImage::ColorKeyToAlpha(COLORREF key, int alpha, int* error) const {
  const KvtImage* src = this;
  // Owns the widened copy that src may point to, so it has to live until the pixel loop is done.
  std::unique_ptr<KvtImage> wide;
  if (GetBitCount() <= 8) {
    wide = As24(this, error);
    if (!wide) return nullptr;
    src = wide.get();
  } else if (GetBitCount() != 24 && GetBitCount() != 32) {
    return nullptr;
  }
  std::unique_ptr<KvtImage> out = NewLike(src, 32, 0, nullptr, error);
  if (out) {
    const int step = src->GetBitCount() / 8;
    // A COLORREF holds red in its low byte while the pixel stores blue first. Key 0x0000FF gives
    // kr = 255, kg = 0, kb = 0 and so matches pure red pixels.
    const BYTE kb = static_cast<BYTE>(key >> 16), kg = static_cast<BYTE>(key >> 8), kr = static_cast<BYTE>(key);
    out = ForEachPixel(src, std::move(out), error, nullptr, [&](const BYTE* s, BYTE* d, int x, int) {
      const BYTE* p = s + step * x;
      d[4 * x] = p[0];
      d[4 * x + 1] = p[1];
      d[4 * x + 2] = p[2];
      // Key 0xFFFFFFFF means no key at all. Without that test its low three bytes would match
      // white.
      const bool keyed = key != 0xFFFFFFFFu && p[0] == kb && p[1] == kg && p[2] == kr;
      d[4 * x + 3] = static_cast<BYTE>(keyed ? 0 : alpha);
    });
    if (out) KvtImage::SetCmyk(out.get(), 0);
  }
  return out.release();
}

// A key of -1 becomes 0xFFFFFFFF in the cast and so switches keying off. 32-bit sources are
// refused here, though ColorKeyToAlpha itself takes them.
KvtImage* KvtImage::ConvertTo32(const KvtImage* image, int key, int alpha, int* error) {
  if (!image) return nullptr;
  const int bits = image->GetBitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return nullptr;
  return image->ColorKeyToAlpha(static_cast<COLORREF>(key), alpha, error);
}

KvtImage* KvtImage::ConvertToBilevel(const KvtImage* image, int method, int level, int* error,
                                     HxProgress* progress) {
  if (!image || image->GetBitCount() == 1 || image->GetBitCount() == 0) return nullptr;
  // Depths other than 24 go through a 32-bit copy, so the loop below only has to handle 3 or 4
  // bytes a pixel. The 255 alpha is never read.
  std::unique_ptr<KvtImage> wide(image->GetBitCount() == 24 ? nullptr
                                                            : image->ColorKeyToAlpha(0xFFFFFFFFu, 255, error));
  if (image->GetBitCount() != 24 && !wide) return nullptr;
  const KvtImage* src = wide ? wide.get() : image;
  const RGBQUAD bw[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  std::unique_ptr<KvtImage> out = NewLike(image, 1, 2, bw, error);
  if (out) {
    const int step = src->GetBitCount() / 8;
    out = ForEachPixel(src, std::move(out), error, progress, [&](const BYTE* s, BYTE* d, int x, int y) {
      const BYTE* p = s + step * x;
      // The weights add up to 100, so grey stays within 0 to 255: pure red gives 30 * 255 / 100 =
      // 76.
      const int grey = (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100;
      // Method 1 dithers: level 128 uses the matrix values as they are, while level 64 halves them
      // to 0 to 127 and so lightens the result. Other methods compare with `level` itself. The row
      // counts from the top of the picture, so the pattern is anchored there.
      const int threshold = method == 1 ? Bayer16(x & 15, y & 15) * level / 128 : level;
      PutIndex(d, x, 1, grey > threshold ? 1 : 0);
    });
  }
  return out.release();
}

// The palette is chosen afresh by way of a 24-bit copy, since 8-bit indices don't fit a nibble.
// The progress object sees two passes, each starting again at row 0.
KvtImage* KvtImage::Convert8To4(const KvtImage* image, int colours, int* error, HxProgress* progress) {
  if (!image || image->GetBitCount() != 8) return nullptr;
  const std::unique_ptr<KvtImage> wide = PaletteTo24(image, 8, error, progress);
  if (!wide) return nullptr;
  return Quantize24(wide.get(), colours, 4, error, progress).release();
}

KvtImage* KvtImage::ReduceTo4Bit(const KvtImage* image, int colours, int* error, HxProgress* progress) {
  if (!image || image->GetBitCount() != 24) return nullptr;
  return Quantize24(image, colours, 4, error, progress).release();
}

KvtImage* KvtImage::ReduceTo8Bit(const KvtImage* image, int colours, int* error, HxProgress* progress) {
  if (!image || image->GetBitCount() <= 8) return nullptr;
  if (image->GetBitCount() == 24) return Quantize24(image, colours, 8, error, progress).release();
  // Only 32 bits can be brought down to 24 here; a 16-bit image leaves `wide` null and the result
  // is null.
  const std::unique_ptr<KvtImage> wide(image->GetBitCount() == 32 ? Convert32To24(image, error, progress) : nullptr);
  if (!wide) return nullptr;
  return Quantize24(wide.get(), colours, 8, error, progress).release();
}

// Returns a new image even when the depth is already right, so the caller always owns the result.
KvtImage* KvtImage::ConvertTo8Bit() const {
  if (GetBitCount() == 8) return Dup(this, 0);
  if (GetBitCount() < 8) return WidenIndices(this, GetBitCount(), 8, nullptr, nullptr).release();
  return ReduceTo8Bit(this, 256, nullptr, nullptr);
}

KvtImage* KvtImage::ConvertTo4Bit() const {
  if (GetBitCount() == 4) return Dup(this, 0);
  if (GetBitCount() == 1) return Convert1To4(this, nullptr, nullptr);
  if (GetBitCount() == 8) return Convert8To4(this, 16, nullptr, nullptr);
  const std::unique_ptr<KvtImage> wide(GetBitCount() == 32 ? Convert32To24(this, nullptr, nullptr) : nullptr);
  // If the 32-bit step failed, `this` is passed on instead, and ReduceTo4Bit refuses it for not
  // being 24 bits, so the failure still ends in null.
  return ReduceTo4Bit(wide ? wide.get() : this, 16, nullptr, nullptr);
}

KvtImage* KvtImage::ReduceColors(int colours, int* count, HxProgress* progress) const {
  if (GetBitCount() != 24) return nullptr;
  std::unique_ptr<KvtImage> out = Quantize24(this, colours, 8, nullptr, progress);
  // *count is written only on success; after a null result it keeps its old value.
  if (out && count) *count = out->GetColorCount();
  return out.release();
}

// Fills `values` row by row from the top of the picture. Flag 1 replaces palette indices with
// colours, red in the low byte; flag 2 reverses the byte order of deeper pixels. An unsupported
// size or depth returns 0 and leaves `values` untouched.
int KvtImage::GetPixelValues(std::vector<int>& values, int flags) const {
  const int w = GetWidth(), h = GetHeight(this), bits = GetBitCount();
  if (w <= 0 || h <= 0 || (bits > 8 && bits != 16 && bits != 24 && bits != 32)) return 0;
  values.clear();
  values.reserve(static_cast<size_t>(w) * h);
  const RGBQUAD* table = GetPalette();
  const int n = GetColorCount();
  for (int y = 0; y < h; ++y) {
    const BYTE* row = GetBits(this) + static_cast<size_t>(h - 1 - y) * GetRowBytes(this);
    for (int x = 0; x < w; ++x) {
      if (bits <= 8) {
        const int i = IndexAt(row, x, bits);
        // An index without a palette entry is stored as the bare index, even with flag 1 set.
        if ((flags & 1) && i < n)
          values.push_back(table[i].rgbRed | (table[i].rgbGreen << 8) | (table[i].rgbBlue << 16));
        else
          values.push_back(i);
        continue;
      }
      const int bytes = bits / 8;
      const BYTE* p = row + static_cast<size_t>(x) * bytes;
      unsigned v = 0;
      // With bytes 1, 2, 3 in a 24-bit pixel, the plain order gives 0x030201 and flag 2 gives
      // 0x010203, which puts red in the low byte as flag 1 does for palette images.
      for (int b = 0; b < bytes; ++b)
        v |= static_cast<unsigned>(p[b]) << ((flags & 2) ? 8 * (bytes - 1 - b) : 8 * b);
      values.push_back(static_cast<int>(v));
    }
  }
  return 1;
}
