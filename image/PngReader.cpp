// PNG decoder: every colour type and depth, Adam7 or not, into 1, 4, 8, 24 or
// 32-bit DIBs. Reads never pass the end of the source.
#include "image/PngCodec.h"
#include "image/PngFormat.h"
#include "image/RasterIo.h"
#include "util/HxEncoding.h"

#include <emmintrin.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using png::Be32;

// What the header and the side chunks said; a chunk that did not come leaves its fields zero. For
// colour type 3, trns[0] is the index of the palette entry with the lowest alpha and trnsLength is
// 1. For the other types trns holds 16-bit samples and trnsLength counts their bytes.
struct PngInfo {
  int width = 0, height = 0, depth = 0, dibBits = 0, colourType = 0, interlace = 0, combo = 0;
  int samples = 0, bitsPerPixel = 0;
  int64_t rowBytes = 0;
  bool trnsSeen = false;
  uint16_t trns[4] = {};
  int trnsLength = 0;
  bool bkgdSeen = false;
  uint16_t bkgd[4] = {};
  int bkgdLength = 0;
  uint32_t gamma = 0;
  uint32_t physX = 0, physY = 0;
  uint8_t physUnit = 0;
  uint8_t sbit[4] = {};
  int32_t offsX = 0, offsY = 0;
  uint8_t offsUnit = 0;
};

// Everything one scan finds, kept for the decode and the palette read.
struct Scan {
  PngInfo info;
  bool ihdrSeen = false;
  // Positions stay -1 until their chunk is met. Only the first IDAT is recorded, because Inflater
  // finds the following ones by reading on from there.
  int64_t idatPos = -1;
  uint32_t idatLength = 0;
  int64_t pltePos = -1;
  uint32_t plteLength = 0;
  const char* keyword = nullptr;  // tEXt keyword searched for, or null
  int64_t textPos = -1;
  uint32_t textLength = 0;
};

struct Combination {
  int colourType, depth, dibBits;
};
// The index into this table is PngInfo::combo, and StoreRow switches on it, so the order of the
// rows must stay in step with its cases. For example, colour type 2 at depth 16 is row 6 and
// becomes a 24-bit DIB.
const Combination kCombinations[15] = {
    {0, 1, 1},  {0, 2, 8},  {0, 4, 4},  {0, 8, 8},  {0, 16, 8},  {2, 8, 24}, {2, 16, 24}, {3, 1, 1},
    {3, 2, 8},  {3, 4, 4},  {3, 8, 8},  {4, 8, 16}, {4, 16, 8},  {6, 8, 32}, {6, 16, 32},
};

// Records the detail for the calling thread and gives the one result code shared by all format
// errors, so a caller can write return Fail(...).
int Fail(int detail) {
  png::SetDetail(detail);
  return RASTER_EPNG;
}

// Reads exactly n bytes and runs them through the CRC register.
bool ReadCrc(RasterStream* s, void* buf, uint32_t n, uLong* crc) {
  if (!s->ReadAll(buf, n)) return false;
  if (crc) *crc = crc32(*crc, static_cast<const Bytef*>(buf), n);
  return true;
}

// Reads the bytes instead of seeking over them, because the chunk's CRC covers them. A length of
// 10000 goes through as 4096, 4096 and 1808, so a large chunk needs no large buffer.
bool SkipCrc(RasterStream* s, uint32_t n, uLong* crc) {
  uint8_t buf[4096];
  while (n > 0) {
    const uint32_t k = std::min<uint32_t>(n, sizeof(buf));
    if (!ReadCrc(s, buf, k, crc)) return false;
    n -= k;
  }
  return true;
}

int HandleIhdr(RasterStream* s, uint32_t length, uLong* crc, Scan* scan) {
  if (length != 13) return Fail(PNG_D_IHDRLEN);
  uint8_t b[13];
  if (!ReadCrc(s, b, 13, crc)) return Fail(PNG_D_SHORT);
  const uint32_t w = Be32(b), h = Be32(b + 4);
  // Zero, and sizes beyond the format's 2^31 - 1, are no picture.
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return Fail(PNG_D_SIZE);
  const int depth = b[8], type = b[9];
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return Fail(PNG_D_DEPTH);
  if (type != 0 && type != 2 && type != 3 && type != 4 && type != 6) return Fail(PNG_D_COLOURTYPE);
  int combo = -1;
  for (int i = 0; i < 15; ++i)
    if (kCombinations[i].colourType == type && kCombinations[i].depth == depth) combo = i;
  // Depth and colour type can each be valid and still not go together: type 2 with depth 4 passes
  // both tests above but has no row in the table.
  if (combo < 0) return Fail(PNG_D_COMBINATION);
  if (b[12] > 1) return Fail(PNG_D_INTERLACE);
  if (b[10] != 0) return Fail(PNG_D_COMPRESSION);
  if (b[11] != 0) return Fail(PNG_D_FILTER);
  PngInfo& in = scan->info;
  in.width = static_cast<int>(w);
  in.height = static_cast<int>(h);
  in.depth = depth;
  in.colourType = type;
  in.combo = combo;
  in.dibBits = kCombinations[combo].dibBits;
  in.interlace = b[12];
  // Samples per pixel, indexed by colour type. The zeros at 1 and 5 are never used, since those
  // types were refused above.
  static const int kSamples[7] = {1, 0, 3, 1, 2, 0, 4};
  in.samples = kSamples[type];
  in.bitsPerPixel = in.samples * depth;
  // Rows are padded to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The product is taken
  // in 64 bits because a width near 2^31 times up to 64 bits per pixel does not fit in an int.
  in.rowBytes = (static_cast<int64_t>(in.width) * in.bitsPerPixel + 7) / 8;
  scan->ihdrSeen = true;
  return RASTER_OK;
}

