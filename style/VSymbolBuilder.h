// Assembles a vector symbol block segment by segment (the XML reader and
// tests build symbols this way).
#pragma once

#include <cstdint>
#include <vector>

#include "style/VSymbol.h"

class VSymbolBuilder {
public:
  VSymbolBuilder();
  VSymbolBuilder(const _FRECT& rect, float rotation);

  void SetRect(const _FRECT& rect);
  void SetRotation(float degrees);

  // Appends a segment; `circle` adds the circle bit to its kind. The style
  // of a polygon fills the first 56 bytes of the segment's style and the
  // rest stays zero. Returns false (and appends nothing) for n < 0 or when
  // the symbol would pass 2 GiB.
  bool AddLine(const _VPATPEN& pen, const _FPOINT* points, int n, bool circle = false);
  bool AddPolygon(const _VPATBRUSH& brush, const _FPOINT* points, int n, bool circle = false);

  int SegmentCount() const;
  // The block as built so far (its header always up to date).
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  std::vector<uint8_t> Take();

private:
  bool AddSegment(const _VPATSEGMENT& head, const _FPOINT* points, int n);
  _VSYMBOL Header() const;
  void SetHeader(const _VSYMBOL& head);

  std::vector<uint8_t> m_bytes;
};
