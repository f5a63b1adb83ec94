// The parts of a vector symbol read out of its block for drawing. Only a
// block that passes VSymbolCheck is walked; a symbol that does not is
// nothing to draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "style/VSymbol.h"
#include "util/HxRecords.h"

struct _PNTPAT;
struct _POLBRUSH;
class StyleBlock;

struct StyleSymbolPart {
  uint32_t kind = 0;   // kVPat* type word
  _VPATSEGMENT head{};  // the compact pen or brush
  std::vector<_FPOINT> points;

  int Drawing() const { return static_cast<int>(kind & kVPatKindMask); }
  bool IsCircle() const { return (kind & kVPatCircle) != 0 && points.size() >= 2; }
};

struct StyleSymbol {
  _VSYMBOL header{};
  std::vector<StyleSymbolPart> parts;
};

// False when the block is not a whole vector symbol.
bool ReadStyleSymbol(const StyleBlock& block, StyleSymbol& out);
// The vector symbol of a point-pattern entry (image kind 2), else false.
bool PntPatSymbol(const _PNTPAT* entry, StyleSymbol& out);

