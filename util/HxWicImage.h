// Image files as packed device-independent bitmaps (40-byte header, rows bottom
// first, 24 or 32 bits a pixel) through the codecs of the service record
// (EngineServices::WicCodecs, served by the image library). Without codecs
// every decode and encode answers as when the imaging component is missing
// (-2); a record without them is reported as a missing service. ".hdp" (JPEG XR) has no codec here.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

enum {
  HXWIC_ERR_STREAM = -1,
  HXWIC_ERR_CODEC = -2,
  HXWIC_ERR_INIT = -3,
  HXWIC_ERR_FRAMES = -4,
  HXWIC_ERR_FRAME = -5,
  HXWIC_ERR_SIZE = -6,
  HXWIC_ERR_FORMAT_READ = -7,
  HXWIC_ERR_FORMAT = -8,
  HXWIC_ERR_MEMORY = -9,
  HXWIC_ERR_PIXELS = -10,
  HXWIC_ERR_NO_ENCODER = -998,
  HXWIC_ERR_NO_DECODER = -999,
};

// Codec kinds by extension: 1 ".ico", 2 ".tif", 3 ".png", 4 ".gif", 5 ".jpg", 6 ".hdp".
int HxWicCodecKind(const char16_t* path);
// Streams may also name BMP, which no extension of the table picks.
enum { HXWIC_KIND_HDP = 6, HXWIC_KIND_BMP = 7 };

// The codecs the image library serves; null entries mean "missing".
struct HxWicCodecs {
  // A new packed bitmap (free it with free()) or null with the result code.
  BYTE* (*decode)(const BYTE* fileBytes, uint64_t size, int kind, int* code) = nullptr;
  // 1 with the file's bytes in out (free them with free()), else 0 with the code.
  int (*encode)(const BYTE* dib, int kind, double quality, BYTE** out, uint64_t* size, int* code) = nullptr;
};

class CFile;
// Decodes the first frame of the image that fills the stream from its current
// position to its end; kind as HxWicCodecKind gives. Null with the code on failure.
BYTE* HxWicDecode(CFile* stream, int kind, int* code = nullptr);
// Encodes a packed bitmap of 24 or 32 bits a pixel and writes the file bytes to
// the stream at its position; quality 0..1 (JPEG). 1 on success, else 0 with the code.
int HxWicEncode(const BYTE* dib, CFile* stream, int kind, double quality, int* code = nullptr);

BYTE* HxWicLoadImage(const char16_t* path, int* code = nullptr);
int HxWicSaveImage(const BYTE* dib, const char16_t* path, double quality, int* code = nullptr);
int HxWicAvailable();
// ((width x bits per pixel + 31) / 32) x 4.
int HxDibStride(int widthTimesBits);
