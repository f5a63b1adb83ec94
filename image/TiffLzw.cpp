/*
 * Packs bytes into TIFF LZW strips and unpacks them again, between memory buffers or between a
 * stream and the rows of a bitmap. Encoding pulls bytes through a callback into EncodeStrip, which
 * grows a string table and hands codes to CodePacker. Decoding cuts codes out of the bytes with
 * CodeReader and rebuilds the strings from a table of its own. Both directions run the same
 * CodeWidth, so they change the code width at the same code without any mark in the data.
 */
#include "image/TiffLzw.h"

#include "image/RasterBits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

constexpr int kClear = 256, kEnd = 257, kFirstFree = 258, kTableSize = 4096;

// The code width after each code: back to 9 bits at a clear code, one bit
// more one code before the table outgrows the width (TIFF's early change).
struct CodeWidth {
  // The counter follows the codes sent, not the table entries, so reader and writer agree although
  // the decoder's table lags one entry behind. After a clear, 254 codes bring it from 258 to 512
  // and the next code takes 10 bits; at 12 bits the width stays.
  int width = 9, limit = 512, counter = kFirstFree;
  void After(int code) {
    if (code == kClear) {
      width = 9;
      limit = 512;
      counter = kFirstFree;
    } else if (++counter >= limit && width < 12) {
      ++width;
      limit <<= 1;
    }
  }
};

// Packs codes most significant bit first.
struct CodePacker {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  CodeWidth w;

  void Emit(int code) {
    // At most 7 bits wait from the last call and a code adds at most 12, so 19 live bits fit the
    // 32. Older bits shift out at the top, and the byte cast drops them.
    bits = (bits << w.width) | static_cast<uint32_t>(code);
    count += w.width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(bits >> (count - 8)));
      count -= 8;
    }
    w.After(code);
  }
  void Finish() {
    if (count > 0) out.push_back(static_cast<uint8_t>(bits << (8 - count)));
    count = 0;
  }
};

// String table of the encoder: first child and next sibling per code.
struct EncodeTable {
  // -1 ends a list. The byte array needs no clearing, since a slot is reached only through these
  // links, and they are set after its byte.
  int16_t child[kTableSize];
  int16_t sibling[kTableSize];
  uint8_t byte[kTableSize];
  void Clear() {
    std::fill(std::begin(child), std::end(child), -1);
    std::fill(std::begin(sibling), std::end(sibling), -1);
  }
};

// Encodes a byte source (next() gives -1 at the end) into one strip.
std::vector<uint8_t> EncodeStrip(const std::function<int()>& next) {
  auto table = std::make_unique<EncodeTable>();
  CodePacker pack;
  table->Clear();
  pack.Emit(kClear);
  int nextFree = kFirstFree;
  int prefix = next();
  if (prefix < 0) {
    pack.Emit(kEnd);
    pack.Finish();
    return std::move(pack.out);
  }
  // prefix is the code of the longest string matched so far. Bytes 65 65 65 give: entry 258 for
  // the pair, code 65 sent, then the third byte matches 258, which goes out after the loop. The
  // codes are 256, 65, 258, 257.
  for (int c = next(); c >= 0; c = next()) {
    int last = -1, k = table->child[prefix];
    while (k >= 0 && table->byte[k] != c) {
      last = k;
      k = table->sibling[k];
    }
    if (k >= 0) {
      prefix = k;
      continue;
    }
    table->byte[nextFree] = static_cast<uint8_t>(c);
    if (last >= 0) table->sibling[last] = static_cast<int16_t>(nextFree);
    else table->child[prefix] = static_cast<int16_t>(nextFree);
    ++nextFree;
    pack.Emit(prefix);
    prefix = c;
    // Entry 4093 is the last one filled, so 12 bits are enough for the clear code too. The pending
    // prefix is a plain byte here and survives the reset of the table.
    if (nextFree > 4093) {
      pack.Emit(kClear);
      table->Clear();
      nextFree = kFirstFree;
    }
  }
  pack.Emit(prefix);
  pack.Emit(kEnd);
  pack.Finish();
  return std::move(pack.out);
}

