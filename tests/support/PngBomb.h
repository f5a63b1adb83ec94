// A PNG that is small on disk and huge decoded: 8-bit grey rows of zeros,
// each row deflated once (a full flush makes it stand alone) and repeated,
// so that a 30000 x 30000 picture (900 MB of pixels) takes about a megabyte
// and is made in milliseconds.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace testpng {

inline void PutBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

inline void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

inline std::string GreyBomb(uint32_t width, uint32_t height) {
  const std::string row(static_cast<size_t>(width) + 1, '\0');  // filter byte None, then the samples
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string piece(deflateBound(&z, static_cast<uLong>(row.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
  z.avail_in = static_cast<uInt>(row.size());
  z.next_out = reinterpret_cast<Bytef*>(piece.data());
  z.avail_out = static_cast<uInt>(piece.size());
  deflate(&z, Z_FULL_FLUSH);
  piece.resize(piece.size() - z.avail_out);
  deflateEnd(&z);
  const uLong rowSum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(row.data()),
                               static_cast<uInt>(row.size()));
  uLong sum = adler32(0, nullptr, 0);
  std::string idat = "\x78\x01";
  idat.reserve(2 + piece.size() * height + 8);
  for (uint32_t y = 0; y < height; ++y) {
    idat += piece;
    sum = adler32_combine(sum, rowSum, static_cast<z_off_t>(row.size()));
  }
  idat += std::string("\x03\x00", 2);  // the last block: fixed codes, end of block only
  PutBe32(idat, static_cast<uint32_t>(sum));
  std::string ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, adaptive filters, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", idat);
  PutChunk(png, "IEND", "");
  return png;
}

}  // namespace testpng
