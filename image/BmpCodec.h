// BMP files: 1 to 32 bits, RLE4, RLE8, bit fields and OS/2 headers read;
// written uncompressed or RLE8. Each call keeps its state to itself.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

#include <cstddef>
#include <cstdint>

int LoadBmpFile(const char16_t* path, RASTERDESC* desc);
int LoadBmpMemory(const void* bytes, size_t size, RASTERDESC* desc);
// The progress callback is accepted and, like the original loader, not called.
int LoadBmpProgress(const char16_t* path, RASTERDESC* desc, RasterProgress progress);
// The header with its defaults filled in.
int ReadBmpInfo(const char16_t* path, BITMAPINFOHEADER* header);
int ReadBmpInfoMemory(const void* bytes, size_t size, BITMAPINFOHEADER* header);
// Palette entries into a 256-entry table: their number (0 at 16 bits and more) or a code.
int ReadBmpPalette(const char16_t* path, RGBQUAD* palette);
int ReadBmpPaletteMemory(const void* bytes, size_t size, RGBQUAD* palette);
int SaveBmpFile(const char16_t* path, RASTERDESC* desc, int rle);
// The block is a global memory block (see RasterIo.h).
int SaveBmpMemory(void** block, RASTERDESC* desc, int rle);

// The colour masks (red, green, blue) of a 16- or 32-bit header: the 12 mask
// bytes when it is BI_BITFIELDS (and they are given), else the defaults
// 0x7C00/0x3E0/0x1F or 0xFF0000/0xFF00/0xFF. Other depths give zeros.
void BmpSetMasks(const BITMAPINFOHEADER* header, const void* maskBytes, uint32_t masks[3]);

// The same entry points for paths in the narrow code page; the path is turned
// into a wide path first. A null path cannot be opened (-4) or created (-10).
int LoadBmpFileA(const char* path, RASTERDESC* desc);
int ReadBmpInfoA(const char* path, BITMAPINFOHEADER* header);
int ReadBmpPaletteA(const char* path, RGBQUAD* palette);
int SaveBmpFileA(const char* path, RASTERDESC* desc, int rle);
