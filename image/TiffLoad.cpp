/*
 * Decodes one page of a TIFF file into a raster image, or reports its size and depth alone.
 * TiffSeekPageIn comes first, because the TiffState and TiffImageInfo it fills steer each later
 * step; the strip table is loaded where a path needs it. The loaders then run CheckCoverage, and
 * LoadTiffFromStream allocates the image only after that. DecodePage sends JPEG pages to the JPEG
 * functions or back to the caller, and the others to TiffPixelDecoder. The palette is set last,
 * once the pixels are in place.
 */
#include "image/TiffCodec.h"

#include "image/JpegCodec.h"
#include "image/RasterBits.h"
#include "image/TiffFax.h"
#include "image/TiffLzw.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kCompNone = 1, kCompMh = 2, kCompT4 = 3, kCompT6 = 4, kCompLzw = 5, kCompOldJpeg = 6,
              kCompJpeg = 7, kCompPackBits = 32773;
constexpr int kPhotometricYCbCr = 6;

bool IsFax(int c) { return c == kCompMh || c == kCompT4 || c == kCompT6; }

// Swaps the halves, then the pairs, then the single bits: 0x01 becomes 0x10, 0x40 and at last
// 0x80.
uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Rounds a page's bits per pixel up to an image depth: 2 gives 4, and 5 or 6 give 8. Above 16 a
// checked load keeps the exact number, while an unchecked one turns 17 to 31 into 24. From 32 up
// both keep it, so three 16-bit samples stay 48.
int BitCountFor(int n, bool checked) {
  if (n <= 1) return 1;
  if (n <= 4) return 4;
  if (n <= 8) return 8;
  if (n <= 16) return 16;
  if (checked) return n;
  if (n < 32) return 24;
  return n;
}

int IndexFor(int compression) {
  switch (compression) {
    case kCompPackBits: return TIFF_INDEX_PACKBITS;
    case kCompMh: return TIFF_INDEX_MH;
    case kCompT4: return TIFF_INDEX_T4;
    case kCompT6: return TIFF_INDEX_T6;
    case kCompLzw: return TIFF_INDEX_LZW;
    default: return TIFF_INDEX_NONE;
  }
}

// One page's pixels into a region, strip by strip or tile by tile.
class TiffPixelDecoder {
public:
  // Keeps the pointers and the reference without copying, so state, info and image must outlive
  // the decoder. progress may be null.
  TiffPixelDecoder(TiffState* s, const TiffImageInfo& info, RASTERDESC* d, RasterProgressState* progress)
      : m_s(s), m_info(info), m_d(d), m_progress(progress) {}

