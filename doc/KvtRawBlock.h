// A block record kept as the bytes of its image, for records whose class
// lives elsewhere: it reads any image that begins with a plausible head size
// and writes it back unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "doc/KvtBlockData.h"

class KvtRawBlock : public KvtBlockData {
public:
  // Largest image kept (a settings record is a few kilobytes).
  static constexpr int kMaxBytes = 16 << 20;

  // `length` bytes whose first int32 (the head size) lies between 4 and
  // `length`; an empty image (length 0) empties the record.
  int Read(CFile* file, int length) override;
  // Writes the image as read (nothing for an empty record).
  void Write(CFile* file) override;

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  void SetBytes(std::vector<uint8_t> bytes) { m_bytes = std::move(bytes); }

private:
  std::vector<uint8_t> m_bytes;
};