int HandleTrns(RasterStream* s, uint32_t length, uLong* crc, Scan* scan) {
  PngInfo& in = scan->info;
  // A repeated or overlong chunk is read past for its CRC but not used, so the first one with
  // content wins and b cannot overflow.
  if (in.trnsSeen || length > 256) return SkipCrc(s, length, crc) ? RASTER_OK : Fail(PNG_D_SHORT);
  uint8_t b[256];
  if (!ReadCrc(s, b, length, crc)) return Fail(PNG_D_SHORT);
  if (in.colourType == 3) {
    if (length == 0) return RASTER_OK;
    // The DIB side takes a single transparent index, so the alphas are reduced to the position of
    // the smallest. Alphas 255, 0, 128, 0 give index 1: the strict comparison keeps the first of
    // equals.
    int best = 0;
    for (uint32_t i = 1; i < length; ++i)
      if (b[i] < b[best]) best = static_cast<int>(i);
    in.trns[0] = static_cast<uint16_t>(best);
    in.trnsLength = 1;
  } else {
    // Up to three big-endian samples, one for grey and three for RGB. An odd last byte is dropped:
    // length 5 gives two samples and a trnsLength of 4.
    const uint32_t n = std::min<uint32_t>(length, 6) / 2;
    for (uint32_t i = 0; i < n; ++i) in.trns[i] = static_cast<uint16_t>((b[2 * i] << 8) | b[2 * i + 1]);
    in.trnsLength = static_cast<int>(2 * n);
  }
  in.trnsSeen = true;
  return RASTER_OK;
}

int HandleBkgd(RasterStream* s, uint32_t length, uLong* crc, Scan* scan) {
  PngInfo& in = scan->info;
  // The limit of 6 bytes is three 16-bit samples, the size of b. A second bKGD is checked against
  // its CRC and otherwise ignored.
  if (in.bkgdSeen || length > 6) return SkipCrc(s, length, crc) ? RASTER_OK : Fail(PNG_D_SHORT);
  uint8_t b[6];
  if (!ReadCrc(s, b, length, crc)) return Fail(PNG_D_SHORT);
  if (in.colourType == 3) {
    for (uint32_t i = 0; i < length && i < 4; ++i) in.bkgd[i] = b[i];  // a palette index is one byte
  } else {
    for (uint32_t i = 0; i < length / 2; ++i) in.bkgd[i] = static_cast<uint16_t>((b[2 * i] << 8) | b[2 * i + 1]);
  }
  in.bkgdLength = static_cast<int>(length);
  in.bkgdSeen = true;
  return RASTER_OK;
}

// The fixed-size chunks read their size whatever the length says; a chunk of
// another length then fails the CRC comparison.
int HandleFixed(RasterStream* s, const char* type, uLong* crc, Scan* scan) {
  PngInfo& in = scan->info;
  uint8_t b[9];
  if (!std::memcmp(type, "gAMA", 4)) {
    if (!ReadCrc(s, b, 4, crc)) return Fail(PNG_D_SHORT);
    in.gamma = Be32(b);
  } else if (!std::memcmp(type, "pHYs", 4)) {
    if (!ReadCrc(s, b, 9, crc)) return Fail(PNG_D_SHORT);
    in.physX = Be32(b);
    in.physY = Be32(b + 4);
    in.physUnit = b[8];
  } else if (!std::memcmp(type, "oFFs", 4)) {
    if (!ReadCrc(s, b, 9, crc)) return Fail(PNG_D_SHORT);
    in.offsX = static_cast<int32_t>(Be32(b));
    in.offsY = static_cast<int32_t>(Be32(b + 4));
    in.offsUnit = b[8];
  } else {  // sBIT
    // Palette pictures carry three values, for the palette's red, green and blue; others carry one
    // per sample. The clamp keeps the read within sbit's four bytes, and at one byte when no
    // header has set samples yet.
    const uint32_t n = in.colourType == 3 ? 3 : static_cast<uint32_t>(std::clamp(in.samples, 1, 4));
    if (!ReadCrc(s, in.sbit, n, crc)) return Fail(PNG_D_SHORT);
  }
  return RASTER_OK;
}

