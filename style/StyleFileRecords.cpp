/*
 * Converts pen, brush and point-pattern entries to and from their stored records, and fills pens
 * and brushes from older layouts read by byte offset. The stored forms go through the same
 * field-copy templates in both directions, so a field added there is both written and read. Blocks
 * are never copied here: writing sets presence flags, and reading returns bits that tell the
 * caller which blocks to read next. Each converter clears its target first, so whatever a record
 * does not supply keeps its default.
 */
#include "style/StyleFileRecords.h"

#include <algorithm>
#include <cstring>

#include "style/StyleFieldCopy.h"
#include "style/StyleRecords.h"
#include "util/HxCodePage.h"
#include "util/HxEncoding.h"

namespace {

// A caption read from a file may lack its NUL; the in-memory entry never does.
template <size_t N>
void CaptionFromFile(char16_t (&dst)[N], const char16_t (&src)[N]) {
  SetStyleCaption(dst, StyleCaptionText(src));
}

}  // namespace

void ArcPenToFile(const _ARCPEN& pen, _ARCPENFILE& out) {
  // Clearing first gives the Zero fields a fixed content in the stored bytes.
  out = _ARCPENFILE{};
  std::memcpy(out.Caption, pen.Caption, sizeof out.Caption);
  CopyPenDrawFields(pen, out);
  CopyPenStoredFields(pen, out);
  // The flags follow the blocks themselves, not VSymbolSize, because a reader expects a block
  // after the record for each flag set.
  out.HasPatternDib = pen.PatternDib ? 1 : 0;
  out.HasVSymbol = pen.VSymbol ? 1 : 0;
}

int ArcPenFromFile(const _ARCPENFILE& stored, _ARCPEN& out) {
  out = _ARCPEN{};
  CaptionFromFile(out.Caption, stored.Caption);
  CopyPenDrawFields(stored, out);
  // VSymbolSize and VpatFlags now hold the stored values while VSymbol is still empty; the entry
  // is consistent only once the caller has dealt with the symbol.
  CopyPenStoredFields(stored, out);
  out.DashCount = std::min<uint8_t>(out.DashCount, kMaxDashCount);
  // Any non-zero flag counts, not just 1; with both set the result is 0x3.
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
  // ImageSize arrives here without its image, which the caller attaches afterwards.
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

namespace {

template <class T>
T LegacyGet(const void* record, size_t at) {
  // The bytes are copied out because a record may lie at any address. The caller must make sure
  // that the record reaches at + sizeof(T).
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + at, sizeof value);
  return value;
}

// The 64-byte narrow name of an old record, cut to the caption field.
template <size_t N>
void CaptionFromNarrow(char16_t (&dst)[N], const void* record) {
  const char* p = static_cast<const char*>(record);
  // The name may fill all 64 bytes without a NUL, so the length search stops there.
  SetStyleCaption(dst, HxToWString(std::string_view(p, strnlen(p, 64)), HxNarrowCodePageInUse()));
}

}  // namespace

void ArcPenFromLegacy(const void* record, _ARCPEN& out) {
  out = _ARCPEN{};
  if (!record) return;
  CaptionFromNarrow(out.Caption, record);
  out.Range0 = LegacyGet<int32_t>(record, 64);
  out.Range1 = LegacyGet<int32_t>(record, 68);
  out.Style = LegacyGet<uint32_t>(record, 72);
  out.Pattern = LegacyGet<int32_t>(record, 76);
  out.Color = LegacyGet<uint32_t>(record, 80);
  out.Width = LegacyGet<float>(record, 84);
  out.DashCount = std::min<uint8_t>(LegacyGet<uint8_t>(record, 88), kMaxDashCount);
  out.Alpha = LegacyGet<uint8_t>(record, 91);
  // The dashes end at 92 + 48 = 140, which is kLegacyPenBytes.
  std::memcpy(out.DashStyle, static_cast<const uint8_t*>(record) + 92, sizeof out.DashStyle);
}

void ArcPenFromLegacy2(const void* record, _ARCPEN& out) {
  // This call clears the entry even for a null record, so the test for null can follow it.
  ArcPenFromLegacy(record, out);
  if (!record) return;
  out.Line2D = LegacyGet<int32_t>(record, 140);
  // The 12 bytes from 152 end at 164, just before the second memory reference.
  out.ScaleDispControl = LegacyGet<::ScaleDispControl>(record, 152);
  out.Factor = LegacyGet<float>(record, 176);
  // No vector pattern is attached, whatever the word said of the writer's.
  out.VpatFlags = LegacyGet<int32_t>(record, 180) & ~kVpatAttached;
  out.FixSize = LegacyGet<uint8_t>(record, 184);
  out.WidthCtrl = LegacyGet<uint8_t>(record, 185);
}

void PolBrushFromLegacy(const void* record, _POLBRUSH& out) {
  out = _POLBRUSH{};
  if (!record) return;
  CaptionFromNarrow(out.Caption, record);
  out.Range0 = LegacyGet<int32_t>(record, 64);
  out.Range1 = LegacyGet<int32_t>(record, 68);
  out.Color = LegacyGet<uint32_t>(record, 72);
  out.ColorTP = LegacyGet<uint32_t>(record, 76);
  out.Pattern = LegacyGet<uint8_t>(record, 80);
  out.Mode = LegacyGet<uint8_t>(record, 84);
  out.Alpha2 = LegacyGet<uint8_t>(record, 85);
  out.Gamma = LegacyGet<uint8_t>(record, 86);
  // The last bytes read, 96 + 12 = 108, match kLegacyBrushBytes. Alpha is not among the fields
  // read, so it keeps the default of a new entry.
  out.ScaleDispControl = LegacyGet<::ScaleDispControl>(record, 96);
}
