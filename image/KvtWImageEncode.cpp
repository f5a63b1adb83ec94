// Compressing one raw tile of a store being built, in the stored forms the
// reader decodes: zlib, JPEG (upside down or upright), PNG (upright) and
// CCITT Group 4.
#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image/JpegCodec.h"
#include "image/KvtWImage.h"
#include "image/PngCodec.h"
#include "image/RasterDesc.h"
#include "image/RasterIo.h"
#include "util/HxG4.h"
#include "util/HxMemFile.h"

namespace {

uint32_t TileRowBytes(int width, int bits) { return static_cast<uint32_t>(((int64_t(width) * bits + 31) / 32) * 4); }

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Deflate at zlib's default level, one compressor per thread.
libdeflate_compressor* TileCompressor() {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(6));
  return compressor.get();
}

}  // namespace

int KvtWImage::EncodeTile(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out, int code, int levelCode) const {
  out.clear();
  const int bits = (levelCode & 0x7F) ? (levelCode & 0x7F) : m_nBitCount;
  // Grey levels, and palette levels without a palette, go out with a grey
  // ramp, so the decoded indices are the stored ones.
  const bool ramp = bits <= 8 && ((levelCode & 0x80) || m_nPalette == 0);
  const int tw = m_nTileWidth, th = m_nTileHeight;
  const uint32_t row = TileRowBytes(tw, bits);
  if (!data || size < static_cast<uint64_t>(row) * th) return 0;
  bool ok = false;
  switch (code) {
    case 0:
    case 9: {
      // A zlib stream, as any inflater reads it.
      libdeflate_compressor* c = TileCompressor();
      if (!c) return 0;
      out.resize(libdeflate_zlib_compress_bound(c, size));
      const size_t n = libdeflate_zlib_compress(c, data, size, out.data(), out.size());
      ok = n > 0;
      if (ok) out.resize(n);
      break;
    }
    case 1:
    case 7:
    case 8: {
      if (code != 8 && bits != 24) return 0;
      if (code == 8 && bits == 16) return 0;
      // A bottom-up bitmap: code 1 takes the tile's rows as they lie (the
      // picture shows the tile upside down), 7 and 8 reverse them.
      const int colours = bits > 8 ? 0 : ramp ? 1 << bits : m_nPalette;
      std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 4u * colours + size_t(row) * th);
      auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
      DibInitHeader(h, tw, th, bits, static_cast<uint32_t>(colours));
      auto* pal = reinterpret_cast<RGBQUAD*>(dib.data() + sizeof(BITMAPINFOHEADER));
      for (int i = 0; i < colours; ++i) {
        if (ramp) {
          const BYTE v = static_cast<BYTE>(255 * i / (colours - 1));
          pal[i] = RGBQUAD{v, v, v, 0};
        } else {
          pal[i] = i < m_nPalette ? m_Palette[i] : RGBQUAD{0, 0, 0, 0};
        }
      }
      uint8_t* pixels = dib.data() + sizeof(BITMAPINFOHEADER) + 4u * colours;
      for (int y = 0; y < th; ++y) {
        const int from = code == 1 ? y : th - 1 - y;
        std::memcpy(pixels + size_t(row) * y, data + size_t(row) * from, row);
      }
      const int rc = code == 8 ? SavePngToBytes(out, h, 0, 0, nullptr)
                               : SaveJpegToBytes(out, h, m_nJpegQuality, 0, nullptr);
      ok = rc == 0 && !out.empty();
      break;
    }
    case 5: {
      if (bits != 1) return 0;
      HxMemFile mem(TRUE);
      int result = 0;
      const uint64_t n = HxG4EncodeBits(data, tw, th, &mem, nullptr, &result);
      ok = n > 0 && n < size && mem.GetLength() >= n;
      if (ok) out.assign(mem.GetBufferPtr(), mem.GetBufferPtr() + n);
      break;
    }
    default: return 0;
  }
  // Stored bytes not smaller than the raw tile are stored raw instead.
  if (!ok || out.size() >= size) {
    out.clear();
    return 0;
  }
  return 1;
}
