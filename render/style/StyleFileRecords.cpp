/*
 * Converts pens, brushes and point patterns between their in-memory entries and fixed file
 * records. Pictures and symbols are not part of a record: writing leaves only a flag that one
 * exists, and reading turns the flags into a return value that tells the caller which data
 * follows. Each direction clears its target first, so fields not copied hold their defaults.
 */
#include "render/style/StyleFileRecords.h"

#include <algorithm>
#include <cstring>

#include "render/style/StyleFieldCopy.h"
#include "render/style/StyleRecords.h"

namespace {

// A caption read from a file may lack its NUL; the in-memory entry never does.
template <size_t N>
void CaptionFromFile(char16_t (&dst)[N], const char16_t (&src)[N]) {
  SetStyleCaption(dst, StyleCaptionText(src));
}

}  // namespace

void ArcPenToFile(const _ARCPEN& pen, _ARCPENFILE& out) {
  out = _ARCPENFILE{};
  std::memcpy(out.Caption, pen.Caption, sizeof out.Caption);
  CopyPenDrawFields(pen, out);
  CopyPenStoredFields(pen, out);
  // A pointer means nothing in a file, so only its presence is stored.
  out.HasPatternDib = pen.PatternDib ? 1 : 0;
  out.HasVSymbol = pen.VSymbol ? 1 : 0;
}

int ArcPenFromFile(const _ARCPENFILE& stored, _ARCPEN& out) {
  out = _ARCPEN{};
  CaptionFromFile(out.Caption, stored.Caption);
  CopyPenDrawFields(stored, out);
  CopyPenStoredFields(stored, out);
  // The count comes from the file and is capped at kMaxDashCount, so that it cannot exceed the
  // dashes an entry may have.
  out.DashCount = std::min<uint8_t>(out.DashCount, kMaxDashCount);
  // Both bits may be set at once, when a picture and a symbol follow.
  return (stored.HasPatternDib ? kStyleFollowsPicture : 0) | (stored.HasVSymbol ? kStyleFollowsSymbol : 0);
}

void PolBrushToFile(const _POLBRUSH& brush, _POLBRUSHFILE& out) {
  out = _POLBRUSHFILE{};
  std::memcpy(out.Caption, brush.Caption, sizeof out.Caption);
  CopyBrushDrawFields(brush, out);
  CopyBrushStoredFields(brush, out);
  out.HasImage = brush.Image ? 1 : 0;
}

int PolBrushFromFile(const _POLBRUSHFILE& stored, _POLBRUSH& out) {
  out = _POLBRUSH{};
  CaptionFromFile(out.Caption, stored.Caption);
  CopyBrushDrawFields(stored, out);
  CopyBrushStoredFields(stored, out);
  return stored.HasImage ? kStyleFollowsPicture : 0;
}

void PntPatToFile(const _PNTPAT& pat, _PNTPATFILE& out) {
  out = _PNTPATFILE{};
  std::memcpy(out.Caption, pat.Caption, sizeof out.Caption);
  CopyPntPatStoredFields(pat, out);
  out.HasImage = pat.Image ? 1 : 0;
}

int PntPatFromFile(const _PNTPATFILE& stored, _PNTPAT& out) {
  out = _PNTPAT{};
  CaptionFromFile(out.Caption, stored.Caption);
  CopyPntPatStoredFields(stored, out);
  return stored.HasImage ? kStyleFollowsPicture : 0;
}
