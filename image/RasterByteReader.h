// Buffered byte-at-a-time reading over a codec stream, for the run-length
// decoders. Reads never pass the end of the source.
#pragma once

#include "image/RasterIo.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class RasterByteReader {
public:
  // The buffer grows from 4 KiB up to bufferSize as the source keeps delivering,
  // so small files cost small reads.
  explicit RasterByteReader(RasterStream* s, size_t bufferSize = 1 << 16) : m_s(s), m_max(bufferSize), m_buf(4096) {}

  // Next byte, or -1 at the end of the source.
  int Get() {
    if (m_pos == m_len && !Fill()) return -1;
    ++m_consumed;
    return m_buf[m_pos++];
  }
  // Copies up to n bytes; the number copied.
  size_t Read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
      if (m_pos == m_len && !Fill()) break;
      const size_t k = std::min(n - done, m_len - m_pos);
      std::copy(m_buf.begin() + m_pos, m_buf.begin() + m_pos + k, out + done);
      m_pos += k;
      done += k;
    }
    m_consumed += done;
    return done;
  }
  size_t Skip(size_t n) {
    size_t done = 0;
    while (done < n) {
      if (m_pos == m_len && !Fill()) break;
      const size_t k = std::min(n - done, m_len - m_pos);
      m_pos += k;
      done += k;
    }
    m_consumed += done;
    return done;
  }
  // Bytes handed out since construction.
  uint64_t Consumed() const { return m_consumed; }

private:
  bool Fill() {
    if (m_len == m_buf.size() && m_buf.size() < m_max) m_buf.resize(std::min(m_max, 4 * m_buf.size()));
    m_pos = 0;
    m_len = m_s->Read(m_buf.data(), static_cast<uint32_t>(m_buf.size()));
    return m_len > 0;
  }
  RasterStream* m_s;
  size_t m_max;
  std::vector<uint8_t> m_buf;
  size_t m_pos = 0;
  size_t m_len = 0;
  uint64_t m_consumed = 0;
};