  // Refuses what the row code cannot place, then sets the clipping sizes, depths and inversion
  // that ReadChunk and PutRow read. Both rely on these members, so neither may run before this.
  int Run() {
    const int bits = m_s->pixelBits;
    const int c = m_info.compression;
    if (bits != 1 && bits != 4 && bits != 5 && bits != 6 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return kTiffEFormat;
    const bool plain = c == kCompNone || c == kCompLzw || c == kCompPackBits;
    const bool jpeg = (c == kCompOldJpeg || c == kCompJpeg) && (bits == 8 || bits == 24 || bits == 32);
    if (!plain && !jpeg && !(bits == 1 && IsFax(c))) return RASTER_EVARIANT;
    if (RasterBits(m_d) == 8 && bits != 8 && bits != 4 && bits != 5 && bits != 6) return RASTER_EDEPTH;
    // Only horizontal differencing is undone, at every depth.
    if (c == kCompLzw && m_s->predictor != 1 && m_s->predictor != 2) return RASTER_EVARIANT;
    if (m_info.width <= 0 || m_info.height <= 0 || m_info.samples <= 0 || m_info.samples > 16) return kTiffEFormat;
    // The smaller of region and picture on each axis, so a smaller region takes the upper left
    // part of the page and a larger one keeps its remaining pixels.
    m_rows = std::min(RasterRegionHeight(m_d), m_info.height);
    m_cols = std::min(RasterRegionWidth(m_d), m_info.width);
    // This is the width of a pixel in the file and sets the row stride. The pixelBits of the state
    // is a separate value that chooses the conversion in PutRow.
    const int64_t pixelBits = int64_t{m_info.bitsPerSample} * m_info.samples;
    if (pixelBits <= 0 || pixelBits > 256) return kTiffEFormat;
    m_pixelBits = static_cast<int>(pixelBits);
    m_dibBits = RasterBits(m_d);
    // The fax decoder writes a white run as 1 bits: minimum-is-black and
    // palette images take their stored values back by inversion.
    m_invert = bits == 1 && ((!IsFax(c) && c != kCompLzw && m_info.photometric == 0) ||
                             (IsFax(c) && (m_info.photometric == 1 || m_info.photometric == 3)));
    // Tiles use the offsets already in the state, so they branch off before the strip table is
    // asked for.
    if (m_s->tiled) return Tiles();
    if (m_s->stripCount == 0) return kTiffEFormat;
    const int rc = TiffLoadStripTable(m_s);
    if (rc != 0) return rc;
    if (m_info.planar == 2 && m_info.samples > 1) return PlanarStrips();
    return Strips();
  }

private:
  // Rows end on a whole byte: 75 pixels of 1 bit take (75 + 7) / 8 = 10 bytes. The 64-bit product
  // keeps wide rows from overflowing.
  int64_t RowBytesOf(int64_t pixels, int bitsPerPixel) const { return (pixels * bitsPerPixel + 7) / 8; }

  // Reads one chunk (strip or tile) of `rows` rows of rowBytes, decoded.
  int ReadChunk(uint32_t offset, uint32_t count, int64_t rowBytes, int rows, int width, std::vector<uint8_t>* out) {
    const int c = m_info.compression;
    const int64_t want = rowBytes * rows;
    if (want <= 0 || uint64_t(want) > kRasterMaxImageBytes) return kTiffEFormat;
    if (offset > m_s->fileSize) return kTiffEFormat;
    // A count that runs past the end of the file is cut to what is there; the decoders below then
    // work with the shorter input.
    int64_t bytes = std::min<int64_t>(count, m_s->fileSize - offset);
    // Coded data never needs to be much longer than what it decodes to.
    int64_t bound = want;
    // Leaves room for data that grew in coding: a chunk of 1000 decoded bytes reads at most 3024.
    if (c == kCompLzw || c == kCompPackBits) bound = want * 2 + 1024;
    if (IsFax(c)) bound = int64_t(rows) * (int64_t(width) * 2 + 64) + 1024;
    bytes = std::min(bytes, bound);
    std::vector<uint8_t> in(static_cast<size_t>(bytes));
    if (bytes > 0 && !TiffReadAt(m_s, offset, in.data(), static_cast<uint32_t>(bytes))) return kTiffEFormat;
    // Fill order 2 stores the first pixel in the lowest bit, while the decoders expect it in the
    // highest. 0 and 255 are their own mirror images and are skipped.
    if (m_s->fillOrder == 2)
      for (uint8_t& b : in)
        if (b != 0 && b != 255) b = ReverseBits(b);
    // The caller reuses the buffer from chunk to chunk, so it must be zeroed: bytes that short
    // input does not reach would otherwise show the previous chunk.
    out->assign(static_cast<size_t>(want), 0);
    m_rowsPresent = rows;
    if (c == kCompNone) {
      // Rounded up, so a row that is partly there counts: 250 bytes at 100 per row give 3 rows,
      // the last one filled out with zeros.
      m_rowsPresent = static_cast<int>(std::min<int64_t>(rows, (bytes + rowBytes - 1) / rowBytes));
      if (bytes > 0) std::memcpy(out->data(), in.data(), static_cast<size_t>(std::min(bytes, want)));
    } else if (c == kCompLzw) {
      LzwDecodeBytesInto(in.data(), in.size(), out->data(), out->size());
      Unpredict(out->data(), rowBytes, rows);
    } else if (c == kCompPackBits) {
      // Each row is packed on its own, so decoding restarts per row at the input position the
      // previous row ended on. Rows left when the input runs out stay zero.
      size_t pos = 0;
      for (int y = 0; y < rows && pos < in.size(); ++y)
        pos += PackBitsDecode(out->data() + size_t(y) * rowBytes, in.data() + pos, static_cast<int>(rowBytes),
                              static_cast<int>(in.size() - pos));
    } else {
      // Only the fax codings get this far, as DecodePage sends JPEG pages elsewhere.
      const int rc = FaxDecodeRows(in.data(), in.size(), c, m_s->t4Options, width, rows, out->data(),
                                   static_cast<size_t>(rowBytes));
      if (rc != 0) return rc;
    }
    return 0;
  }

  // Horizontal differencing undone byte by byte (16-bit samples as words).
  void Unpredict(uint8_t* data, int64_t rowBytes, int rows) const {
    if (m_s->predictor != 2) return;
    const int bps = m_info.bitsPerSample;
    // The distance in bytes to the same sample of the previous pixel: 3 for 8-bit RGB, 6 for
    // 16-bit RGB, and one sample's size for a single plane.
    const int stride = m_chunkSamples * std::max(1, bps / 8);
    if (bps == 8) {
      for (int y = 0; y < rows; ++y) {
        uint8_t* r = data + y * rowBytes;
        // Must run from left to right, since each sum needs the restored value before it. With a
        // stride of 1, the bytes 10, 5, 250 become 10, 15, 9, the last wrapping at 256. The first
        // pixel is stored whole and stays as it is.
        for (int64_t i = stride; i < rowBytes; ++i) r[i] = static_cast<uint8_t>(r[i] + r[i - stride]);
      }
    } else if (bps == 16) {
      for (int y = 0; y < rows; ++y) {
        uint8_t* r = data + y * rowBytes;
        // The sum is made on whole words in the file's byte order, because adding the bytes
        // separately would lose the carry from the low to the high one.
        for (int64_t i = stride; i + 1 < rowBytes; i += 2) {
          auto word = [&](int64_t k) {
            return m_s->bigEndian ? uint16_t(r[k] << 8 | r[k + 1]) : uint16_t(r[k] | r[k + 1] << 8);
          };
          const uint16_t v = static_cast<uint16_t>(word(i) + word(i - stride));
          r[i] = static_cast<uint8_t>(m_s->bigEndian ? v >> 8 : v);
          r[i + 1] = static_cast<uint8_t>(m_s->bigEndian ? v : v >> 8);
        }
      }
    }
  }

  // Places n file pixels from src at column x of picture row y of the region.
  void PutRow(const uint8_t* src, int y, int x, int n) {
    // Rows below the region are dropped here, but columns are not checked: callers must pass x and
    // n already clipped to m_cols.
    if (n <= 0 || y >= m_rows) return;
    BYTE* row = RasterRow(m_d, m_d->nTop + y);
    const int dx = m_d->nLeft + x;
    const int bits = m_s->pixelBits;
    if (bits == 1) {
      // Inversion works on a scratch copy, which leaves the chunk untouched; keeping it as a
      // member saves an allocation per row.
      m_tmp.assign(size_t(n + 7) / 8 + 1, 0);
      std::memcpy(m_tmp.data(), src, size_t(n + 7) / 8);
      if (m_invert)
        for (uint8_t& b : m_tmp) b = static_cast<uint8_t>(~b);
      if (m_dibBits == 1) {
        // A plain copy is right only when the run starts and ends on byte boundaries. With n = 75
        // the last byte holds 5 padding bits that would overwrite the pixels to the right.
        if (dx % 8 == 0 && n % 8 == 0) {
          std::memcpy(row + dx / 8, m_tmp.data(), size_t(n) / 8);
        } else {
          BitRowInsert(row + dx / 8, m_tmp.data(), dx, n);
        }
      }
      return;
    }
    if (bits == 4 && m_dibBits == 4) {
      for (int i = 0; i < n; ++i) {
        // The left pixel of a pair sits in the high half, in the file as in the image. Only one
        // half of the target byte changes, so a neighbour already placed is kept.
        const int v = (src[i / 2] >> (i % 2 ? 0 : 4)) & 15;
        BYTE& b = row[(dx + i) / 2];
        b = (dx + i) % 2 ? static_cast<BYTE>((b & 0xF0) | v) : static_cast<BYTE>((b & 0x0F) | v << 4);
      }
      return;
    }
    if ((bits == 5 || bits == 6 || bits == 4) && m_dibBits == 8 && m_info.samples == 1) {
      for (int i = 0; i < n; ++i) {
        int v = 0;
        for (int k = 0; k < bits; ++k) {
          // Pixels may straddle bytes: at 6 bits, pixel 1 covers bits 6 to 11, the last two bits
          // of byte 0 and the first four of byte 1.
          const int64_t bit = int64_t(i) * bits + k;
          v = v << 1 | ((src[bit >> 3] >> (7 - (bit & 7))) & 1);
        }
        // With a colour map the value is a palette index and must stay as it is. Without one it is
        // a grey level, shifted up to fill the byte: 63 at 6 bits becomes 252.
        row[dx + i] = static_cast<BYTE>(m_s->colorMapCount > 0 ? v : v << (8 - bits));
      }
      return;
    }
    if (m_dibBits < 8) return;
    const int filePb = m_pixelBits / 8, dibPb = m_dibBits / 8;
    const int pb = std::min(filePb, dibPb);
    if (pb <= 0) return;
    BYTE* dst = row + size_t(dx) * dibPb;
    const bool rgb = bits == 24 && m_info.pixelSize == 24;
    const bool rgba = bits == 32 && m_info.samples == 4 && m_info.bitsPerSample == 8;
    const bool wide = (bits == 24 || bits == 32) && !rgb && !rgba && !(m_info.samples == 1) && filePb >= 6;
    if (wide) {
      for (int i = 0; i < n; ++i) {
        const uint8_t* p = src + size_t(i) * filePb;
        BYTE* q = dst + size_t(i) * dibPb;
        q[0] = p[5];
        if (dibPb > 1) q[1] = p[3];
        if (dibPb > 2) q[2] = p[1];
      }
      return;
    }
    if (filePb == dibPb) {
      std::memcpy(dst, src, size_t(n) * pb);
    } else {
      // Pixels of different size share their first pb bytes, so a four-byte file pixel put into a
      // three-byte image pixel loses its fourth.
      for (int i = 0; i < n; ++i) std::memcpy(dst + size_t(i) * dibPb, src + size_t(i) * filePb, pb);
    }
    // The file holds red first and the image blue first, so bytes 0 and 2 trade places after the
    // copy.
    if ((rgb || rgba) && pb >= 3)
      for (int i = 0; i < n; ++i) std::swap(dst[size_t(i) * dibPb], dst[size_t(i) * dibPb + 2]);
  }

  int Strips() {
    const int64_t rowBytes = RowBytesOf(m_info.width, m_pixelBits);
    m_chunkSamples = m_info.samples;
    // Zero means one strip for the whole picture. A huge value is cut to the height before the
    // cast, so it cannot turn negative.
    const int rps = m_s->rowsPerStrip == 0 ? m_info.height
                                           : static_cast<int>(std::min<uint32_t>(m_s->rowsPerStrip, m_info.height));
    std::vector<uint8_t> chunk;
    int y = 0;
    for (uint32_t s = 0; y < m_rows; ++s) {
      if (s >= m_s->stripOffsets.size()) return kTiffEFormat;
      // The last strip holds only what is left: height 100 at 32 rows per strip gives the fourth
      // strip 4 rows.
      const int rows = static_cast<int>(std::min<int64_t>(rps, int64_t(m_info.height) - int64_t(s) * rps));
      if (rows <= 0) break;
      const int rc = ReadChunk(m_s->stripOffsets[s], m_s->stripCounts[s], rowBytes, rows, m_info.width, &chunk);
      if (rc != 0) return rc;
      // The rows the file does hold are placed before a short strip is reported, so an error
      // return can leave the upper part of the picture in the image.
      for (int k = 0; k < m_rowsPresent && y < m_rows; ++k, ++y) {
        PutRow(chunk.data() + k * rowBytes, y, 0, m_cols);
        if (m_progress) m_progress->Row(y + 1, y + 1, m_rows);
      }
      // Uncompressed rows the file does not hold: the strip was cut short.
      if (m_rowsPresent < rows) return kTiffEFormat;
    }
    return 0;
  }

  int PlanarStrips() {
    const int spp = m_info.samples, bps = m_info.bitsPerSample;
    if (!((bps == 8 && spp >= 2 && spp <= 4) || (bps == 16 && spp == 3))) return RASTER_EVARIANT;
    // Each sample is written at its own offset within the pixel, so the image pixel must have
    // exactly the size of all samples together.
    if (m_dibBits != bps * spp) return RASTER_EVARIANT;
    const uint32_t perPlane = m_s->stripCount / spp;
    if (perPlane == 0) return kTiffEFormat;
    const int64_t rowBytes = RowBytesOf(m_info.width, bps);
    // A plane holds one sample per pixel, so differencing reaches back one sample and not a whole
    // pixel.
    m_chunkSamples = 1;
    const int rps = m_s->rowsPerStrip == 0 ? m_info.height
                                           : static_cast<int>(std::min<uint32_t>(m_s->rowsPerStrip, m_info.height));
    const int bytes = bps / 8;
    std::vector<uint8_t> chunk;
    for (int p = 0; p < spp; ++p) {
      int target = p;
      // For 8-bit pictures of three or four samples, planes 0 and 2 trade places to give blue,
      // green, red; planes 1 and 3 keep theirs. 16-bit samples stay in file order.
      if (bps == 8 && spp >= 3 && p != 1 && p != 3) target = 2 - p;
      int y = 0;
      for (uint32_t s = 0; s < perPlane && y < m_rows; ++s) {
        const int rows = std::min(rps, m_info.height - y);
        // All strips of one plane come before those of the next: with 4 strips per plane, strip 1
        // of plane 2 is entry 9.
        const uint32_t idx = p * perPlane + s;
        const int rc = ReadChunk(m_s->stripOffsets[idx], m_s->stripCounts[idx], rowBytes, rows, m_info.width, &chunk);
        if (rc != 0) return rc;
        for (int k = 0; k < rows && y < m_rows; ++k, ++y) {
          BYTE* row = RasterRow(m_d, m_d->nTop + y) + size_t(m_d->nLeft) * spp * bytes;
          const uint8_t* src = chunk.data() + k * rowBytes;
          for (int x = 0; x < m_cols; ++x)
            std::memcpy(row + (size_t(x) * spp + target) * bytes, src + size_t(x) * bytes, bytes);
        }
      }
    }
    return 0;
  }

  int Tiles() {
    const uint32_t tw = m_s->tileWidth, tl = m_s->tileLength;
    // Below 8 bits per pixel a tile width in multiples of 8 makes each tile start on a byte
    // boundary of the picture row.
    if (tw == 0 || tl == 0 || (m_pixelBits < 8 && tw % 8 != 0)) return kTiffEFormat;
    // Tiles may overhang a small picture (256 x 256 tiles on a 75-pixel image), but not without bound.
    const uint32_t kTileSlack = 2048;
    // A 75-pixel picture may have tiles up to 2048 wide, a 5000-pixel one up to 5032. The bound
    // also limits the buffer a tile can ask for.
    if (tw > std::max<uint32_t>(uint32_t(m_info.width) + 32, kTileSlack) ||
        tl > std::max<uint32_t>(uint32_t(m_info.height) + 32, kTileSlack))
      return kTiffEFormat;
    if (m_info.planar == 2 && m_info.samples > 1) return RASTER_EVARIANT;
    // Rounded up so that partial tiles count: 1000 pixels in tiles of 256 make 4 across.
    const int64_t across = (int64_t(m_info.width) + tw - 1) / tw, down = (int64_t(m_info.height) + tl - 1) / tl;
    const int64_t rowBytes = RowBytesOf(tw, m_pixelBits);
    m_chunkSamples = m_info.samples;
    const std::vector<uint32_t>& offsets = m_s->tileOffsets;
    if (offsets.empty()) return kTiffEFormat;
    std::vector<uint8_t> chunk;
    for (int64_t t = 0; t < across * down && t < int64_t(offsets.size()); ++t) {
      const int x0 = static_cast<int>((t % across) * tw), y0 = static_cast<int>((t / across) * tl);
      if (y0 >= m_rows || x0 >= m_cols) continue;
      // Without a byte count the tile is taken to be as long as its decoded size; ReadChunk cuts
      // that at the end of the file.
      const uint32_t count = t < int64_t(m_s->tileCounts.size()) ? m_s->tileCounts[t] : uint32_t(rowBytes * tl);
      const int rc = ReadChunk(offsets[t], count, rowBytes, static_cast<int>(tl), static_cast<int>(tw), &chunk);
      if (rc != 0) return rc;
      // Clips the part of the tile that hangs over the right edge; the loop condition below does
      // the same at the bottom.
      const int n = std::min<int>(static_cast<int>(tw), m_cols - x0);
      for (uint32_t k = 0; k < tl && y0 + int(k) < m_rows; ++k) PutRow(chunk.data() + k * rowBytes, y0 + k, x0, n);
      if (m_progress && m_progress->fn) m_progress->RowQuiet(static_cast<int>(t) + 1, static_cast<int>(t), 0);
    }
    return 0;
  }

  TiffState* m_s;
  const TiffImageInfo& m_info;
  RASTERDESC* m_d;
  RasterProgressState* m_progress;
  // Run sets these before a chunk is read, except m_chunkSamples, which the strip, plane or tile
  // loop sets for Unpredict.
  int m_rows = 0, m_cols = 0, m_pixelBits = 0, m_dibBits = 0, m_chunkSamples = 1;
  bool m_invert = false;
  int m_rowsPresent = 0;  // rows of the last chunk the file holds
  std::vector<uint8_t> m_tmp;
};

// JPEG data of old-style pages: from the interchange offset to the end of the last strip.
int DecodeOldJpeg(TiffState* s, RASTERDESC* desc) {
  if (TiffLoadStripTable(s) != 0 || s->stripOffsets.empty()) return kTiffEFormat;
  // With the JPEG data at 1000 and the last strip of 500 bytes at 9000, this reads 8500 bytes. An
  // end before the start gives length 0.
  const int64_t end = std::min<int64_t>(s->fileSize, int64_t(s->stripOffsets.back()) + s->stripCounts.back());
  const int64_t len = std::max<int64_t>(0, end - s->jpegOffset);
  std::vector<uint8_t> bytes(static_cast<size_t>(len));
  if (len > 0 && !TiffReadAt(s, s->jpegOffset, bytes.data(), static_cast<uint32_t>(len))) return kTiffEFormat;
  // The JPEG loader builds an image of its own in desc, so the one allocated earlier has to go
  // first.
  RasterFree(desc);
  return LoadJpegFromMemory(bytes.data(), bytes.size(), desc, nullptr);
}

// JPEG (compression 7) strips or tiles: each chunk after the shared tables,
// decoded alone, its rows copied into place.
int DecodeNewJpeg(TiffState* s, const TiffImageInfo& info, RASTERDESC* desc) {
  std::vector<uint8_t> tables;
  // A bare start and end marker already take 4 bytes, so anything up to that holds no tables. If
  // the read fails, the chunks are tried without them.
  if (s->jpegTablesCount > 4 && s->jpegTablesCount <= s->fileSize) {
    tables.resize(s->jpegTablesCount);
    if (!TiffReadAt(s, s->jpegTablesOffset, tables.data(), s->jpegTablesCount)) tables.clear();
    if (tables.size() >= 2) tables.resize(tables.size() - 2);  // the EOI
  }
  int chunkW = info.width, chunkH;
  std::vector<uint32_t> offsets, counts;
  if (s->tiled) {
    if (s->tileWidth == 0 || s->tileLength == 0) return kTiffEFormat;
    chunkW = static_cast<int>(std::min<uint32_t>(s->tileWidth, kRasterMaxCoord));
    chunkH = static_cast<int>(std::min<uint32_t>(s->tileLength, kRasterMaxCoord));
    offsets = s->tileOffsets;
    counts = s->tileCounts;
  } else {
    const int rc = TiffLoadStripTable(s);
    if (rc != 0) return rc;
    chunkH = s->rowsPerStrip == 0 ? info.height : static_cast<int>(std::min<uint32_t>(s->rowsPerStrip, info.height));
    offsets = s->stripOffsets;
    counts = s->stripCounts;
  }
  if (chunkH <= 0) return kTiffEFormat;
  const int64_t across = (int64_t(info.width) + chunkW - 1) / chunkW;
  const int bytesPerPixel = RasterBits(desc) / 8;
  if (bytesPerPixel <= 0) return RASTER_EDEPTH;
  for (size_t t = 0; t < offsets.size() && t < counts.size(); ++t) {
    const int x0 = static_cast<int>((int64_t(t) % across) * chunkW), y0 = static_cast<int>((int64_t(t) / across) * chunkH);
    // Chunks run row by row, so once one starts below the picture the later ones do too.
    if (y0 >= info.height) break;
    if (offsets[t] >= s->fileSize) return kTiffEFormat;
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(counts[t], s->fileSize - offsets[t]));
    const size_t head = tables.size();
    std::vector<uint8_t> bytes(head + size_t{n});
    std::copy(tables.begin(), tables.end(), bytes.begin());
    if (n > 0 && !TiffReadAt(s, offsets[t], bytes.data() + head, n)) return kTiffEFormat;
    RASTERDESC part{};
    int rc = -1;
    // rc starts at -1, so a chunk without tables goes straight to the second attempt. That attempt
    // also serves chunks which fail behind the tables but are complete streams by themselves.
    if (head > 0 && n > 2) {
      // The chunk's own SOI is dropped behind the tables' SOI.
      std::vector<uint8_t> joined(tables);
      joined.insert(joined.end(), bytes.begin() + head + 2, bytes.end());
      rc = LoadJpegFromMemory(joined.data(), joined.size(), &part, nullptr);
    }
    if (rc != 0) {
      RasterFree(&part);
      rc = LoadJpegFromMemory(bytes.data() + head, n, &part, nullptr);
    }
    if (rc != 0) {
      RasterFree(&part);
      return rc;
    }
    // The decoded part, the nominal chunk size and the rest of the picture may all differ; the
    // smallest decides, so padding in edge tiles is not copied.
    const int w = std::min({RasterRegionWidth(&part), chunkW, info.width - x0});
    const int h = std::min({RasterRegionHeight(&part), chunkH, info.height - y0});
    const int pb = std::min(bytesPerPixel, RasterBits(&part) / 8);
    for (int y = 0; y < h; ++y) {
      if (y0 + y > desc->nBottom - desc->nTop || x0 >= RasterRegionWidth(desc)) break;
      const int cols = std::min(w, RasterRegionWidth(desc) - x0);
      BYTE* dst = RasterRow(desc, desc->nTop + y0 + y) + size_t(desc->nLeft + x0) * bytesPerPixel;
      const BYTE* src = RasterRow(&part, y);
      for (int x = 0; x < cols && pb > 0; ++x)
        std::memcpy(dst + size_t(x) * bytesPerPixel, src + size_t(x) * (RasterBits(&part) / 8), pb);
    }
    RasterFree(&part);
  }
  return 0;
}

