// Pictures with a transparent key colour: a 32-bit copy of a 24-bit packed
// DIB whose key-coloured pixels get alpha 0, and PNG bytes of a DIB written
// to a page handle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

// The 32-bit packed DIB (40-byte header, no colour table); empty when the
// source is not an uncompressed 24-bit DIB with a 40-byte header.
std::vector<uint8_t> MakeAlphaDib(const BITMAPINFOHEADER* dib, COLORREF key);
// PNG-encodes the DIB (not interlaced, adaptive filtering) and writes it
// through the handle with one write; the bytes written, 0 on failure.
int64_t WriteAlphaPng(int64_t handle, const BITMAPINFOHEADER* dib);
