// What the string pool and the blob pool share: one growing byte buffer with
// its used and allocated sizes, and the record-at-a-time reader of their file
// form (a 64-byte head, then length-prefixed records) that remembers the
// position of every record it has passed.
#pragma once

#include <cstdint>
#include <vector>

class CFile;

class PoolBase {
public:
  static constexpr int kHeadSize = 64;

  PoolBase() = default;
  virtual ~PoolBase();
  PoolBase(const PoolBase&) = delete;
  PoolBase& operator=(const PoolBase&) = delete;

  // 1 when n more bytes fit, growing to size + used + n + 1024 bytes (or, when
  // that cannot be had, size + n + 8192); 0 and the pool unchanged otherwise.
  int Reserve(uint64_t n);
  // Reserve without clearing what it adds (guard bytes included): for a
  // reader that fills the free part and then calls TrimAndClearFree.
  int ReserveUncleared(uint64_t n);
  // Gives back the free part beyond an eighth of the used bytes (and 1 KB),
  // then clears what stays free.
  void TrimAndClearFree();
  // Sets the used bytes when they do not exceed the allocated ones.
  void SetUsed(uint64_t used);

  const uint8_t* GetBuffer() const { return m_pBuf; }
  uint8_t* GetBuffer() { return m_pBuf; }
  uint64_t GetUsed() const { return m_nUsed; }
  uint64_t GetSize() const { return m_nSize; }

protected:
  // Frees the buffer and allocates `size` zeroed bytes of which `used` are in use.
  void ResetBuffer(uint64_t size, uint64_t used);
  // The pool never grows beyond this many bytes (its offsets must fit their slots).
  virtual uint64_t MaxBytes() const = 0;
  // Whether LocateRecord can read the records of a file with this head.
  virtual bool AcceptHead(const uint8_t* /*head*/) const { return true; }

  // Reads the 64-byte head at the file's position: the record count, or 0
  // for a short head or one whose first word is not 64.
  static int32_t ReadHead(CFile* file, uint8_t head[kHeadSize]);
  // Moves the file to the data of record n and gives its length (in units of
  // unitSize bytes); false when there is no such record. The head is read
  // at the file's position the first time (and refused unless AcceptHead).
  bool LocateRecord(CFile* file, int n, int lengthSize, int unitSize, uint32_t& length);

  // m_nSize bytes, followed by guard bytes that stay zero.
  uint8_t* m_pBuf = nullptr;
  uint64_t m_nUsed = 0;
  uint64_t m_nSize = 0;
  std::vector<int64_t> m_arrPos;
  int32_t m_nFileCount = 0;
  int32_t m_nLast = 0;

  static constexpr uint64_t kGuardBytes = 8;

private:
  int Grow(uint64_t n, bool clear);
};
