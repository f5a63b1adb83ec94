// A flag mark as an object of its own: where it stands (the mark record of
// the automation object: a point and two 32-bit values), the point-pattern
// entry it is drawn with, and whether each of the two was given. The map's
// flag marks are drawn by the furniture from the mark records themselves;
// this holder keeps one mark and its pattern together for a caller that
// wants them as one.
#pragma once

#include "render/paint/PaintSession.h"
#include "style/StyleRecords.h"

class FlagMark {
 public:
  FlagMark() = default;

  // The mark's record: the point (x, y, z) with its kind and number.
  void SetPosition(const _FLAGMARK& mark);
  void SetPosition(double x, double y, double z, int32_t kind, int32_t number);
  // A copy of the entry (its picture or symbol block is shared, never
  // changed); null takes the pattern away.
  void SetPattern(const _PNTPAT* pattern);

  const _FLAGMARK& Position() const { return m_mark; }
  const _PNTPAT& Pattern() const { return m_pattern; }
  bool HasPosition() const { return m_placed; }
  bool HasPattern() const { return m_patterned; }

 private:
  _FLAGMARK m_mark;
  _PNTPAT m_pattern;
  bool m_placed = false;
  bool m_patterned = false;
};
