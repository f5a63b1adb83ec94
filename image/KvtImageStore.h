// The fixed blocks of KvtImage's stored form (".nai"), layout version 1.
// After the object file header (kind 4): KvtImageStoreDesc, biClrUsed
// RGBQUAD entries, KvtImageStoreRefs, int32 control-point count and that many
// 76-byte _BPOS records, uint32 mask length and the mask bytes, uint64 pixel
// block length and the pixel block (Compress 2: the rows as they are; 6, and
// 0 and 9 on reading: zlib of the rows).
#pragma once

#include <cstdint>

#include "coord/CoordInfo.h"
#include "image/KvtImage.h"
#include "platform/win/WinTypes.h"

constexpr int32_t kKvtImageStoreLayout = 1;

#pragma pack(push, 4)
struct KvtImageStoreDesc {
  int32_t Size;     // bytes of this block
  int32_t Layout;   // kKvtImageStoreLayout
  BITMAPINFOHEADER Header;  // biSize 0: no picture
  int32_t Resolution;
  int32_t JpegQuality;
  int32_t JpegMode;
  int32_t TiffCompress;
  int32_t BigTiff;
  int32_t UserTm;
  double Rotation;
  uint32_t TransparentColour;
  int32_t Transparent;
  int32_t Cmyk;
  int32_t Compress;
  int32_t SourceFormat;
  int32_t ExtraPages;
  _COORDINFO Frame;
};
struct KvtImageStoreRefs {
  _PACKEDFPOINT Points[4];  // plain triples: the record is packed
  int32_t Set[4];
};
#pragma pack(pop)
static_assert(sizeof(_COORDINFO) == 692);
static_assert(sizeof(KvtImageStoreDesc) == 796);
static_assert(sizeof(KvtImageStoreRefs) == 112 && std::is_trivial_v<KvtImageStoreRefs>);
