// The picture or vector symbol a style entry owns: an immutable byte block
// told apart by its first 32-bit word (40 for a packed DIB, whose first word
// is its BITMAPINFOHEADER size; 56 for a vector symbol, the size of its
// header).
//
// Copying an entry copies the handle, and the copies then share the block;
// since a block never changes once made, sharing reads exactly like a deep
// copy, and releasing one copy never frees what another still uses. Whether
// two entries hold the very same block is asked with Is().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

enum : uint32_t {
  kStyleBlockDib = 40,      // first word of a packed DIB
  kStyleBlockVSymbol = 56,  // first word of a vector symbol
};

class StyleBlock {
public:
  StyleBlock() = default;

  // A new block holding a copy of `size` bytes.
  static StyleBlock FromBytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return Adopt(std::vector<uint8_t>(p, p + (p ? size : 0)));
  }
  static StyleBlock Adopt(std::vector<uint8_t> bytes) {
    StyleBlock block;
    block.m_bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return block;
  }

  explicit operator bool() const { return m_bytes != nullptr; }
  const uint8_t* Data() const { return m_bytes ? m_bytes->data() : nullptr; }
  size_t Size() const { return m_bytes ? m_bytes->size() : 0; }

  // The first 32-bit word, or 0 for no block or one shorter than 4 bytes.
  uint32_t FirstWord() const {
    uint32_t word = 0;
    if (Size() >= sizeof word) std::memcpy(&word, Data(), sizeof word);
    return word;
  }
  bool IsDib() const { return FirstWord() == kStyleBlockDib; }
  bool IsVSymbol() const { return FirstWord() == kStyleBlockVSymbol; }

  // True when both hold the same block (or neither holds one).
  bool Is(const StyleBlock& other) const { return m_bytes == other.m_bytes; }
  void Reset() { m_bytes.reset(); }

private:
  std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};
