// Icon files (".ico"): the directory of their images, and an image's colour
// rows and AND mask as the icon format stores them (the DIB header's height
// counts the colour rows and the mask rows together).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct IconImage {
  int width = 0;   // from the directory entry (0 there stands for 256)
  int height = 0;
  const uint8_t* bytes = nullptr;  // the image's bytes inside the file
  size_t size = 0;
  bool png = false;  // stored as a PNG stream, not as a DIB
};

// The images of an icon file in the order of its directory; empty when the
// bytes are no icon file. Entries that overrun the file are left out.
std::vector<IconImage> IconImages(const uint8_t* bytes, size_t size);

// A copy of a DIB image whose header height is halved to the colour rows;
// empty for a PNG image, a header below 40 bytes or beyond the image, or a
// doubled height outside 2 .. 2 x maxSide.
std::vector<uint8_t> IconColourDib(const IconImage& image, int maxSide);

// The AND mask behind the colour rows of a copy from IconColourDib, top row
// first, one byte a pixel: 1 where the pixel is transparent. Empty when the
// image carries no whole mask.
std::vector<uint8_t> IconMask(const std::vector<uint8_t>& colourDib);
