/*
 * Enlarges crops of packed DIBs, decodes PNG resources by name and fetches a URL into an open
 * file. The blank tile runs through several steps: its name is copied under a lock,
 * LoadPngResource registers the built-in picture and decodes it, and the result is converted for
 * drawing. Registration happens inside the lookup, so callers need no set-up call first. The blank
 * tile's name is shared by all threads.
 */
#include "web/cjbk/TileBitmaps.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "util/HxFile.h"
#include "util/HxResource.h"
#include "web/cjbk/TileCache.h"
#include "web/cjbk/TileDownload.h"
#include "web/cjbk/TilePrep.h"

namespace {

constexpr uint64_t kMaxCropBytes = uint64_t{1} << 30;

// The blank tile: a 256 x 256 one-colour palette PNG of our own.
const BYTE kBlankTilePng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x66, 0xbc, 0x3a, 0x25, 0x00, 0x00, 0x00,
    0x03, 0x50, 0x4c, 0x54, 0x45, 0xf4, 0xf4, 0xf0, 0xd8, 0xda, 0x30, 0x73, 0x00, 0x00, 0x00, 0x1f, 0x49, 0x44,
    0x41, 0x54, 0x78, 0xda, 0xed, 0xc1, 0x01, 0x0d, 0x00, 0x00, 0x00, 0xc2, 0xa0, 0xf7, 0x4f, 0x6d, 0x0e, 0x37,
    0xa0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xbe, 0x0d, 0x21, 0x00, 0x00, 0x01, 0x60, 0xe4, 0x9d,
    0x97, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Guards the string behind BlankName(), which hands out a bare reference; both users take the lock
// before calling it.
std::mutex g_blankLock;
std::u16string& BlankName() {
  static std::u16string name = u"BLANKTILE";
  return name;
}

// White means all bytes 255. For 8-bit rows that is palette index 255, whatever colour the table
// gives it.
bool IsWhite(const BYTE* p, int bytes) {
  for (int i = 0; i < bytes; ++i)
    if (p[i] != 255) return false;
  return true;
}

// The row bleed of 8- and 24-bit rows: the first and the last pixel that
// is not white are copied one pixel outwards.
void BleedRow(BYTE* row, int n, int bytes) {
  int first = -1, last = -1;
  for (int j = 0; j < n; ++j)
    if (!IsWhite(row + j * bytes, bytes)) {
      first = j;
      break;
    }
  if (first < 0) return;
  for (int j = n - 1; j >= 0; --j)
    if (!IsWhite(row + j * bytes, bytes)) {
      last = j;
      break;
    }
  // With one-byte pixels, 255 255 10 20 255 becomes 255 10 10 20 20. Content that touches an edge
  // has no room to grow there.
  if (first > 0) std::memcpy(row + (first - 1) * bytes, row + first * bytes, bytes);
  if (last < n - 1) std::memcpy(row + (last + 1) * bytes, row + last * bytes, bytes);
}

}  // namespace

