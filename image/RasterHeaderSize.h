// The size a picture says it has, read from its header before any pixel is
// decoded: the one check of a picture's size for callers that must refuse a
// picture larger than they can take (tiles, web-map answers, button
// pictures), as the decoder will size its pixels. PNG, JPEG and BMP are told
// by their first bytes; GIF (its first image) and TIFF (its first
// directory) in files only.
#pragma once

#include <cstddef>

// False when the bytes are none of the formats or their header is unreadable.
bool RasterHeaderSize(const void* bytes, size_t size, int* width, int* height);
bool RasterFileHeaderSize(const char16_t* path, int* width, int* height);
// Whether the header's size lies within 1..maxSide on both sides.
bool RasterFileHeaderWithin(const char16_t* path, int maxSide);
