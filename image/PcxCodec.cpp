/*
 * Converts between run-length coded PCX files and raster images. Loading checks the header,
 * creates the image, then decodes one file row at a time and spreads it into the pixel layout of
 * the image; the palette follows after the rows, because finding it may move the file position to
 * the end. Saving writes the header, collects encoded rows in a buffer that is flushed as it
 * fills, and appends a large palette last. The load and save entry points wrap these steps in the
 * shared file helpers and report RASTER_ codes.
 */
#include "image/PcxCodec.h"

#include "image/RasterBits.h"
#include "image/RasterByteReader.h"
#include "image/RasterIo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

#pragma pack(push, 1)
// The header exactly as it lies in the file. It is read and written as one block, so the packing
// and the order of the fields must not change, and the 16-bit fields rely on a little-endian
// machine.
struct PcxHeader {
  uint8_t manufacturer, version, encoding, bits;
  uint16_t xmin, ymin, xmax, ymax, hres, vres;
  uint8_t palette[48];
  uint8_t reserved, planes;
  uint16_t bytesPerLine, paletteInfo;
  uint8_t filler[58];
};
#pragma pack(pop)
static_assert(sizeof(PcxHeader) == 128);

// Red, green, blue triples for 16-colour images whose header version brings no palette.
const uint8_t kDefault16[48] = {0,   0,   0,   0,   0,   168, 0,   168, 0,   0,   168, 168, 168, 0,   0,   168,
                                0,   168, 168, 84,  0,   168, 168, 168, 84,  84,  84,  84,  84,  252, 84,  252,
                                84,  84,  252, 252, 252, 84,  84,  252, 84,  252, 252, 252, 84,  252, 252, 252};

// The supported layouts of bits and planes. Numbering starts at 1 because FindKind returns 0 for a
// combination that is not supported.
enum Kind { kBytes8 = 1, kBits1 = 2, kPlanes4 = 3, kNibbles = 4, kRgbPlanes = 5 };

int FindKind(int bits, int planes) {
  if (bits == 8 && planes == 1) return kBytes8;
  if (bits == 1 && planes == 1) return kBits1;
  if (bits == 1 && planes == 4) return kPlanes4;
  if (bits == 4 && planes == 1) return kNibbles;
  if (bits == 8 && planes == 3) return kRgbPlanes;
  return 0;
}

// Run-length line decoder; a run cut by a line end goes on in the next line.
struct LineDecoder {
  RasterByteReader& in;
  // The rest of a run is kept between calls: with lines of 10 bytes, a run of 15 fills the first
  // line and leaves 5 bytes for the next. One decoder must therefore serve all rows of a file, in
  // order.
  int runLeft = 0;
  uint8_t runValue = 0;
  // Fills n bytes; false when the file ended first.
  bool Line(uint8_t* out, int n) {
    int k = 0;
    while (k < n) {
      if (runLeft > 0) {
        const int m = std::min(runLeft, n - k);
        std::memset(out + k, runValue, m);
        k += m;
        runLeft -= m;
        continue;
      }
      const int b = in.Get();
      if (b < 0) return false;
      // A byte from 192 up is a marker whose low six bits are the run length: 195, 7 gives 7, 7,
      // 7. A length of zero consumes its value byte and produces nothing.
      if (b >= 192) {
        const int v = in.Get();
        if (v < 0) return false;
        runLeft = b & 63;
        runValue = static_cast<uint8_t>(v);
      } else {
        out[k++] = static_cast<uint8_t>(b);
      }
    }
    return true;
  }
};

