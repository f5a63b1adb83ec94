#include "image/RasterBits.h"

#include <algorithm>
#include <cstring>

void BitRowExtract(uint8_t* buf, const uint8_t* row, int offset, int count) {
  if (count <= 0) return;
  const int shift = offset & 7;
  const int bytes = (count + 7) / 8;
  if (shift == 0) {
    std::memcpy(buf, row, bytes);
  } else {
    // Each output byte takes the tail of one row byte and the head of the next;
    // the next byte is read only when bits of it are needed.
    for (int i = 0; i < bytes; ++i) {
      const int bitsLeft = count - i * 8;
      uint8_t v = static_cast<uint8_t>(row[i] << shift);
      if (bitsLeft > 8 - shift) v = static_cast<uint8_t>(v | (row[i + 1] >> (8 - shift)));
      buf[i] = v;
    }
  }
  const int tail = count & 7;
  if (tail) buf[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> tail);
}

void BitRowInsert(uint8_t* row, const uint8_t* buf, int offset, int count) {
  const int shift = offset & 7;
  for (int i = 0; i < count;) {
    const int pos = shift + i;
    uint8_t& dst = row[pos >> 3];
    const int bitInByte = pos & 7;
    if (bitInByte == 0 && count - i >= 8 && (i & 7) == 0) {
      dst = buf[i >> 3];
      i += 8;
      continue;
    }
    const int bit = (buf[i >> 3] >> (7 - (i & 7))) & 1;
    const uint8_t mask = static_cast<uint8_t>(0x80 >> bitInByte);
    dst = bit ? static_cast<uint8_t>(dst | mask) : static_cast<uint8_t>(dst & ~mask);
    ++i;
  }
}

void BitRunSet(int first, uint8_t* row, int length, int width) {
  const int end = std::min(first + length, width);
  for (int b = std::max(first, 0); b < end; ++b) row[b >> 3] |= static_cast<uint8_t>(0x80 >> (b & 7));
}

void BitRowClear(uint8_t* row, int offset, int count) {
  const int shift = offset & 7;
  for (int b = shift; b < shift + count; ++b) row[b >> 3] &= static_cast<uint8_t>(~(0x80 >> (b & 7)));
}

void RunLengths(const uint8_t* src, uint8_t* out, int count) {
  int n = 0;
  for (int i = 0; i < count;) {
    int j = i + 1;
    while (j < count && src[j] == src[i]) ++j;
    out[n++] = static_cast<uint8_t>(j - i);
    i = j;
  }
  out[n] = 0;
}

static uint8_t* EmitLiteral(uint8_t* d, const uint8_t* src, int count) {
  *d++ = static_cast<uint8_t>(count - 1);
  std::memcpy(d, src, count);
  return d + count;
}

int PackBitsEncode(uint8_t* dst, const uint8_t* src, int count) {
  uint8_t* d = dst;
  uint8_t runs[130];
  for (int chunkStart = 0; chunkStart < count; chunkStart += 127) {
    const int n = std::min(127, count - chunkStart);
    const uint8_t* chunk = src + chunkStart;
    RunLengths(chunk, runs, n);
    int pos = 0;        // chunk position of the run being looked at
    int litStart = 0;   // chunk position where the pending literal starts
    int lit = 0;        // pending literal length
    for (int r = 0; runs[r] != 0;) {
      const int len = runs[r];
      if (len == 1) {
        if (lit == 0) litStart = pos;
        lit += 1;
        pos += 1;
        ++r;
        if (runs[r] == 1) {
          lit += 1;
          pos += 1;
          ++r;
          continue;
        }
        if (runs[r] == 2 && runs[r + 1] == 1) {
          lit += 2;
          pos += 2;
          ++r;
          continue;
        }
        d = EmitLiteral(d, chunk + litStart, lit);
        lit = 0;
        continue;
      }
      if (lit > 0) {
        d = EmitLiteral(d, chunk + litStart, lit);
        lit = 0;
      }
      *d++ = static_cast<uint8_t>(1 - len);
      *d++ = chunk[pos];
      pos += len;
      ++r;
    }
    if (lit > 0) d = EmitLiteral(d, chunk + litStart, lit);
  }
  return static_cast<int>(d - dst);
}

int PackBitsDecode(uint8_t* dst, const uint8_t* src, int count, int srcSize) {
  int produced = 0;
  int used = 0;
  while (produced < count && used < srcSize) {
    const int8_t h = static_cast<int8_t>(src[used++]);
    if (h >= 0) {
      int n = std::min({h + 1, count - produced, srcSize - used});
      std::memcpy(dst + produced, src + used, n);
      produced += n;
      used += n;
    } else if (h != -128) {
      if (used >= srcSize) break;
      const int n = std::min(1 - h, count - produced);
      std::memset(dst + produced, src[used], n);
      produced += n;
      used += 1;
    }
  }
  return used;
}

void SwapRgb24(uint8_t* bytes, int pixels) {
  for (int i = 0; i < pixels; ++i) std::swap(bytes[3 * i], bytes[3 * i + 2]);
}
