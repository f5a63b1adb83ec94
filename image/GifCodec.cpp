/*
 * Reads the first image of a GIF into a raster and writes a DIB region as a single-image GIF.
 * Loading runs HeaderScan, which only records offsets and sizes, then Decode and TablePalette,
 * which each seek to the recorded offsets because they share one stream. Saving pulls pixels from
 * PixelSource through Encode, which gathers the whole code stream in memory before WriteSubBlocks
 * frames it. Decoder and CodeWriter must widen their codes at the same step, and Interlace gives
 * both directions the same row order. The version and the pending comment set by SetGifVersion are
 * per-thread state that WriteGif reads.
 */
#include "image/GifCodec.h"

#include "image/RasterBits.h"
#include "image/RasterIo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// LZW codes have at most 12 bits, so codes 0 to 4095 exist and every code-indexed table has this
// size.
constexpr int kMaxCodes = 4096;

// Random access to a file through a small window.
class WindowReader {
public:
  explicit WindowReader(RasterStream* s) : m_s(s) {}
  // The window starts at the asked position, so forward scans cost one read per 4096 bytes, while
  // a step back before m_base reads again. Returns -1 past the end or on a failed seek. The stream
  // position moves as a side effect.
  int At(int64_t pos) {
    if (pos < m_base || pos >= m_base + m_len) {
      if (m_s->Seek(pos, RASTER_SEEK_SET) != pos) return -1;
      m_base = pos;
      m_len = m_s->Read(m_buf, sizeof(m_buf));
      if (m_len == 0) return -1;
    }
    return m_buf[pos - m_base];
  }
  // On failure the bytes before the gap are already in `out`; HeaderScan relies on this for
  // extensions near the end of the file.
  bool ReadAt(int64_t pos, uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) {
      const int b = At(pos + i);
      if (b < 0) return false;
      out[i] = static_cast<uint8_t>(b);
    }
    return true;
  }

private:
  RasterStream* m_s;
  uint8_t m_buf[4096];
  int64_t m_base = 0;
  int64_t m_len = 0;
};

// What a header scan finds.
struct Scan {
  GifInfo info{};
  // An offset of 0 means "not present" here and for the comment, which works because the 13-byte
  // file header comes before either.
  int64_t tableOffset = 0;
  int tableSize = 0;
  int64_t dataOffset = 0;
  int64_t commentOffset = 0;
};

// Offset after a chain of sub-blocks, or -1 when the chain runs past the end.
int64_t SkipSubBlocks(WindowReader& r, int64_t pos) {
  for (;;) {
    const int len = r.At(pos);
    if (len < 0) return -1;
    ++pos;
    if (len == 0) return pos;
    pos += len;
  }
}

