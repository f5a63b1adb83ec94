/*
 * Turns the strips or tiles of one TIFF directory into rows of pixels laid out for a DIB.
 * TiffLayoutOf reads the tags and chooses a row kind and output depth; TiffBandReader takes that
 * layout in Init, decodes a band of rows into its buffer with the samples of each pixel side by
 * side, and ConvertTiffRow turns a buffered row into output pixels. Init must succeed before
 * ReadBand is called. Nothing here selects a directory, so the handle must stay on the same one
 * from the layout to the last band. Pixels that cannot be decoded are filled with 0xFF bytes.
 */
#include "image/KvtWTiffRows.h"

#include "image/RasterDesc.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Code below also relies on this order directly: the high byte of a 32-bit sample is taken at
// offset 3.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "libtiff hands 16-bit samples over in host order");

namespace {

// Copied rather than cast, so p needs no alignment.
uint16_t Word(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The sample of `width` bits at bit offset `bit`, most significant bit first.
uint32_t BitSample(const uint8_t* src, uint64_t bit, int width) {
  // With the byte 0xA7, bit 4 and width 4, the loop gathers 0, 1, 1, 1 and gives 7.
  uint32_t v = 0;
  for (int k = 0; k < width; ++k, ++bit) v = v << 1 | ((src[bit >> 3] >> (7 - (bit & 7))) & 1u);
  return v;
}

// A sample as 8 bits: the value itself up to 8 bits, else its top byte.
uint8_t TopByte(uint32_t v, int width) { return static_cast<uint8_t>(width <= 8 ? v : v >> (width - 8)); }

// Sample widths whose rows can be copied without repacking when a pixel has a single sample.
bool CopiedAsIs(int bps) {
  switch (bps) {
    case 1: case 4: case 8: case 16: case 24: case 32: case 48: case 64: return true;
    default: return false;
  }
}

}  // namespace

// Rounds the bits of a pixel up to a usable depth: three 8-bit samples give 24, one 12-bit sample
// gives 16. From 24 bits a sample up, the sample count is left out, so 32-bit samples give 32.
int TiffDepthRule(int bps, int spp, int photometric) {
  int bits = bps < 24 ? bps * spp : bps;
  int depth = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : bits <= 16 ? 16 : bits < 32 ? 24 : bits;
  // For these kinds 1 and 4-bit samples set the depth alone: a 4-bit palette image with a second
  // sample gets 4, not 8.
  if ((photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
       photometric == PHOTOMETRIC_PALETTE) &&
      (bps == 1 || bps == 4))
    depth = bps;
  return depth;
}

TiffLayout TiffLayoutOf(TIFF* tif, bool window) {
  TiffLayout l;
  uint32_t w = 0, h = 0;
  // The starting values matter for photometric, which is fetched without libtiff's defaults: a
  // file without the tag counts as min-is-black.
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG,
           compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  // The mode must be set before Init asks libtiff for its row sizes, since subsampled YCbCr rows
  // would not have the size Init expects.
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
    // libjpeg inside libtiff gives RGB rows of full resolution.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    photometric = PHOTOMETRIC_RGB;
  }
  // Clamped so that a huge unsigned size does not turn negative as an int.
  l.width = static_cast<int>(std::min<uint32_t>(w, INT32_MAX));
  l.height = static_cast<int>(std::min<uint32_t>(h, INT32_MAX));
  l.bps = bps;
  l.spp = spp;
  l.photometric = photometric;
  l.planar = planar;
  l.compression = compression;
  l.ruleDepth = TiffDepthRule(bps, spp, photometric);
  l.depth = l.ruleDepth;
  // Stays so when no branch below fits; the depth is then the rule's.
  l.kind = TiffRowKind::kNone;
  // Tested first, because window reads want 16-bit samples cut to 8: RGB gives depth 24 here, but
  // 48 through kDeep for a whole level.
  if (window && bps == 16 && (spp == 1 || spp == 3 || spp == 4) && photometric != PHOTOMETRIC_CIELAB) {
    l.kind = TiffRowKind::kHighBytes;
    l.depth = 8 * spp;
  } else if (spp == 1 && CopiedAsIs(bps)) {
    l.kind = TiffRowKind::kCopy;
    l.depth = bps;
  } else if (spp == 1 && bps <= 32) {
    // Odd widths such as 2 or 12 bits are spread to one byte a pixel, hence depth 8 whatever the
    // rule said.
    l.kind = TiffRowKind::kUnpack;
    l.depth = 8;
  } else if (spp == 2 && bps <= 32) {
    // Only the first of the two samples is kept; the second is dropped.
    l.kind = TiffRowKind::kFirstSample;
    l.depth = 8;
  } else if (photometric == PHOTOMETRIC_CIELAB && bps == 8 && (spp == 3 || spp == 4)) {
    l.kind = TiffRowKind::kLab;
    l.depth = 8 * spp;
  } else if ((spp == 3 || spp == 4) && (bps == 8 || bps == 16)) {
    l.kind = TiffRowKind::kDeep;
    l.depth = bps * spp;
  }
  // Follows the sample width, not the output depth: a 2-bit image is unpacked to 8-bit pixels but
  // needs only 4 palette entries.
  l.paletteBits = l.depth <= 8 ? std::min<int>(bps, 8) : 0;
  // Counts all samples of a pixel together, even when the file stores them in separate planes,
  // because the band buffer is interleaved. Ten pixels of three 1-bit samples are 30 bits, so 4
  // bytes.
  l.rowBytes = (uint64_t(w) * spp * bps + 7) / 8;
  return l;
}