// `line` holds the planes of one row one after another, `bpl` bytes each. `cols` must not exceed
// the width that `bpl` was checked for, and the pixels land from column nLeft of the destination
// row.
void PutLine(int kind, const uint8_t* line, int bpl, int cols, RASTERDESC* d, BYTE* dst) {
  switch (kind) {
    case kBytes8: std::memcpy(dst + d->nLeft, line, cols); break;
    case kBits1: BitRowInsert(dst + d->nLeft / 8, line, d->nLeft, cols); break;
    case kPlanes4:
      for (int x = 0; x < cols; ++x) {
        int v = 0;
        // Plane k supplies bit k of the colour index, leftmost pixel in the highest bit. Pixel 10
        // is bit 5 of byte 1 in each plane; set in planes 0 and 2 it gives index 5.
        for (int k = 0; k < 4; ++k) v |= ((line[k * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << k;
        dst[d->nLeft + x] = static_cast<BYTE>(v);
      }
      break;
    case kNibbles:
      // The high half of a byte is the left pixel: 0x3A gives 3, then 10.
      for (int x = 0; x < cols; ++x) dst[d->nLeft + x] = static_cast<BYTE>((x & 1) ? line[x >> 1] & 15 : line[x >> 1] >> 4);
      break;
    case kRgbPlanes:
      for (int x = 0; x < cols; ++x) {
        BYTE* p = dst + 3 * (d->nLeft + x);
        // The file stores red, green and blue planes, while the image wants blue, green, red for
        // each pixel.
        p[0] = line[2 * bpl + x];
        p[1] = line[bpl + x];
        p[2] = line[x];
      }
      break;
  }
}

void SetPalette(RasterFile& f, const PcxHeader& h, int kind, RASTERDESC* d) {
  int count = 0;
  uint8_t rgb[768] = {};
  // Just versions 2 and 5 are taken to carry a palette. For the others `count` stays 0 and the
  // choice falls to the default colours or grey below.
  if ((h.version == 2 || h.version == 5) && kind != kRgbPlanes) {
    count = 1 << (h.bits * h.planes);
    uint8_t tail[769] = {};
    // A 256-colour palette takes the last 769 bytes of the file, a 12 followed by 768 colour
    // bytes. If the marker is not there, the 16 colours of the header are used instead.
    if (count == 256 && f.Seek(-769, RASTER_SEEK_END) >= 0 && f.ReadAll(tail, 769) && tail[0] == 12) {
      std::memcpy(rgb, tail + 1, 768);
    } else {
      count = std::min(count, 16);
      std::memcpy(rgb, h.palette, 48);
    }
  }
  if (count == 2) count = 0;  // a two-colour file is shown black and white
  count = std::min(count, DibColorCount(d->lpHeader));
  d->nFlags &= ~RASTER_FLAG_GREY;
  if (count > 0) {
    for (int i = 0; i < count; ++i) d->lpPalette[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    d->nColors = count;
  } else if (kind == kPlanes4 || kind == kNibbles) {
    for (int i = 0; i < 16; ++i)
      d->lpPalette[i] = RGBQUAD{kDefault16[3 * i + 2], kDefault16[3 * i + 1], kDefault16[3 * i], 0};
    d->nColors = 16;
  } else {
    // Reached by two-colour files, by 8-bit files without a palette and by 24-bit files.
    RasterSetGreyPalette(d);
  }
}

int Load(RasterFile& f, RASTERDESC* d, int* resolution, RasterProgress progress) {
  PcxHeader h{};
  f.Read(&h, sizeof(h));  // a short header reads as zeros
  if (h.manufacturer != 10 || h.encoding != 1) return RASTER_EPCX;
  // The corners are inclusive, so 0 to 639 is 640 pixels. The cast keeps the result within 16 bits
  // and never negative, even when the corners are reversed.
  const int width = static_cast<uint16_t>(h.xmax - h.xmin + 1);
  const int height = static_cast<uint16_t>(h.ymax - h.ymin + 1);
  int dibBits = h.bits * h.planes;
  // Both 16-colour layouts become 8-bit images, since PutLine writes one whole byte for each of
  // their pixels.
  if ((h.bits == 1 && h.planes == 4) || h.bits == 4) dibBits = 8;
  if (RasterCreateImage(d, width, height, dibBits) != RASTER_OK) return RASTER_ENOMEM;
  RasterProgressState state(progress);
  state.Begin(height);
  if (resolution) *resolution = std::min(h.hres, h.vres);
  if (const int rc = RasterCheckDescAny(d)) return rc;
  const int rows = std::min(RasterRegionHeight(d), height);
  const int cols = std::min(RasterRegionWidth(d), width);
  const int kind = FindKind(h.bits, h.planes);
  if (!kind) return RASTER_EPCX;
  // Each plane line must hold the pixels it is read for.
  const int bpl = h.bytesPerLine;
  // Rounded up to whole bytes: 10 pixels of 1 bit need 2. A larger `bpl` is fine; the extra bytes
  // are padding that PutLine does not read.
  const int64_t need = (static_cast<int64_t>(width) * h.bits + 7) / 8;
  if (bpl < need) return RASTER_EPCX;
  if (f.Seek(128, RASTER_SEEK_SET) != 128) return RASTER_EPCX;
  RasterByteReader in(&f, 0x7FFFC);
  LineDecoder lines{in};
  // All planes of a row are decoded in one go, because a run may cross from one plane into the
  // next.
  std::vector<uint8_t> line(static_cast<size_t>(bpl) * h.planes);
  for (int r = 0; r < rows; ++r) {
    state.Row(rows - r, r, rows);
    if (!lines.Line(line.data(), bpl * h.planes)) break;  // a short file keeps the rows read
    PutLine(kind, line.data(), bpl, cols, d, RasterRow(d, d->nTop + r));
  }
  SetPalette(f, h, kind, d);
  RasterSyncSectionColors(d);
  return RASTER_OK;
}

// Encodes one row: runs up to 63, single bytes below 192 as themselves.
void EncodeLine(const uint8_t* p, int n, std::vector<uint8_t>& out) {
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (j < n && j - i < 63 && p[j] == p[i]) ++j;
    // A run stops at 63, the most that six bits can hold. Seventy bytes of 5 become 255, 5, 199,
    // 5.
    const int run = j - i;
    // A single byte from 192 up would be read as a marker, so it is written as a run of one: 200
    // becomes 193, 200. A row can thus grow to twice its size at most.
    if (run == 1 && p[i] < 192) {
      out.push_back(p[i]);
    } else {
      out.push_back(static_cast<uint8_t>(192 + run));
      out.push_back(p[i]);
    }
    i = j;
  }
}

int Save(RasterFile& f, RASTERDESC* d, const int* resolution, RasterProgressState& state) {
  const int bits = RasterBits(d);
  const int width = RasterRegionWidth(d), height = RasterRegionHeight(d);
  const int rowBytes = (width * bits + 7) / 8;
  // Lines are padded to an even number of bytes: 9 pixels of 8 bits take 10.
  const int bpl = (rowBytes + 1) & ~1;
  PcxHeader h{};
  h.manufacturer = 10;
  h.version = d->nColors > 0 ? 5 : 3;
  h.encoding = 1;
  h.bits = static_cast<uint8_t>(bits);
  h.xmin = static_cast<uint16_t>(d->nLeft);
  h.ymin = static_cast<uint16_t>(d->nTop);
  h.xmax = static_cast<uint16_t>(d->nRight);
  h.ymax = static_cast<uint16_t>(d->nBottom);
  h.hres = static_cast<uint16_t>(resolution ? *resolution : 640);
  h.vres = static_cast<uint16_t>(resolution ? *resolution : 480);
  // Up to 16 colours fit into the header; a larger palette goes behind the pixels.
  if (bits == 1 || d->nColors <= 16) {
    for (int i = 0; i < std::min(d->nColors, 16); ++i) {
      h.palette[3 * i] = d->lpPalette[i].rgbRed;
      h.palette[3 * i + 1] = d->lpPalette[i].rgbGreen;
      h.palette[3 * i + 2] = d->lpPalette[i].rgbBlue;
    }
  }
  h.planes = 1;
  h.bytesPerLine = static_cast<uint16_t>(bpl);
  h.paletteInfo = 1;
  if (!f.WriteAll(&h, sizeof(h))) return RASTER_EWRITE;
  auto sum = [&](int i) { return d->lpPalette[i].rgbBlue + d->lpPalette[i].rgbGreen + d->lpPalette[i].rgbRed; };
  // Load shows a two-colour file as black and white whatever its palette, so bit 1 has to mean the
  // lighter colour. With white (sum 765) as entry 0 and black (sum 0) as entry 1, the bits are
  // flipped.
  const bool invert = bits == 1 && d->nColors >= 2 && sum(1) < sum(0);
  std::vector<uint8_t> row(bpl + 4), buffer;
  const size_t cap = 0x7FFFC;
  buffer.reserve(cap);
  for (int r = 0; r < height; ++r) {
    state.Row(height - r, r, d->lpHeader->biHeight);
    // Clears what the previous row left, so the padding bytes are written as zeros.
    std::fill(row.begin(), row.end(), 0);
    const BYTE* src = RasterRow(d, d->nTop + r);
    if (bits < 8) {
      const int off = d->nLeft * bits;
      BitRowExtract(row.data(), src + off / 8, off, width * bits);
    } else {
      std::memcpy(row.data(), src + d->nLeft, width);
    }
    if (invert) {
      for (int i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
      // Flipping also set the unused bits after the last pixel; they go back to zero. For a width
      // of 10 the mask is 0xC0, which keeps the top two bits.
      if (width & 7) row[rowBytes - 1] &= static_cast<uint8_t>(0xFF00 >> (width & 7));
    }
    EncodeLine(row.data(), bpl, buffer);
    // Flushes when the room left might not hold another row at its worst, two bytes for each one,
    // so the buffer stays within its reserve. The last row flushes whatever remains.
    if (cap - buffer.size() < 2u * bpl + 4 || r == height - 1) {
      if (!f.WriteAll(buffer.data(), static_cast<uint32_t>(buffer.size()))) return RASTER_EWRITE;
      buffer.clear();
    }
  }
  if (d->nColors > 16) {
    // Starts with the 12 that SetPalette looks for; colours beyond nColors stay zero. It must be
    // the last thing written, as the reader locates it from the end of the file.
    uint8_t tail[769] = {12};
    for (int i = 0; i < std::min(d->nColors, 256); ++i) {
      tail[1 + 3 * i] = d->lpPalette[i].rgbRed;
      tail[2 + 3 * i] = d->lpPalette[i].rgbGreen;
      tail[3 + 3 * i] = d->lpPalette[i].rgbBlue;
    }
    if (!f.WriteAll(tail, 769)) return RASTER_EWRITE;
  }
  return RASTER_OK;
}

}  // namespace

int LoadPcxFromFile(const char16_t* path, RASTERDESC* desc, int* resolution, RasterProgress progress) {
  if (!desc) return RASTER_EBADDESC;
  // Zeroed before the file is opened, so a failed open leaves an empty descriptor rather than old
  // contents.
  std::memset(desc, 0, sizeof(*desc));
  return RasterDecodeFromFile(path, [&](RasterFile& f) { return Load(f, desc, resolution, progress); });
}

int SavePcxToFile(const char16_t* path, const BITMAPINFOHEADER* dib, const int* resolution, RasterProgress progress) {
  RASTERDESC d;
  RasterDescFromDib(dib, &d);
  RasterProgressState state(progress);
  if (dib) state.Begin(dib->biHeight);
  if (const int rc = RasterCheckDescAny(&d)) return rc;
  const int bits = RasterBits(&d);
  // The depth and size checks come before the file is touched, so an image that cannot be written
  // as PCX does not reach RasterEncodeToFile. Save relies on them for its 16-bit corner fields.
  if (bits != 1 && bits != 4 && bits != 8) return RASTER_EDEPTH;
  // The header's coordinates are 16-bit.
  if (d.nRight > 65535 || d.nBottom > 65535) return RASTER_EBADDESC;
  return RasterEncodeToFile(path, [&](RasterFile& f) { return Save(f, &d, resolution, state); });
}
