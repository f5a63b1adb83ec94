// libFuzzer harness of the map rows' deflater, judged by zlib: any bytes as
// the filtered rows of a picture in one to seven passes, deflated in two
// pieces joined as the PNG writer joins them (the first ended open), must
// inflate back to the same bytes, ending at the second piece's final block;
// a room too small answers 0 and writes nothing past it.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/PngDeflate.h"

namespace {

bool InflatesTo(const std::vector<uint8_t>& stream, const uint8_t* want, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::vector<uint8_t> out(size + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  const size_t got = out.size() - z.avail_out;
  inflateEnd(&z);
  return rc == Z_STREAM_END && z.avail_in == 0 && got == size && std::equal(out.begin(), out.begin() + size, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first bytes: a pixel's bytes, the passes, where the pieces part and
  // how tight the room of the first piece is.
  PngRowLayout layout;
  layout.pixelBytes = 1 + data[0] % 8;
  const int passes = 1 + data[1] % 7;
  const uint8_t split = data[2], tight = data[3];
  data += 4;
  size -= 4;
  // Whole rows only, as the writer has them: each pass a share of the
  // bytes in rows of its own length; what is left over is not deflated.
  size_t at = 0;
  for (int p = 0; p < passes; ++p) {
    const size_t rowBytes = 2 + (size_t(p) * 37 + size_t(layout.pixelBytes) * 11 + size) % 300;
    const size_t rows = (size - at) / size_t(passes - p) / rowBytes;
    if (rows == 0) continue;
    layout.passBegin[layout.passes] = at;
    layout.passRowBytes[layout.passes++] = static_cast<int>(rowBytes);
    at += rows * rowBytes;
  }
  size = at;
  const size_t first = size * split / 255;
  const size_t bound = size + size / 8 + 1024;
  std::vector<uint8_t> stream(2 * bound + 64);
  const size_t a = PngDeflateRows(data, first, 0, layout, false, stream.data(), bound);
  if (first > 0 && a == 0) abort();  // a room of the stored blocks' bound always fits
  const size_t b = PngDeflateRows(data + first, size - first, first, layout, true, stream.data() + a, bound);
  if (b == 0) abort();
  stream.resize(a + b);
  if (!InflatesTo(stream, data, size)) abort();
  // The same rows into a room too small by `tight` bytes: 0, and nothing
  // written past the room.
  if (b > 1) {
    const size_t room = b > tight ? b - 1 - tight % b : b - 1;
    std::vector<uint8_t> small(room + 64, 0xA5);
    const size_t n = PngDeflateRows(data + first, size - first, first, layout, true, small.data(), room);
    if (n > room) abort();
    for (size_t i = room; i < small.size(); ++i)
      if (small[i] != 0xA5) abort();
    if (n > 0) {
      small.resize(n);
      std::vector<uint8_t> joined(stream.begin(), stream.begin() + a);
      joined.insert(joined.end(), small.begin(), small.end());
      if (!InflatesTo(joined, data, size)) abort();
    }
  }
  return 0;
}
