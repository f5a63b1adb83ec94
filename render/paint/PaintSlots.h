// PaintSlots: what the drawing of one layer keeps from one draw code to the
// next within one paint (the slot arrays the paint loop makes per project,
// one slot per layer and per wide-area vector layer), released with the paint.
#pragma once

#include <vector>

// One entry of a layer's label-point table (count + 1 entries per layer):
// the device label point of the last label pass and its score.
struct PolLabelCacheEntry {
  double x = 0.0;
  double y = 0.0;
  double score = 0.0;  // 1.0 found, -1.0 not, 0 not drawn
};
static_assert(sizeof(PolLabelCacheEntry) == 24);

// The slot of one layer: its polygon label-point table, indexed by polygon
// row, made by the first label pass of the paint.
struct PaintSlot {
  std::vector<PolLabelCacheEntry> polLabels;
};

using PaintSlots = std::vector<PaintSlot>;

// The end of a paint's slot arrays: every table released.
void PaintReleaseSlots(PaintSlots& slots);
