#include "doc/KvtRawBlock.h"

#include <cstring>

#include "doc/BlockFile.h"
#include "util/HxFileBase.h"

int KvtRawBlock::Read(CFile* file, int length) {
  if (!file || length < 0 || length > kMaxBytes) return 0;
  if (length == 0) {
    m_bytes.clear();
    return 1;
  }
  if (length < 4 || static_cast<uint64_t>(length) > DocRemaining(file)) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!DocReadExact(file, bytes.data(), bytes.size())) return 0;
  int32_t head = 0;
  std::memcpy(&head, bytes.data(), sizeof head);
  if (head < 4 || head > length) return 0;
  m_bytes = std::move(bytes);
  return 1;
}

void KvtRawBlock::Write(CFile* file) {
  if (file && !m_bytes.empty()) file->Write(m_bytes.data(), static_cast<unsigned>(m_bytes.size()));
}