// The fewest bits of coded data that can decode to `rows` rows of `rowBytes`
// bytes: fax rows take at least one bit (T.4 and T.6) or one byte (Modified
// Huffman rows end on a byte); uncompressed rows all their bytes; PackBits,
// which packs each row on its own, two bytes per run of up to 128 bytes; LZW
// codes of at least 9 bits, the k-th of which adds at most k bytes. JPEG data
// is bounded by its own decoder.
uint64_t LeastCodedBits(int compression, uint64_t rows, uint64_t rowBytes) {
  if (IsFax(compression)) return rows * (compression == kCompMh ? 8 : 1);
  if (compression == kCompNone) return rows * rowBytes * 8;
  // A row of 300 bytes needs (300 + 127) / 128 = 3 runs, hence at least 48 bits.
  if (compression == kCompPackBits) return rows * 16 * ((rowBytes + 127) / 128);
  if (compression == kCompLzw) {
    // k codes give at most 1 + 2 + ... + k bytes, so k is at least about the root of twice the
    // size, less one. For 10000 bytes that is 140 codes, or 1260 bits.
    const double codes = std::sqrt(2.0 * double(rows) * double(rowBytes)) - 1;
    return codes > 0 ? static_cast<uint64_t>(codes) * 9 : 0;
  }
  return 0;
}

