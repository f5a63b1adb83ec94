#include "doc/Block180Record.h"

#include <algorithm>
#include <cstring>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"

namespace {
// Offsets in the stored block.
constexpr size_t kAtBitMask = 16;
constexpr size_t kAtBitMaskC = 17;
constexpr size_t kAtColors = 20;
}  // namespace

void Block180Record::Reset(BYTE value) {
  BitMask = value;
  BitMaskC = 0;
  std::fill(std::begin(Colors), std::end(Colors), 0);
}

void Block180Record::Assign(const Block180Record& source) {
  BitMask = source.BitMask;
  BitMaskC = source.BitMaskC;
  std::copy(std::begin(source.Colors), std::end(source.Colors), std::begin(Colors));
}

int Block180Record::WriteBlock(CFile* file) const {
  BYTE block[kSize] = {};
  std::memcpy(block, &kSize, 4);
  block[kAtBitMask] = BitMask;
  block[kAtBitMaskC] = BitMaskC;
  std::memcpy(block + kAtColors, Colors, sizeof Colors);
  file->Write(block, kSize);
  return 1;
}

int ReadFixedRecord180(Block180Record* record, CFile* file, int length) {
  if (!record || !file || length != Block180Record::kSize) return 0;
  BYTE block[Block180Record::kSize];
  if (!DocReadExact(file, block, sizeof block)) return 0;
  int32_t size = 0;
  std::memcpy(&size, block, 4);
  if (size != Block180Record::kSize) return 0;
  record->BitMask = block[kAtBitMask];
  record->BitMaskC = block[kAtBitMaskC];
  std::memcpy(record->Colors, block + kAtColors, sizeof record->Colors);
  return 1;
}
