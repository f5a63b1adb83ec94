// How KvtWTiff turns the samples of a TIFF directory into packed-DIB rows:
// the layout of a directory (image depth and row conversion), its palette,
// and the band reader that decodes strips or tiles into whole-width rows in
// buffers sized by libtiff.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

typedef struct tiff TIFF;

enum class TiffRowKind {
  kCopy,         // one sample as the image stores it
  kUnpack,       // one sample of an odd size, one byte per pixel
  kFirstSample,  // two samples (grey and alpha): the first, one byte per pixel
  kLab,          // CIELab, 8 bits
  kDeep,         // three or four samples of 8 or 16 bits
  kHighBytes,    // three or four 16-bit samples as bytes (windowed reads)
  kNone,         // nothing this reader converts: rows stay white
};

struct TiffLayout {
  int width = 0, height = 0;
  int bps = 1, spp = 1, photometric = 1, planar = 1, compression = 1;
  int ruleDepth = 1;  // the depth rule's depth
  int depth = 1;      // the image's depth
  int paletteBits = 0;  // n of the 2^n palette entries (0: none)
  TiffRowKind kind = TiffRowKind::kNone;
  uint64_t rowBytes = 0;  // one decoded row with all samples interleaved
};

// The depth rule: bits per sample times samples below 24 bits, then 1, 4, 8,
// 16, 24, 32 or the bits themselves; 1 or 4 for 1- or 4-bit grey and palette
// samples whatever their count.
int TiffDepthRule(int bps, int spp, int photometric);
// The layout of the current directory. A windowed read keeps 8 bits per
// sample of 16-bit files. JPEG-coded YCbCr is asked of libtiff as RGB.
TiffLayout TiffLayoutOf(TIFF* tif, bool window);
// The palette of a palette image of the layout: 1-bit black and white (white
// first for MinIsWhite), grey ramps, or the ColorMap (8- or 16-bit values).
// Entries beyond 2^paletteBits keep what `out` held. 0 when there is none.
int TiffLayoutPalette(TIFF* tif, const TiffLayout& layout, RGBQUAD* out, int capacity);
// Converts one decoded row of `count` pixels into DIB layout at the layout's depth.
void ConvertTiffRow(const TiffLayout& layout, const uint8_t* src, uint8_t* dst, int count);

// Row helpers.
void CopyTileRows(uint8_t* dst, const uint8_t* src, int rows, size_t n, size_t dstSkip, size_t srcSkip);
// Samples of `width` bits, most significant bit first, as one byte each.
void UnpackSamples(uint8_t* dst, const uint8_t* src, int count, int width);
void ConvertDeepRow(uint8_t* dst, const uint8_t* src, int count, int depth, int cmyk, int keepOrder);
// One CIELab pixel (L, signed a, signed b) as blue, green, red.
void TiffLabToBgr(uint8_t L, int8_t a, int8_t b, uint8_t* bgr);

// Decodes bands of whole-width rows from strips or tiles of the current
// directory (planar files interleaved). Every buffer comes from libtiff's
// sizes, and a strip or tile that would not fit its buffer is refused.
class TiffBandReader {
public:
  // False when the directory's chunks cannot be read into rows of the layout.
  bool Init(TIFF* tif, const TiffLayout& layout);
  int BandHeight() const { return m_bandHeight; }
  bool Tiled() const { return m_tiled; }
  uint32_t TileWidth() const { return m_tileWidth; }
  // Decodes the band starting at row y (rows rows), tile columns reaching
  // [x0, x1) only. A tile that fails comes out white; false when a strip
  // fails (the band is then white).
  bool ReadBand(uint32_t y, int rows, uint32_t x0, uint32_t x1);
  const uint8_t* Row(int k) const { return m_band.data() + static_cast<size_t>(k) * m_rowBytes; }

private:
  bool ReadChunk(uint32_t x, uint32_t y, int sample, uint8_t* into);
  void PlaceTile(const uint8_t* tile, uint32_t x, int rows, int sample);

  TIFF* m_tif = nullptr;
  TiffLayout m_layout;
  bool m_tiled = false;
  bool m_separate = false;
  int m_bandHeight = 0;
  uint32_t m_tileWidth = 0, m_tileLength = 0;
  size_t m_rowBytes = 0;       // band row: all samples
  size_t m_chunkRowBytes = 0;  // strip or tile row as libtiff decodes it
  size_t m_chunkSize = 0;
  std::vector<uint8_t> m_band, m_chunk;
};
