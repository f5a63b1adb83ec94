// The shape shared by the common sections of a document image: a table of
// fixed-size entries followed by the data the entries point at. Writing puts
// a zero table first and fills it once the data positions are known; reading
// checks every count, offset and length against the file before using it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doc/FilePtr.h"
#include "platform/win/WinTypes.h"

class CFile;
class HxMemFile;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "section entries are stored little-endian");

// Entry fields at byte offsets of a table entry.
inline int32_t KvtEntryI32(const uint8_t* entry, int at) {
  int32_t v;
  std::memcpy(&v, entry + at, sizeof v);
  return v;
}
inline int64_t KvtEntryI64(const uint8_t* entry, int at) {
  int64_t v;
  std::memcpy(&v, entry + at, sizeof v);
  return v;
}
inline void KvtSetEntryI32(uint8_t* entry, int at, int32_t v) { std::memcpy(entry + at, &v, sizeof v); }
inline void KvtSetEntryI64(uint8_t* entry, int at, int64_t v) { std::memcpy(entry + at, &v, sizeof v); }

// Writes entry i's data at the file's position and fills its table entry
// (entrySize bytes, zeroed beforehand); offsets count from base.
using KvtSectionItemWriter = std::function<void(int index, uint8_t* entry)>;

// With count < 1 nothing is written and the result is 0. Otherwise the table
// and the data are written at the current position, the directory entry gets
// count, length and offset, and the file stands at the end again. 1.
BOOL KvtWriteSectionTable(CFile* file, _FILEPTR* dirEntry, uint64_t base, int count, int entrySize,
                          const KvtSectionItemWriter& writeItem);

// Reads count entries of entrySize bytes at base + offset. False (table
// emptied) when count < 1 or the table does not lie inside the file.
bool KvtReadSectionTable(CFile* file, int count, int64_t offset, uint64_t base, int entrySize,
                         std::vector<uint8_t>& table);

// Seeks to base + offset when that lies inside the file; false otherwise.
bool KvtSeekInFile(CFile* file, uint64_t base, int64_t offset);

// Seeks to base + offset and reads a file string (unscrambled); empty and
// false when the position or the string does not lie inside the file.
bool KvtReadStringAt(CFile* file, uint64_t base, int64_t offset, std::u16string& text);

// A new memory file (at its start) holding the next `length` bytes of the
// file; null when the length is negative or more than the file still holds.
std::unique_ptr<HxMemFile> KvtReadMemFile(CFile* file, int64_t length);
