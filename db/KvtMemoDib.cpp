// Memos of kind 2: a packed DIB whose 1-bit rows are coded with the Group 4
// fax codec and whose other depths are one zlib stream of palette and bits.
#include <cstdlib>
#include <cstring>

#include "db/KvtMemo.h"
#include "db/KvtMemoIo.h"
#include "util/HxCompress.h"
#include "util/HxFile.h"
#include "util/HxG4.h"
#include "util/HxMemFile.h"

namespace {

constexpr DWORD kBiRgb = 0;
// Largest picture a memo builds or gives back (pixel bytes).
constexpr uint64_t kMaxPixelBytes = 512ull << 20;
// deflate never packs more than about 1032 bytes into one.
constexpr uint64_t kMaxDeflateRatio = 1032;

struct DibShape {
  uint64_t stride = 0;
  uint64_t rows = 0;
  uint64_t pixelBytes = 0;
  uint32_t colours = 0;  // entries the pixels need: biClrUsed, else 2^bits up to 8 bits
};

// The rows and palette of a header this code can size safely: uncompressed
// RGB pixels of 1, 4, 8, 16, 24 or 32 bits, a palette of at most 256 entries
// (and at most 2^bits for the palette depths), a picture of bounded size.
bool ShapeOf(const BITMAPINFOHEADER& h, DibShape& s) {
  const int bits = h.biBitCount;
  if (h.biSize != 40 || h.biCompression != kBiRgb || h.biWidth <= 0 || h.biHeight == 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (h.biClrUsed > 256 || (bits <= 8 && h.biClrUsed > (1u << bits))) return false;
  s.stride = (static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  s.rows = h.biHeight < 0 ? 0 - static_cast<int64_t>(h.biHeight) : static_cast<uint64_t>(h.biHeight);
  s.pixelBytes = s.stride * s.rows;
  if (s.pixelBytes > kMaxPixelBytes) return false;
  s.colours = h.biClrUsed ? h.biClrUsed : bits <= 8 ? (1u << bits) : 0;
  return true;
}

// A grey ramp from black to white in `count` entries.
void FillGreyRamp(BYTE* palette, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    auto v = static_cast<BYTE>(count > 1 ? i * 255 / (count - 1) : 0);
    RGBQUAD q{v, v, v, 0};
    std::memcpy(palette + 4 * i, &q, 4);
  }
}

}  // namespace

MediaMemo* MemoFromDib(const BYTE* dib, int) {
  if (!dib) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  DibShape s;
  if (!ShapeOf(h, s)) return nullptr;
  // The stored header names every palette entry, so that a reader sizing the
  // palette from biClrUsed alone finds the bits where they are.
  h.biClrUsed = s.colours;
  const BYTE* palette = dib + 40;
  const uint64_t paletteBytes = 4ull * s.colours;
  HxMemFile file(TRUE);
  try {
    const BYTE head[kMemoHeadBytes] = {};
    file.Write(head, sizeof head);
    file.Write(&h, sizeof h);
    if (h.biBitCount == 1) {
      file.Write(palette, static_cast<unsigned>(paletteBytes));
      int result = 0;
      HxG4EncodeBits(palette + paletteBytes, h.biWidth, static_cast<int>(s.rows), &file, nullptr, &result);
      if (result != 1) return nullptr;
    } else {
      int result = 0;
      if (!HxCompressToFile(palette, paletteBytes + s.pixelBytes, &file, nullptr, &result)) return nullptr;
    }
  } catch (const CMemoryException&) {
    return nullptr;
  }
  return MemoFromBuiltFile(file, kMemoDib);
}

int MediaMemo::GetDibHeader(BITMAPINFOHEADER* header) const {
  uint64_t length = 0;
  const BYTE* data = GetData(&length);
  if (!data || length < 40) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize != 40) return 0;
  if (header) *header = h;
  return 1;
}

BYTE* MediaMemo::GetDib(int mode) const {
  uint64_t length = 0;
  const BYTE* data = GetData(&length);
  BITMAPINFOHEADER h;
  if (!GetDibHeader(&h)) return nullptr;
  if (mode & 1) {
    auto* copy = static_cast<BYTE*>(std::malloc(40));
    if (copy) std::memcpy(copy, &h, 40);
    return copy;
  }
  DibShape s;
  if (!ShapeOf(h, s)) return nullptr;
  // What the block holds after the header: the palette biClrUsed names (a
  // picture stored without one gets a grey ramp of 2^bits entries, so that
  // the DIB handed out is whole), then the coded bits.
  const uint64_t storedPalette = 4ull * h.biClrUsed;
  const uint64_t outPalette = 4ull * s.colours;
  const uint64_t coded = length - 40;
  if (h.biBitCount == 1) {
    // A plain palette, then at least one bit for every coded row.
    if (storedPalette > coded || s.rows > 8 * (coded - storedPalette)) return nullptr;
  } else if (storedPalette + s.pixelBytes > coded * kMaxDeflateRatio) {
    return nullptr;
  }
  auto* dib = static_cast<BYTE*>(std::calloc(40 + outPalette + s.pixelBytes, 1));
  if (!dib) return nullptr;
  h.biClrUsed = s.colours;
  std::memcpy(dib, &h, 40);
  if (storedPalette < outPalette) FillGreyRamp(dib + 40, s.colours);
  HxFile view(data + 40, coded);
  if (h.biBitCount == 1) {
    std::memcpy(dib + 40, data + 40, storedPalette);
    view.Seek(static_cast<int64_t>(storedPalette), CFile::begin);
    int result = 0;
    HxG4DecodeBits(&view, dib + 40 + outPalette, h.biWidth, static_cast<int>(s.rows), nullptr, &result);
    if (result != 1) {
      std::free(dib);
      return nullptr;
    }
  } else {
    BYTE* target = dib + 40 + (outPalette - storedPalette);
    if (HxDecompressFromFile(&view, target, storedPalette + s.pixelBytes) == 0) {
      std::free(dib);
      return nullptr;
    }
  }
  return dib;
}