// A strip or tile whose bytes in the file cannot hold the rows it claims is
// damaged: refusing it before the picture is made keeps a few hundred bytes
// from claiming a picture of a gigabyte and the time to fill it.
int CheckCoverage(TiffState* s, const TiffImageInfo& info) {
  const int c = info.compression;
  const bool bounded = IsFax(c) || c == kCompNone || c == kCompPackBits || c == kCompLzw;
  // JPEG and unknown codings have no bound here, and an empty size is left for later steps to
  // refuse.
  if (info.height <= 0 || info.width <= 0 || !bounded) return 0;
  auto available = [&](uint32_t offset, uint32_t count) -> uint64_t {
    if (offset >= uint64_t(s->fileSize)) return 0;
    return std::min<uint64_t>(count, uint64_t(s->fileSize) - offset);
  };
  auto rowBytesOf = [](uint64_t pixels, uint64_t bits) { return (pixels * bits + 7) / 8; };
  const bool planar = info.planar == 2 && info.samples > 1;
  const int64_t bits = planar ? int64_t{info.bitsPerSample} : int64_t{info.bitsPerSample} * info.samples;
  if (bits <= 0 || bits > 4096) return 0;  // no such pixel: the decoder refuses it
  const uint64_t pixelBits = static_cast<uint64_t>(bits);
  if (s->tiled) {
    const uint64_t rowBytes = rowBytesOf(s->tileWidth, pixelBits);
    const uint64_t least = LeastCodedBits(c, s->tileLength, rowBytes);
    for (size_t t = 0; t < s->tileOffsets.size(); ++t) {
      // A tile without a count is credited with everything up to the end of the file, so it is not
      // refused merely for the missing entry.
      const uint32_t count = t < s->tileCounts.size() ? s->tileCounts[t] : UINT32_MAX;
      if (available(s->tileOffsets[t], count) * 8 < least) return kTiffEFormat;
    }
    return 0;
  }
  const int rc = TiffLoadStripTable(s);
  if (rc != 0) return rc;
  const uint64_t height = uint64_t(info.height);
  const uint64_t rowBytes = rowBytesOf(uint64_t(info.width), pixelBits);
  const uint64_t rps = s->rowsPerStrip == 0 ? height : std::min<uint64_t>(s->rowsPerStrip, height);
  // Planar strips run through the rows once per sample.
  const uint64_t perPlane = planar ? std::max<uint64_t>(1, s->stripOffsets.size() / uint64_t(info.samples))
                                   : s->stripOffsets.size();
  for (size_t i = 0; i < s->stripOffsets.size(); ++i) {
    // The position starts again with each plane: with 4 strips per plane, strip 5 begins at row
    // rps. Strips that would start below the picture are ignored.
    const uint64_t first = (i % perPlane) * rps;
    if (first >= height) continue;
    const uint64_t rows = std::min(rps, height - first);
    if (available(s->stripOffsets[i], s->stripCounts[i]) * 8 < LeastCodedBits(c, rows, rowBytes))
      return kTiffEFormat;
  }
  return 0;
}

