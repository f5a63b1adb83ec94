// The codec library's JPEG codec: baseline, extended sequential and progressive
// Huffman JPEG read into image descriptors, and JFIF files written baseline,
// with optimal tables or progressive, with an optional JFXX thumbnail.
// Every call keeps its working state to itself; the settings and the values
// reported about the last file belong to the calling thread.
#pragma once

#include "image/RasterDesc.h"
#include "image/RasterProgress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the header pass found. frameType is the SOFn number (0 baseline,
// 1 extended, 2 progressive, ...), -1 when no frame header was read.
struct JpegInfo {
  int frameType;
  int width;
  int height;
  int components;
  int precision;
  int sampling[4];  // H x 16 + V of the first four components
  int bitCount;     // 8 for one component, else 24
};

// kind: 0x10 JPEG-coded, 0x11 palette (768-byte palette first), 0x13 RGB.
struct JpegThumbInfo {
  int present;
  uint8_t width;
  uint8_t height;
  uint8_t bits;
  uint8_t kind;
};
static_assert(sizeof(JpegThumbInfo) == 8);

struct JpegInfoEx {
  JpegInfo info;
  int densityX;
  int densityY;
  int densityUnit;
  JpegThumbInfo thumb;
};

// Settings of one write: JFIF density (unit 0 aspect only, 1 per inch, 2 per
// cm) and the longer side of a thumbnail.
struct JpegSaveSettings {
  int densityX = 1;
  int densityY = 1;
  int densityUnit = 0;
  int thumbSize = 64;
};

// Mode word of the writers: 1 progressive, 2 optimal tables, other values
// baseline; bit 4 (16) adds a thumbnail.
constexpr int JPEG_MODE_PROGRESSIVE = 1;
constexpr int JPEG_MODE_OPTIMIZED = 2;
constexpr int JPEG_MODE_THUMBNAIL = 16;

// Decoding: the descriptor is allocated here (8-bit grey or 24-bit BGR); the
// caller frees it with RasterFreeImage, also after a failure. mode 1 samples
// the image into the allocated descriptor, which has the image's own size, so
// it yields the pixels of mode 0.
int JpegDecode(const char16_t* path, const void* bytes, size_t size, RASTERDESC* desc, int mode,
               RasterProgress progress, JpegInfo* info = nullptr);
int LoadJpegFromFile(const char16_t* path, RASTERDESC* desc, RasterProgress progress);
int LoadJpegFromMemory(const void* bytes, size_t size, RASTERDESC* desc, RasterProgress progress);
int LoadJpegFile(const char16_t* path, RASTERDESC* desc);
int LoadJpegMemory(const void* bytes, size_t size, RASTERDESC* desc);
int LoadJpegFromMemoryEx(const void* bytes, size_t size, RASTERDESC* desc, JpegInfo* info);
// Reads the embedded JFIF/JFXX thumbnail into the region of an existing
// image; without one (or with skip = 1) decodes the whole image anew.
int LoadJpegThumbnailFromFile(const char16_t* path, RASTERDESC* desc, int skip);
int LoadJpegThumbnailFromMemory(const void* bytes, size_t size, RASTERDESC* desc, int skip);

// Encoding. A null settings pointer uses the calling thread's settings
// (SetJpegSaveDpi ...), whose density returns to 1 x 1, unit 0, after the
// image is written. Memory blocks come from RasterGlobalAlloc.
int JpegEncode(const char16_t* path, void** block, RASTERDESC* desc, int quality, int mode,
               RasterProgress progress, const JpegSaveSettings* settings);
int SaveJpegToMemory(void** block, const BITMAPINFOHEADER* dib, int quality, int mode, RasterProgress progress,
                     const JpegSaveSettings* settings = nullptr);
// The same into bytes the caller owns (empty after a failure).
int SaveJpegToBytes(std::vector<uint8_t>& out, const BITMAPINFOHEADER* dib, int quality, int mode,
                    RasterProgress progress, const JpegSaveSettings* settings = nullptr);
int SaveJpegToFile(const char16_t* path, const BITMAPINFOHEADER* dib, RasterProgress progress, int quality,
                   int mode, const JpegSaveSettings* settings = nullptr);
int SaveJpegDescToFile(const char16_t* path, RASTERDESC* desc, int quality);
int SaveJpegDescToFileEx(const char16_t* path, RASTERDESC* desc, int quality, int mode,
                         const JpegSaveSettings* settings = nullptr);
int SaveJpegDescToMemory(void** block, RASTERDESC* desc, int quality);
int SaveJpegDescToMemoryEx(void** block, RASTERDESC* desc, int quality, int mode,
                           const JpegSaveSettings* settings = nullptr);

// The coefficient stores of progressive and multi-scan decoding are kept
// between pictures (at most a few, of a few megabytes each), so that the next
// picture does not pay a page fault for every page of fresh memory. The bytes
// kept now, and their release (an idle process gives its memory back).
size_t JpegKeptBytes();
void ReleaseJpegKeptStores();

// Header information.
int GetJpegInfoFromFile(const char16_t* path, JpegInfo* info);
int GetJpegInfoFromMemory(const void* bytes, size_t size, JpegInfo* info);
int GetJpegInfoExFromFile(const char16_t* path, JpegInfoEx* info);
int GetJpegInfoExFromMemory(const void* bytes, size_t size, JpegInfoEx* info);

// The calling thread's settings and the values of its last call.
void SetJpegSaveDpi(int dpi);
void ResetJpegSaveDpi();
void SetJpegSaveResolution(int x, int y, int unit);
int SetJpegThumbnailSize(int size);
JpegSaveSettings GetJpegSaveSettings();
int GetJpegLoadedDpi();
int GetJpegLastMode();
int GetJpegLastError();
// The codec keeps no lock; kept for callers of the original interface.
void JpegLockDelete();
