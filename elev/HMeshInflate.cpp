/*
 * Inflates zlib data from memory or from a CFile through one shared loop, which pulls input by
 * calling a refill function and stops when the output is full, the input ends or the stream
 * breaks. The two entries differ in how they supply input: one steps a pointer through memory, the
 * other reads pieces into a reused chunk. A separate check tells beforehand whether a stream
 * length could give a wanted size.
 */
#include "elev/HMeshInflate.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "util/HxFileBase.h"

namespace {

// Inflates into dst while `refill` hands over more input (0 bytes: the end);
// output stops at capacity.
uint64_t InflateInto(const std::function<size_t(const Bytef**)>& refill, void* dst, uint64_t capacity) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  Bytef* out = static_cast<Bytef*>(dst);
  uint64_t outLeft = capacity;
  constexpr uint64_t kWindow = 1u << 30;  // zlib counts in 32 bits
  bool more = true;
  for (;;) {
    // Refilling waits until zlib has consumed the last piece, so the file reader may overwrite its
    // chunk.
    if (z.avail_in == 0 && more) {
      const Bytef* next = nullptr;
      const size_t n = refill(&next);
      more = n > 0;
      z.next_in = const_cast<Bytef*>(next);
      z.avail_in = static_cast<uInt>(n);
    }
    if (z.avail_out == 0) {
      if (outLeft == 0) break;
      z.next_out = out;
      z.avail_out = static_cast<uInt>(std::min(outLeft, kWindow));
      out += z.avail_out;
      outLeft -= z.avail_out;
    }
    const uInt before = z.avail_in + z.avail_out;
    // The stream's end and errors both leave here, as does a call that moved neither count, which
    // would otherwise loop forever.
    if (inflate(&z, Z_NO_FLUSH) != Z_OK || z.avail_in + z.avail_out == before) break;
  }
  const uint64_t produced = z.total_out;
  inflateEnd(&z);
  return std::min(produced, capacity);
}

}  // namespace

uint64_t HMeshInflate(const void* src, uint64_t srcLength, void* dst, uint64_t capacity) {
  const Bytef* in = static_cast<const Bytef*>(src);
  uint64_t left = srcLength;
  return InflateInto(
      [&](const Bytef** next) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, 1u << 30));
        *next = in;
        in += n;
        left -= n;
        return n;
      },
      dst, capacity);
}

uint64_t HMeshInflateFromFile(CFile* file, uint64_t srcLength, void* dst, uint64_t capacity) {
  if (!file) return 0;
  std::vector<Bytef> chunk(static_cast<size_t>(std::min<uint64_t>(srcLength, 1u << 20)));
  uint64_t left = srcLength;
  return InflateInto(
      [&](const Bytef** next) -> size_t {
        if (left == 0) return 0;
        unsigned n = 0;
        try {
          n = file->Read(chunk.data(), static_cast<unsigned>(std::min<uint64_t>(left, chunk.size())));
        } catch (const CFileException&) {
          return 0;
        }
        *next = chunk.data();
        left -= n;
        return n;
      },
      dst, capacity);
}

// Dividing keeps the product from overflowing; with a streamLength of 0, up to 67079 bytes still
// pass.
bool HMeshStreamCanInflate(uint64_t streamLength, uint64_t bytes) { return bytes / 1032 <= streamLength + 64; }
