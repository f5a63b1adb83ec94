/*
 * Gives one file interface over a memory file, an overlapped mode with its own offset, and an OS
 * handle with optional buffering. When m_pMemFile is set, reads, writes and positioning go to it.
 * Otherwise one buffer holds either read-ahead or pending writes, never both, and the fill
 * counters correct the OS position and length. Seek, SetLength, Flush and Close empty that buffer
 * before they touch the handle. Read reports failure as a short count and Seek as all ones, while
 * failed writes throw CFileException.
 */
#include "util/HxFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/HxWideText.h"
#include "util/HxLog.h"
#include "util/HxPath.h"
#include "util/HxOsFile.h"
#include "util/HxOsPath.h"
#include "util/HxFileFailure.h"
#include "util/HxFileTemp.h"

HxFile::HxFile(int type) : m_nType(type) {
  if (type == typeMemory) m_pMemFile = std::make_unique<HxMemFile>(TRUE);
  // If this allocation fails, m_pBuffer stays null, and Read and Write then pass straight to
  // CFile.
  if (type == typeBuffered) m_pBuffer = static_cast<BYTE*>(std::malloc(m_nBufferSize));
}

HxFile::HxFile(const void* block, uint64_t size) : m_nType(typePlain) {
  if (block && size) {
    m_pMemFile = std::make_unique<HxMemFile>(static_cast<BYTE*>(const_cast<void*>(block)), static_cast<unsigned>(size), 0,
                                             FALSE);
  }
}

HxFile::~HxFile() {
  if (m_hFile >= 0) {
    // FlushBuffer can throw, and an exception must not leave a destructor, so the loss is only
    // logged.
    try {
      FlushBuffer();
    } catch (const CFileException& e) {
      HxLogPrintA((u"HxFile: pending bytes of " + m_strFileName + u" could not be written").c_str());
    }
    CloseHandle();
  }
  m_pMemFile.reset();
  std::free(m_pBuffer);
  m_strFileName.clear();
  // The name is tested apart from the handle, so a temporary file that was closed earlier is still
  // removed.
  if (!m_strTempName.empty()) ::unlink(HxOsPath(m_strTempName).c_str());
}

BOOL HxFile::Open(const char16_t* fileName, unsigned flags, CFileException* error) {
  std::u16string name = HxLongPath(fileName ? fileName : u"");
  m_overlapped = HxOverlapped{};
  if (flags & osOverlapped) m_overlapped.hEvent = true;
  // Counters left from an earlier open would make old buffer contents pass for data of the new
  // file.
  m_nReadFill = m_nReadPos = m_nWriteFill = 0;
  return OpenHandle(name, flags & ~(osTemporary | osOverlapped), (flags & osTemporary) != 0, error);
}

void HxFile::FlushBuffer() {
  // The counters are cleared before the write, so if WriteBlock throws, the destructor's flush
  // does not write the same bytes again.
  unsigned pending = m_nWriteFill;
  m_nWriteFill = m_nReadFill = m_nReadPos = 0;
  if (m_nType == typeBuffered && pending > 0 && m_pBuffer) WriteBlock(m_pBuffer, pending);
}

// Loops because write() may take only part of the data; bytes written before a failure stay in the
// file.
void HxFile::WriteBlock(const BYTE* data, unsigned count) {
  unsigned done = 0;
  while (done < count) {
    ssize_t n = ::write(m_hFile, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) HxNoteWriteFailure(m_hFile);
    if (n < 0) {
      long err = HxOsErrorFromErrno(errno);
      CFileException::Throw(err == HxErrDiskFull ? CFileException::diskFull : CFileException::genericException, -1,
                            HxOsErrorText(err));
    }
    // Zero bytes accepted counts as a full disk; retrying could loop forever.
    if (n == 0) CFileException::Throw(CFileException::diskFull, -1, m_strFileName);
    done += static_cast<unsigned>(n);
  }
}

uint64_t HxFile::GetPosition() const {
  if (m_pMemFile) return m_pMemFile->GetPosition();
  uint64_t os = CFile::GetPosition();
  if (m_nType == typeBuffered) {
    // The handle stands at the end of the read-ahead: with 1000 bytes fetched from offset 0 and
    // 100 consumed, 1000 + 100 - 1000 = 100. Adding first keeps the sum in 64 bits, where
    // m_nReadPos - m_nReadFill alone would wrap.
    if (m_nReadFill) return os + m_nReadPos - m_nReadFill;
    return os + m_nWriteFill;
  }
  return os;
}

