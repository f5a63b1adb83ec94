// GIF codec: the first image of GIF87a/GIF89a files into 1- or 8-bit rasters,
// and 1-, 4- and 8-bit DIBs written as single-image GIFs. Every call keeps
// its offsets, tables and progress state to itself.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

struct GifInfo {
  int width;
  int height;
  int colourResolution;
  int tableBits;
  int transparentIndex;  // -1 when there is none
  int interlaced;
  int lzwMinCodeSize;
  int version;           // 87 or 89
  int rasterDepth;       // 1 or 8
};

constexpr int GIF_INTERLACE = 1;
constexpr int GIF_TRANSPARENT = 2;
constexpr int GIF_16COLOUR = 4;

// transparent (optional): the transparent palette entry as a COLORREF, or
// 0xFFFFFFFF when the file names none.
int LoadGifFromFile(const char16_t* path, RASTERDESC* desc, RasterProgress progress, COLORREF* transparent);
int SaveGifToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int flags,
                  int transparentIndex);
int GetGifInfo(const char16_t* path, GifInfo* info);
int ReadGifPalette(const char16_t* path, RGBQUAD* palette);
// Copies up to size - 1 bytes of the first comment (zero-terminated); without
// a buffer, counts them. The length, 0 without a comment, or a code.
int GetGifComment(const char16_t* path, char* buffer, int size);
// 89 makes this thread's next files "89a" with the comment text; other numbers "87a".
void SetGifVersion(int version, const char* comment);