// Returns the number of entries written; 0 leaves the caller's palette as it was.
int TiffLayoutPalette(TIFF* tif, const TiffLayout& l, RGBQUAD* out, int capacity) {
  if (l.paletteBits <= 0 || l.depth > 8) return 0;
  const int count = std::min(1 << l.paletteBits, capacity);
  auto grey = [](int v) { return RGBQUAD{static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v), 0}; };
  if ((l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) && l.bps == 1) {
    const bool whiteFirst = l.photometric == PHOTOMETRIC_MINISWHITE;
    out[0] = grey(whiteFirst ? 255 : 0);
    out[1] = grey(whiteFirst ? 0 : 255);
    return 2;
  }
  if (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) {
    // Spreads the values evenly over the grey range: 2 bits give steps of 85, 4 bits steps of 17.
    const int step = 255 / ((1 << l.paletteBits) - 1);
    for (int i = 0; i < count; ++i) out[i] = grey(l.photometric == PHOTOMETRIC_MINISBLACK ? step * i : 255 - step * i);
    return count;
  }
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    // The three arrays belong to libtiff and are not freed here.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return 0;
    // libtiff holds 2^bps entries; maps written with 8-bit values keep their low bytes.
    bool wide = false;
    // One value above 255 marks the whole map as 16-bit; 0xFFFF then becomes 255 through the
    // shift.
    for (int i = 0; i < count; ++i) wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    const int shift = wide ? 8 : 0;
    for (int i = count - 1; i >= 0; --i)
      out[i] = RGBQUAD{static_cast<BYTE>(blue[i] >> shift), static_cast<BYTE>(green[i] >> shift),
                       static_cast<BYTE>(red[i] >> shift), 0};
    return count;
  }
  return 0;
}

// The skips are the bytes between the end of one row and the start of the next, not whole strides.
void CopyTileRows(uint8_t* dst, const uint8_t* src, int rows, size_t n, size_t dstSkip, size_t srcSkip) {
  for (int r = 0; r < rows; ++r) {
    std::memcpy(dst, src, n);
    dst += n + dstSkip;
    src += n + srcSkip;
  }
}

// Gives one byte a sample. Narrow samples are packed without gaps from the start of the row, so
// 12-bit sample 1 begins at bit 12, and a value of 0xABC becomes 0xAB.
void UnpackSamples(uint8_t* dst, const uint8_t* src, int count, int width) {
  if (width >= 32) {
    const int step = width / 8;
    for (int i = 0; i < count; ++i) dst[i] = src[size_t(i) * step + 3];
    return;
  }
  for (int i = 0; i < count; ++i) dst[i] = TopByte(BitSample(src, uint64_t(i) * width, width), width);
}