// Pixels are repeated, not interpolated: output pixel (j, i) takes source pixel (x + j / f, y + i
// / f). All sizes are checked before the allocation, and each failure gives null with nothing to
// free.
BITMAPINFOHEADER* CropScaleTileDib(int x, int y, int w, int h, int f, const BITMAPINFOHEADER* dib, const BYTE* bits) {
  if (!dib) return nullptr;
  const int64_t outW = int64_t{w} * f, outH = int64_t{h} * f;
  if (outW <= 0 || outH <= 0 || w <= 0 || h <= 0) return nullptr;
  const int srcW = dib->biWidth, srcH = dib->biHeight, depth = dib->biBitCount;
  if (srcW <= 0 || srcH <= 0) return nullptr;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
  // The part of the rectangle the source can fill. For a source 256 wide, x = 200, w = 100 and f =
  // 4, cw is 56 and n is 400 * 56 / 100 = 224 of the 400 output columns.
  const int64_t cw = std::min<int64_t>(w, int64_t{srcW} - std::max(x, 0));
  const int64_t ch = std::min<int64_t>(h, int64_t{srcH} - std::max(y, 0));
  if (cw <= 0 || ch <= 0) return nullptr;
  const int64_t n = cw == w ? outW : outW * cw / w;
  const int64_t m = ch == h ? outH : outH * ch / h;
  if (n <= 0 || m <= 0) return nullptr;
  // The colour table's size comes from biClrUsed alone, so 0 means no table at any depth, and the
  // pixels are then expected right after the 40-byte header.
  const uint64_t colours = dib->biClrUsed;
  if (colours > 256) return nullptr;
  const uint64_t stride = DibRowBytes(static_cast<uint64_t>(outW) * depth);
  if (outW > (int64_t{1} << 31) || outH > (int64_t{1} << 31)) return nullptr;
  // Two rows more than biSizeImage counts are allocated; they keep the white fill.
  const uint64_t size = stride * static_cast<uint64_t>(outH + 2) + 40 + 4 * colours;
  if (size == 0 || size > kMaxCropBytes) return nullptr;
  auto* out = static_cast<BITMAPINFOHEADER*>(std::malloc(size));
  if (!out) return nullptr;
  // The fill is what leaves uncopied pixels white at 8 bits and above, and the bleed relies on it
  // to find the edge of the content.
  std::memset(out, 0xFF, size);
  std::memcpy(out, dib, 40 + 4 * colours);
  out->biWidth = static_cast<int32_t>(outW);
  out->biHeight = static_cast<int32_t>(outH);
  out->biSizeImage = static_cast<uint32_t>(stride * outH);
  const auto* palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + 40);
  const BYTE* src = bits ? bits : reinterpret_cast<const BYTE*>(dib) + 40 + 4 * colours;
  const uint64_t srcStride = DibRowBytes(static_cast<uint64_t>(srcW) * depth);
  BYTE* dst = reinterpret_cast<BYTE*>(out) + 40 + 4 * colours;

  // The outside of a 1-bit picture takes its lighter colour.
  int outsideBit = 1;
  if (depth == 1 && colours == 2) {
    const int c0 = palette[0].rgbRed + palette[0].rgbGreen + palette[0].rgbBlue;
    const int c1 = palette[1].rgbRed + palette[1].rgbGreen + palette[1].rgbBlue;
    if (c1 < c0) outsideBit = 0;
  }
  const int bytes = depth >= 8 ? depth / 8 : 0;
  for (int64_t i = 0; i < outH; ++i) {
    const int64_t sy = int64_t{y} + i / f;
    if (sy < 0) continue;
    if (sy >= srcH) break;
    const BYTE* s = src + static_cast<uint64_t>(sy) * srcStride;
    BYTE* d = dst + static_cast<uint64_t>(i) * stride;
    // The bits and nibbles below are combined with OR, so the row has to start from zero and not
    // from the 0xFF fill.
    if (depth < 8) std::memset(d, 0, stride);
    for (int64_t j = 0; j < n; ++j) {
      // With x = 10 and f = 4, columns 0 to 3 read source column 10 and columns 4 to 7 read column
      // 11.
      const int64_t c = int64_t{x} + j / f;
      const bool inside = c >= 0 && c < srcW;
      if (depth == 1) {
        // The leftmost pixel of a byte is its highest bit, in source and output alike.
        const int bit = inside ? (s[c >> 3] >> (7 - (c & 7))) & 1 : outsideBit;
        if (bit) d[j >> 3] = static_cast<BYTE>(d[j >> 3] | (0x80 >> (j & 7)));
      } else if (depth == 4) {
        // An even column is in the high half of its byte, an odd one in the low half.
        const int nibble = inside ? ((c & 1) ? s[c >> 1] & 0x0F : s[c >> 1] >> 4) : 15;
        d[j >> 1] = static_cast<BYTE>(d[j >> 1] | ((j & 1) ? nibble : nibble << 4));
      } else if (inside) {
        std::memcpy(d + j * bytes, s + c * bytes, bytes);
      }
    }
    if (depth == 8 || depth == 24) BleedRow(d, static_cast<int>(n), bytes);
  }
  // The same bleed down the columns. It runs after all rows are done and so also spreads the
  // pixels the row pass added, which covers the corners.
  if (depth == 8 || depth == 24) {
    for (int64_t j = 0; j < n; ++j) {
      auto at = [&](int64_t row) { return dst + static_cast<uint64_t>(row) * stride + j * bytes; };
      int64_t first = -1, last = -1;
      for (int64_t r = 0; r < m; ++r)
        if (!IsWhite(at(r), bytes)) {
          first = r;
          break;
        }
      if (first < 0) continue;
      for (int64_t r = m - 1; r >= 0; --r)
        if (!IsWhite(at(r), bytes)) {
          last = r;
          break;
        }
      if (first > 0) std::memcpy(at(first - 1), at(first), bytes);
      if (last < m - 1) std::memcpy(at(last + 1), at(last), bytes);
    }
  }
  return out;
}

void RegisterTilePictures() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const HxResourceEntry entries[] = {{u"BLANKTILE", u"IMAGEPNG", kBlankTilePng, sizeof kBlankTilePng}};
    HxRegisterResources(entries, sizeof entries / sizeof entries[0]);
  });
}

// The returned header is the decoder's own allocation and passes to the caller; the descriptor is
// freed here only on failure.
BITMAPINFOHEADER* LoadPngResource(const char16_t* name) {
  if (!name || !*name) return nullptr;
  RegisterTilePictures();
  size_t size = 0;
  const BYTE* bytes = HxResModules().LockResource(name, u"IMAGEPNG", &size);
  if (!bytes || size == 0) return nullptr;
  RASTERDESC desc{};
  uint32_t trns = 0;
  if (LoadPngFromMemory(bytes, size, &desc, &trns, nullptr) != RASTER_OK || !desc.lpHeader) {
    RasterFreeImage(&desc);
    return nullptr;
  }
  return desc.lpHeader;
}

const char16_t* BlankTileName() {
  std::lock_guard<std::mutex> lock(g_blankLock);
  // A copy per thread keeps the returned pointer valid after the lock is released and when another
  // thread sets a new name. It lasts until the same thread calls again.
  static thread_local std::u16string copy;
  copy = BlankName();
  return copy.c_str();
}

void SetBlankTileName(const char16_t* name) {
  std::lock_guard<std::mutex> lock(g_blankLock);
  // Null becomes the empty name, for which LoadPngResource gives null.
  BlankName() = name ? name : u"";
}

std::shared_ptr<BITMAPINFOHEADER> LoadBlankTile() {
  // MakeTileDib takes over the decoded picture, and a null one simply yields an empty pointer.
  TileDib dib = MakeTileDib(LoadPngResource(BlankTileName()));
  return dib ? ConvertTileDib(dib, nullptr, nullptr, 0) : nullptr;
}

int _HttpRead(const std::u16string& url, HxFile* file, int64_t* bytes) {
  if (bytes) *bytes = 0;
  if (!file) return 0;
  const uint64_t before = file->GetLength();
  const int status = HttpGetFile(url, file);
  if (status < 0) return -1;
  // The growth is reported, not the length: a file that goes from 1000 to 5096 bytes gives 4096.
  if (status == 200 && bytes) *bytes = static_cast<int64_t>(file->GetLength() - before);
  return status;
}
