// A colour-mask setting held by background images, pictures and web layers:
// two mask bytes and eight colours, stored as a 180-byte block.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class CFile;

struct Block180Record {
  static constexpr int32_t kSize = 180;

  BYTE BitMask = 0;
  BYTE BitMaskC = 0;
  int32_t Colors[8] = {};  // Windows colour values

  void Clear() { Reset(0); }
  // BitMask = value, BitMaskC and the colours zero.
  void Reset(BYTE value);
  void Assign(const Block180Record& source);
  // Writes the 180-byte block; 1 (the file exception passes through).
  int WriteBlock(CFile* file) const;
};

// Reads a 180-byte block given `length` bytes: 1 when the length is 180 and
// the block is complete and begins with 180, else 0 with the record untouched.
int ReadFixedRecord180(Block180Record* record, CFile* file, int length);