// Reads codes most significant bit first (CodePacker in reverse). Next gives
// a code, or -1 when get() (a byte or -1) ends.
struct CodeReader {
  uint32_t bits = 0;
  int count = 0;
  CodeWidth w;

  template <class Get>
  int Next(Get& get) {
    while (count < w.width) {
      const int b = get();
      if (b < 0) return -1;
      bits = (bits << 8) | static_cast<uint32_t>(b);
      count += 8;
    }
    // Bits above count are leftovers of earlier codes, which the mask takes off.
    const int code = static_cast<int>((bits >> (count - w.width)) & ((1u << w.width) - 1));
    count -= w.width;
    w.After(code);
    return code;
  }
};

struct DecodeTable {
  uint16_t prefix[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t string[kTableSize + 1];
};

// Decodes codes from get() (a byte or -1), handing the bytes of each code's
// string to put(bytes, count) in order; put() returns false when no more
// bytes are wanted. 0 or -6.
template <class Get, class Put>
int DecodeStream(Get get, Put put) {
  auto t = std::make_unique_for_overwrite<DecodeTable>();
  CodeReader codes;
  int nextFree = kFirstFree, prev = -1, firstByte = 0;
  for (;;) {
    const int code = codes.Next(get);
    if (code < 0) return RASTER_OK;  // the data ended without an end code
    if (code == kClear) {
      nextFree = kFirstFree;
      prev = -1;
      continue;
    }
    if (code == kEnd) return RASTER_OK;
    // A code may be at most the entry about to be made, so unset table slots are not read. Right
    // after a clear prev is -1 and only a plain byte passes.
    if (code > nextFree || (code == nextFree && prev < 0)) return RASTER_EBADRLE;
    // The string is written back to front from its last byte; a code not yet
    // in the table is the previous string and that string's first byte.
    int c = code;
    uint8_t* end = t->string + kTableSize;
    uint8_t* at = end;
    if (code == nextFree) {
      *--at = static_cast<uint8_t>(firstByte);
      c = prev;
    }
    // A prefix is lower than the entry that holds it, so the walk ends at a plain byte, the first
    // of the string.
    while (c > kEnd) {
      *--at = t->suffix[c];
      c = t->prefix[c];
    }
    *--at = static_cast<uint8_t>(c);
    // The new entry is the previous string plus this string's first byte, which is known only now.
    // A full table stops growing, and its codes stay valid until a clear.
    if (prev >= 0 && nextFree < kTableSize) {
      t->prefix[nextFree] = static_cast<uint16_t>(prev);
      t->suffix[nextFree] = static_cast<uint8_t>(c);
      ++nextFree;
    }
    if (!put(at, static_cast<int>(end - at))) return RASTER_OK;
    prev = code;
    firstByte = c;
  }
}

// Turns the file's red-first pixels into the bitmap's blue-first ones by swapping bytes 0 and 2.
// Depths other than 24 and 32 bits pass unchanged.
void ConvertRow(uint8_t* row, const LzwStripInfo& info) {
  const int bpp = info.samples * info.bits;
  if (bpp == 24) {
    for (int x = 0; x < info.width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
  } else if (bpp == 32 && (info.pixelKind < 1 || info.pixelKind > 3)) {
    for (int x = 0; x < info.width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
  }
}

// Rows of one strip into consecutive stored rows starting at rowPtr, stepping
// down by the row length.
int DecodeIntoRows(RasterStream* file, int64_t byteCount, const LzwStripInfo& info, BYTE* rowPtr, ptrdiff_t step,
                   int* rowsDone, RasterProgressState* progress, int pictureRows) {
  const int rowBytes = info.RowBytes();
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 8);
  std::vector<uint8_t> in(64 * 1024);
  size_t pos = 0, len = 0;
  int64_t left = std::max<int64_t>(byteCount, 0);
  int filled = 0, rows = 0;
  // Refills the buffer without reading past byteCount, so decoding cannot run into what follows
  // the strip. An early end of the file looks like the end of the data.
  auto get = [&]() -> int {
    if (pos == len) {
      if (left <= 0) return -1;
      len = file->Read(in.data(), static_cast<uint32_t>(std::min<int64_t>(left, int64_t(in.size()))));
      pos = 0;
      if (len == 0) return -1;
      left -= static_cast<int64_t>(len);
    }
    return in[pos++];
  };
  // Strings ignore row borders, so they are cut here: with rows of 10 bytes and 8 waiting, a
  // 5-byte string gives 2 to this row and 3 to the next. A row reaches the bitmap only when full.
  auto put = [&](const uint8_t* bytes, int n) {
    while (n > 0) {
      const int take = std::min(n, rowBytes - filled);
      std::memcpy(row.data() + filled, bytes, static_cast<size_t>(take));
      filled += take;
      bytes += take;
      n -= take;
      if (filled < rowBytes) return true;
      ConvertRow(row.data(), info);
      std::memcpy(rowPtr, row.data(), rowBytes);
      rowPtr += step;
      filled = 0;
      ++*rowsDone;
      if (progress) progress->Row(*rowsDone, *rowsDone, pictureRows);
      if (++rows >= info.rows) return false;
    }
    return true;
  };
  // put checks the row count after it has stored a row, so zero rows must be turned away before.
  if (rowBytes <= 0 || info.rows <= 0) return RASTER_OK;
  return DecodeStream(get, put);
}

}  // namespace

std::vector<uint8_t> LzwEncodeBytes(const uint8_t* data, size_t n) {
  size_t i = 0;
  return EncodeStrip([&]() { return i < n ? data[i++] : -1; });
}

int LzwDecodeBytes(const uint8_t* data, size_t n, std::vector<uint8_t>* out, size_t limit) {
  size_t i = 0;
  out->clear();
  return DecodeStream([&]() { return i < n ? data[i++] : -1; },
                      [&](const uint8_t* bytes, int count) {
                        // Trims the last string to the room left. After a damaged code, the bytes
                        // decoded before it stay in out.
                        const size_t take = std::min(static_cast<size_t>(count), limit - out->size());
                        out->insert(out->end(), bytes, bytes + take);
                        return out->size() < limit;
                      });
}

size_t LzwDecodeBytesInto(const uint8_t* data, size_t n, uint8_t* out, size_t size) {
  // Every table string is a run of the output already written (the previous
  // code's string and the next byte), so a code keeps where that run starts
  // and its length, and decoding it is one copy.
  if (size == 0) return 0;
  auto start = std::make_unique_for_overwrite<size_t[]>(kTableSize);
  auto length = std::make_unique_for_overwrite<uint16_t[]>(kTableSize);
  size_t i = 0, filled = 0, prevStart = 0, prevLen = 0;
  auto get = [&]() -> int { return i < n ? data[i++] : -1; };
  CodeReader codes;
  int nextFree = kFirstFree, prev = -1;
  for (;;) {
    const int code = codes.Next(get);
    if (code < 0) return filled;  // the data ended without an end code
    if (code == kClear) {
      nextFree = kFirstFree;
      prev = -1;
      continue;
    }
    if (code == kEnd || code > nextFree || (code == nextFree && prev < 0)) return filled;
    const size_t at = filled;
    size_t len;
    if (code < 256) {
      out[at] = static_cast<uint8_t>(code);
      len = 1;
    } else if (code < nextFree) {
      len = length[code];
      std::memcpy(out + at, out + start[code], std::min(len, size - at));
    } else {
      // The code is the one being defined: the previous string plus its own first byte. After 65
      // at offset 0, code 258 copies one byte to offset 1 and out[0] to offset 2.
      len = prevLen + 1;
      std::memcpy(out + at, out + prevStart, std::min(prevLen, size - at));
      if (at + prevLen < size) out[at + prevLen] = out[prevStart];
    }
    // Leaving when the buffer is full keeps at below size for the next code, which the single-byte
    // store relies on.
    if (len >= size - at) return size;
    filled = at + len;
    if (prev >= 0 && nextFree < kTableSize) {
      start[nextFree] = prevStart;
      length[nextFree] = static_cast<uint16_t>(prevLen + 1);
      ++nextFree;
    }
    prev = code;
    prevStart = at;
    prevLen = len;
  }
}

int LzwEncodeStrips(RasterStream* file, const RASTERDESC* d, int stripBytes, std::vector<int64_t>* offsets,
                    RasterProgressState* progress) {
  const int bits = RasterBits(d);
  const int width = RasterRegionWidth(d), height = RasterRegionHeight(d);
  const int rowBytes = static_cast<int>((int64_t(width) * bits + 7) / 8);
  const int rowsPerStrip = std::max(1, stripBytes / std::max(1, rowBytes));
  offsets->clear();
  offsets->push_back(file->Tell());
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes) + 8);
  int y = 0;
  try {
    while (y < height) {
      const int stripEnd = std::min(height, y + rowsPerStrip);
      // Starting at the row's end makes the first call load a row. The callback also moves y on,
      // which is what ends the outer loop.
      int col = rowBytes;
      auto next = [&]() -> int {
        if (col == rowBytes) {
          if (y >= stripEnd) return -1;
          const BYTE* src = RasterRow(d, d->nTop + y) + static_cast<size_t>(d->nLeft) * bits / 8;
          std::memcpy(row.data(), src, rowBytes);
          if (bits == 24) SwapRgb24(row.data(), width);
          col = 0;
          ++y;
          if (progress) progress->Row(y, y, std::abs(d->lpHeader->biHeight));
        }
        return row[col++];
      };
      const std::vector<uint8_t> strip = EncodeStrip(next);
      if (!file->WriteAll(strip.data(), static_cast<uint32_t>(strip.size()))) return RASTER_EWRITE;
      offsets->push_back(file->Tell());
    }
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  return RASTER_OK;
}

