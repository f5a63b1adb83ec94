// Variable-length UTF-16 strings in one growing buffer, each named by its
// byte offset (offset 0 is the empty string). Text columns keep one pool per
// field; the pool file form stores the strings of an offset list with 16-bit
// lengths, optionally scrambled under a password whose SHA-1 the head keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db/PoolBase.h"

class CFile;
class HxScrambler;
class HxTextReader;

class StringPool : public PoolBase {
public:
  // A stored record's length is 16 bits: longer strings are refused.
  static constexpr size_t kMaxUnits = 0xFFFF;
  // Offsets live in 32-bit value slots: the buffer never grows beyond them.
  static constexpr uint64_t kMaxBytes = 0xFFFFFFFFull;
  // Whether a text is short enough to be stored (a null text stores as empty).
  static bool Holds(const char16_t* text) {
    if (!text) return true;
    for (size_t n = 0; n <= kMaxUnits; ++n)
      if (text[n] == 0) return true;
    return false;
  }

  StringPool();
  ~StringPool() override;
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // A fresh zeroed 16-byte buffer with 4 bytes in use; ReadOne reads a head again.
  void Reset();
  // The string at an offset; null for an odd offset or one not below the used bytes.
  const char16_t* At(uint64_t offset) const;
  // Offset of the stored copy; 0 for null, a string longer than kMaxUnits, or
  // when memory cannot be had. The text may lie in the pool itself.
  uint32_t Add(const char16_t* text);
  uint32_t Add(const char16_t* text, size_t units);
  // Appends as Add: the previous offset is neither reused nor freed.
  uint32_t Set(uint32_t previous, const char16_t* text);

  // Writes the head and the strings of the offset list. 0 (nothing written)
  // when one of them is longer than kMaxUnits; else 1.
  int WriteFile(CFile* file, const uint32_t* offsets, int count, const char* password) const;
  // Reads a pool file at the file's position; fills offsets[0..count) with new
  // offsets. The head's record count, -1 for a wrong or missing password (the
  // strings then read as empty), 0 for a bad head (offsets then untouched).
  int ReadFile(CFile* file, uint32_t* offsets, int count, const char* password);
  // Record n of the pool file at the file's position, added anew; 0 when
  // there is none. Only plain UTF-16 pool files are read this way: a file of
  // 8-bit text or a scrambled one gives 0.
  uint32_t ReadOne(CFile* file, int n);

protected:
  uint64_t MaxBytes() const override { return kMaxBytes; }
  bool AcceptHead(const uint8_t* head) const override;

private:
  int64_t ReadWideInPlace(HxTextReader& reader, uint16_t length);
  int ReadWideRecords(CFile* file, uint32_t* offsets, int count, int recordCount);
  void PresizeFor(uint64_t placed, int done, int more, uint64_t most);
  int ReadRecords(CFile* file, uint32_t* offsets, int count, int recordCount, int wide, HxScrambler* scrambler,
                  bool passwordRight);
};
