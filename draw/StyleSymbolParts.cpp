/*
 * Turns a vector symbol block into parts that own their points, so drawing no longer needs the
 * block. The check comes before anything is read, since the segment count and point counts that
 * steer the walk come from the block itself.
 */
#include "draw/StyleSymbolParts.h"

#include "style/StyleEntryImages.h"
#include "style/StyleRecords.h"

bool ReadStyleSymbol(const StyleBlock& block, StyleSymbol& out) {
  // Emptied before the check, so a failed read leaves no parts of an earlier symbol.
  out.parts.clear();
  if (!block.IsVSymbol() || VSymbolCheck(block.Data(), block.Size()) == 0) return false;
  out.header = VSymbolGetHeader(block.Data());
  const uint8_t* segment = VSymbolFirstSegment(block.Data());
  out.parts.resize(static_cast<size_t>(out.header.SegCount));
  for (StyleSymbolPart& part : out.parts) {
    part.head = VSymbolGetSegment(segment);
    part.kind = part.head.Kind;
    part.points.resize(static_cast<size_t>(part.head.Count));
    for (int i = 0; i < part.head.Count; ++i) part.points[static_cast<size_t>(i)] = VSymbolGetPoint(segment, i);
    segment = VSymbolNextSegment(segment);
  }
  return true;
}

bool PntPatSymbol(const _PNTPAT* entry, StyleSymbol& out) {
  if ((PntPatImageKind(entry) & kStyleImageKindMask) != kStyleImageSymbol) return false;
  return ReadStyleSymbol(entry->Image, out);
}
