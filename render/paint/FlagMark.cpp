/*
 * Stores copies of one mark and one pattern, each with its own flag; a null pattern resets the
 * entry and its flag.
 */
#include "render/paint/FlagMark.h"

void FlagMark::SetPosition(const _FLAGMARK& mark) {
  m_mark = mark;
  m_placed = true;
}

void FlagMark::SetPosition(double x, double y, double z, int32_t kind, int32_t number) {
  _FLAGMARK mark;
  mark.pt = _FPOINT(x, y, z);
  mark.type = kind;
  mark.number = number;
  SetPosition(mark);
}

void FlagMark::SetPattern(const _PNTPAT* pattern) {
  m_pattern = pattern ? *pattern : _PNTPAT();
  m_patterned = pattern != nullptr;
}