// Picks the decoder for the page. kTiffETryOther asks the caller to use another one, and desc is
// freed before it is returned.
int DecodePage(TiffState* state, const TiffImageInfo& info, RASTERDESC* desc, RasterProgressState* progress,
               bool checked) {
  if (info.compression == kCompOldJpeg && !state->tiled) return DecodeOldJpeg(state, desc);
  if (info.compression == kCompJpeg || (info.compression == kCompOldJpeg && state->tiled)) {
    // YCbCr pages carry their colour conversion and subsampling in TIFF tags
    // that the chunk decoder does not see: libtiff reads them.
    if (info.photometric == kPhotometricYCbCr) {
      RasterFree(desc);
      return kTiffETryOther;
    }
    // Unchecked loads hand striped JPEG pages over as well; tiled pages and checked loads are
    // decoded here.
    if (!state->tiled && !checked) {
      RasterFree(desc);
      return kTiffETryOther;
    }
    if (state->pixelBits != 8 && state->pixelBits != 24 && state->pixelBits != 32) return RASTER_EVARIANT;
    return DecodeNewJpeg(state, info, desc);
  }
  TiffPixelDecoder decoder(state, info, desc, progress);
  return decoder.Run();
}

}  // namespace

int LoadTiffFromStream(RasterStream* file, RASTERDESC* desc, RasterProgress progress, int* compressionIndex, int* dpi,
                       int page, GeoRefInfo* geo, bool checked) {
  // Clears desc without freeing what it pointed to, so an image still in use must not be passed
  // in.
  std::memset(desc, 0, sizeof(*desc));
  if (geo) *geo = GeoRefInfo{};
  TiffState state;
  state.file = file;
  state.fileSize = file->Seek(0, RASTER_SEEK_END);
  if (state.fileSize < 0) return RASTER_EOPEN;
  TiffImageInfo info;
  int rc = TiffSeekPageIn(&state, &info, page);
  if (rc != 0) return rc;
  const int64_t bits = int64_t{info.bitsPerSample} * info.samples;
  if (bits <= 0 || bits > 64) return kTiffEFormat;
  const int n = static_cast<int>(bits);
  rc = CheckCoverage(&state, info);
  if (rc != 0) return rc;
  rc = RasterAlloc(desc, info.width, info.height, BitCountFor(n, checked));
  // The dimensions come from the file, so a description the allocator rejects is reported as a
  // damaged file.
  if (rc != 0) return rc == RASTER_EBADDESC ? kTiffEFormat : rc;
  if (checked) {
    rc = RasterCheckDescAnyDepth(desc);
    if (rc != 0) return rc;
  }
  RasterProgressState report(progress);
  report.Begin(info.height);
  // Chunk buffers take their sizes from file values, so an allocation that throws is turned into a
  // return code.
  try {
    rc = DecodePage(&state, info, desc, &report, checked);
  } catch (const std::bad_alloc&) {
    rc = RASTER_ENOMEM;
  }
  if (rc != 0) return rc;
  if (desc->lpHeader && desc->lpHeader->biBitCount <= 8 && desc->lpPalette) {
    const int capacity = RasterPaletteCapacity(desc->lpHeader);
    const int colours = ReadTiffColorMapIn(&state, info, desc->lpPalette, capacity);
    // Without a colour map the page gets a grey ramp. With one the grey flag must go, or the
    // colours would contradict it.
    if (colours > 0) {
      desc->nColors = colours;
      desc->nFlags &= ~RASTER_FLAG_GREY;
    } else {
      RasterSetGreyPalette(desc);
    }
    RasterRefreshSectionPalette(desc);
    // One-bit LZW pages with photometric 0 are excluded from the inversion in Run and get their
    // meaning from the swapped palette; doing both would cancel out.
    if (desc->lpHeader->biBitCount == 1 && info.compression == kCompLzw && info.photometric == 0)
      std::swap(desc->lpPalette[0], desc->lpPalette[1]);
  }
  if (dpi) *dpi = static_cast<int>(std::min<uint32_t>(state.xResolution, 0x7fffffff));
  if (compressionIndex) {
    *compressionIndex = IndexFor(info.compression);
    // The flag is added to the compression index, so callers must mask it off before comparing the
    // index.
    if (info.photometric == 5 && info.samples == 4 && info.pixelSize == 8) *compressionIndex |= kTiffCmykFlag;
  }
  if (geo) *geo = state.geo;
  return 0;
}

