#include "elev/HMeshInflate.h"

#include <zlib.h>

#include <algorithm>

uint64_t HMeshInflate(const void* src, uint64_t srcLength, void* dst, uint64_t capacity) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  const Bytef* in = static_cast<const Bytef*>(src);
  Bytef* out = static_cast<Bytef*>(dst);
  uint64_t inLeft = srcLength, outLeft = capacity;
  constexpr uint64_t kWindow = 1u << 30;  // zlib counts in 32 bits
  for (;;) {
    if (z.avail_in == 0 && inLeft > 0) {
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = static_cast<uInt>(std::min(inLeft, kWindow));
      in += z.avail_in;
      inLeft -= z.avail_in;
    }
    if (z.avail_out == 0) {
      if (outLeft == 0) break;
      z.next_out = out;
      z.avail_out = static_cast<uInt>(std::min(outLeft, kWindow));
      out += z.avail_out;
      outLeft -= z.avail_out;
    }
    const uInt before = z.avail_in + z.avail_out;
    if (inflate(&z, Z_NO_FLUSH) != Z_OK || z.avail_in + z.avail_out == before) break;
  }
  const uint64_t produced = z.total_out;
  inflateEnd(&z);
  return std::min(produced, capacity);
}
