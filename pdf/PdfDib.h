// Packed DIBs as the PDF writer takes them: where the bits start, row sizes,
// and the one normal form written as deflate or JPEG data (24 bits,
// bottom-up, uncompressed) or as CCITT data (1 bit, bottom-up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/WinTypes.h"

// Bytes from one row to the next: ((width x bits + 31) / 32) x 4.
size_t PdfDibStride(int width, int bitCount);
// Palette entries of a DIB of 8 bits or fewer (biClrUsed, else 2^bits); 0 above.
uint32_t PdfDibColours(const BITMAPINFOHEADER* dib);
// The first pixel byte after the header, the palette and any bit-field masks.
const BYTE* PdfDibBits(const BITMAPINFOHEADER* dib);
// 1 unless the DIB is 1 or 24 bits, bottom-up and uncompressed.
int PdfDibNeedsNormalising(const BITMAPINFOHEADER* dib);
// A new packed DIB in `out`: 1 bit stays 1 bit (palette kept), every other
// depth (4, 8, 16, 24, 32; bit fields for 16 and 32) becomes 24 bits; rows
// bottom-up. false for a depth or compression it does not know, a size
// beyond the cap, or no memory.
bool PdfNormaliseDib(const BITMAPINFOHEADER* dib, const BYTE* bits, std::vector<BYTE>& out);
// Largest pixel buffer the normal form is made for.
constexpr uint64_t kPdfMaxDibBytes = 3ull << 30;