int LoadTiffFromFile(const char16_t* path, RASTERDESC* desc, RasterProgress progress, int* compressionIndex, int* dpi,
                     int page, GeoRefInfo* geo) {
  // Cleared here as well, so desc is empty even if the file cannot be opened and the inner call is
  // not reached.
  std::memset(desc, 0, sizeof(*desc));
  return RasterDecodeFromFile(path, [&](RasterFile& file) {
    return LoadTiffFromStream(&file, desc, progress, compressionIndex, dpi, page, geo, false);
  });
}

// Differs from LoadTiffFromFile in the last argument alone: the exact depth above 16 bits is kept,
// the new image is checked, and striped JPEG pages are decoded here.
int LoadTiffFromFileChecked(const char16_t* path, RASTERDESC* desc, RasterProgress progress, int* compressionIndex,
                            int* dpi, int page, GeoRefInfo* geo) {
  std::memset(desc, 0, sizeof(*desc));
  return RasterDecodeFromFile(path, [&](RasterFile& file) {
    return LoadTiffFromStream(&file, desc, progress, compressionIndex, dpi, page, geo, true);
  });
}

// Decodes into an image the caller has already set up, so desc is not cleared and no palette is
// written. Pages other than JPEG are clipped to the region.
int LoadTiffIntoDesc(const char16_t* path, RASTERDESC* desc, int page) {
  return RasterDecodeFromFile(path, [&](RasterFile& file) {
    TiffState state;
    state.file = &file;
    state.fileSize = file.Size();
    TiffImageInfo info;
    const int rc = TiffSeekPageIn(&state, &info, page);
    if (rc != 0) return rc;
    // Old-style JPEG pages decode into an image of their own, never into the caller's.
    if (info.compression == kCompOldJpeg && !state.tiled) return static_cast<int>(RASTER_EVARIANT);
    const int covered = CheckCoverage(&state, info);
    if (covered != 0) return covered;
    return DecodePage(&state, info, desc, nullptr, false);
  });
}