int LzwDecodeStrips(RasterStream* file, RASTERDESC* d, const std::vector<int64_t>& offsets,
                    const std::vector<int64_t>& byteCounts, const LzwStripInfo& info, int rowsPerStrip,
                    RasterProgressState* progress) {
  const int height = RasterRegionHeight(d);
  const size_t strips = std::max<size_t>(1, std::min(offsets.size(), byteCounts.size()));
  int done = 0;
  try {
    for (size_t s = 0; s < strips && s < offsets.size() && done < height; ++s) {
      LzwStripInfo strip = info;
      // The last strip may be short: 10 rows at 4 per strip come as 4, 4 and 2. Without a
      // rowsPerStrip, one strip covers the region.
      strip.rows = std::min(rowsPerStrip > 0 ? rowsPerStrip : height, height - done);
      if (file->Seek(offsets[s], RASTER_SEEK_SET) != offsets[s]) break;
      BYTE* rowPtr = RasterRow(d, d->nTop + done) + static_cast<size_t>(d->nLeft) * RasterBits(d) / 8;
      // The next picture row lies one row length lower in memory, hence the negative step. done is
      // raised through the pointer and places the next strip.
      const int rc = DecodeIntoRows(file, byteCounts[s], strip, rowPtr, -static_cast<ptrdiff_t>(d->nRowBytes), &done,
                                    progress, std::abs(d->lpHeader->biHeight));
      if (rc != RASTER_OK) return rc;
    }
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  return RASTER_OK;
}

int LzwDecodeStrip(RasterStream* file, RASTERDESC* d, int64_t byteCount, const LzwStripInfo& info) {
  BYTE* rowPtr = d->lpBits + static_cast<size_t>(d->nBottom) * d->nRowBytes;
  int done = 0;
  LzwStripInfo strip = info;
  // Stored rows nBottom down to 0 are nBottom + 1 in number; more would step below lpBits.
  strip.rows = std::min(info.rows, d->nBottom + 1);
  try {
    return DecodeIntoRows(file, byteCount, strip, rowPtr, -static_cast<ptrdiff_t>(d->nRowBytes), &done, nullptr, 0);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
}