// tEXt: keyword, zero, text. Only the keyword is held in memory; the text's
// place is remembered when the keyword is the one searched for.
int HandleText(RasterStream* s, uint32_t length, uLong* crc, Scan* scan) {
  // Taken before anything is read, so it is the position of the chunk's first data byte, which the
  // text's place is computed from.
  const int64_t start = s->Tell();
  uint8_t head[80];
  const uint32_t n = std::min<uint32_t>(length, sizeof(head));
  if (!ReadCrc(s, head, n, crc)) return Fail(PNG_D_SHORT);
  const auto* zero = static_cast<const uint8_t*>(std::memchr(head, 0, n));
  if (zero && scan->textPos < 0 && start >= 0) {
    const size_t k = static_cast<size_t>(zero - head);
    // Comparing the lengths first stops a mere prefix from matching. With the keyword Title at
    // data position 100 in a chunk of 11 bytes, k is 5, the text starts at 106 and is 11 - 5 - 1 =
    // 5 bytes long. Once textPos is set, later chunks with the same keyword are passed over.
    if (std::strlen(scan->keyword) == k && std::memcmp(head, scan->keyword, k) == 0) {
      scan->textPos = start + static_cast<int64_t>(k) + 1;
      scan->textLength = length - static_cast<uint32_t>(k) - 1;
    }
  }
  return SkipCrc(s, length - n, crc) ? RASTER_OK : Fail(PNG_D_SHORT);
}

// The chunk scan: signature, then chunks up to IEND.
int ScanChunks(RasterStream* s, Scan* scan) {
  // Clears the detail of an earlier call on this thread, so GetPngError speaks of this scan.
  png::SetDetail(0);
  uint8_t sig[8];
  if (!s->ReadAll(sig, 8)) return Fail(PNG_D_SHORT);
  if (std::memcmp(sig, png::kSignature, 8) != 0) return Fail(PNG_D_SIGNATURE);
  for (;;) {
    uint8_t head[8];
    if (!s->ReadAll(head, 8)) return Fail(PNG_D_SHORT);
    const uint32_t length = Be32(head);
    const char* type = reinterpret_cast<const char*>(head + 4);
    // A chunk's CRC covers its type and data but not its length, so the register starts with the
    // four type bytes and the handlers carry it on.
    uLong crc = crc32(0L, head + 4, 4);
    auto is = [&](const char* t) { return std::memcmp(type, t, 4) == 0; };
    int rc = RASTER_OK;
    if (is("IEND")) {
      break;
    } else if (is("IHDR")) {
      rc = HandleIhdr(s, length, &crc, scan);
    } else if (is("IDAT")) {
      if (scan->idatPos < 0) {
        scan->idatPos = s->Tell();
        scan->idatLength = length;
      }
      // Image data is skipped by a seek and its CRC is not compared below; Inflater checks it
      // while decoding. Calls that only want the header or the palette thus never read the pixels.
      if (s->Seek(length, RASTER_SEEK_CUR) < 0) rc = Fail(PNG_D_SHORT);
    } else if (is("PLTE")) {
      if (scan->pltePos < 0) {
        scan->pltePos = s->Tell();
        scan->plteLength = length;
      }
      if (!SkipCrc(s, length, &crc)) rc = Fail(PNG_D_SHORT);
    } else if (is("tRNS")) {
      rc = HandleTrns(s, length, &crc, scan);
    } else if (is("bKGD")) {
      rc = HandleBkgd(s, length, &crc, scan);
    } else if (is("gAMA") || is("pHYs") || is("oFFs") || is("sBIT")) {
      rc = HandleFixed(s, type, &crc, scan);
    } else if (is("tEXt") && scan->keyword) {
      // Without a keyword to look for, text chunks fall to the next branch and are only checked
      // against their CRC.
      rc = HandleText(s, length, &crc, scan);
    } else if (is("tEXt") || (head[4] & 0x20)) {
      if (!SkipCrc(s, length, &crc)) rc = Fail(PNG_D_SHORT);
    } else {
      // Bit 5 of the first type letter, its lower case, marks a chunk a decoder may ignore. An
      // unknown type with a capital first letter is needed to read the picture, so the scan stops.
      rc = Fail(PNG_D_CRITICAL);
    }
    if (rc != RASTER_OK) return rc;
    uint8_t stored[4];
    if (!s->ReadAll(stored, 4)) return Fail(PNG_D_SHORT);
    if (!is("IDAT") && Be32(stored) != static_cast<uint32_t>(crc)) return Fail(PNG_D_CRC);
  }
  // A file without a header or without image data has nothing to decode.
  if (!scan->ihdrSeen) return Fail(PNG_D_SIZE);
  return RASTER_OK;
}

