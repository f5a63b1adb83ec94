/*
 * Chooses a pen entry's drawing kind; the first test that matches wins.
 */
#include "draw/FeaturePenKind.h"

#include "draw/StyleLineDraw.h"
#include "style/VSymbol.h"

FeaturePenKind EntryPenKind(const _ARCPEN& pen, bool pattern) {
  // A VSymbol shorter than one _VSYMBOL falls through to the tests below.
  if (pattern && ArcPenHasVectorPattern(&pen) && pen.VSymbol.Size() >= sizeof(_VSYMBOL))
    return FeaturePenKind::kPattern;
  if ((pen.Style & 0xF) == kPenAurora) return FeaturePenKind::kAurora;
  return pen.Line2D > 0 ? FeaturePenKind::kSymbol : FeaturePenKind::kStroke;
}