// Walks the blocks up to the first image descriptor and, when a comment is wanted and none came
// before it, on through the rest of the file. Once `found` is set, the image's fields are frozen,
// so later images cannot change them.
int HeaderScan(RasterStream* s, Scan* scan, bool lookForComment) {
  *scan = Scan{};
  scan->info.transparentIndex = -1;
  WindowReader r(s);
  uint8_t head[13];
  if (!r.ReadAt(0, head, 13) || std::memcmp(head, "GIF", 3) != 0) return RASTER_EGIF;
  GifInfo& gi = scan->info;
  gi.version = (head[3] - '0') * 10 + (head[4] - '0');
  gi.colourResolution = ((head[10] >> 4) & 7) + 1;
  gi.tableBits = (head[10] & 7) + 1;
  int64_t pos = 13;
  if (head[10] & 0x80) {
    scan->tableOffset = 13;
    // Three bytes for each of 2^tableBits colours: a flag byte with low bits 7 gives tableBits 8
    // and 768 bytes.
    scan->tableSize = 3 << gi.tableBits;
    pos += scan->tableSize;
  }
  bool found = false;
  for (;;) {
    const int b = r.At(pos);
    if (b < 0) return found ? RASTER_OK : RASTER_EGIF;
    if (b == '!') {
      // Zero-filled because an extension may be shorter than 8 bytes at the end of the file; the
      // read's result is ignored and SkipSubBlocks decides whether the chain is complete.
      uint8_t ext[8] = {};
      r.ReadAt(pos, ext, 8);
      if (ext[1] == 0xFE) scan->commentOffset = pos;  // the last one met
      // ext[2] is the block length, bit 0 of ext[3] says that a transparent index is given, and
      // ext[6] holds it after the two delay bytes. Only a control block ahead of the first image
      // counts.
      if (ext[1] == 0xF9 && (ext[3] & 1) && !found) gi.transparentIndex = ext[6];
      // Skips the introducer and the label, so that the chain starts at its first length byte.
      pos = SkipSubBlocks(r, pos + 2);
      if (pos < 0) return RASTER_EGIF;
      if (found && scan->commentOffset) return RASTER_OK;
      continue;
    }
    if (b != ',') {
      ++pos;  // junk between blocks is skipped
      continue;
    }
    uint8_t desc[10];
    if (!r.ReadAt(pos, desc, 10)) return RASTER_EGIF;
    if (!found) {
      gi.width = desc[5] | (desc[6] << 8);
      gi.height = desc[7] | (desc[8] << 8);
      gi.interlaced = (desc[9] >> 6) & 1;
    }
    int64_t next = pos + 10;
    if (desc[9] & 0x80) {
      const int bits = (desc[9] & 7) + 1;
      // A local colour table replaces the global one for the first image; tables of later images
      // are only stepped over.
      if (!found) {
        gi.tableBits = bits;
        scan->tableOffset = next;
        scan->tableSize = 3 << bits;
      }
      next += 3 << bits;
    }
    const int minCode = r.At(next);
    if (minCode < 0) return RASTER_EGIF;
    if (!found) {
      gi.lzwMinCodeSize = minCode;
      scan->dataOffset = next + 1;
      gi.rasterDepth = gi.tableBits == 1 ? 1 : 8;
      found = true;
    }
    if (!lookForComment || scan->commentOffset) return RASTER_OK;
    pos = SkipSubBlocks(r, next + 1);
    // The image has been located by now, so a broken chain behind it only means that no comment
    // was found.
    if (pos < 0) return RASTER_OK;
  }
}

int ScanFile(const char16_t* path, RasterFile* f, Scan* scan, bool lookForComment) {
  if (!f->OpenRead(RasterPath(path))) return RASTER_EOPEN;
  return HeaderScan(f, scan, lookForComment);
}