// Feeds the IDAT chunks to inflate, checking each finished chunk's CRC.
struct Inflater {
  // DecodeImage must set s, idatLeft and crc and place the stream at the first IDAT's data before
  // the first Row. The flag open is set only after inflateInit2 succeeded, so the destructor ends
  // just a stream that was begun.
  RasterStream* s = nullptr;
  z_stream z{};
  bool open = false;
  uint8_t in[8192];
  uint32_t idatLeft = 0;
  uLong crc = 0;
  bool otherChunk = false;

  ~Inflater() {
    if (open) inflateEnd(&z);
  }

  int Refill() {
    // A finished chunk is followed by its CRC and then the next chunk's head. The loop also passes
    // over IDAT chunks of length zero. Any other type sets otherChunk, which ends the supply for
    // good.
    while (idatLeft == 0 && !otherChunk) {
      uint8_t b[8];
      if (!s->ReadAll(b, 4)) return PNG_D_SHORT;
      if (Be32(b) != static_cast<uint32_t>(crc)) return PNG_D_CRC;
      if (!s->ReadAll(b, 8)) return PNG_D_SHORT;
      if (std::memcmp(b + 4, "IDAT", 4) == 0) {
        idatLeft = Be32(b);
        crc = crc32(0L, b + 4, 4);
      } else {
        otherChunk = true;
      }
    }
    // No data is left, but that is not yet an error: inflate may still hold output, so Row decides
    // once inflate can make no progress.
    if (idatLeft == 0) return 0;
    const uint32_t n = std::min<uint32_t>(sizeof(in), idatLeft);
    if (!ReadCrc(s, in, n, &crc)) return PNG_D_SHORT;
    idatLeft -= n;
    z.next_in = in;
    z.avail_in = n;
    return 0;
  }

  // Inflates exactly n bytes (filter byte and row) into out; 0 or a detail code.
  int Row(uint8_t* out, size_t n) {
    // Input left over from one row stays in z for the next, as rows and IDAT chunks do not end at
    // the same places.
    z.next_out = out;
    z.avail_out = static_cast<uInt>(n);
    while (z.avail_out > 0) {
      if (z.avail_in == 0)
        if (const int detail = Refill()) return detail;
      const int rc = inflate(&z, Z_PARTIAL_FLUSH);
      if (rc == Z_STREAM_END) {
        // The stream may end only when this row is full and the current chunk is used up; an end
        // in mid-row or with bytes left over is an error.
        if (z.avail_out != 0 || z.avail_in != 0 || idatLeft != 0) return PNG_D_STREAMEND;
        break;
      }
      // Z_BUF_ERROR alone only means that more input is wanted. It is final when the buffer and
      // the chunk are empty and no further IDAT follows; without this test the loop would never
      // end on a cut-off stream.
      if (rc == Z_BUF_ERROR && z.avail_in == 0 && idatLeft == 0 && otherChunk) return PNG_D_ZERROR;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return PNG_D_ZERROR;
    }
    return 0;
  }
};

// Samples are packed from the high bit down. For k = 5 at depth 2 the bit offset is 10, so byte 1
// is shifted right by 8 - 2 - 2 = 4 and masked with 3. Depths 1, 2 and 4 never straddle two bytes.
inline int SubSample(const uint8_t* row, int k, int depth) {
  const int bit = k * depth;
  return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
}

// Takes red, green, blue and stores blue, green, red, alpha. An alpha of 15 turns the colour to
// grey 254 and stays 15; at 16 the colour is kept.
inline void PutAlphaRule(uint8_t* d, int r, int g, int b, int a) {
  if (a < 16) r = g = b = 254;
  d[0] = uint8_t(b);
  d[1] = uint8_t(g);
  d[2] = uint8_t(r);
  d[3] = uint8_t(a);
}

// A whole row of 8-bit RGBA pixels into BGRA with the alpha rule, four pixels
// at a time (each pixel one 32-bit lane: red and blue swap places, and a
// pixel fainter than 16 keeps its alpha over grey 254).
void StoreRgbaRow(const uint8_t* src, int width, uint8_t* dst) {
  const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), lowByte = _mm_set1_epi32(0xFF);
  const __m128i alphaOnly = _mm_set1_epi32(static_cast<int>(0xFF000000u)), grey = _mm_set1_epi32(0x00FEFEFE);
  const __m128i faint = _mm_set1_epi32(16);
  int k = 0;
  for (; k + 4 <= width; k += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * k));
    // On the little-endian lane the pixel R 11, G 22, B 33, A FF (hex) reads FF332211. Green and
    // alpha stay, the low byte moves up 16 bits and the third byte moves down, giving FF112233,
    // which is stored as 33 22 11 FF.
    const __m128i swapped = _mm_or_si128(_mm_and_si128(v, greenAlpha),
                                         _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, lowByte), 16),
                                                      _mm_and_si128(_mm_srli_epi32(v, 16), lowByte)));
    // After the shift the lane holds alpha alone, 0 to 255, so the signed comparison is right.
    const __m128i isFaint = _mm_cmplt_epi32(_mm_srli_epi32(v, 24), faint);
    const __m128i ruled = _mm_or_si128(_mm_and_si128(v, alphaOnly), grey);
    const __m128i out = _mm_or_si128(_mm_and_si128(isFaint, ruled), _mm_andnot_si128(isFaint, swapped));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * k), out);
  }
  // The last one to three pixels go singly, so neither row is touched past its end; the result
  // must match the vector path above.
  for (; k < width; ++k) {
    const uint8_t* p = src + 4 * k;
    PutAlphaRule(dst + 4 * k, p[0], p[1], p[2], p[3]);
  }
}

