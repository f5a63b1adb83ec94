/*
 * Reads BMP data from a file or memory into a raster descriptor and writes a descriptor back as
 * BMP. Loading parses the headers, picks a row decoder by bit count and compression, creates the
 * image, fills the rows and then sets the palette; the info and palette queries share the same
 * header parser. Four-bit pixels widen to 8 bits, and 16- and 32-bit pixels become 24-bit. Saving
 * writes palette and rows first and the headers last, since the sizes are known only then, so the
 * target must be able to seek.
 */
#include "image/BmpCodec.h"

#include "image/RasterBits.h"
#include "image/RasterByteReader.h"
#include "image/RasterIo.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Fills the masks in the order red, green, blue; they stay zero for bit counts other than 16 and
// 32. maskBytes, when used, must hold 12 bytes. Without explicit masks, 16-bit pixels count as
// 5-5-5 and 32-bit ones as 8-8-8.
void BmpSetMasks(const BITMAPINFOHEADER* header, const void* maskBytes, uint32_t masks[3]) {
  masks[0] = masks[1] = masks[2] = 0;
  if (!header || (header->biBitCount != 16 && header->biBitCount != 32)) return;
  if (header->biCompression == BI_BITFIELDS && maskBytes) {
    std::memcpy(masks, maskBytes, 12);
  } else if (header->biBitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x3E0;
    masks[2] = 0x1F;
  } else {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
}

namespace {

// Values start at 1 because FindKind returns 0 for a pair it does not accept.
enum RowKind { kBits = 1, kNibbles = 2, kBytes = 3, kBytes24 = 4, kRle4 = 5, kRle8 = 6, kMask16 = 7, kMask32 = 8 };

// What one read of the headers gives.
struct BmpInfo {
  BITMAPINFOHEADER h{};
  uint32_t offBits = 0;
  uint32_t paletteOffset = 0;
  bool os2 = false;
  uint32_t masks[3] = {};
};

// Brings both header forms to one 40-byte BITMAPINFOHEADER with the colour counts filled in. It
// reads 54 bytes in either case, so shorter data is refused even with the small header.
int ReadInfo(RasterStream* s, BmpInfo* info) {
  uint8_t fh[14];
  if (!s->ReadAll(fh, 14) || fh[0] != 'B' || fh[1] != 'M') return RASTER_ENOTBMP;
  std::memcpy(&info->offBits, fh + 10, 4);
  uint8_t ih[40];
  if (!s->ReadAll(ih, 40)) return RASTER_ENOTBMP;
  BITMAPINFOHEADER& h = info->h;
  std::memcpy(&h, ih, 40);
  if (h.biSize < 13) {  // OS/2 BITMAPCOREHEADER
    uint16_t w, hh, planes, bits;
    std::memcpy(&w, ih + 4, 2);
    std::memcpy(&hh, ih + 6, 2);
    std::memcpy(&planes, ih + 8, 2);
    std::memcpy(&bits, ih + 10, 2);
    // The size must be saved before h is cleared, as the palette follows the original header: a
    // 12-byte one puts it at 14 + 12 = 26.
    const DWORD ownSize = h.biSize;
    h = BITMAPINFOHEADER{};
    h.biSize = 40;
    h.biWidth = w;
    h.biHeight = hh;
    h.biPlanes = planes;
    h.biBitCount = bits;
    info->os2 = true;
    info->paletteOffset = 14 + ownSize;
  } else {
    info->paletteOffset = 14 + h.biSize;
  }
  // A count of zero stands for the full table, such as 16 colours at 4 bits; from 16 bits up it
  // stays zero.
  if (h.biClrUsed == 0) h.biClrUsed = h.biBitCount < 16 ? 1u << h.biBitCount : 0;
  if (h.biClrImportant == 0) h.biClrImportant = h.biClrUsed;
  // The product is formed in 64 bits and capped, so huge dimensions cannot wrap to a small size.
  if (h.biSizeImage == 0 && h.biWidth > 0 && h.biHeight > 0)
    h.biSizeImage = static_cast<DWORD>(
        std::min<uint64_t>(0xFFFFFFFFu, uint64_t(DibRowBytes(uint64_t(h.biWidth) * h.biBitCount)) * h.biHeight));
  uint8_t m[12] = {};
  if ((h.biBitCount == 16 || h.biBitCount == 32) && h.biCompression == BI_BITFIELDS) {
    const int64_t back = s->Tell();
    if (s->Seek(info->paletteOffset, RASTER_SEEK_SET) >= 0) s->Read(m, 12);
    s->Seek(back, RASTER_SEEK_SET);
  }
  BmpSetMasks(&h, m, info->masks);
  return RASTER_OK;
}

// The row layout of a (bit count, compression) pair, 0 for a pair the format
// does not have. One- and 24-bit rows are read as stored whatever the
// compression field says (0..3), as older writers left it.
int FindKind(const BITMAPINFOHEADER& h, int* targetBits) {
  const uint32_t c = h.biCompression;
  int kind = 0, bits = 0;
  switch (h.biBitCount) {
    case 1: if (c <= BI_BITFIELDS) kind = kBits, bits = 1; break;
    case 4:
      if (c == BI_RGB) kind = kNibbles, bits = 8;
      if (c == BI_RLE4) kind = kRle4, bits = 8;
      break;
    case 8:
      if (c == BI_RGB) kind = kBytes, bits = 8;
      if (c == BI_RLE8) kind = kRle8, bits = 8;
      break;
    case 16: if (c == BI_RGB || c == BI_BITFIELDS) kind = kMask16, bits = 24; break;
    case 24: if (c <= BI_BITFIELDS) kind = kBytes24, bits = 24; break;
    case 32: if (c == BI_RGB || c == BI_BITFIELDS) kind = kMask32, bits = 24; break;
    default: break;
  }
  // targetBits is written only for an accepted pair, so the caller must look at the result first.
  if (kind) *targetBits = bits;
  return kind;
}

// One bit field of a 16-bit pixel widened to 8 bits by repeating its top bits.
struct Field16 {
  uint32_t mask = 0;
  int shift = 0;
  int width = 0;
  explicit Field16(uint32_t m) : mask(m) {
    // A zero mask has to leave here: countr_zero would give 32, and shifting a 32-bit value by 32
    // is undefined.
    if (m == 0) return;
    // Mask 0x7C00 gives shift 10 and width 5.
    shift = std::countr_zero(m);
    width = std::bit_width(m >> shift);
  }
  uint8_t Get(uint32_t px) const {
    if (width == 0) return 0;
    const uint32_t x = (px & mask) >> shift;
    if (width >= 8) return static_cast<uint8_t>(x >> (width - 8));
    // x << (8 - n) | x >> (2n - 8) for n >= 4, and the same repetition for narrower fields.
    uint32_t v = 0;
    // For width 5 and x = 22, s takes 3 and -2, giving 176 | 5 = 181; x = 31 gives 248 | 7 = 255,
    // so a full field reaches full brightness.
    for (int s = 8 - width; s > -width; s -= width) v |= s >= 0 ? x << s : x >> -s;
    return static_cast<uint8_t>(v);
  }
};

// The top 8 bits of a 32-bit pixel's field; fields ending below bit 8 are not shifted.
uint8_t Field32(uint32_t px, uint32_t mask) {
  const uint32_t v = px & mask;
  // Mask 0xFF00 ends at bit 16, so the value moves right by 8.
  const int end = std::bit_width(mask);
  return static_cast<uint8_t>(end >= 8 ? v >> (end - 8) : v);
}

// Decodes one RLE row into out (r bytes for RLE8, 2r pixels for RLE4).
// Returns 1 for a row, 2 for end of bitmap, 0 at the end of the data, or -9.
int RleRow(RasterByteReader& in, bool four, uint8_t* out, size_t room, size_t* produced) {
  // Each turn of the loop takes a count and a value. A positive count is a run; count 0 makes the
  // value an escape: 0 ends the row, 1 ends the bitmap, and 3 or more announces that many literal
  // pixels.
  size_t n = 0;
  for (;;) {
    const int count = in.Get();
    const int value = in.Get();
    if (count < 0 || value < 0) {
      *produced = n;
      return 0;
    }
    if (count > 0) {
      // Room is checked before a run is written, so damaged counts cannot overrun the row buffer.
      if (n + count > room) return RASTER_EVARIANT;
      // In RLE4 a run alternates the two halves of the value, high half first: count 5 with 0x12
      // gives 1, 2, 1, 2, 1.
      for (int i = 0; i < count; ++i) out[n++] = four ? static_cast<uint8_t>((i & 1) ? value & 15 : value >> 4) : value;
      continue;
    }
    if (value == 0) break;
    if (value == 1) {
      *produced = n;
      return 2;
    }
    if (value == 2) return RASTER_EVARIANT;  // delta escapes are not supported
    if (n + value > room) return RASTER_EVARIANT;
    // Two RLE4 pixels share a byte, rounded up: 5 pixels take 3 bytes. The value is at most 255,
    // so tmp suffices.
    const int bytes = four ? (value + 1) / 2 : value;
    uint8_t tmp[256];
    if (in.Read(tmp, bytes) != static_cast<size_t>(bytes)) {
      *produced = n;
      return 0;
    }
    for (int i = 0; i < value; ++i) out[n++] = four ? static_cast<uint8_t>((i & 1) ? tmp[i / 2] & 15 : tmp[i / 2] >> 4) : tmp[i];
    // Literals are padded to an even length. Codes take two bytes each, so an odd total means that
    // the literal just read has a pad byte to skip.
    if (in.Consumed() & 1) in.Skip(1);
  }
  *produced = n;
  return 1;
}

// Expects the stream at the first pixel row. Data that ends early is no error: the rows decoded so
// far are kept and RASTER_OK is returned.
int ReadRows(RasterStream* s, const BmpInfo& info, int kind, RASTERDESC* d) {
  const BITMAPINFOHEADER& h = info.h;
  const int width = h.biWidth, height = h.biHeight;
  const size_t r = DibRowBytes(uint64_t(width) * h.biBitCount);
  const bool rle = kind == kRle4 || kind == kRle8;
  // An RLE4 row may decode to two pixels for each of its r bytes, hence the doubled buffer.
  std::vector<uint8_t> row(rle ? 2 * r + 8 : r + 8);
  RasterByteReader in(s, std::max<size_t>(786420, rle ? 2 * r : r));
  const Field16 f16[3] = {Field16(info.masks[0]), Field16(info.masks[1]), Field16(info.masks[2])};
  for (int k = 0; k < height; ++k) {
    BYTE* dst = d->lpBits + static_cast<size_t>(k) * d->nRowBytes;  // file rows run bottom-up
    if (rle) {
      size_t produced = 0;
      const int rc = RleRow(in, kind == kRle4, row.data(), kind == kRle4 ? 2 * r : r, &produced);
      if (rc < 0) return rc;
      // A row may decode to more pixels than the width, since some encoders include the padding;
      // the surplus is dropped.
      std::memcpy(dst, row.data(), std::min<size_t>(produced, width));
      // End of bitmap and end of data both finish the image here.
      if (rc != 1) return RASTER_OK;
      continue;
    }
    if (in.Read(row.data(), r) != r) return RASTER_OK;  // rows not read stay zero
    switch (kind) {
      case kBits: BitRowInsert(dst, row.data(), 0, width); break;
      case kNibbles:
        // The high half of a byte is the left pixel.
        for (int x = 0; x < width; ++x) dst[x] = static_cast<BYTE>((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4);
        break;
      case kBytes: std::memcpy(dst, row.data(), width); break;
      case kBytes24: std::memcpy(dst, row.data(), 3 * static_cast<size_t>(width)); break;
      case kMask16:
        for (int x = 0; x < width; ++x) {
          const uint32_t px = row[2 * x] | (row[2 * x + 1] << 8);
          // Pixels are stored blue, green, red while the masks run red, green, blue, so the
          // indices are reversed.
          dst[3 * x] = f16[2].Get(px);
          dst[3 * x + 1] = f16[1].Get(px);
          dst[3 * x + 2] = f16[0].Get(px);
        }
        break;
      case kMask32:
        for (int x = 0; x < width; ++x) {
          uint32_t px;
          std::memcpy(&px, &row[4 * x], 4);
          dst[3 * x] = Field32(px, info.masks[2]);
          dst[3 * x + 1] = Field32(px, info.masks[1]);
          dst[3 * x + 2] = Field32(px, info.masks[0]);
        }
        break;
    }
  }
  return RASTER_OK;
}

// Returns the number of entries read, 0 from 16 bits up. The caller must provide room for 256
// entries.
int ReadPalette(RasterStream* s, const BmpInfo& info, RGBQUAD* palette) {
  if (info.h.biBitCount >= 16) return 0;
  const int count = static_cast<int>(std::min<DWORD>(info.h.biClrUsed, 256));
  // OS/2 entries have three bytes and the others four, both starting blue, green, red.
  const int entry = info.os2 ? 3 : 4;
  uint8_t raw[1024];
  if (s->Seek(info.paletteOffset, RASTER_SEEK_SET) < 0) return 0;
  // The count is capped at 256, so at most 1024 bytes arrive. The division drops a cut-off last
  // entry: 10 bytes at 4 each give 2 colours.
  const int got = static_cast<int>(s->Read(raw, static_cast<uint32_t>(count * entry))) / entry;
  for (int i = 0; i < got; ++i) palette[i] = RGBQUAD{raw[entry * i], raw[entry * i + 1], raw[entry * i + 2], 0};
  return got;
}

int Load(RasterStream* s, RASTERDESC* d) {
  const RasterDecodeShare share;
  std::memset(d, 0, sizeof(*d));
  BmpInfo info;
  if (const int rc = ReadInfo(s, &info)) return rc;
  int target = 0;
  const int kind = FindKind(info.h, &target);
  if (!kind) return RASTER_EVARIANT;
  if (const int rc = RasterCreateImage(d, info.h.biWidth, info.h.biHeight, target)) return rc;
  if (s->Seek(info.offBits, RASTER_SEEK_SET) < 0) return RASTER_OK;
  int rc;
  try {
    rc = ReadRows(s, info, kind, d);
  } catch (const std::bad_alloc&) {
    rc = RASTER_ENOMEM;
  }
  if (rc != RASTER_OK) return rc;
  RGBQUAD table[256];
  // The table is limited to the smaller of what the file supplied and what the new image can hold.
  const int n = target <= 8 ? std::min(ReadPalette(s, info, table), DibColorCount(d->lpHeader)) : 0;
  if (d->lpPalette && n > 0) std::memcpy(d->lpPalette, table, sizeof(RGBQUAD) * n);
  d->nColors = n;
  // The grey test and the section update work on the descriptor, so they follow once its palette
  // and nColors are set.
  d->nFlags &= ~RASTER_FLAG_GREY;
  if (RasterIsGreyPalette(d)) d->nFlags |= RASTER_FLAG_GREY;
  RasterSyncSectionColors(d);
  return RASTER_OK;
}

// RLE8 encoding of one row of n pixels, ending with 0, 0. The row's padding
// is not encoded: a row that decodes to more pixels than the width is refused
// by other readers (GDAL among them).
void EncodeRle8(const uint8_t* row, size_t n, std::vector<uint8_t>& out) {
  auto literal = [&](const uint8_t* p, size_t len) {
    if (len == 0) return;
    // One or two pixels cannot be written as a literal, because 0, 1 ends the bitmap and 0, 2 is a
    // delta escape. They go out as runs of length 1.
    if (len <= 2) {
      for (size_t i = 0; i < len; ++i) out.insert(out.end(), {1, p[i]});
      return;
    }
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(len));
    out.insert(out.end(), p, p + len);
    if (len & 1) out.push_back(0);
  };
  // Counts are single bytes, so the row is cut into blocks of at most 255 pixels, which bounds
  // runs and literals alike.
  for (size_t start = 0; start < n; start += 255) {
    const size_t end = std::min(n, start + 255);
    size_t litStart = start;
    size_t i = start;
    while (i < end) {
      size_t j = i + 1;
      while (j < end && row[j] == row[i]) ++j;
      // A run of two or more first flushes the literals waiting before it. The row 7 7 7 1 2 3
      // becomes 3, 7, then 0, 3, 1, 2, 3 and a pad 0, then 0, 0.
      if (j - i >= 2) {
        literal(row + litStart, i - litStart);
        out.push_back(static_cast<uint8_t>(j - i));
        out.push_back(row[i]);
        litStart = j;
      }
      i = j;
    }
    literal(row + litStart, end - litStart);
  }
  out.insert(out.end(), {0, 0});
}

// Writes the descriptor's region, not necessarily the whole image. The first 54 bytes are skipped
// and filled with the headers at the end.
int Save(RasterStream* out, RASTERDESC* d, int rle) {
  const int bits = RasterBits(d);
  if (rle && bits != 8) return RASTER_EVARIANT;
  const int n = std::max(0, std::min(DibColorCount(d->lpHeader), d->nColors));
  const int width = RasterRegionWidth(d), height = RasterRegionHeight(d);
  const size_t padded = DibRowBytes(uint64_t(width) * bits);
  // An encoded pixel takes at most two bytes; the 4 covers the end-of-row code and the closing
  // end-of-bitmap code.
  const size_t worst = rle ? 2 * padded + 4 : padded;
  std::vector<uint8_t> buffer, row(padded + 8);
  buffer.reserve(std::max<size_t>(786420, worst) + worst);
  if (out->Seek(54, RASTER_SEEK_SET) != 54) return RASTER_EWRITE;
  if (n > 0 && !out->WriteAll(d->lpPalette, static_cast<uint32_t>(4 * n))) return RASTER_EWRITE;
  // BMP rows with a positive height run bottom-up, so the region's last row goes first.
  for (int k = height - 1; k >= 0; --k) {
    const BYTE* src = RasterRow(d, d->nTop + k);
    // Clearing the row keeps the padding bytes zero instead of leaving pieces of the previous row.
    std::fill(row.begin(), row.end(), 0);
    if (bits < 8) {
      const int off = d->nLeft * bits;
      BitRowExtract(row.data(), src + off / 8, off, width * bits);
    } else {
      std::memcpy(row.data(), src + static_cast<size_t>(d->nLeft) * (bits / 8), static_cast<size_t>(width) * (bits / 8));
    }
    if (rle) EncodeRle8(row.data(), static_cast<size_t>(width), buffer);
    else buffer.insert(buffer.end(), row.begin(), row.begin() + padded);
    if (k == 0 && rle) buffer.insert(buffer.end(), {0, 1});
    // Flushes while a worst-case row still fits the reserved space, and after the last row
    // whatever the size.
    if (buffer.size() >= std::max<size_t>(786420, worst) - worst || k == 0) {
      if (!out->WriteAll(buffer.data(), static_cast<uint32_t>(buffer.size()))) return RASTER_EWRITE;
      buffer.clear();
    }
  }
  const int64_t end = out->Tell();
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = static_cast<DWORD>(end);
  // With 256 colours the pixels start at 54 + 1024 = 1078.
  fh.bfOffBits = 54 + 4u * n;
  BITMAPINFOHEADER ih{};
  ih.biSize = 40;
  ih.biWidth = width;
  ih.biHeight = height;
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(bits);
  ih.biCompression = rle ? BI_RLE8 : BI_RGB;
  ih.biSizeImage = fh.bfSize - fh.bfOffBits;
  ih.biClrUsed = ih.biClrImportant = static_cast<DWORD>(n);
  if (out->Seek(0, RASTER_SEEK_SET) != 0 || !out->WriteAll(&fh, 14) || !out->WriteAll(&ih, 40)) return RASTER_EWRITE;
  return RASTER_OK;
}

template <class Fn>
int WithFile(const char16_t* path, Fn fn) {
  return RasterDecodeFromFile(path, [&](RasterFile& f) { return fn(&f); });
}

template <class Fn>
int WithMemory(const void* bytes, size_t size, Fn fn) {
  // Both headers together need 54 bytes; a null block gets its own error code.
  if (!bytes || size < 54) return bytes ? RASTER_ENOTBMP : RASTER_EMEMSRC;
  MemStreamReader m(bytes, size);
  return fn(&m);
}

// header may be null to test just for a readable BMP; it is written only on success.
int InfoOf(RasterStream* s, BITMAPINFOHEADER* header) {
  BmpInfo info;
  const int rc = ReadInfo(s, &info);
  if (rc == RASTER_OK && header) *header = info.h;
  return rc;
}

int PaletteOf(RasterStream* s, RGBQUAD* palette) {
  BmpInfo info;
  if (const int rc = ReadInfo(s, &info)) return rc;
  return ReadPalette(s, info, palette);
}

}  // namespace

int LoadBmpFile(const char16_t* path, RASTERDESC* desc) {
  if (!desc) return RASTER_EBADDESC;
  // Cleared before the file is opened, so a failed open leaves an empty descriptor and not stale
  // pointers.
  std::memset(desc, 0, sizeof(*desc));
  return WithFile(path, [&](RasterStream* s) { return Load(s, desc); });
}

int LoadBmpMemory(const void* bytes, size_t size, RASTERDESC* desc) {
  if (!desc) return RASTER_EBADDESC;
  std::memset(desc, 0, sizeof(*desc));
  return WithMemory(bytes, size, [&](RasterStream* s) { return Load(s, desc); });
}

int LoadBmpProgress(const char16_t* path, RASTERDESC* desc, RasterProgress) { return LoadBmpFile(path, desc); }

int ReadBmpInfo(const char16_t* path, BITMAPINFOHEADER* header) {
  return WithFile(path, [&](RasterStream* s) { return InfoOf(s, header); });
}
int ReadBmpInfoMemory(const void* bytes, size_t size, BITMAPINFOHEADER* header) {
  return WithMemory(bytes, size, [&](RasterStream* s) { return InfoOf(s, header); });
}
int ReadBmpPalette(const char16_t* path, RGBQUAD* palette) {
  return WithFile(path, [&](RasterStream* s) { return PaletteOf(s, palette); });
}
int ReadBmpPaletteMemory(const void* bytes, size_t size, RGBQUAD* palette) {
  return WithMemory(bytes, size, [&](RasterStream* s) { return PaletteOf(s, palette); });
}

int SaveBmpFile(const char16_t* path, RASTERDESC* desc, int rle) {
  if (const int rc = RasterCheckDescAny(desc)) return rc;
  // Checked before RasterEncodeToFile runs, so a wrong depth is refused without reaching the file.
  if (rle && RasterBits(desc) != 8) return RASTER_EVARIANT;
  return RasterEncodeToFile(path, [&](RasterFile& f) { return Save(&f, desc, rle); });
}

int SaveBmpMemory(void** block, RASTERDESC* desc, int rle) {
  if (const int rc = RasterCheckDescAny(desc)) return rc;
  if (!block) return RASTER_ENOMEM;
  *block = nullptr;
  MemStreamWriter m;
  int rc;
  try {
    rc = Save(&m, desc, rle);
  } catch (const std::bad_alloc&) {
    rc = RASTER_ENOMEM;
  }
  // A write to the memory stream fails for lack of memory, so the code is translated. The caller's
  // block stays null unless ToGlobal sets it.
  if (rc == RASTER_EWRITE) rc = RASTER_ENOMEM;
  if (rc == RASTER_OK) rc = m.ToGlobal(block);
  return rc;
}
