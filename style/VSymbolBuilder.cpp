/*
 * Grows one contiguous byte block that is a complete symbol between calls. The constructors lay
 * down the 56-byte header; the two public add functions fill a segment head and hand it to
 * AddSegment, which appends it with its points and then brings the header's counts up to date. The
 * header has no copy outside the block, so each change reads it out, alters it and writes it back.
 */
#include "style/VSymbolBuilder.h"

#include <cstring>
#include <limits>

VSymbolBuilder::VSymbolBuilder() : VSymbolBuilder(_FRECT(), 0.0f) {}

VSymbolBuilder::VSymbolBuilder(const _FRECT& rect, float rotation) {
  _VSYMBOL head{};
  head.HeaderSize = kVSymbolHeaderSize;
  head.Rect = rect;
  head.Rotation = rotation;
  m_bytes.resize(kVSymbolHeaderSize);
  SetHeader(head);
}

_VSYMBOL VSymbolBuilder::Header() const { return VSymbolGetHeader(m_bytes.data()); }

void VSymbolBuilder::SetHeader(const _VSYMBOL& head) { std::memcpy(m_bytes.data(), &head, sizeof head); }

void VSymbolBuilder::SetRect(const _FRECT& rect) {
  _VSYMBOL head = Header();
  head.Rect = rect;
  SetHeader(head);
}

void VSymbolBuilder::SetRotation(float degrees) {
  _VSYMBOL head = Header();
  head.Rotation = degrees;
  SetHeader(head);
}

int VSymbolBuilder::SegmentCount() const { return Header().SegCount; }

bool VSymbolBuilder::AddLine(const _VPATPEN& pen, const _FPOINT* points, int n, bool circle) {
  _VPATSEGMENT head{};
  head.Kind = kVPatLine | (circle ? kVPatCircle : 0u);
  head.Style.Pen = pen;
  return AddSegment(head, points, n);
}

bool VSymbolBuilder::AddPolygon(const _VPATBRUSH& brush, const _FPOINT* points, int n, bool circle) {
  _VPATSEGMENT head{};
  head.Kind = kVPatPolygon | (circle ? kVPatCircle : 0u);
  std::memcpy(head.Style.Bytes, &brush, sizeof brush);
  return AddSegment(head, points, n);
}

bool VSymbolBuilder::AddSegment(const _VPATSEGMENT& head, const _FPOINT* points, int n) {
  if (n < 0 || (n > 0 && !points)) return false;
  const int64_t bytes = VSymbolSegmentSize(n);
  // The stored data size is an int32, so the sum is taken in 64 bits and refused before the block
  // is touched.
  if (static_cast<int64_t>(m_bytes.size()) + bytes > std::numeric_limits<int32_t>::max()) return false;

  _VPATSEGMENT seg = head;
  seg.Count = n;
  const size_t at = m_bytes.size();
  m_bytes.resize(at + static_cast<size_t>(bytes));
  std::memcpy(m_bytes.data() + at, &seg, sizeof seg);
  for (int i = 0; i < n; ++i) {
    const double xyz[3] = {points[i].x, points[i].y, points[i].z};
    std::memcpy(m_bytes.data() + at + kVPatSegmentHeadSize + static_cast<size_t>(i) * kVPatPointSize, xyz,
                sizeof xyz);
  }
  // SegBytes comes from the block's new size: after two one-point segments, 56 + 2 * 140 = 336
  // bytes give 280.
  _VSYMBOL sym = Header();
  sym.SegCount += 1;
  sym.SegBytes = static_cast<int32_t>(m_bytes.size() - kVSymbolHeaderSize);
  SetHeader(sym);
  return true;
}

std::vector<uint8_t> VSymbolBuilder::Take() {
  // The move takes the header away too; assigning a fresh builder restores it, so adding can go
  // on.
  std::vector<uint8_t> out = std::move(m_bytes);
  *this = VSymbolBuilder();
  return out;
}
