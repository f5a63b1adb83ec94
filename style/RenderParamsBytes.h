// Reading the sections of style-table blocks from memory: what the block
// readers of every layout share (RenderParams files only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "doc/StyleBlock.h"

class CFile;

namespace rp_detail {

// A cursor over bytes that never reads past them.
class ByteReader {
public:
  ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  size_t Remaining() const { return m_size - m_pos; }
  const uint8_t* Here() const { return m_data + m_pos; }
  bool Read(void* out, size_t n) {
    if (n > Remaining()) return false;
    std::memcpy(out, Here(), n);
    m_pos += n;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > Remaining()) return false;
    m_pos += static_cast<size_t>(n);
    return true;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// A packed DIB whose size its header gives; none when it does not fit.
StyleBlock ReadDib(ByteReader& in);
// `length` bytes at base + offset, when they lie inside the file.
bool ReadFileBytes(CFile* file, uint64_t base, int64_t offset, int64_t length, std::vector<uint8_t>& bytes);

}  // namespace rp_detail