// Here depth is the bits of a whole pixel. RGB is turned into the BGR order of a DIB; keepOrder
// acts on 48 and 64 bits only. The buffers must not overlap, since a pixel's first output byte
// would overwrite a sample still to be read.
void ConvertDeepRow(uint8_t* dst, const uint8_t* src, int count, int depth, int cmyk, int keepOrder) {
  switch (depth) {
    case 64:
    case 48: {
      const int n = depth / 16;
      static const int kSwapped[4] = {2, 1, 0, 3}, kKept[4] = {0, 1, 2, 3};
      const int* order = keepOrder ? kKept : kSwapped;
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < n; ++c) std::memcpy(dst + (size_t(i) * n + c) * 2, src + (size_t(i) * n + order[c]) * 2, 2);
      return;
    }
    case 24:
      for (int i = 0; i < count; ++i) {
        dst[3 * i] = src[3 * i + 2];
        dst[3 * i + 1] = src[3 * i + 1];
        dst[3 * i + 2] = src[3 * i];
      }
      return;
    case 32:
      for (int i = 0; i < count; ++i) {
        const uint8_t* p = src + 4 * size_t(i);
        uint8_t* q = dst + 4 * size_t(i);
        if (cmyk) {
          // Each ink is inverted and scaled by what black leaves: with K 55 and C 128, red is 200
          // * 127 / 255 = 99. The result is opaque.
          const int k = 255 - p[3];
          q[0] = static_cast<uint8_t>(k * (255 - p[2]) / 255);
          q[1] = static_cast<uint8_t>(k * (255 - p[1]) / 255);
          q[2] = static_cast<uint8_t>(k * (255 - p[0]) / 255);
          q[3] = 255;
        } else {
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
          q[3] = p[3];
        }
      }
      return;
    default: UnpackSamples(dst, src, count, depth);
  }
}

void TiffLabToBgr(uint8_t L, int8_t a, int8_t b, uint8_t* bgr) {
  // An L byte of 255 stands for lightness 100 and gives fy = 1. The signed a and b then shift the
  // X and Z terms away from it.
  const double fy = (L / 2.55 + 16.0) / 116.0;
  const double X = std::pow(fy + a * 0.002, 3) * 0.95047;
  const double Y = fy * fy * fy;
  const double Z = std::pow(fy - b * 0.005, 3) * 1.0883;
  const double rgb[3] = {3.240479 * X - 1.53715 * Y - 0.498535 * Z, -0.969256 * X + 1.875992 * Y + 0.041556 * Z,
                         0.055648 * X - 0.204043 * Y + 1.057311 * Z};
  for (int c = 0; c < 3; ++c) {
    double v = rgb[c];
    // The linear branch also takes values at or below zero, so pow never sees a negative base.
    v = v > 0.00304 ? 1.055 * std::pow(v, 0.41667) - 0.055 : 12.92 * v;
    // Lab can describe colours outside RGB, so the value is clamped before the cast to a byte.
    const double byte = std::trunc(v * 255.0);
    bgr[2 - c] = static_cast<uint8_t>(byte > 255.0 ? 255 : byte < 0.0 ? 0 : byte);
  }
}

// Converts count pixels of an interleaved row, starting at src; dst must have room for count
// pixels of l.depth bits.
void ConvertTiffRow(const TiffLayout& l, const uint8_t* src, uint8_t* dst, int count) {
  switch (l.kind) {
    // Rounded up to whole bytes: ten 1-bit pixels copy 2 bytes.
    case TiffRowKind::kCopy: std::memcpy(dst, src, static_cast<size_t>((uint64_t(count) * l.bps + 7) / 8)); return;
    case TiffRowKind::kUnpack: UnpackSamples(dst, src, count, l.bps); return;
    case TiffRowKind::kFirstSample:
      for (int i = 0; i < count; ++i) {
        // A pixel is two samples wide, so the step is 4 bytes for 16-bit samples and 8 for 32-bit
        // ones. Other widths go by bits: 8-bit pixel 3 starts at bit 48.
        if (l.bps == 16) {
          dst[i] = static_cast<uint8_t>(Word(src + 4 * size_t(i)) >> 8);
        } else if (l.bps == 32) {
          dst[i] = src[8 * size_t(i) + 3];
        } else {
          dst[i] = TopByte(BitSample(src, uint64_t(i) * 2 * l.bps, l.bps), l.bps);
        }
      }
      return;
    case TiffRowKind::kLab: {
      const int step = l.spp, out = l.depth / 8;
      for (int i = 0; i < count; ++i) {
        const uint8_t* p = src + size_t(i) * step;
        TiffLabToBgr(p[0], static_cast<int8_t>(p[1]), static_cast<int8_t>(p[2]), dst + size_t(i) * out);
        // The fourth sample passes through unconverted.
        if (out == 4) dst[size_t(i) * 4 + 3] = p[3];
      }
      return;
    }
    case TiffRowKind::kDeep:
      // CMYK is not converted here: 8-bit samples come out in the order Y, M, C, K, and ReadImage
      // marks the image as CMYK.
      ConvertDeepRow(dst, src, count, l.depth, 0, l.photometric == PHOTOMETRIC_MINISBLACK);
      return;
    case TiffRowKind::kHighBytes: {
      static const int kSwapped[4] = {2, 1, 0, 3}, kKept[4] = {0, 1, 2, 3};
      // A single sample must keep its order, because the swapped table would read index 2, beyond
      // the pixel.
      const int* order = l.spp == 1 || l.photometric == PHOTOMETRIC_MINISBLACK ? kKept : kSwapped;
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < l.spp; ++c)
          dst[size_t(i) * l.spp + c] = static_cast<uint8_t>(Word(src + (size_t(i) * l.spp + order[c]) * 2) >> 8);
      return;
    }
    case TiffRowKind::kNone: return;
  }
}