uint64_t HxFile::Seek(int64_t offset, unsigned from) {
  if (m_pMemFile) {
    if (from == current && offset == 0) return m_pMemFile->GetPosition();
    try {
      return m_pMemFile->Seek(offset, from);
    } catch (const CFileException&) {
      return ~0ull;
    }
  }
  try {
    if (from == current) {
      // Asking for the position this way leaves the buffer as it is.
      if (offset == 0) return GetPosition();
      // A relative move is made absolute before FlushBuffer, which drops read-ahead without moving
      // the handle back.
      offset += static_cast<int64_t>(GetPosition());
      from = begin;
    }
    FlushBuffer();
    uint64_t pos = CFile::Seek(offset, from);
    if (IsOverlapped()) m_overlapped.SetOffset64(pos);
    return pos;
  } catch (const CFileException&) {
    return ~0ull;
  }
}

void HxFile::SetLength(uint64_t newLength) {
  if (m_pMemFile) return m_pMemFile->SetLength(newLength);
  // Pending bytes go out first; written after the cut, they could make the file longer again.
  FlushBuffer();
  CFile::SetLength(newLength);
}

uint64_t HxFile::GetLength() const {
  if (m_pMemFile) return m_pMemFile->GetLength();
  uint64_t len = CFile::GetLength();
  if (m_nType == typeBuffered) {
    // Pending bytes may overwrite existing ones: the length is the larger of
    // the OS length and the logical end of the pending bytes.
    uint64_t endOfPending = CFile::GetPosition() + m_nWriteFill;
    // With an OS length of 1000 and the handle at 900, 50 pending bytes leave 1000, while 200 give
    // 1100.
    len = std::max(len, endOfPending);
  }
  return len;
}

unsigned HxFile::Read(void* buffer, unsigned count) {
  if (count == 0) return 0;
  if (m_pMemFile) return m_pMemFile->GetLength() == 0 ? 0 : m_pMemFile->Read(buffer, count);
  if (m_hFile < 0) return 0;
  if (IsOverlapped()) {
    if (!ReadAsync(buffer, count, &m_overlapped)) return 0;
    DWORD got = 0;
    if (!WaitIo(&got)) return 0;
    m_overlapped.SetOffset64(m_overlapped.Offset64() + got);
    return got;
  }
  if (m_nType == typeBuffered && m_pBuffer) {
    try {
      // Pending writes must reach the file first, since the buffer is about to be refilled and
      // reading continues after them.
      if (m_nWriteFill) FlushBuffer();
    } catch (const CFileException&) {
      return 0;
    }
    unsigned done = 0;
    BYTE* out = static_cast<BYTE*>(buffer);
    while (done < count) {
      if (m_nReadPos >= m_nReadFill) {
        ssize_t n;
        do n = ::read(m_hFile, m_pBuffer, m_nBufferSize);
        while (n < 0 && errno == EINTR);
        m_nReadPos = 0;
        m_nReadFill = n > 0 ? static_cast<unsigned>(n) : 0;
        // End of file and a read error both stop here, and the bytes already copied are still
        // returned.
        if (n <= 0) break;
      }
      unsigned take = std::min(count - done, m_nReadFill - m_nReadPos);
      std::memcpy(out + done, m_pBuffer + m_nReadPos, take);
      m_nReadPos += take;
      done += take;
    }
    return done;
  }
  try {
    return CFile::Read(buffer, count);
  } catch (const CFileException&) {
    return 0;
  }
}