// Stores one unfiltered PNG row into the DIB row at the pass's columns.
void StoreRow(const PngInfo& in, const uint8_t* src, int passWidth, const png::Pass& pass, uint8_t* dst) {
  // Pixel k of the pass lands in column c0 + k * cs. A step of 1 occurs without interlace and in
  // the last Adam7 pass, both starting at column 0, which is why such rows can be copied whole.
  const int c0 = pass.colStart, cs = pass.colStep;
  switch (in.combo) {
    case 0:
    case 7:  // 1-bit samples into a 1-bit DIB
      for (int k = 0; k < passWidth; ++k) {
        const int col = c0 + k * cs;
        const uint8_t mask = uint8_t(0x80 >> (col & 7));
        // Setting or clearing one bit at a time leaves the neighbours alone, which earlier passes
        // may already have stored in the same byte.
        if (SubSample(src, k, 1)) dst[col >> 3] |= mask;
        else dst[col >> 3] &= uint8_t(~mask);
      }
      break;
    case 1:
    case 8:
      for (int k = 0; k < passWidth; ++k) {
        const int v = SubSample(src, k, 2);
        // Grey samples 0 to 3 spread over 0 to 255, so 2 becomes 170; palette indices must stay as
        // they are.
        dst[c0 + k * cs] = uint8_t(in.combo == 1 ? v * 85 : v);
      }
      break;
    case 2:
    case 9:
      if (cs == 1) {
        // Two pixels a byte, rounded up: 5 pixels copy 3 bytes.
        std::memcpy(dst, src, (passWidth + 1) / 2);
        break;
      }
      for (int k = 0; k < passWidth; ++k) {
        const int col = c0 + k * cs;
        const int v = SubSample(src, k, 4);
        uint8_t& b = dst[col >> 1];
        // Even columns are the high half of the byte, odd ones the low half; the other half is
        // kept for the pixel of another pass.
        b = (col & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
      }
      break;
    case 3:
    case 10:
      if (cs == 1) std::memcpy(dst, src, passWidth);
      else
        for (int k = 0; k < passWidth; ++k) dst[c0 + k * cs] = src[k];
      break;
    case 4:  // grey 16: high byte
      for (int k = 0; k < passWidth; ++k) dst[c0 + k * cs] = src[2 * k];
      break;
    case 12:  // grey and alpha 16: high byte of the grey sample
      for (int k = 0; k < passWidth; ++k) dst[c0 + k * cs] = src[4 * k];
      break;
    case 5:
    case 6: {
      if (in.combo == 5 && cs == 1) {  // a whole 8-bit RGB row
        for (int k = 0; k < passWidth; ++k) {
          const uint8_t* s = src + 3 * k;
          uint8_t* d = dst + 3 * k;
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        }
        break;
      }
      // w is the bytes per sample. PNG stores 16-bit samples high byte first, so offsets 0, 2 and
      // 4 pick the high bytes and the low ones are dropped.
      const int step = in.combo == 5 ? 3 : 6, w = in.combo == 5 ? 1 : 2;
      for (int k = 0; k < passWidth; ++k) {
        const uint8_t* s = src + step * k;
        uint8_t* d = dst + 3 * (c0 + k * cs);
        d[0] = s[2 * w];
        d[1] = s[w];
        d[2] = s[0];
      }
      break;
    }
    case 11:  // grey and alpha 8 straight into the 32-bit result, no alpha rule
      for (int k = 0; k < passWidth; ++k) {
        uint8_t* d = dst + 4 * (c0 + k * cs);
        d[0] = d[1] = d[2] = src[2 * k];
        d[3] = src[2 * k + 1];
      }
      break;
    case 13:
      if (cs == 1) {
        StoreRgbaRow(src, passWidth, dst);
        break;
      }
      for (int k = 0; k < passWidth; ++k) {
        const uint8_t* s = src + 4 * k;
        PutAlphaRule(dst + 4 * (c0 + k * cs), s[0], s[1], s[2], s[3]);
      }
      break;
    case 14:
      for (int k = 0; k < passWidth; ++k) {
        const uint8_t* s = src + 8 * k;
        PutAlphaRule(dst + 4 * (c0 + k * cs), s[0], s[2], s[4], s[6]);
      }
      break;
  }
}

// Bit 31 says that a tRNS value was found, so palette index 0 can be told from none at all. An
// 8-bit RGB colour of 255, 0, 16 gives 0x80FF0010; palette index 3 gives 0x80000003.
uint32_t TransparencyResult(const PngInfo& in, int dibBits) {
  if (!in.trnsSeen) return 0;
  if (dibBits > 8)
    return 0x80000000u | ((in.trns[0] & 0xFFu) << 16) | ((in.trns[1] & 0xFFu) << 8) | (in.trns[2] & 0xFFu);
  return 0x80000000u | (in.trns[0] & 0xFFu);
}

int DecodeImage(RasterStream* s, const Scan& scan, RASTERDESC* d, RasterProgressState& progress) {
  const PngInfo& in = scan.info;
  if (scan.idatPos < 0) return Fail(PNG_D_SHORT);
  auto inflater = std::make_unique<Inflater>();
  Inflater& z = *inflater;
  z.s = s;
  if (inflateInit2(&z.z, 15) != Z_OK) return Fail(PNG_D_ZSETUP);
  z.open = true;
  // One byte more than the widest row, for the filter type in front; narrower Adam7 rows use only
  // the start of the buffers.
  std::vector<uint8_t> row(static_cast<size_t>(in.rowBytes) + 1), prior(static_cast<size_t>(in.rowBytes) + 1);
  if (s->Seek(scan.idatPos, RASTER_SEEK_SET) != scan.idatPos) return Fail(PNG_D_SHORT);
  z.idatLeft = scan.idatLength;
  z.crc = crc32(0L, reinterpret_cast<const Bytef*>("IDAT"), 4);
  // The filters look back by whole bytes, at least one: 4-bit grey gives 0 and is raised to 1,
  // 16-bit RGBA gives 8.
  const int bpp = std::max(1, in.bitsPerPixel / 8);
  const int passes = in.interlace ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const png::Pass& pass = in.interlace ? png::kAdam7[p] : png::kNoInterlace;
    const int passWidth = png::PassWidth(pass, in.width);
    const size_t n = static_cast<size_t>((static_cast<int64_t>(passWidth) * in.bitsPerPixel + 7) / 8);
    // Each pass is filtered as a picture of its own, so its first row must see zeros above it and
    // not the last row of the pass before.
    std::fill(prior.begin(), prior.end(), 0);
    for (int i = 0; i < in.height; ++i) {
      progress.Row(i, i + in.height * p, in.height * passes);
      // A pass without columns has no rows in the stream, not even filter bytes. In a picture 4
      // wide the second pass starts at column 4 and is empty; reading for it would put all later
      // rows out of step.
      if (passWidth == 0 || !png::RowInPass(pass, i)) continue;
      if (const int detail = z.Row(row.data(), n + 1)) return Fail(detail);
      png::Unfilter(row.data(), prior.data() + 1, n, bpp);
      StoreRow(in, row.data() + 1, passWidth, pass, RasterRow(d, i));
      // The row just unfiltered becomes the one above for the next; swapping vectors exchanges
      // their buffers without copying pixels.
      std::swap(row, prior);
    }
  }
  return RASTER_OK;
}