// Returns the number of entries stored, 0 without a table, or RASTER_EGIF for a code size outside
// 1 to 8. A table cut short by the end of the file yields its whole entries. The file stores red,
// green, blue; RGBQUAD starts with blue.
int TablePalette(RasterStream* s, const Scan& scan, RGBQUAD* palette, int room) {
  if (scan.info.lzwMinCodeSize < 1 || scan.info.lzwMinCodeSize > 8) return RASTER_EGIF;
  const int n = std::min({scan.tableSize / 3, 256, room});
  uint8_t rgb[768];
  if (n <= 0) return 0;
  if (s->Seek(scan.tableOffset, RASTER_SEEK_SET) != scan.tableOffset) return 0;
  const int got = static_cast<int>(s->Read(rgb, static_cast<uint32_t>(3 * n))) / 3;
  for (int i = 0; i < got; ++i) palette[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
  return got;
}

// GIF row at sequence number s of an interlaced image of h rows.
struct Interlace {
  bool on = false;
  int start2 = 0, start3 = 0, start4 = 0;
  Interlace(bool interlaced, int h) : on(interlaced) {
    // The passes take rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then the odd rows. With h =
    // 10 the starts are 2, 3 and 5, so sequence 0 to 9 gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    start2 = (h + 7) / 8;
    start3 = start2 + (h + 3) / 8;
    start4 = start3 + (h + 1) / 4;
  }
  int Row(int s) const {
    if (!on) return s;
    if (s < start2) return s * 8;
    if (s < start3) return (s - start2) * 8 + 4;
    if (s < start4) return (s - start3) * 4 + 2;
    return (s - start4) * 2 + 1;
  }
};

// Image data bytes with the sub-block length bytes taken out.
class SubBlockReader {
public:
  // The stream must already be at the first length byte. Reading ahead in 64 KB pieces leaves the
  // stream position beyond the image data, so later users have to seek.
  explicit SubBlockReader(RasterStream* s) : m_s(s), m_buf(1 << 16) {}
  int Get() {
    // A zero length or the end of the file sets m_done, after which every call returns -1.
    while (m_left == 0) {
      if (m_done) return -1;
      const int len = Raw();
      if (len <= 0) {
        m_done = true;
        return -1;
      }
      m_left = len;
    }
    const int b = Raw();
    if (b < 0) {
      m_done = true;
      return -1;
    }
    --m_left;
    return b;
  }

private:
  int Raw() {
    if (m_pos == m_len) {
      m_len = m_s->Read(m_buf.data(), static_cast<uint32_t>(m_buf.size()));
      m_pos = 0;
      if (m_len == 0) return -1;
    }
    return m_buf[m_pos++];
  }
  RasterStream* m_s;
  std::vector<uint8_t> m_buf;
  size_t m_pos = 0, m_len = 0;
  int m_left = 0;
  bool m_done = false;
};

// LZW state: each code from firstFree up is a string held as the code of its prefix plus one last
// byte. The minimum code size must be 1 to 8, which LoadGifFromFile checks before Decode runs.
struct Decoder {
  int minSize = 0, clear = 0, end = 0, firstFree = 0, nextFree = 0;
  int width = 0, limit = 0, counter = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint8_t stack[kMaxCodes + 1];

  void ResetWidth() {
    width = minSize + 1;
    limit = 1 << width;
    // `counter` goes up with each code read, not with each table entry, so it matches CodeWriter's
    // count although the decoder's table is one entry behind.
    counter = firstFree;
  }
  // Next code, least significant bit first, or -1 when the data ends.
  int Code(SubBlockReader& in) {
    while (bitCount < width) {
      const int b = in.Get();
      if (b < 0) return -1;
      bits |= static_cast<uint32_t>(b) << bitCount;
      bitCount += 8;
    }
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bitCount -= width;
    if (code == clear) {
      ResetWidth();
    } else if (++counter > limit && width < 12) {
      // With minimum size 8, counting starts at 258 with 9 bits and limit 512; the 255th code
      // after a clear makes it 513 and the next code has 10 bits. At 12 bits the width stays until
      // a clear code.
      ++width;
      limit <<= 1;
    }
    return code;
  }
};

// Places finished GIF rows into the raster.
struct RowSink {
  RASTERDESC* d;
  int imageWidth, rowsToDecode, columns;
  Interlace lace;
  std::vector<uint8_t> row;
  int filled = 0, sequence = 0;
  bool oneBit;

  // Returns true when every row to decode is placed.
  bool Put(int value) {
    // One-bit rows are cleared after each use because pixels are only ORed in; any non-zero index
    // sets the bit.
    if (oneBit) {
      if (value) row[filled >> 3] |= static_cast<uint8_t>(0x80 >> (filled & 7));
    } else {
      row[filled] = static_cast<uint8_t>(value);
    }
    // Rows are gathered at full image width even when the region is narrower, since the code
    // stream runs on across row ends.
    if (++filled < imageWidth) return false;
    const int r = lace.Row(sequence);
    if (r < rowsToDecode) {
      BYTE* dst = RasterRow(d, d->nTop + r);
      if (oneBit) BitRowInsert(dst + d->nLeft / 8, row.data(), d->nLeft, columns);
      else std::memcpy(dst + d->nLeft, row.data(), columns);
    }
    std::fill(row.begin(), row.end(), 0);
    filled = 0;
    return ++sequence >= rowsToDecode;
  }
};

int Decode(RasterStream* s, const Scan& scan, RASTERDESC* d) {
  const GifInfo& gi = scan.info;
  if (gi.width <= 0 || gi.height <= 0) return RASTER_OK;
  auto dec = std::make_unique<Decoder>();
  dec->minSize = gi.lzwMinCodeSize;
  dec->clear = 1 << dec->minSize;
  dec->end = dec->clear + 1;
  dec->firstFree = dec->clear + 2;
  dec->nextFree = dec->firstFree;
  dec->ResetWidth();
  const bool oneBit = RasterBits(d) == 1;
  RowSink sink{d, gi.width, std::min(RasterRegionHeight(d), gi.height), std::min(RasterRegionWidth(d), gi.width),
               Interlace(gi.interlaced != 0, gi.height), std::vector<uint8_t>(oneBit ? (gi.width + 7) / 8 + 1 : gi.width),
               0, 0, oneBit};
  if (s->Seek(scan.dataOffset, RASTER_SEEK_SET) != scan.dataOffset) return RASTER_OK;
  SubBlockReader in(s);
  int prev = -1, firstByte = 0;
  for (;;) {
    int code = dec->Code(in);
    if (code < 0 || code == dec->end) return RASTER_OK;  // a stream cut short keeps the rows it gave
    if (code == dec->clear) {
      dec->nextFree = dec->firstFree;
      // Repeated clear codes are allowed. The first real code after them must be a plain pixel
      // value, as the table is empty, and it adds no entry because there is no previous string.
      do code = dec->Code(in);
      while (code == dec->clear);
      if (code < 0 || code == dec->end) return RASTER_OK;
      if (code > dec->clear) return RASTER_EGIF;
      prev = firstByte = code;
      if (sink.Put(code)) return RASTER_OK;
      continue;
    }
    if (code > dec->nextFree || (code == dec->nextFree && prev < 0)) return RASTER_EGIF;
    int sp = 0;
    int c = code;
    // A code not yet in the table can only be the entry about to be made: the previous string plus
    // its own first byte. After pixel 7, code 258 (minimum size 8) gives 7 7. The extra byte is
    // pushed first because the stack is emptied in reverse.
    if (code == dec->nextFree) {
      dec->stack[sp++] = static_cast<uint8_t>(firstByte);
      c = prev;
    }
    // Each prefix is a smaller code than its entry, so the walk ends at a plain pixel value, which
    // is the string's first byte.
    while (c >= dec->clear && sp < kMaxCodes) {
      dec->stack[sp++] = dec->suffix[c];
      c = dec->prefix[c];
    }
    dec->stack[sp++] = static_cast<uint8_t>(c);
    const int first = c;
    while (sp > 0)
      if (sink.Put(dec->stack[--sp])) return RASTER_OK;
    // A full table stops growing but stays in use until the next clear code.
    if (prev >= 0 && dec->nextFree < kMaxCodes) {
      dec->prefix[dec->nextFree] = static_cast<uint16_t>(prev);
      dec->suffix[dec->nextFree] = static_cast<uint8_t>(first);
      ++dec->nextFree;
    }
    prev = code;
    firstByte = first;
  }
}

thread_local std::string t_version = "87a";
// Set by SetGifVersion(89, ...) and reset once WriteGif has got past the comment, so a comment
// goes into one file, while the version stays for later ones.
thread_local bool t_commentOn = false;
thread_local std::string t_comment;

// Collects codes into little-endian bits and frames them into sub-blocks.
struct CodeWriter {
  int minSize, clear, firstFree;
  int width = 0, limit = 0, counter = 0;
  uint32_t bits = 0;
  int bitCount = 0;
  std::vector<uint8_t> bytes;

  CodeWriter(int size) : minSize(size), clear(1 << size), firstFree((1 << size) + 2) { Reset(); }
  void Reset() {
    width = minSize + 1;
    limit = 1 << width;
    counter = firstFree;
  }
  void Emit(int code) {
    bits |= static_cast<uint32_t>(code) << bitCount;
    bitCount += width;
    while (bitCount >= 8) {
      bytes.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      bitCount -= 8;
    }
    if (code == clear) Reset();
    else if (++counter > limit) {
      ++width;
      limit <<= 1;
    }
  }
  void Finish() {
    // The last partial byte goes out with its unused high bits zero.
    if (bitCount > 0) bytes.push_back(static_cast<uint8_t>(bits));
    bits = 0;
    bitCount = 0;
  }
};

// Trie of strings: first child and next sibling per code.
struct Trie {
  int16_t child[kMaxCodes];
  int16_t sibling[kMaxCodes];
  uint8_t byte[kMaxCodes];
  // `byte` needs no reset: it is read only for linked nodes, and linking a node writes it first.
  void Clear() {
    std::fill(std::begin(child), std::end(child), -1);
    std::fill(std::begin(sibling), std::end(sibling), -1);
  }
};

// Pixel source for the encoder: rows of the region, interlaced when asked.
struct PixelSource {
  const RASTERDESC* d;
  int width, height, bits;
  Interlace lace;
  int mask;  // indices beyond the file's table are cut to its size
  int x = 0, seq = 0;
  const BYTE* row = nullptr;

  int Next() {
    if (seq >= height) return -1;
    // The row pointer is fetched once per row and kept until x returns to 0; `seq` counts rows in
    // file order, which Interlace turns into region rows.
    if (x == 0) row = RasterRow(d, d->nTop + lace.Row(seq));
    const int col = d->nLeft + x;
    int v;
    // The leftmost pixel is in the highest bits: column 5 of a 1-bit row is bit 2 of byte 0, and
    // an even column of a 4-bit row is the high nibble.
    if (bits == 1) v = (row[col >> 3] >> (7 - (col & 7))) & 1;
    else if (bits == 4) v = (col & 1) ? row[col >> 1] & 15 : row[col >> 1] >> 4;
    else v = row[col];
    v &= mask;
    if (++x == width) {
      x = 0;
      ++seq;
    }
    return v;
  }
};

// Greedy LZW: `prefix` is the longest known string so far, extended while the trie has a matching
// child. Five pixels of value 7 at minimum size 8 give 256, 7, 258, 258, 257.
std::vector<uint8_t> Encode(PixelSource& px, int minSize) {
  auto trie = std::make_unique<Trie>();
  CodeWriter out(minSize);
  const int clear = 1 << minSize, end = clear + 1, firstFree = clear + 2;
  int nextFree = firstFree;
  trie->Clear();
  out.Emit(clear);
  int prefix = px.Next();
  if (prefix < 0) {
    out.Emit(end);
    out.Finish();
    return std::move(out.bytes);
  }
  for (int c = px.Next(); c >= 0; c = px.Next()) {
    int last = -1;
    int k = trie->child[prefix];
    while (k >= 0 && trie->byte[k] != c) {
      last = k;
      k = trie->sibling[k];
    }
    if (k >= 0) {
      prefix = k;
      continue;
    }
    trie->byte[nextFree] = static_cast<uint8_t>(c);
    // `last` is the end of the sibling list just searched, so the new node is appended there, or
    // becomes the first child when the list was empty.
    if (last >= 0) trie->sibling[last] = static_cast<int16_t>(nextFree);
    else if (trie->child[prefix] < 0) trie->child[prefix] = static_cast<int16_t>(nextFree);
    ++nextFree;
    out.Emit(prefix);
    prefix = c;
    // Code 4095 has just been assigned, so the table restarts. The pixel in `prefix` is not yet
    // written and becomes the first code after the clear.
    if (nextFree > kMaxCodes - 1) {
      out.Emit(clear);
      trie->Clear();
      nextFree = firstFree;
    }
  }
  out.Emit(prefix);
  out.Emit(end);
  out.Finish();
  return std::move(out.bytes);
}

// `blockMax` must be 1 to 255, as the length is one byte. The closing zero ends the chain and is
// written for empty data too.
bool WriteSubBlocks(RasterStream* f, const uint8_t* data, size_t n, size_t blockMax) {
  for (size_t pos = 0; pos < n; pos += blockMax) {
    const uint8_t len = static_cast<uint8_t>(std::min(blockMax, n - pos));
    if (!f->WriteAll(&len, 1) || !f->WriteAll(data + pos, len)) return false;
  }
  const uint8_t zero = 0;
  return f->WriteAll(&zero, 1);
}

int WriteGif(RasterStream* f, RASTERDESC* d, int flags, int transparentIndex) {
  const int dibBits = RasterBits(d);
  const int bits = dibBits == 1 ? 1 : (flags & GIF_16COLOUR) ? 4 : 8;
  const int width = RasterRegionWidth(d), height = RasterRegionHeight(d);
  std::vector<uint8_t> head = {'G', 'I', 'F'};
  // The control block carrying the transparent index belongs to GIF89a, so the flag overrides the
  // thread's version.
  const std::string version = (flags & GIF_TRANSPARENT) ? "89a" : t_version;
  head.insert(head.end(), version.begin(), version.end());
  // Sizes are little-endian: width 300 is written as 0x2C, 0x01. The flag byte announces a global
  // table of 2^bits colours, 0xF7 for 8 bits.
  head.insert(head.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                           uint8_t((bits - 1) | 0xF0), 0, 0});
  const int entries = 1 << bits;
  // The table must have exactly the announced size, so colours the DIB lacks are filled with
  // black.
  for (int i = 0; i < entries; ++i) {
    if (d->lpPalette && i < d->nColors) {
      const RGBQUAD& q = d->lpPalette[i];
      head.insert(head.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
    } else {
      head.insert(head.end(), {0, 0, 0});
    }
  }
  if (flags & GIF_TRANSPARENT) head.insert(head.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparentIndex), 0});
  head.insert(head.end(), {',', 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                           uint8_t(height >> 8), uint8_t((flags & GIF_INTERLACE) ? 0x40 : 0)});
  // GIF demands a minimum code size of at least 2, even for two colours; clear is then 4, end 5
  // and the first free code 6.
  const int minSize = bits == 1 ? 2 : bits;
  head.push_back(static_cast<uint8_t>(minSize));
  f->WriteAll(head.data(), static_cast<uint32_t>(head.size()));
  PixelSource px{d, width, height, dibBits, Interlace((flags & GIF_INTERLACE) != 0, height), (1 << bits) - 1};
  const std::vector<uint8_t> data = Encode(px, minSize);
  if (!WriteSubBlocks(f, data.data(), data.size(), 254)) return RASTER_EWRITE;
  // An empty comment is left out altogether. If the image data could not be written, the comment
  // stays pending for the thread's next file.
  if (t_commentOn && !t_comment.empty()) {
    const uint8_t intro[2] = {0x21, 0xFE};
    if (!f->WriteAll(intro, 2) ||
        !WriteSubBlocks(f, reinterpret_cast<const uint8_t*>(t_comment.data()), t_comment.size(), 255))
      return RASTER_EWRITE;
  }
  t_commentOn = false;
  t_comment.clear();
  const uint8_t trailer = ';';
  return f->WriteAll(&trailer, 1) ? RASTER_OK : RASTER_EWRITE;
}

}  // namespace