int GetTiffInfo(const char16_t* path, BITMAPINFOHEADER* header, int* dpi, int page, GeoRefInfo* geo, int* flags) {
  return RasterDecodeFromFile(path, [&](RasterFile& file) {
    TiffState state;
    state.file = &file;
    state.fileSize = file.Size();
    TiffImageInfo info;
    const int rc = TiffSeekPageIn(&state, &info, page);
    if (rc != 0) return rc;
    std::memset(header, 0, sizeof(*header));
    header->biSize = 40;
    header->biWidth = info.width;
    header->biHeight = info.height;
    header->biPlanes = 1;
    // Odd sample counts are not refused here, so the product is clamped to 1 or more and to what
    // an int holds. The depth then follows the rounding of an unchecked load.
    const int64_t bits = std::clamp<int64_t>(int64_t{info.bitsPerSample} * info.samples, 1, INT32_MAX);
    header->biBitCount = static_cast<WORD>(BitCountFor(static_cast<int>(bits), false));
    if (dpi) *dpi = static_cast<int>(std::min<uint32_t>(state.xResolution, 0x7fffffff));
    if (geo) *geo = state.geo;
    if (flags) *flags = info.photometric == 5 && info.samples == 4 && info.pixelSize == 8 ? kTiffCmykFlag : 0;
    return 0;
  });
}