// PLTE entries at the remembered position; their number, or 0.
int ReadPalette(RasterStream* s, const Scan& scan, RASTERDESC* d) {
  // The 0 returned here and on a failed read makes ReadPng fall back to a grey palette rather than
  // refuse the picture.
  if (scan.info.colourType != 3 || scan.pltePos < 0 || !d->lpPalette) return 0;
  const int n = static_cast<int>(std::min<uint32_t>(scan.plteLength / 3, 256));
  const int room = DibColorCount(d->lpHeader);
  // Bounded by the entries in the chunk, by 256 and by the colours the DIB has room for, so
  // neither rgb nor lpPalette is overrun.
  const int count = std::min(n, room);
  uint8_t rgb[768];
  if (s->Seek(scan.pltePos, RASTER_SEEK_SET) != scan.pltePos || !s->ReadAll(rgb, static_cast<uint32_t>(3 * count)))
    return 0;
  // PNG gives red, green, blue; RGBQUAD starts with blue.
  for (int i = 0; i < count; ++i) d->lpPalette[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
  return count;
}

// Scans the whole file first, then creates the DIB, decodes, and reads the palette last by seeking
// back. The stream must therefore be able to seek. A broken side chunk is found before any image
// is created.
int ReadPng(RasterStream* s, RASTERDESC* d, uint32_t* transparency, RasterProgress progressFn) {
  const RasterDecodeShare share;
  if (transparency) *transparency = 0;
  Scan scan;
  if (const int rc = ScanChunks(s, &scan)) return rc;
  const PngInfo& in = scan.info;
  // Grey and alpha 8 goes straight into a 32-bit DIB as (g, g, g, a).
  const int bits = in.combo == 11 ? 32 : in.dibBits;
  if (transparency) *transparency = TransparencyResult(in, in.dibBits);
  if (RasterCreateImage(d, in.width, in.height, bits) != RASTER_OK) return RASTER_ENOMEM;
  RasterProgressState progress(progressFn);
  progress.Begin(in.height);
  int rc;
  // The row buffers and the Inflater are allocated inside DecodeImage; running out of memory there
  // becomes a result code instead of an exception to the caller.
  try {
    rc = DecodeImage(s, scan, d, progress);
  } catch (const std::bad_alloc&) {
    rc = RASTER_ENOMEM;
  }
  if (rc != RASTER_OK) return rc;
  if (in.combo == 11) {
    d->lpPalette = nullptr;
    d->nColors = 0;
    d->nFlags = 0;
  } else if (bits <= 8) {
    const int count = ReadPalette(s, scan, d);
    d->nFlags &= ~RASTER_FLAG_GREY;
    if (count > 0) {
      // The grey flag is cleared first and set again only if the entries read are really grey.
      d->nColors = count;
      if (RasterIsGreyPalette(d)) d->nFlags |= RASTER_FLAG_GREY;
    } else {
      RasterSetGreyPalette(d);
    }
  }
  // Comes after the palette is settled on either branch, since it works from the finished
  // descriptor.
  RasterSyncSectionColors(d);
  return RASTER_OK;
}

}  // namespace

