/*
 * Reads vector symbols straight from their byte blocks: a header, then segments of varying length,
 * each a fixed head followed by its points. The length of a segment follows from its point count,
 * so segments are reached only by walking from the first. The accessors test no bounds, so
 * VSymbolCheck must have accepted the block before they are used.
 */
#include "style/VSymbol.h"

#include <cstring>

namespace {

// Copying the bytes avoids reading through a pointer that may not be aligned for T.
template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

uint32_t VSymbolCheck(const void* block, uint64_t size, uint64_t* walked) {
  if (walked) *walked = 0;
  if (!block || size < kVSymbolHeaderSize) return 0;
  const auto* base = static_cast<const uint8_t*>(block);
  const _VSYMBOL head = Load<_VSYMBOL>(base);
  if (head.HeaderSize != kVSymbolHeaderSize || head.SegCount < 0 || head.SegBytes < 0) return 0;
  const uint64_t end = kVSymbolHeaderSize + static_cast<uint64_t>(head.SegBytes);
  if (end > size) return 0;

  // Each segment takes at least its head, so the walk ends within
  // SegBytes / 116 steps whatever the count says.
  uint64_t pos = kVSymbolHeaderSize;
  for (int32_t i = 0; i < head.SegCount; ++i) {
    if (end - pos < kVPatSegmentHeadSize) return 0;
    const int32_t n = Load<int32_t>(base + pos + offsetof(_VPATSEGMENT, Count));
    if (n < 0) return 0;
    const uint64_t bytes = static_cast<uint64_t>(VSymbolSegmentSize(n));
    // Comparing with the bytes left, not adding to pos first, keeps a huge count from passing the
    // limit.
    if (bytes > end - pos) return 0;
    pos += bytes;
  }
  if (walked) *walked = pos;
  // The result is the size the header claims, which may be more than the segments walked.
  return static_cast<uint32_t>(end);
}

// Salvages a damaged block by keeping the leading segments that are complete. SegBytes is ignored
// and rewritten.
std::vector<uint8_t> VSymbolWholeParts(const void* block, uint64_t size) {
  if (!block || size < kVSymbolHeaderSize) return {};
  const auto* base = static_cast<const uint8_t*>(block);
  _VSYMBOL head = Load<_VSYMBOL>(base);
  if (head.HeaderSize != kVSymbolHeaderSize) return {};
  uint64_t pos = kVSymbolHeaderSize;
  int32_t kept = 0;
  for (int32_t i = 0; i < head.SegCount; ++i) {
    if (size - pos < kVPatSegmentHeadSize) break;
    const int32_t n = Load<int32_t>(base + pos + offsetof(_VPATSEGMENT, Count));
    if (n < 0) break;
    const uint64_t bytes = static_cast<uint64_t>(VSymbolSegmentSize(n));
    // SegBytes is a signed 32-bit field, so the kept part must stay within its range.
    if (bytes > size - pos || pos + bytes > INT32_MAX) break;
    pos += bytes;
    ++kept;
  }
  head.SegCount = kept;
  head.SegBytes = static_cast<int32_t>(pos - kVSymbolHeaderSize);
  std::vector<uint8_t> out(base, base + pos);
  std::memcpy(out.data(), &head, sizeof head);
  return out;
}

_VSYMBOL VSymbolGetHeader(const void* block) { return Load<_VSYMBOL>(static_cast<const uint8_t*>(block)); }

const uint8_t* VSymbolFirstSegment(const void* block) {
  return static_cast<const uint8_t*>(block) + kVSymbolHeaderSize;
}

const uint8_t* VSymbolNextSegment(const uint8_t* segment) {
  const int32_t n = Load<int32_t>(segment + offsetof(_VPATSEGMENT, Count));
  return segment + VSymbolSegmentSize(n);
}

_VPATSEGMENT VSymbolGetSegment(const uint8_t* segment) { return Load<_VPATSEGMENT>(segment); }

_FPOINT VSymbolGetPoint(const uint8_t* segment, int index) {
  const uint8_t* p = segment + kVPatSegmentHeadSize + static_cast<size_t>(index) * kVPatPointSize;
  return _FPOINT(Load<double>(p), Load<double>(p + 8), Load<double>(p + 16));
}
