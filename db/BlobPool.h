// Variable-length byte blocks in one growing buffer of 16-byte slots, each
// named by its slot number (index 0 is no blob). Blob columns keep one pool
// per field; the file form stores the blobs of an index list after a 64-byte
// head as {u32 length, bytes} records.
#pragma once

#include <cstdint>

#include "db/PoolBase.h"

class CFile;

class BlobPool : public PoolBase {
public:
  // Indexes live in 32-bit value slots of 16-byte units.
  static constexpr uint64_t kMaxBytes = 0xFFFFFFFFull * 16;

  BlobPool();
  ~BlobPool() override;
  BlobPool(const BlobPool&) = delete;
  BlobPool& operator=(const BlobPool&) = delete;

  // A fresh zeroed 256-byte buffer with the first slot in use; the new buffer.
  uint8_t* Reset();
  // The blob's bytes and length; null and 0 for index 0, an index past the
  // used slots, a slot of length 0 or one whose length runs past them.
  const uint8_t* Get(uint32_t index, uint32_t* length = nullptr) const;
  // The length of the blob whose bytes Get handed out at `data`; 0 when
  // `data` is not the start of a blob of this pool.
  uint32_t LengthAt(const void* data) const;
  // Index of the stored copy; 0 for null bytes, length 0 or when memory
  // cannot be had. The bytes may lie in the pool itself.
  uint32_t Add(const void* bytes, uint32_t length);
  // Reuses the previous slot when the blob fits it, else adds.
  uint32_t Set(uint32_t previous, const void* bytes, uint32_t length);

  // Writes the head and the blobs of the index list; 1.
  int WriteFile(CFile* file, const uint32_t* indexes, int count) const;
  // Reads a blob file at the file's position into indexes[0..count); the
  // head's record count, 0 for a bad head (indexes then untouched; else every
  // one is set, 0 for a record not read). A record longer than what the file
  // still holds ends the reading.
  int ReadFile(CFile* file, uint32_t* indexes, int count);
  // Record n of the blob file at the file's position; 0 when there is none.
  uint32_t ReadOne(CFile* file, int n);

  static uint64_t RoundUp(uint64_t n) { return (n + 15) & ~uint64_t{15}; }
  static uint32_t IndexOf(uint64_t offset) { return static_cast<uint32_t>(offset / 16); }
  static uint64_t OffsetOf(uint32_t index) { return static_cast<uint64_t>(index) * 16; }

protected:
  uint64_t MaxBytes() const override { return kMaxBytes; }
};