int LoadPngFromFile(const char16_t* path, RASTERDESC* desc, uint32_t* transparency, RasterProgress progress) {
  if (!desc) return RASTER_EBADDESC;
  // Cleared before the file is opened, so a failed open leaves a zeroed descriptor; anything it
  // held before is overwritten, not freed.
  std::memset(desc, 0, sizeof(*desc));
  RasterFile file;
  if (!file.OpenRead(RasterPath(path))) return RASTER_EOPEN;
  return ReadPng(&file, desc, transparency, progress);
}

int LoadPngFromMemory(const void* bytes, size_t size, RASTERDESC* desc, uint32_t* transparency,
                      RasterProgress progress) {
  if (!desc) return RASTER_EBADDESC;
  std::memset(desc, 0, sizeof(*desc));
  if (!bytes) return RASTER_EOPEN;
  MemStreamReader mem(bytes, size);
  return ReadPng(&mem, desc, transparency, progress);
}

// Scans all chunks but decodes nothing. Any of the outputs may be null; without a pHYs chunk they
// become 0, and on failure they are left as they were.
int GetPngResolution(const char16_t* path, int* x, int* y, int* unit) {
  RasterFile file;
  if (!file.OpenRead(RasterPath(path))) return RASTER_EOPEN;
  Scan scan;
  if (const int rc = ScanChunks(&file, &scan)) return rc;
  if (x) *x = static_cast<int>(scan.info.physX);
  if (y) *y = static_cast<int>(scan.info.physY);
  if (unit) *unit = scan.info.physUnit;
  return RASTER_OK;
}

