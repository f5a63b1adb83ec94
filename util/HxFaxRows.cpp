#include "util/HxFaxRows.h"

#include <cstring>
#include <mutex>

namespace {

void Fill(int16_t* table, int bits, const HxFaxCode* codes, int count) {
  std::fill(table, table + (1 << bits), static_cast<int16_t>(-1));
  for (int i = 0; i < count; ++i) {
    const int shift = bits - codes[i].length;
    const int first = codes[i].code << shift;
    std::fill(table + first, table + first + (1 << shift), static_cast<int16_t>(i));
  }
}

inline bool Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

const HxFaxLookups& HxFaxTables() {
  static HxFaxLookups lookups;
  static std::once_flag once;
  std::call_once(once, [] {
    Fill(lookups.white, HxFaxLookups::kRunBits, kHxFaxWhite, 104);
    Fill(lookups.black, HxFaxLookups::kRunBits, kHxFaxBlack, 104);
    Fill(lookups.modes, HxFaxLookups::kModeBits, kHxFaxModes, 9);
  });
  return lookups;
}

void HxFaxRowChanges(const uint8_t* row, int width, std::vector<int>* changes) {
  changes->clear();
  bool white = true;
  int x = 0;
  while (x < width) {
    // Whole bytes of the run's colour are skipped eight bits at a time.
    const uint8_t full = white ? 0xFF : 0x00;
    while ((x & 7) == 0 && x + 8 <= width && row[x >> 3] == full) x += 8;
    if (x >= width) break;
    if (Bit(row, x) != white) {
      changes->push_back(x);
      white = !white;
    }
    ++x;
  }
  changes->insert(changes->end(), 3, width);
}

// The three sentinels end the search at an index whose successor is still in
// the line, since a0 is below the width.
void HxFaxFindB(const std::vector<int>& ref, int a0, bool white, int* b1, int* b2, size_t* hint) {
  const int* r = ref.data();
  size_t i = *hint >= 2 ? *hint - 2 : 0;
  if ((i % 2) != (white ? 0u : 1u)) ++i;
  if (i >= 2 && r[i - 2] > a0) i = white ? 0 : 1;
  while (r[i] <= a0) i += 2;
  *hint = i;
  *b1 = r[i];
  *b2 = r[i + 1];
}

void HxFaxSetWhite(uint8_t* row, int from, int to) {
  int x = std::max(from, 0);
  // The bits up to a byte boundary, whole bytes at once, then the bits left.
  for (; x < to && (x & 7); ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  if (to - x >= 8) {
    const int bytes = (to - x) >> 3;
    std::memset(row + (x >> 3), 0xFF, static_cast<size_t>(bytes));
    x += bytes << 3;
  }
  for (; x < to; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}