void HxFile::Write(const void* buffer, unsigned count) {
  if (count == 0) return;
  if (m_pMemFile) return m_pMemFile->Write(buffer, count);
  if (m_hFile < 0) CFileException::ThrowOsError(HxErrInvalidHandle, m_strFileName);
  if (IsOverlapped()) {
    if (!WriteAsync(buffer, count, &m_overlapped)) CFileException::ThrowOsError(m_overlapped.Internal, m_strFileName);
    DWORD put = 0;
    if (!WaitIo(&put)) CFileException::ThrowOsError(m_overlapped.Internal, m_strFileName);
    m_overlapped.SetOffset64(m_overlapped.Offset64() + count);
    if (put < count) CFileException::Throw(CFileException::diskFull, -1, m_strFileName);
    return;
  }
  if (m_nType == typeBuffered && m_pBuffer) {
    if (m_nReadFill) {
      // The logical position must be taken while the read counters still hold. Without the seek
      // back, the new bytes would land after the read-ahead instead of where the caller stopped
      // reading.
      uint64_t logical = GetPosition();
      m_nReadFill = m_nReadPos = 0;
      if (::lseek(m_hFile, static_cast<off_t>(logical), SEEK_SET) < 0)
        CFileException::ThrowOsError(HxOsErrorFromErrno(errno), m_strFileName);
    }
    const BYTE* in = static_cast<const BYTE*>(buffer);
    unsigned done = 0;
    // The blocks written end at multiples of the buffer size in the file
    // (after a seek the first one is shorter): a file written in aligned
    // blocks is held in larger pieces by the page cache, and reads back faster.
    if (m_nWriteFill == 0) m_nWriteLimit = m_nBufferSize - static_cast<unsigned>(CFile::GetPosition() % m_nBufferSize);
    // With a buffer of 4096 and position 5000, the first limit is 4096 - 904 = 3192, so that block
    // ends at 8192 and later ones are full size.
    while (done < count) {
      unsigned take = std::min(count - done, m_nWriteLimit - m_nWriteFill);
      std::memcpy(m_pBuffer + m_nWriteFill, in + done, take);
      m_nWriteFill += take;
      done += take;
      if (m_nWriteFill == m_nWriteLimit) {
        const unsigned full = m_nWriteFill;
        // Emptied before the write so that a throw does not leave the block pending; a buffer
        // still at its limit would also make take 0 and stall the loop.
        m_nWriteFill = 0;
        m_nWriteLimit = m_nBufferSize;
        WriteBlock(m_pBuffer, full);
      }
    }
    return;
  }
  CFile::Write(buffer, count);
}

void HxFile::Abort() {
  if (m_pMemFile) return m_pMemFile->Abort();
  // Pending bytes are discarded here, not written.
  m_nWriteFill = m_nReadFill = m_nReadPos = 0;
  CFile::Abort();
}

void HxFile::Flush() {
  if (m_pMemFile) return m_pMemFile->Flush();
  FlushBuffer();
  CFile::Flush();
}

void HxFile::Close() {
  if (m_pMemFile) return m_pMemFile->Close();
  try {
    FlushBuffer();
  } catch (...) {
    // The handle is closed even when the last bytes cannot be written, and the caller still gets
    // the exception.
    CloseHandle();
    throw;
  }
  CFile::Close();
}

uint64_t HxFile::ReadHuge(void* buffer, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    // Read takes an unsigned count, so larger requests go in pieces of at most 2 GiB; a short
    // piece ends the loop.
    unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(count - done, 0x80000000ull));
    unsigned got = Read(static_cast<BYTE*>(buffer) + done, chunk);
    done += got;
    if (got < chunk) break;
  }
  return done;
}

uint64_t HxFile::WriteHuge(const void* buffer, uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(count - done, 0x80000000ull));
    Write(static_cast<const BYTE*>(buffer) + done, chunk);
    done += chunk;
  }
  return done;
}

namespace {
// Copies from the source's current position until a read gives 0. A null file or a failed
// allocation also answers 0, the same as an empty source.
uint64_t CopyBlocks(CFile* from, CFile* to) {
  if (!from || !to) return 0;
  constexpr unsigned kBlock = 0x100000;
  BYTE* block = static_cast<BYTE*>(std::malloc(kBlock));
  if (!block) return 0;
  uint64_t total = 0;
  try {
    for (;;) {
      unsigned got = from->Read(block, kBlock);
      if (got == 0) break;
      to->Write(block, got);
      total += got;
    }
  } catch (...) {
    std::free(block);
    throw;
  }
  std::free(block);
  return total;
}
}  // namespace

uint64_t HxFile::CopyTo(CFile* target) { return CopyBlocks(this, target); }
uint64_t HxFile::CopyFrom(CFile* source) { return CopyBlocks(source, this); }

