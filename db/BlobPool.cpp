/*
 * Keeps byte blobs in one growing buffer, a four-byte length before the data, and hands out
 * indexes where 0 means none. Add appends, Set reuses a slot when the new data fits, and Get
 * checks an index against the used part before giving a pointer. The file routines store the same
 * length and data pairs behind a head.
 */
#include "db/BlobPool.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"

BlobPool::BlobPool() { Reset(); }
BlobPool::~BlobPool() = default;

uint8_t* BlobPool::Reset() {
  ResetBuffer(256, 16);
  return m_pBuf;
}

// The pointer leads into the buffer, so it may go stale once Add grows the pool.
const uint8_t* BlobPool::Get(uint32_t index, uint32_t* length) const {
  if (length) *length = 0;
  const uint64_t offset = OffsetOf(index);
  // The offset is compared with the used size first, because the unsigned subtraction after it
  // would wrap.
  if (index == 0 || !m_pBuf || offset >= m_nUsed || m_nUsed - offset < 4) return nullptr;
  uint32_t stored;
  std::memcpy(&stored, m_pBuf + offset, 4);
  if (stored == 0 || stored > m_nUsed - offset - 4) return nullptr;
  if (length) *length = stored;
  return m_pBuf + offset + 4;
}

// Expects a pointer obtained from Get: the length is read from the four bytes before it, and a
// pointer into the middle of a blob would take data for a length.
uint32_t BlobPool::LengthAt(const void* data) const {
  if (!data || !m_pBuf) return 0;
  const auto p = reinterpret_cast<uintptr_t>(data), base = reinterpret_cast<uintptr_t>(m_pBuf);
  if (p < base + 4 || p >= base + m_nUsed) return 0;
  const uint64_t offset = p - base - 4;
  uint32_t stored;
  std::memcpy(&stored, m_pBuf + offset, 4);
  return stored != 0 && stored <= m_nUsed - offset - 4 ? stored : 0;
}

uint32_t BlobPool::Add(const void* bytes, uint32_t length) {
  if (!bytes || length == 0) return 0;
  // Summed in 64 bits, since a length near 4 GB plus 4 would wrap in 32.
  const uint64_t n = RoundUp(static_cast<uint64_t>(length) + 4);
  if (!m_pBuf || m_nUsed + n >= m_nSize) {
    // Growing may move the buffer: copy bytes that lie in it first.
    const auto* p = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> copy;
    if (m_pBuf && p >= m_pBuf && p < m_pBuf + m_nSize) {
      copy.assign(p, p + length);
      bytes = copy.data();
    }
    if (!Reserve(n)) return 0;
    return Add(bytes, length);
  }
  const uint64_t at = m_nUsed;
  std::memcpy(m_pBuf + at, &length, 4);
  std::memmove(m_pBuf + at + 4, bytes, length);
  m_nUsed += n;
  return IndexOf(at);
}

// Reusing a slot lowers its recorded length as well: after 40 bytes replace 100, a blob of 60 is
// appended under a new index. Empty input returns 0 and leaves the previous blob untouched.
uint32_t BlobPool::Set(uint32_t previous, const void* bytes, uint32_t length) {
  if (!bytes || length == 0) return 0;
  uint32_t room = 0;
  if (previous && Get(previous, &room) && room >= length) {
    uint8_t* slot = m_pBuf + OffsetOf(previous);
    std::memcpy(slot, &length, 4);
    std::memmove(slot + 4, bytes, length);
    return previous;
  }
  return Add(bytes, length);
}

int BlobPool::WriteFile(CFile* file, const uint32_t* indexes, int count) const {
  if (!file) return 0;
  if (count < 0 || (count > 0 && !indexes)) count = 0;
  uint8_t head[kHeadSize] = {};
  const int32_t fields[3] = {kHeadSize, 0, count};
  std::memcpy(head, fields, sizeof fields);
  file->Write(head, sizeof head);
  for (int i = 0; i < count; ++i) {
    uint32_t length = 0;
    // An invalid index gives length 0 and no data, so the records after it keep their positions.
    const uint8_t* p = Get(indexes[i], &length);
    file->Write(&length, 4);
    for (uint32_t done = 0; p && done < length;) {
      const uint32_t piece = std::min<uint32_t>(length - done, 1u << 30);
      file->Write(p + done, piece);
      done += piece;
    }
  }
  return 1;
}

// Without an index array this just reports the record count. Otherwise entries that are empty or
// could not be read stay 0, and the answer is still the count from the head, not the number
// loaded.
int BlobPool::ReadFile(CFile* file, uint32_t* indexes, int count) {
  uint8_t head[kHeadSize];
  const int32_t recordCount = ReadHead(file, head);
  if (recordCount <= 0) return 0;
  if (!indexes || count < 1) return recordCount;
  std::memset(indexes, 0, static_cast<size_t>(count) * sizeof *indexes);
  std::vector<uint8_t> work(0x10000, 0);
  for (int j = 0; j < recordCount && j < count; ++j) {
    uint32_t length;
    if (!DocReadExact(file, &length, 4)) break;
    if (length == 0) continue;
    // Checked before the buffer grows, so a damaged length cannot cause a huge allocation.
    if (length > DocRemaining(file)) break;
    if (length > work.size()) work.resize(static_cast<size_t>(length) + 256);
    if (!DocReadExact(file, work.data(), length)) break;
    indexes[j] = Add(work.data(), length);
  }
  return recordCount;
}

uint32_t BlobPool::ReadOne(CFile* file, int n) {
  uint32_t length;
  if (!LocateRecord(file, n, 4, 1, length) || length == 0) return 0;
  if (length > DocRemaining(file)) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(length) + 256, 0);
  if (!DocReadExact(file, bytes.data(), length)) return 0;
  // The slot of the previous call is reused when the record fits, so a blob from ReadOne may be
  // overwritten by the next call.
  m_nLast = static_cast<int32_t>(Set(static_cast<uint32_t>(m_nLast), bytes.data(), length));
  return static_cast<uint32_t>(m_nLast);
}
