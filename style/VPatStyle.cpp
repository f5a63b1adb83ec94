/*
 * Converts pens and brushes between full style entries and the compact records kept in vector
 * symbols. Each conversion clears its target first, then copies the caption and the drawing
 * fields, so whatever the compact form cannot hold comes back as a default.
 */
#include "style/VPatStyle.h"

#include <algorithm>

#include "style/StyleFieldCopy.h"
#include "style/StyleRecords.h"

namespace {

// A compact caption may lack its NUL: at most 15 units come back.
template <size_t N>
void CaptionFromCompact(char16_t (&dst)[N], const char16_t (&src)[kVPatCaptionUnits]) {
  // With no NUL, all 16 units would count as caption; the cut to 15 gives the same limit as a
  // terminated one.
  SetStyleCaption(dst, StyleCaptionText(src).substr(0, kVPatCaptionUnits - 1));
}

}  // namespace

void ArcPenToVPatPen(const _ARCPEN& pen, _VPATPEN& out) {
  out = _VPATPEN{};
  SetStyleCaption(out.Caption, StyleCaptionText(pen.Caption));
  CopyPenDrawFields(pen, out);
}

void VPatPenToArcPen(const _VPATPEN& compact, _ARCPEN& out) {
  out = _ARCPEN{};
  CaptionFromCompact(out.Caption, compact.Caption);
  CopyPenDrawFields(compact, out);
  // The count is a byte and may say up to 255, while only 12 dashes are stored.
  out.DashCount = std::min<uint8_t>(out.DashCount, kMaxDashCount);
}

void PolBrushToVPatBrush(const _POLBRUSH& brush, _VPATBRUSH& out) {
  out = _VPATBRUSH{};
  SetStyleCaption(out.Caption, StyleCaptionText(brush.Caption));
  CopyBrushDrawFields(brush, out);
}

void VPatBrushToPolBrush(const _VPATBRUSH& compact, _POLBRUSH& out) {
  out = _POLBRUSH{};
  CaptionFromCompact(out.Caption, compact.Caption);
  CopyBrushDrawFields(compact, out);
}

// The compact records have no padding, so assignment copies every field.
void CopyVPatPen(const _VPATPEN& src, _VPATPEN& dst) { dst = src; }

void CopyVPatBrush(const _VPATBRUSH& src, _VPATBRUSH& dst) { dst = src; }