bool TiffBandReader::Init(TIFF* tif, const TiffLayout& layout) {
  m_tif = tif;
  m_layout = layout;
  m_tiled = TIFFIsTiled(tif) != 0;
  // With one sample a pixel, planes and interleaved rows are the same, so the simpler path is
  // used.
  m_separate = layout.planar == PLANARCONFIG_SEPARATE && layout.spp > 1;
  if (layout.width <= 0 || layout.height <= 0 || layout.rowBytes == 0) return false;
  // PlaceTile merges planes by whole bytes and cannot place smaller samples.
  if (m_separate && layout.bps % 8 != 0) return false;
  if (layout.rowBytes > kRasterMaxImageBytes) return false;
  m_rowBytes = static_cast<size_t>(layout.rowBytes);
  const int planeSamples = m_separate ? 1 : layout.spp;
  uint64_t chunkRow = 0, chunkSize = 0, expectedRow = 0;
  if (!m_tiled) {
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    // A missing tag defaults to the largest 32-bit value, meaning one strip for the whole image;
    // the clamp makes that a band of the image height.
    if (rps == 0 || rps > uint32_t(layout.height)) rps = static_cast<uint32_t>(layout.height);
    m_bandHeight = static_cast<int>(rps);
    chunkRow = static_cast<uint64_t>(TIFFScanlineSize64(tif));
    chunkSize = static_cast<uint64_t>(TIFFStripSize64(tif));
    expectedRow = (uint64_t(layout.width) * planeSamples * layout.bps + 7) / 8;
  } else {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &m_tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &m_tileLength);
    if (m_tileWidth == 0 || m_tileLength == 0) return false;
    m_bandHeight = static_cast<int>(std::min<uint32_t>(m_tileLength, INT32_MAX));
    chunkRow = static_cast<uint64_t>(TIFFTileRowSize64(tif));
    chunkSize = static_cast<uint64_t>(TIFFTileSize64(tif));
    // Tiles land on whole bytes of the band row.
    if ((uint64_t(m_tileWidth) * planeSamples * layout.bps) % 8 != 0) return false;
    expectedRow = uint64_t(m_tileWidth) * planeSamples * layout.bps / 8;
  }
  // Rows as libtiff decodes them must be the rows this reader converts, and
  // a chunk must hold all its rows.
  if (chunkRow == 0 || chunkRow != expectedRow) return false;
  // Dividing avoids the overflow that multiplying rows by row size could bring; chunkRow is known
  // to be nonzero by now.
  if (chunkSize > kRasterMaxImageBytes || chunkSize / chunkRow < uint64_t(m_bandHeight)) return false;
  if (uint64_t(m_bandHeight) * m_rowBytes > kRasterMaxImageBytes) return false;
  m_chunkRowBytes = static_cast<size_t>(chunkRow);
  m_chunkSize = static_cast<size_t>(chunkSize);
  m_band.assign(size_t(m_bandHeight) * m_rowBytes, 0xFF);
  // Interleaved strips are decoded straight into the band and need no chunk buffer.
  if (m_tiled || m_separate) m_chunk.assign(m_chunkSize, 0xFF);
  return true;
}

