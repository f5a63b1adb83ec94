// The Exif orientation of a JPEG file: how the stored picture must be
// turned or mirrored to stand upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Orientation tag (1 to 8) of the first Exif block among the segments
// before the scan; 1 when there is none or it is damaged.
int JpegExifOrientation(const uint8_t* data, size_t size);
// The same for the head of a file (up to its first 256 KB); 1 when it cannot be read.
int JpegExifOrientationOfFile(const char16_t* path);
