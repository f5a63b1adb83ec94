// The 496-byte header of the oldest document files still read: a checksum,
// flags, a product name, a format level, the password of a protected file
// (whose body is then scrambled with the legacy key) and the writer version.
// Also the conversion of such a file's coordinate record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/WinTypes.h"

struct _COORDINFO;

#pragma pack(push, 4)
// A writer version: four parts and a build number.
struct LegacyVersionStamp {
  uint8_t part[4] = {};
  uint32_t build = 0;

  // -1, 0 or 1: the parts in order, then the build number.
  static int Compare(const LegacyVersionStamp& a, const LegacyVersionStamp& b);
};

struct LegacyFileHeader {
  static constexpr int32_t kSize = 496;
  // The bytes from offset 16 that the checksum covers and a password scrambles.
  static constexpr int kBodyOffset = 16;
  static constexpr int kBodySize = kSize - kBodyOffset;

  int32_t nSize = 0;
  int32_t nClass = 0;       // document class code of that generation
  int32_t nCheckSum = 0;    // LegacyHeaderChecksum of the body
  int32_t nFlags = 0;       // the low 15 bits must be zero
  char szName[16] = {};     // "Ondrivelia Ver5" or "Ondrivelia Ver4"
  uint8_t nLevel = 0;       // format level
  BYTE reserved1[207] = {};
  char szPassword[64] = {};  // zero-terminated; empty when not protected
  LegacyVersionStamp version;
  BYTE reserved2[184] = {};

  // The writer version compared with the stamp (-1, 0, 1).
  int CompareVersion(const LegacyVersionStamp& stamp) const { return LegacyVersionStamp::Compare(version, stamp); }
};
#pragma pack(pop)

static_assert(sizeof(LegacyVersionStamp) == 8);
static_assert(sizeof(LegacyFileHeader) == 496, "the legacy header is stored as 496 bytes");
static_assert(offsetof(LegacyFileHeader, nLevel) == 32);
static_assert(offsetof(LegacyFileHeader, szPassword) == 240);
static_assert(offsetof(LegacyFileHeader, version) == 304);

// The legacy checksum: each byte rotated left within a 32-bit value once per
// its index, weighted by index + 1, summed with wrap-around.
int32_t LegacyHeaderChecksum(const void* bytes, int length);

// Checks a header read from a file. 1 when it may be read: a plain header,
// or a protected one with the right password (the header is then left
// unscrambled in place). Else 0 with 1001 (size or checksum), 1004 (flags)
// or 1005 (password missing or wrong; the header is left as it was read).
int CheckFileHeader(LegacyFileHeader* header, int* error, const char* password);

// Copies the 420-byte legacy coordinate record into the frame block and sets
// its z offset and factor (0 and 1 without a pair) and epsilon 1e-15; the
// rest of the block is kept.
void SetCoordBlockFromLegacy(_COORDINFO* block, const void* record, const double* pair);