// The buffer must hold m_chunkSize bytes. The sample number selects a plane and is 0 for
// interleaved data.
bool TiffBandReader::ReadChunk(uint32_t x, uint32_t y, int sample, uint8_t* into) {
  if (m_tiled) return TIFFReadTile(m_tif, into, x, y, 0, static_cast<uint16_t>(sample)) >= 0;
  const uint32_t strip = TIFFComputeStrip(m_tif, y, static_cast<uint16_t>(sample));
  return TIFFReadEncodedStrip(m_tif, strip, into, static_cast<tmsize_t>(m_chunkSize)) >= 0;
}

void TiffBandReader::PlaceTile(const uint8_t* tile, uint32_t x, int rows, int sample) {
  if (!m_separate) {
    // x is a multiple of the tile width. For 8-bit RGB 300 pixels wide with 256-pixel tiles, the
    // second tile starts at byte 768 of a 900-byte row, so only 132 of its 768 bytes are copied.
    const size_t o = static_cast<size_t>(uint64_t(x / m_tileWidth) * m_chunkRowBytes);
    if (o >= m_rowBytes) return;
    const size_t n = std::min(m_chunkRowBytes, m_rowBytes - o);
    CopyTileRows(m_band.data() + o, tile, rows, n, m_rowBytes - n, m_chunkRowBytes - n);
    return;
  }
  const int bytes = m_layout.bps / 8, spp = m_layout.spp;
  // The last tile may reach past the right edge; only pixels inside the image are placed. In 8-bit
  // RGB, sample 1 of pixel 10 goes to byte 31.
  const uint32_t width = m_tiled ? std::min<uint32_t>(m_tileWidth, uint32_t(m_layout.width) - x) : m_layout.width;
  for (int k = 0; k < rows; ++k) {
    uint8_t* row = m_band.data() + size_t(k) * m_rowBytes;
    const uint8_t* src = tile + size_t(k) * m_chunkRowBytes;
    for (uint32_t px = 0; px < width; ++px)
      std::memcpy(row + ((size_t(x) + px) * spp + sample) * bytes, src + size_t(px) * bytes, bytes);
  }
}

// y must be the first row of a band, since rows are placed from the top of the buffer. For tiles
// only columns x0 to x1 (exclusive) are sure to be filled; the others may hold an earlier band.
bool TiffBandReader::ReadBand(uint32_t y, int rows, uint32_t x0, uint32_t x1) {
  rows = std::clamp(rows, 0, m_bandHeight);
  const int planes = m_separate ? m_layout.spp : 1;
  if (!m_tiled && !m_separate) {
    const size_t want = size_t(rows) * m_rowBytes;
    const uint32_t strip = TIFFComputeStrip(m_tif, y, 0);
    const tmsize_t got = TIFFReadEncodedStrip(m_tif, strip, m_band.data(), static_cast<tmsize_t>(want));
    if (got < 0) {
      std::memset(m_band.data(), 0xFF, want);
      return false;
    }
    // A short strip still counts as read; its missing end becomes 0xFF.
    if (size_t(got) < want) std::memset(m_band.data() + got, 0xFF, want - size_t(got));
    return true;
  }
  if (!m_tiled) {
    for (int s = 0; s < planes; ++s) {
      // Cleared for each plane, so a short read does not show samples of the plane before.
      std::memset(m_chunk.data(), 0xFF, m_chunk.size());
      if (!ReadChunk(0, y, s, m_chunk.data())) {
        // One failed plane voids the whole band, as the planes already placed would give false
        // colours.
        std::memset(m_band.data(), 0xFF, m_band.size());
        return false;
      }
      PlaceTile(m_chunk.data(), 0, rows, s);
    }
    return true;
  }
  for (uint32_t x = 0; x < uint32_t(m_layout.width); x += m_tileWidth) {
    // With 256-pixel tiles and columns 300 to 500, the tile at 0 is skipped, the one at 256 is
    // read and the one at 512 ends the loop.
    if (x + uint64_t(m_tileWidth) <= x0) continue;
    if (x >= x1) break;
    for (int s = 0; s < planes; ++s) {
      // An unreadable tile turns 0xFF and its neighbours are still read, so the tiled path returns
      // true.
      if (!ReadChunk(x, y, s, m_chunk.data())) std::memset(m_chunk.data(), 0xFF, m_chunk.size());
      PlaceTile(m_chunk.data(), x, rows, s);
    }
    // Stops before x += m_tileWidth could wrap to a small value and start the row again.
    if (uint64_t(x) + m_tileWidth > UINT32_MAX) break;
  }
  return true;
}
