#include "db/PoolBase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"
#include "util/HxLargeBlock.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pool files are stored little-endian");

PoolBase::~PoolBase() { std::free(m_pBuf); }

void PoolBase::ResetBuffer(uint64_t size, uint64_t used) {
  std::free(m_pBuf);
  m_pBuf = static_cast<uint8_t*>(std::calloc(1, size + kGuardBytes));
  m_nSize = m_pBuf ? size : 0;
  m_nUsed = m_pBuf ? used : 0;
}

int PoolBase::Reserve(uint64_t n) { return Grow(n, true); }

int PoolBase::ReserveUncleared(uint64_t n) { return Grow(n, false); }

void PoolBase::TrimAndClearFree() {
  const uint64_t keep = m_nUsed + m_nUsed / 8 + 1024;
  if (m_pBuf && keep < m_nSize) {
    if (auto* trimmed = static_cast<uint8_t*>(std::realloc(m_pBuf, keep + kGuardBytes))) {
      m_pBuf = trimmed;
      m_nSize = keep;
    }
  }
  if (m_pBuf) std::memset(m_pBuf + m_nUsed, 0, m_nSize - m_nUsed + kGuardBytes);
}

int PoolBase::Grow(uint64_t n, bool clear) {
  if (m_pBuf && n < m_nSize - m_nUsed) return 1;
  const uint64_t limit = MaxBytes();
  if (n > limit || m_nUsed > limit - n) return 0;
  const uint64_t tries[2] = {m_nSize + m_nUsed + n + 1024, m_nSize + n + 8192};
  for (uint64_t size : tries) {
    if (size > limit) size = limit;
    if (m_nUsed + n >= size) continue;
    auto* grown = static_cast<uint8_t*>(std::realloc(m_pBuf, size + kGuardBytes));
    if (!grown) continue;
    // Megabytes about to be filled: first touched in huge pages where the
    // kernel has them.
    if (size > m_nSize) HxAdviseLargeBlock(grown + m_nSize, size - m_nSize);
    // Cleared, so that every string still meets a terminator inside the buffer.
    if (clear && size > m_nSize) std::memset(grown + m_nSize, 0, size - m_nSize + kGuardBytes);
    m_pBuf = grown;
    m_nSize = size;
    return 1;
  }
  return 0;
}

void PoolBase::SetUsed(uint64_t used) {
  if (used <= m_nSize) m_nUsed = used;
}

int32_t PoolBase::ReadHead(CFile* file, uint8_t head[kHeadSize]) {
  if (!file || !DocReadExact(file, head, kHeadSize)) return 0;
  int32_t size, count;
  std::memcpy(&size, head, 4);
  std::memcpy(&count, head + 8, 4);
  return size == kHeadSize ? count : 0;
}

bool PoolBase::LocateRecord(CFile* file, int n, int lengthSize, int unitSize, uint32_t& length) {
  length = 0;
  if (!file || n < 0) return false;
  if (m_nFileCount <= 0) {
    uint8_t head[kHeadSize];
    const int32_t count = ReadHead(file, head);
    if (count <= 0 || !AcceptHead(head)) return false;
    m_nFileCount = count;
    m_arrPos.clear();
  }
  int i = 0;
  if (!m_arrPos.empty()) {
    i = std::min<int>(n, static_cast<int>(m_arrPos.size()) - 1);
    if (!DocSeekBlock(file, 0, m_arrPos[static_cast<size_t>(i)], 0)) return false;
  }
  for (; i < m_nFileCount; ++i) {
    if (static_cast<size_t>(i) >= m_arrPos.size()) m_arrPos.push_back(static_cast<int64_t>(file->GetPosition()));
    uint8_t word[4] = {};
    if (!DocReadExact(file, word, static_cast<uint64_t>(lengthSize))) return false;
    std::memcpy(&length, word, 4);
    if (i == n) return true;
    const uint64_t skip = static_cast<uint64_t>(length) * static_cast<uint64_t>(unitSize);
    if (skip > DocRemaining(file)) return false;
    file->Seek(static_cast<int64_t>(skip), CFile::current);
  }
  length = 0;
  return false;
}
