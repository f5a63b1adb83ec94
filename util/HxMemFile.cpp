/*
 * Keeps a file's content in one heap block, with a position, a length and a capacity; the length
 * stays within the capacity, but the position may pass the length. Write and SetLength call the
 * virtual GrowFile when the capacity runs out, so HxMemFile replaces just the growth rule.
 * m_bAutoDelete marks the block as the file's own: a borrowed one is neither freed nor enlarged.
 */
#include "util/HxMemFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "util/HxLargeBlock.h"

CMemFile::CMemFile(unsigned growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(BYTE* buffer, unsigned bufferSize, unsigned growBytes) { Attach(buffer, bufferSize, growBytes); }

CMemFile::~CMemFile() {
  if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
  m_lpBuffer = nullptr;
}

void CMemFile::Attach(BYTE* buffer, unsigned bufferSize, unsigned growBytes) {
  if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
  m_lpBuffer = buffer;
  m_nBufferSize = bufferSize;
  m_nGrowBytes = growBytes;
  // With a grow step of 0 the whole buffer is the file's content.
  m_nFileSize = growBytes == 0 ? bufferSize : 0;
  m_nPosition = 0;
  // A caller's block must not go to realloc, which could move it and leave the owner with a dead
  // pointer.
  m_bAutoDelete = false;
}

BYTE* CMemFile::Detach() {
  BYTE* b = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  return b;
}

BYTE* CMemFile::Alloc(uint64_t bytes) { return static_cast<BYTE*>(std::malloc(bytes)); }
BYTE* CMemFile::Realloc(BYTE* block, uint64_t bytes) { return static_cast<BYTE*>(std::realloc(block, bytes)); }
void CMemFile::Free(BYTE* block) { std::free(block); }

void CMemFile::GrowFile(uint64_t newLength) {
  if (newLength <= m_nBufferSize) return;
  if (m_nGrowBytes == 0 || !m_bAutoDelete) throw CMemoryException();
  // At least half the capacity again, in whole grow steps: a file written in
  // small pieces costs linear time however large it gets.
  const uint64_t wanted = std::max(newLength, m_nBufferSize + m_nBufferSize / 2);
  // Rounds up to whole steps: with a step of 1024 and a capacity of 4096, a need of 4100 gives
  // wanted 6144, 2 steps and a new size of 6144.
  const uint64_t steps = (wanted - m_nBufferSize + m_nGrowBytes - 1) / m_nGrowBytes;
  const uint64_t size = m_nBufferSize + steps * m_nGrowBytes;
  // A failed realloc leaves the old block valid, so the members are changed only after the null
  // check and the file is intact when the exception leaves.
  BYTE* b = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
  if (!b) throw CMemoryException();
  HxAdviseLargeBlock(b, size);
  m_lpBuffer = b;
  m_nBufferSize = size;
}

void CMemFile::Reserve(uint64_t bytes) {
  if (bytes <= m_nBufferSize) return;
  if (!m_bAutoDelete) throw CMemoryException();
  BYTE* b = m_lpBuffer ? Realloc(m_lpBuffer, bytes) : Alloc(bytes);
  if (!b) throw CMemoryException();
  HxAdviseLargeBlock(b, bytes);
  m_lpBuffer = b;
  m_nBufferSize = bytes;
}

uint64_t CMemFile::Seek(int64_t offset, unsigned from) {
  int64_t base = from == current ? static_cast<int64_t>(m_nPosition)
                 : from == end   ? static_cast<int64_t>(m_nFileSize)
                                 : 0;
  int64_t pos = base + offset;
  // Only a position before the start is refused. One past the end is allowed: Read gives 0 there,
  // and Write fills the gap.
  if (pos < 0) CFileException::Throw(CFileException::badSeek, 0, m_strFileName);
  m_nPosition = static_cast<uint64_t>(pos);
  return m_nPosition;
}

void CMemFile::SetLength(uint64_t newLength) {
  if (newLength > m_nBufferSize) GrowFile(newLength);
  // Bytes past the length may be uninitialised or left over from before a shrink, so they are
  // zeroed as they become content.
  if (newLength > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, newLength - m_nFileSize);
  if (newLength < m_nPosition) m_nPosition = newLength;
  m_nFileSize = newLength;
}

unsigned CMemFile::Read(void* buffer, unsigned count) {
  if (count == 0 || m_nPosition >= m_nFileSize) return 0;
  uint64_t n = m_nFileSize - m_nPosition;
  if (n > count) n = count;
  std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return static_cast<unsigned>(n);
}

void CMemFile::Write(const void* buffer, unsigned count) {
  if (count == 0) return;
  uint64_t endPos = m_nPosition + count;
  if (endPos > m_nBufferSize) GrowFile(endPos);
  // With length 10 and position 15, writing five bytes zeroes bytes 10 to 14 and makes the length
  // 20.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
  m_nPosition = endPos;
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

void CMemFile::Close() {
  if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
}

HxMemFile::HxMemFile(BOOL autoDelete) : CMemFile(0) { m_bAutoDelete = autoDelete != 0; }

HxMemFile::HxMemFile(BYTE* buffer, unsigned size, unsigned growBytes, BOOL autoDelete) : CMemFile(buffer, size, growBytes) {
  // The base constructor's Attach has cleared the flag, so the owner's choice must be set after
  // it.
  m_bAutoDelete = autoDelete != 0;
}

void HxMemFile::GrowFile(uint64_t newLength) {
  if (newLength <= m_nBufferSize) return;
  if (!m_bAutoDelete) throw CMemoryException();
  // A capacity of 1000 and a need of 1001 ask for 3001 bytes; if that fails, the second try asks
  // for 1000 + 1001 + 256 = 2257.
  uint64_t size = newLength + 2 * m_nBufferSize;
  BYTE* b = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
  if (!b) {
    size = m_nBufferSize + newLength + 256;
    b = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
  }
  if (!b) throw CMemoryException();
  HxAdviseLargeBlock(b, size);
  m_lpBuffer = b;
  m_nBufferSize = size;
}
