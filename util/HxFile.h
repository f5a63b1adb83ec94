// HxFile: the library's file object. One of three kinds chosen at
// construction: plain (straight to the OS), memory (an attached HxMemFile) or
// buffered (64 KB write-behind / read-ahead). Read never raises; Write, Close,
// Flush and SetLength raise CFileException; Seek swallows it. The destructor
// never raises: a failed final write-out is logged and dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "util/HxFileBase.h"
#include "util/HxMemFile.h"

// The offset of an overlapped transfer and its outcome. Transfers run
// synchronously (pread/pwrite at Offset); the event is only a marker.
struct HxOverlapped {
  DWORD Offset = 0;
  DWORD OffsetHigh = 0;
  bool hEvent = false;
  uint64_t InternalHigh = 0;  // bytes transferred by the last transfer
  long Internal = 0;          // its Win32 error, 0 when fine
  uint64_t Offset64() const { return (static_cast<uint64_t>(OffsetHigh) << 32) | Offset; }
  void SetOffset64(uint64_t v) {
    Offset = static_cast<DWORD>(v);
    OffsetHigh = static_cast<DWORD>(v >> 32);
  }
};

// 1 when the file can be positioned at `size` bytes: walked from the start
// in steps of at most 1 GiB, so that the file system's size limit shows as a
// failed seek before anything is written. A failure is logged. Nothing is
// written; the position is 0 afterwards.
int HxFileCheckSeekRange(CFile* file, uint64_t size);

class HxFile : public CFile {
public:
  enum { typePlain = 0, typeMemory = 1, typeBuffered = 2 };
  static constexpr unsigned osTemporary = 0x80000000u;
  static constexpr unsigned osOverlapped = 0x40000000u;

  explicit HxFile(int type = typePlain);
  // A read view over a caller's memory block (the block stays the caller's).
  HxFile(const void* block, uint64_t size);
  ~HxFile() override;

  uint64_t GetPosition() const override;
  BOOL Open(const char16_t* fileName, unsigned openFlags, CFileException* error = nullptr) override;
  uint64_t Seek(int64_t offset, unsigned from) override;
  void SetLength(uint64_t newLength) override;
  uint64_t GetLength() const override;
  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  void Abort() override;
  void Flush() override;
  void Close() override;

  uint64_t ReadHuge(void* buffer, uint64_t count);
  uint64_t WriteHuge(const void* buffer, uint64_t count);
  uint64_t CopyTo(CFile* target);
  uint64_t CopyFrom(CFile* source);
  // The whole file in a C-heap block (free it with free()); the length is
  // GetLength() before the call. A memory file hands over its own buffer.
  BYTE* ReadWholeFile();
  BYTE* GetMemoryBuffer() const;

  BOOL WaitIo(DWORD* transferred = nullptr);
  BOOL WaitOverlapped(HxOverlapped* overlapped, DWORD* transferred = nullptr);
  BOOL ReadAsync(void* buffer, DWORD count, HxOverlapped* overlapped);
  BOOL WriteAsync(const void* buffer, DWORD count, HxOverlapped* overlapped);

  BOOL IsOpen() const { return m_pMemFile != nullptr || m_hFile >= 0; }
  BOOL IsMemory() const { return m_pMemFile != nullptr; }
  BOOL HasTempName() const { return !m_strTempName.empty(); }
  std::u16string GetTempName() const { return m_strTempName; }
  int GetType() const { return m_nType; }

  // A temporary file in the temporary folder ("KVT" prefix); falls back to
  // memory when none can be made. Mode 1: removed when closed; mode 2: the
  // same, else an ordinary file that the destructor removes. Always 1.
  BOOL OpenTempFile(int mode);

  // Writes out pending buffered bytes and drops the read-ahead; raises the
  // file exception when the OS write fails (the counters are cleared anyway).
  void FlushBuffer();

private:
  bool IsOverlapped() const { return m_overlapped.hEvent; }
  void WriteBlock(const BYTE* data, unsigned count);

  std::unique_ptr<HxMemFile> m_pMemFile;
  HxOverlapped m_overlapped;
  std::u16string m_strTempName;
  BYTE* m_pBuffer = nullptr;
  unsigned m_nBufferSize = 0x10000;
  unsigned m_nReadFill = 0;
  unsigned m_nWriteFill = 0;
  // Bytes the write buffer takes before it is written: up to the next
  // multiple of its size in the file, so that whole blocks go out aligned.
  unsigned m_nWriteLimit = 0;
  unsigned m_nReadPos = 0;
  int m_nType = typePlain;
};
