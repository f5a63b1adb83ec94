/*
 * Reads TGA files into 8- or 24-bit images and writes 24-bit ones. Loading takes the header and
 * the file's tail, creates the image, then passes each line from LineReader to StoreLine and sets
 * the palette last. Saving writes a padded header, then the rows from the bottom up through a
 * buffer, packed by EncodeRow if asked, and ends with the footer. The two public functions prepare
 * the descriptor and run Load or Save inside the shared file helpers.
 */
#include "image/TgaCodec.h"

#include "image/RasterByteReader.h"
#include "image/RasterIo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

#pragma pack(push, 1)
// Filled straight from the file's bytes, so it must stay packed: mapFirst sits at offset 3, where
// normal alignment would insert a padding byte.
struct TgaHeader {
  uint8_t idLength, mapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t xOrigin, yOrigin, width, height;
  uint8_t depth, descriptor;
};
#pragma pack(pop)
static_assert(sizeof(TgaHeader) == 18);

const char kSignature[] = "TRUEVISION-XFILE";

// A stored pixel as blue, green, red (or the byte itself at 8 bits).
inline void ToBgr(const uint8_t* p, int bytes, uint8_t* out) {
  if (bytes == 2) {
    // Five bits per colour, the top bit ignored. Multiplying by 8 makes the brightest value 31 * 8
    // = 248, not 255.
    const int v = p[0] | (p[1] << 8);
    out[0] = static_cast<uint8_t>((v & 31) * 8);
    out[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
    out[2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
  } else {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
  }
}

// Reads one line of width pixels, plain or from run-length packets that may
// cross the line end.
struct LineReader {
  RasterByteReader& in;
  bool rle;
  int bytes;
  // Packet state outlives a call to Line, so one reader has to serve all lines of an image in file
  // order.
  int packetLeft = 0;
  bool packetRun = false;
  uint8_t runPixel[4] = {};

  bool Line(uint8_t* out, int width) {
    if (!rle) return in.Read(out, static_cast<size_t>(width) * bytes) == static_cast<size_t>(width) * bytes;
    for (int x = 0; x < width;) {
      if (packetLeft == 0) {
        const int h = in.Get();
        if (h < 0) return false;
        // The high bit marks a run and the low seven bits hold the count less one: 0x85 is a run
        // of 6 pixels.
        packetRun = (h & 0x80) != 0;
        packetLeft = (h & 0x7F) + 1;
        if (packetRun && in.Read(runPixel, bytes) != static_cast<size_t>(bytes)) return false;
      }
      if (packetRun) {
        std::memcpy(out + static_cast<size_t>(x) * bytes, runPixel, bytes);
      } else if (in.Read(out + static_cast<size_t>(x) * bytes, bytes) != static_cast<size_t>(bytes)) {
        return false;
      }
      --packetLeft;
      ++x;
    }
    return true;
  }
};

// Copies only the first `cols` pixels of a decoded line, starting at the region's left edge. 8-bit
// images take the bytes as they are; others get three bytes per pixel.
void StoreLine(const uint8_t* line, int bytes, int cols, RASTERDESC* d, BYTE* dst) {
  if (RasterBits(d) == 8) {
    std::memcpy(dst + d->nLeft, line, cols);
    return;
  }
  for (int x = 0; x < cols; ++x) ToBgr(line + static_cast<size_t>(x) * bytes, bytes, dst + 3 * (d->nLeft + x));
}

// Reads the colour map that follows the header and the id field. Whatever cannot supply one whole
// entry, including grey images, ends with the grey palette.
void SetPalette(RasterFile& f, const TgaHeader& h, RASTERDESC* d) {
  d->nFlags &= ~RASTER_FLAG_GREY;
  // Rounded up to whole bytes: 15-bit entries take 2, and 32-bit entries take 4, of which ToBgr
  // drops the last.
  const int entryBytes = (h.mapEntryBits + 7) / 8;
  const bool usable = (h.imageType & 7) == 1 && h.mapType != 0 && h.mapLength > 0 &&
                      (h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 || h.mapEntryBits == 32);
  int n = 0;
  if (usable) {
    const int count = std::min<int>(h.mapLength, 256);
    std::vector<uint8_t> raw(static_cast<size_t>(count) * entryBytes);
    const int64_t at = 18 + h.idLength;
    // A short read keeps just the complete entries, so `n` can be below `count`.
    if (f.Seek(at, RASTER_SEEK_SET) == at) n = static_cast<int>(f.Read(raw.data(), static_cast<uint32_t>(raw.size()))) / entryBytes;
    for (int i = 0; i < n; ++i) {
      uint8_t bgr[3];
      ToBgr(&raw[static_cast<size_t>(i) * entryBytes], entryBytes, bgr);
      d->lpPalette[i] = RGBQUAD{bgr[0], bgr[1], bgr[2], 0};
    }
  }
  if (n > 0) d->nColors = n;
  else RasterSetGreyPalette(d);
}

int Load(RasterFile& f, RASTERDESC* d, RasterProgress progress) {
  TgaHeader h{};
  f.Read(&h, sizeof(h));  // a short header reads as zeros
  char tail[18] = {};
  if (f.Seek(-18, RASTER_SEEK_END) >= 0) f.Read(tail, 18);
  // A type outside 1 to 11 gets past this point only if the file ends in the signature; the tests
  // on `kind` below still apply to it.
  if ((h.imageType == 0 || h.imageType > 11) && std::memcmp(tail, kSignature, 16) != 0) return RASTER_ETGA;
  if (RasterCreateImage(d, h.width, h.height, h.depth == 8 ? 8 : 24) != RASTER_OK) return RASTER_ENOMEM;
  RasterProgressState state(progress);
  state.Begin(h.height);
  if (const int rc = RasterCheckDesc(d)) return rc;
  const int rows = std::min<int>(RasterRegionHeight(d), h.height);
  const int cols = std::min<int>(RasterRegionWidth(d), h.width);
  // Run-length types are the plain ones plus 8, so the low three bits give the same kind for both:
  // 10 and 2 both give 2, true colour.
  const int kind = h.imageType & 7;
  // True colour needs the 24-bit image and the other kinds the 8-bit one, which rules out, for
  // example, colour-mapped files with 16-bit indexes.
  if (RasterBits(d) != (kind == 2 ? 24 : 8)) return RASTER_EDEPTH;
  if (kind == 0 || (kind & 4) || (h.descriptor & 0xC0)) return RASTER_ETGA;
  if (h.depth != 8 && h.depth != 16 && h.depth != 24 && h.depth != 32) return RASTER_ETGA;
  const int bytes = h.depth / 8;
  // Pixels follow the header, id and colour map: without an id, 256 entries of 24 bits put them at
  // 18 + 768 = 786.
  const int64_t dataAt = 18 + h.idLength + (h.mapType ? static_cast<int64_t>((h.mapEntryBits + 7) / 8) * h.mapLength : 0);
  if (f.Seek(dataAt, RASTER_SEEK_SET) != dataAt) return RASTER_OK;
  RasterByteReader in(&f, 0xFFFF0);
  LineReader reader{in, h.imageType >= 9, bytes};
  std::vector<uint8_t> line(static_cast<size_t>(h.width) * bytes);
  const bool topDown = (h.descriptor & 0x20) != 0;
  // A bottom-up file starts with the lowest row. If only 80 of 100 rows fit, the first 20 are
  // skipped, row 20 goes to y = 79 and row 99 to y = 0. Skipped rows are still decoded, because
  // packed lines have no fixed length to seek by.
  const int skip = topDown ? 0 : h.height - rows;
  const int fileRows = topDown ? rows : h.height;
  for (int k = 0; k < fileRows; ++k) {
    if (!reader.Line(line.data(), h.width)) break;  // a short file keeps the rows read
    if (k < skip) continue;
    const int done = k - skip;
    state.Row(rows - done, done, rows);
    const int y = topDown ? done : rows - 1 - done;
    StoreLine(line.data(), bytes, cols, d, RasterRow(d, d->nTop + y));
  }
  // Comes after the row loop because SetPalette moves the position of the file the reader is
  // drawing from.
  if (RasterBits(d) == 8) SetPalette(f, h, d);
  RasterSyncSectionColors(d);
  return RASTER_OK;
}

// Run-length packets of one row, chunk by chunk of at most 128 pixels.
void EncodeRow(const uint8_t* p, int width, std::vector<uint8_t>& out) {
  auto same = [&](int a, int b) { return std::memcmp(p + 3 * a, p + 3 * b, 3) == 0; };
  // 128 pixels are the most a packet's count can express. Starting afresh for each row also keeps
  // packets from crossing a row end.
  for (int start = 0; start < width; start += 128) {
    const int end = std::min(width, start + 128);
    std::vector<std::pair<int, int>> runs;  // first pixel, length
    for (int i = start; i < end;) {
      int j = i + 1;
      while (j < end && same(i, j)) ++j;
      runs.emplace_back(i, j - i);
      i = j;
    }
    std::vector<int> raw;
    auto flushRaw = [&] {
      if (raw.empty()) return;
      out.push_back(static_cast<uint8_t>(raw.size() - 1));
      for (int i : raw) out.insert(out.end(), p + 3 * i, p + 3 * i + 3);
      raw.clear();
    };
    for (size_t r = 0; r < runs.size(); ++r) {
      const auto [first, len] = runs[r];
      // A pair between two single pixels stays in the raw packet instead of breaking it up. A B B
      // C becomes one raw packet; A B B B C becomes raw, run, raw.
      const bool joinsRaw = len == 1 || (len == 2 && r > 0 && runs[r - 1].second == 1 && r + 1 < runs.size() &&
                                         runs[r + 1].second == 1);
      if (joinsRaw) {
        for (int i = 0; i < len; ++i) raw.push_back(first + i);
        continue;
      }
      flushRaw();
      // A run of 3 is written as 128 + 3 - 1 = 130, then its colour once.
      out.push_back(static_cast<uint8_t>(128 + len - 1));
      out.insert(out.end(), p + 3 * first, p + 3 * first + 3);
    }
    flushRaw();
  }
}

int Save(RasterFile& f, RASTERDESC* d, int rle, RasterProgressState& state) {
  const int width = RasterRegionWidth(d), height = RasterRegionHeight(d);
  uint8_t head[64] = {};
  TgaHeader h{};
  // 18 header bytes plus an id of 46 make the 64 bytes written below; the two sizes must change
  // together.
  h.idLength = 46;
  h.imageType = rle ? 10 : 2;
  h.width = static_cast<uint16_t>(width);
  h.height = static_cast<uint16_t>(height);
  h.depth = 24;
  std::memcpy(head, &h, 18);
  std::memcpy(head + 18, "Mardel Image", 12);
  if (!f.WriteAll(head, 64)) return RASTER_EWRITE;
  const size_t rowBytes = 3 * static_cast<size_t>(width);
  const size_t cap = 0xFFFF0 + (rle ? static_cast<size_t>(width) * 9 / 2 : 0);
  std::vector<uint8_t> buffer;
  buffer.reserve(cap);
  for (int k = 0; k < height; ++k) {
    state.Row(height - k, k, d->lpHeader->biHeight);
    // Starts at the bottom row, matching the descriptor left at 0, which Load reads as bottom-up.
    const BYTE* src = RasterRow(d, d->nBottom - k) + 3 * static_cast<size_t>(d->nLeft);
    if (rle) EncodeRow(src, width, buffer);
    else buffer.insert(buffer.end(), src, src + rowBytes);
    // Flushes when fewer than two plain rows of room are left, and after the last row. The inner
    // min keeps the unsigned subtraction from wrapping if the buffer has outgrown `cap`.
    if (cap - std::min(cap, buffer.size()) < rowBytes * 2 || k == height - 1) {
      if (!f.WriteAll(buffer.data(), static_cast<uint32_t>(buffer.size()))) return RASTER_EWRITE;
      buffer.clear();
    }
  }
  // Eight zero bytes, the 16 signature characters, a full stop and a closing zero make 26.
  uint8_t footer[26] = {};
  std::memcpy(footer + 8, kSignature, 16);
  footer[24] = '.';
  return f.WriteAll(footer, 26) ? RASTER_OK : RASTER_EWRITE;
}

}  // namespace

int LoadTgaFromFile(const char16_t* path, RASTERDESC* desc, RasterProgress progress) {
  if (!desc) return RASTER_EBADDESC;
  std::memset(desc, 0, sizeof(*desc));
  return RasterDecodeFromFile(path, [&](RasterFile& f) { return Load(f, desc, progress); });
}

int SaveTgaToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int rle) {
  RASTERDESC d;
  RasterDescFromDib(dib, &d);
  RasterProgressState state(progress);
  if (dib) state.Begin(dib->biHeight);
  if (const int rc = RasterCheckDesc(&d)) return rc;
  if (RasterBits(&d) != 24) return RASTER_EDEPTH;
  // The header stores both sizes in 16 bits; a width of 70000 would be written as 4464. The checks
  // run before RasterEncodeToFile, so a refused image does not touch the path.
  if (RasterRegionWidth(&d) > 65535 || RasterRegionHeight(&d) > 65535) return RASTER_EBADDESC;
  return RasterEncodeToFile(path, [&](RasterFile& f) { return Save(f, &d, rle, state); });
}