// `info` is written only on success and may be null, which leaves a plain check of the header.
int GetGifInfo(const char16_t* path, GifInfo* info) {
  RasterFile f;
  Scan scan;
  const int rc = ScanFile(path, &f, &scan, false);
  if (rc == RASTER_OK && info) *info = scan.info;
  return rc;
}

// `palette` needs room for 256 entries. Returns the number stored or an error code.
int ReadGifPalette(const char16_t* path, RGBQUAD* palette) {
  RasterFile f;
  Scan scan;
  if (const int rc = ScanFile(path, &f, &scan, false)) return rc;
  return TablePalette(&f, scan, palette, 256);
}

int LoadGifFromFile(const char16_t* path, RASTERDESC* desc, RasterProgress progress, COLORREF* transparent) {
  if (!desc) return RASTER_EBADDESC;
  const RasterDecodeShare share;
  std::memset(desc, 0, sizeof(*desc));
  RasterFile f;
  Scan scan;
  // Any scan failure, a malformed header included, comes back as RASTER_EOPEN here, whereas
  // GetGifInfo passes on the scan's own code.
  if (ScanFile(path, &f, &scan, false) != RASTER_OK) return RASTER_EOPEN;
  if (RasterCreateImage(desc, scan.info.width, scan.info.height, scan.info.rasterDepth) != RASTER_OK)
    return RASTER_ENOMEM;
  RasterProgressState state(progress);
  state.Begin(scan.info.height);
  if (const int rc = RasterCheckDescAny(desc)) return rc;
  if (scan.info.lzwMinCodeSize < 1 || scan.info.lzwMinCodeSize > 8) return RASTER_EGIF;
  int rc;
  try {
    rc = Decode(&f, scan, desc);
  } catch (const std::bad_alloc&) {
    rc = RASTER_ENOMEM;
  }
  if (rc != RASTER_OK) return rc;
  // The palette is read after the pixels, which is fine because TablePalette seeks for itself.
  // Without a usable table the image gets a grey palette.
  const int count = desc->lpPalette ? TablePalette(&f, scan, desc->lpPalette, DibColorCount(desc->lpHeader)) : 0;
  desc->nFlags &= ~RASTER_FLAG_GREY;
  if (count > 0) desc->nColors = count;
  else RasterSetGreyPalette(desc);
  RasterSyncSectionColors(desc);
  if (transparent) {
    // The index is checked against the colours really loaded. 0xFFFFFFFF cannot clash with a
    // colour, since RGB leaves the top byte zero.
    const int t = scan.info.transparentIndex;
    if (t >= 0 && t < desc->nColors) {
      const RGBQUAD& q = desc->lpPalette[t];
      *transparent = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    } else {
      *transparent = 0xFFFFFFFFu;
    }
  }
  return RASTER_OK;
}

int SaveGifToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int flags,
                  int transparentIndex) {
  RASTERDESC d;
  RasterDescFromDib(dib, &d);
  RasterProgressState state(progress);
  if (dib) state.Begin(dib->biHeight);
  if ((flags & GIF_TRANSPARENT) && (transparentIndex < 0 || transparentIndex > 255)) return RASTER_ERANGE;
  if (dib && dib->biBitCount == 4) flags |= GIF_16COLOUR;
  // Four-bit output masks indices with 15, so index 18 would turn into 2; palettes of more than 16
  // colours are therefore refused.
  if ((flags & GIF_16COLOUR) && d.nColors > 16) return RASTER_EBADDESC;
  if (const int rc = RasterCheckDescAny(&d)) return rc;
  if (RasterBits(&d) > 8) return RASTER_EDEPTH;
  // The file's 16-bit sizes hold at most 65535; wider regions are refused.
  if (RasterRegionWidth(&d) > 65535 || RasterRegionHeight(&d) > 65535) return RASTER_EBADDESC;
  return RasterEncodeToFile(path, [&](RasterFile& f) { return WriteGif(&f, &d, flags, transparentIndex); });
}

int GetGifComment(const char16_t* path, char* buffer, int size) {
  RasterFile f;
  Scan scan;
  if (const int rc = ScanFile(path, &f, &scan, true)) return rc;
  if (buffer && size > 0) buffer[0] = 0;
  if (!scan.commentOffset) return 0;
  WindowReader r(&f);
  int64_t pos = scan.commentOffset + 2;
  // One byte is kept for the terminator. Longer comments are cut at the cap, and the return value
  // is the cut length.
  const int cap = buffer ? std::max(0, size - 1) : 31999;
  int n = 0;
  for (;;) {
    // After this read `pos` is at the block's first data byte. Both the zero length and the end of
    // the file end the loop.
    const int len = r.At(pos++);
    if (len <= 0) break;
    for (int i = 0; i < len && n < cap; ++i) {
      const int b = r.At(pos + i);
      if (b < 0) break;
      if (buffer) buffer[n] = static_cast<char>(b);
      ++n;
    }
    pos += len;
  }
  if (buffer && size > 0) buffer[n] = 0;
  return n;
}

// Applies to the calling thread only. A null comment counts as empty, and any version other than
// 89 drops a comment still waiting.
void SetGifVersion(int version, const char* comment) {
  if (version == 89) {
    t_version = "89a";
    t_commentOn = true;
    t_comment = comment ? comment : "";
  } else {
    t_version = "87a";
    t_commentOn = false;
    t_comment.clear();
  }
}
