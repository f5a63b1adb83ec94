// The framework's memory file (CMemFile), which grows in whole grow steps by
// at least half its capacity, and the library's HxMemFile, which grows
// geometrically (needed size plus twice the old capacity) and lets the
// owner say whether the memory file frees its buffer. Buffers are C-heap
// blocks (malloc/realloc/free), so a detached buffer is freed with free().
#pragma once

#include <cstdint>

#include "util/HxFileBase.h"

class CMemFile : public CFile {
public:
  explicit CMemFile(unsigned growBytes = 1024);
  CMemFile(BYTE* buffer, unsigned bufferSize, unsigned growBytes = 0);
  ~CMemFile() override;

  void Attach(BYTE* buffer, unsigned bufferSize, unsigned growBytes = 0);
  // Hands the buffer to the caller (who frees it) and leaves the file empty.
  BYTE* Detach();

  uint64_t GetPosition() const override { return m_nPosition; }
  BOOL Open(const char16_t*, unsigned, CFileException* = nullptr) override { return FALSE; }
  uint64_t Seek(int64_t offset, unsigned from) override;
  void SetLength(uint64_t newLength) override;
  uint64_t GetLength() const override { return m_nFileSize; }
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  void Abort() override { Close(); }
  void Flush() override {}
  void Close() override;

  // Room for at least `bytes` without changing the length or filling
  // anything; CMemoryException when it cannot be had or the buffer is not
  // the file's own.
  void Reserve(uint64_t bytes);
  const BYTE* GetBufferPtr() const { return m_lpBuffer; }
  uint64_t GetBufferSize() const { return m_nBufferSize; }

protected:
  virtual BYTE* Alloc(uint64_t bytes);
  virtual BYTE* Realloc(BYTE* block, uint64_t bytes);
  virtual void Free(BYTE* block);
  virtual void GrowFile(uint64_t newLength);

  uint64_t m_nGrowBytes = 1024;
  uint64_t m_nPosition = 0;
  uint64_t m_nBufferSize = 0;
  uint64_t m_nFileSize = 0;
  BYTE* m_lpBuffer = nullptr;
  bool m_bAutoDelete = true;
};

class HxMemFile : public CMemFile {
public:
  explicit HxMemFile(BOOL autoDelete = TRUE);
  HxMemFile(BYTE* buffer, unsigned size, unsigned growBytes, BOOL autoDelete);
  void SetAutoDelete(BOOL autoDelete) { m_bAutoDelete = autoDelete != 0; }

protected:
  void GrowFile(uint64_t newLength) override;
};