namespace {

void FillInfo(const PngInfo& in, PNGINFO* out) {
  std::memset(out, 0, sizeof(*out));
  out->width = in.width;
  out->height = in.height;
  out->bitDepth = in.depth;
  out->dibBits = in.dibBits;
  out->colourType = in.colourType;
  out->interlace = in.interlace;
  out->combination = in.combo;
  out->samples = in.samples;
  out->bitsPerPixel = in.bitsPerPixel;
  out->rowBytes = static_cast<int32_t>(in.rowBytes);
  out->trnsSeen = in.trnsSeen;
  // A palette picture has one index here, which fits a byte; the other entries stay zero from the
  // memset.
  if (in.colourType == 3)
    out->trns[0] = static_cast<uint8_t>(in.trns[0]);
  else
    std::memcpy(out->trns, in.trns, sizeof(out->trns));
  out->trnsLength = in.trnsLength;
  out->bkgdSeen = in.bkgdSeen;
  if (in.colourType == 3)
    out->bkgd[0] = static_cast<uint8_t>(in.bkgd[0]);
  else
    std::memcpy(out->bkgd, in.bkgd, sizeof(out->bkgd));
  out->bkgdLength = in.bkgdLength;
  out->gamma = in.gamma;
  out->physX = in.physX;
  out->physY = in.physY;
  out->physUnit = in.physUnit;
  std::memcpy(out->sbit, in.sbit, sizeof(out->sbit));
  out->offsX = in.offsX;
  out->offsY = in.offsY;
  out->offsUnit = in.offsUnit;
}

// The PLTE entries alone into a 256-entry table; their number.
int PlteEntries(RasterStream* s, const Scan& scan, RGBQUAD* palette) {
  // Fills palette from its start and leaves entries past the count untouched. Unlike ReadPalette,
  // it reports a failed read as an error, because the caller asked for nothing else.
  if (scan.info.colourType != 3 || scan.pltePos < 0) return 0;
  const int count = static_cast<int>(std::min<uint32_t>(scan.plteLength / 3, 256));
  uint8_t rgb[768];
  if (s->Seek(scan.pltePos, RASTER_SEEK_SET) != scan.pltePos || !s->ReadAll(rgb, static_cast<uint32_t>(3 * count)))
    return Fail(PNG_D_SHORT);
  for (int i = 0; i < count; ++i) palette[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
  return count;
}

// Returns the size needed for the whole text with its closing zero, or 0 when the keyword is null
// or not found. A null buffer just asks for that size. A found but empty text gives 1, which tells
// it from a missing one.
int TextOf(RasterStream* s, const char* keyword, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  if (!keyword) return 0;
  Scan scan;
  scan.keyword = keyword;
  if (const int rc = ScanChunks(s, &scan)) return rc;
  if (scan.textPos < 0) return 0;
  // The cap keeps the sum within an int.
  const uint32_t needed = std::min<uint32_t>(scan.textLength, 0x7FFFFFFEu) + 1;
  if (buffer && size > 0) {
    // One byte is kept for the closing zero: a text of 10 bytes and a size of 5 copy 4 bytes, and
    // the 11 returned shows the caller that it was cut.
    const uint32_t n = std::min<uint32_t>(scan.textLength, static_cast<uint32_t>(size - 1));
    if (s->Seek(scan.textPos, RASTER_SEEK_SET) != scan.textPos || !s->ReadAll(buffer, n)) {
      buffer[0] = 0;
      return Fail(PNG_D_SHORT);
    }
    buffer[n] = 0;
  }
  return static_cast<int>(needed);
}

// Opens the file, passes it to fn as a stream and returns fn's result. The file lives only for
// that call, so fn must not keep the pointer.
template <class Fn>
int OnFile(const char16_t* path, Fn fn) {
  RasterFile file;
  if (!path || !file.OpenRead(RasterPath(path))) return RASTER_EOPEN;
  return fn(&file);
}

template <class Fn>
int OnNarrowFile(const char* path, Fn fn) {
  if (!path) return RASTER_EOPEN;
  const std::u16string wide = HxNarrowToCString(path);
  return OnFile(wide.c_str(), fn);
}

template <class Fn>
int OnMemory(const void* bytes, size_t size, Fn fn) {
  if (!bytes) return RASTER_EOPEN;
  MemStreamReader mem(bytes, size);
  return fn(&mem);
}

// The one reader behind the three info entries. The null test runs only once the source is open,
// so a missing file is reported first; a failed scan leaves *info unchanged.
auto InfoInto(PNGINFO* info) {
  return [info](RasterStream* s) -> int {
    if (!info) return RASTER_EBADDESC;
    Scan scan;
    if (const int rc = ScanChunks(s, &scan)) return rc;
    FillInfo(scan.info, info);
    return RASTER_OK;
  };
}

// The caller's table must have room for 256 entries, whatever the picture's depth.
auto PaletteInto(RGBQUAD* palette) {
  return [palette](RasterStream* s) -> int {
    if (!palette) return RASTER_EBADDESC;
    Scan scan;
    if (const int rc = ScanChunks(s, &scan)) return rc;
    return PlteEntries(s, scan, palette);
  };
}

}  // namespace

int GetPngInfo(const char16_t* path, PNGINFO* info) { return OnFile(path, InfoInto(info)); }
int GetPngInfoA(const char* path, PNGINFO* info) { return OnNarrowFile(path, InfoInto(info)); }
int GetPngInfoMemory(const void* bytes, size_t size, PNGINFO* info) {
  return OnMemory(bytes, size, InfoInto(info));
}

int GetPngPalette(const char16_t* path, RGBQUAD* palette) { return OnFile(path, PaletteInto(palette)); }
int GetPngPaletteA(const char* path, RGBQUAD* palette) { return OnNarrowFile(path, PaletteInto(palette)); }
int GetPngPaletteMemory(const void* bytes, size_t size, RGBQUAD* palette) {
  return OnMemory(bytes, size, PaletteInto(palette));
}

int GetPngText(const char16_t* path, const char* keyword, char* buffer, int size) {
  return OnFile(path, [&](RasterStream* s) { return TextOf(s, keyword, buffer, size); });
}
int GetPngTextMemory(const void* bytes, size_t size, const char* keyword, char* buffer, int bufferSize) {
  return OnMemory(bytes, size, [&](RasterStream* s) { return TextOf(s, keyword, buffer, bufferSize); });
}