BYTE* HxFile::ReadWholeFile() {
  if (m_pMemFile) return m_pMemFile->Detach();
  if (m_hFile < 0) return nullptr;
  uint64_t length;
  uint64_t pos;
  try {
    length = GetLength();
    pos = GetPosition();
  } catch (const CFileException&) {
    return nullptr;
  }
  // One byte is allocated for an empty file, so that null is kept for failure. The caller owns
  // this malloc block.
  BYTE* data = static_cast<BYTE*>(std::malloc(length ? length : 1));
  if (!data) return nullptr;
  // Seek also flushes pending writes, which the length already counts, so they are read back too.
  Seek(0, begin);
  uint64_t got = ReadHuge(data, length);
  Seek(static_cast<int64_t>(pos), begin);
  // Bytes that could not be read are zeroed, as the caller is not told about a short read.
  if (got < length) std::memset(data + got, 0, length - got);
  return data;
}

BYTE* HxFile::GetMemoryBuffer() const { return m_pMemFile ? const_cast<BYTE*>(m_pMemFile->GetBufferPtr()) : nullptr; }

BOOL HxFile::WaitIo(DWORD* transferred) { return WaitOverlapped(&m_overlapped, transferred); }

// Nothing is waited for: ReadAsync and WriteAsync finish before they return, and this only reports
// the outcome they stored. On failure *transferred is left untouched.
BOOL HxFile::WaitOverlapped(HxOverlapped* overlapped, DWORD* transferred) {
  if (!overlapped || !overlapped->hEvent) return FALSE;
  if (overlapped->Internal != 0) return FALSE;
  if (transferred) *transferred = static_cast<DWORD>(overlapped->InternalHigh);
  return TRUE;
}

BOOL HxFile::ReadAsync(void* buffer, DWORD count, HxOverlapped* overlapped) {
  if (!overlapped || m_hFile < 0) return FALSE;
  overlapped->hEvent = true;
  DWORD done = 0;
  while (done < count) {
    // pread leaves the handle's position alone and the offset in overlapped is not advanced here;
    // Read does that afterwards.
    ssize_t n = ::pread(m_hFile, static_cast<BYTE*>(buffer) + done, count - done,
                        static_cast<off_t>(overlapped->Offset64() + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      overlapped->Internal = HxOsErrorFromErrno(errno);
      overlapped->InternalHigh = done;
      return FALSE;
    }
    // End of file is a success with fewer bytes, so InternalHigh has to be checked for the real
    // count.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  overlapped->Internal = 0;
  overlapped->InternalHigh = done;
  return TRUE;
}

BOOL HxFile::WriteAsync(const void* buffer, DWORD count, HxOverlapped* overlapped) {
  if (!overlapped || m_hFile < 0) return FALSE;
  overlapped->hEvent = true;
  DWORD done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(m_hFile, static_cast<const BYTE*>(buffer) + done, count - done,
                         static_cast<off_t>(overlapped->Offset64() + done));
    if (n < 0 && errno == EINTR) continue;
    // Unlike in ReadAsync, zero bytes is a failure here; InternalHigh keeps what was written
    // before it.
    if (n <= 0) {
      HxNoteWriteFailure(m_hFile);
      overlapped->Internal = n < 0 ? HxOsErrorFromErrno(errno) : HxErrDiskFull;
      overlapped->InternalHigh = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  overlapped->Internal = 0;
  overlapped->InternalHigh = done;
  return TRUE;
}

BOOL HxFile::OpenTempFile(int mode) {
  std::u16string name = HxMakeTempFile(u"KVT", u"");
  if (!name.empty()) {
    unsigned flags = modeCreate | modeReadWrite | shareExclusive | typeBinary;
    // With mode 0 no name is remembered, so the destructor leaves the file in place.
    if (mode != 0) {
      flags |= osTemporary;
      m_strTempName = name;
    }
    BOOL ok = Open(name.c_str(), flags);
    // The retry drops only the flag; m_strTempName stays set, so the destructor still removes the
    // file.
    if (!ok && (mode & 2)) ok = Open(name.c_str(), flags & ~osTemporary);
    if (!ok) {
      ::unlink(HxOsPath(name).c_str());
      m_strTempName.clear();
    }
  }
  // Without a usable file the object turns into a memory file, which is why the answer is TRUE
  // either way.
  if (m_hFile < 0) {
    m_nType = typeMemory;
    m_pMemFile = std::make_unique<HxMemFile>(TRUE);
  }
  return TRUE;
}
