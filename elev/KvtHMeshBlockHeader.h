// The 212-byte header of a binary mesh block, as stored (little-endian).
#pragma once

#include <cstdint>

#include "doc/FilePtr.h"
#include "util/HxRecords.h"

constexpr int32_t kHMeshBlockHeaderSize = 212;

#pragma pack(push, 4)
struct KvtHMeshBlockHeader {
  int32_t HeaderSize;        // always 212
  int32_t Width;
  int32_t Height;
  int32_t CoordType;
  int32_t Min;
  int32_t Max;
  int64_t CompressedLength;  // of the zlib cell stream; 0 for raw cells
  _FRECT Extent;
  double HeightFactor;
  double UPP;
  uint8_t KEI;
  uint8_t UtmZone;
  uint8_t JGD;
  uint8_t PROJECTION;
  uint8_t Reserved[32];
  _FILEPTR TitlePtr;
  _FILEPTR CellPtr;
  _FILEPTR TablePtr;
  _FILEPTR ReservedPtr;
};
#pragma pack(pop)

static_assert(sizeof(KvtHMeshBlockHeader) == 212, "the mesh block header is stored as 212 bytes");
static_assert(offsetof(KvtHMeshBlockHeader, Extent) == 32);
static_assert(offsetof(KvtHMeshBlockHeader, KEI) == 80);
static_assert(offsetof(KvtHMeshBlockHeader, TitlePtr) == 116);
static_assert(offsetof(KvtHMeshBlockHeader, ReservedPtr) == 188);
