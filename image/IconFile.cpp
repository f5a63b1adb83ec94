/*
 * Splits the raw bytes of an icon file into its images and, for those stored as DIBs, into colour
 * rows and a per-pixel mask. IconImages hands out views into the caller's buffer, which must
 * therefore outlive them. IconColourDib copies one view and corrects its height, and IconMask
 * needs that corrected height to find the mask rows. Refused input gives an empty vector.
 */
#include "image/IconFile.h"

#include <cstring>

namespace {

uint32_t IconLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t IconLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Colour-table entries of a DIB header: the stated count, else the full table.
size_t IconPaletteEntries(const uint8_t* dib) {
  const int bits = IconLe16(dib + 14);
  if (bits > 8) return 0;
  const uint32_t used = IconLe32(dib + 32);
  return used != 0 && used <= (1u << bits) ? used : (1u << bits);
}

}  // namespace

std::vector<IconImage> IconImages(const uint8_t* bytes, size_t size) {
  std::vector<IconImage> images;
  if (!bytes || size < 6 || IconLe16(bytes) != 0 || IconLe16(bytes + 2) != 1) return images;
  const size_t count = IconLe16(bytes + 4);
  if (count == 0 || 6 + count * 16 > size) return images;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + 6 + i * 16;
    const size_t length = IconLe32(e + 8), offset = IconLe32(e + 12);
    // The length is compared with what is left after the offset, so the sum of two 32-bit values
    // is never formed and cannot wrap. The minimum of 8 bytes also covers the 4 that the PNG test
    // reads.
    if (offset >= size || length > size - offset || length < 8) continue;
    IconImage image;
    image.width = e[0] == 0 ? 256 : e[0];
    image.height = e[1] == 0 ? 256 : e[1];
    image.bytes = bytes + offset;
    image.size = length;
    image.png = std::memcmp(image.bytes, "\x89PNG", 4) == 0;
    images.push_back(image);
  }
  return images;
}

std::vector<uint8_t> IconColourDib(const IconImage& image, int maxSide) {
  if (image.png || image.size < 40) return {};
  const uint32_t headerSize = IconLe32(image.bytes);
  if (headerSize < 40 || headerSize > image.size) return {};
  std::vector<uint8_t> dib(image.bytes, image.bytes + image.size);
  const int32_t doubled = static_cast<int32_t>(IconLe32(dib.data() + 8));
  if (doubled < 2 || doubled > 2 * maxSide) return {};
  const uint32_t h = static_cast<uint32_t>(doubled / 2);
  for (int k = 0; k < 4; ++k) dib[8 + k] = static_cast<uint8_t>(h >> (8 * k));
  return dib;
}

std::vector<uint8_t> IconMask(const std::vector<uint8_t>& dib) {
  if (dib.size() < 40) return {};
  const uint32_t headerSize = IconLe32(dib.data());
  const int32_t width = static_cast<int32_t>(IconLe32(dib.data() + 4));
  const int32_t height = static_cast<int32_t>(IconLe32(dib.data() + 8));
  const int bits = IconLe16(dib.data() + 14);
  if (width <= 0 || height <= 0 || bits <= 0 || bits > 32 || headerSize > dib.size()) return {};
  const size_t colourRow = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
  // For a 32 x 32 picture of 4 bits with a 40-byte header and a full table this is 40 + 16 * 4 +
  // 16 * 32 = 616, and the mask takes another 4 * 32 = 128 bytes.
  const size_t maskAt = headerSize + IconPaletteEntries(dib.data()) * 4 + colourRow * height;
  if (maskAt > dib.size() || maskRow * height > dib.size() - maskAt) return {};
  std::vector<uint8_t> clear(static_cast<size_t>(width) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    // Rows are stored bottom up, so the last stored one becomes y = 0; within a byte the leftmost
    // pixel is the highest bit.
    const uint8_t* row = dib.data() + maskAt + maskRow * (height - 1 - y);
    for (int32_t x = 0; x < width; ++x) clear[static_cast<size_t>(y) * width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  return clear;
}
