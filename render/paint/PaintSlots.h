// PaintSlots: what the drawing of one layer keeps from one draw code to the
// next within one paint (the slot arrays the paint loop makes per project,
// one slot per layer and per wide-area vector layer), released with the paint.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

// One entry of a layer's label-point table (count + 1 entries per layer):
// the device label point of the last label pass and its score.
struct PolLabelCacheEntry {
  double x = 0.0;
  double y = 0.0;
  double score = 0.0;  // 1.0 found, -1.0 not, 0 not drawn
};
static_assert(sizeof(PolLabelCacheEntry) == 24);

// The inner vertices of one arc its thinning keeps: their device points
// (from on in the table's points, in the arc's stored order) and the first
// and last kept as indices among the inner vertices.
struct PaintKeptRun {
  const _FPOINT* arcFirst = nullptr;  // the arc it was made for, none yet
  uint32_t inner = 0;
  uint32_t from = 0, count = 0;
  uint32_t low = 0, high = 0;
};

// A layer's arcs as the polygon passes thinned them, by arc number, at the
// steps they were thinned with; the fill and the label pass of one paint
// share them.
struct PaintKeptRuns {
  double stepX = 0.0, stepY = 0.0;
  // The runs' device points were mapped by an affine transform, these six
  // terms (else each run is checked where its first point lands).
  bool runsAffine = false;
  double runsUnder[6] = {};
  std::vector<PaintKeptRun> runs;
  std::vector<POINT> points;
  // By polygon row: the row's record where the fill's rings of it (its
  // outline, no holes) came to nothing, else null; under the device mapping
  // and clip of `seenUnder` (the forward transform's six terms, the clip's
  // corners).
  std::vector<const struct _POL*> emptyRows;
  double seenUnder[10] = {};
  void Clear() { runs.clear(), points.clear(), emptyRows.clear(); }
};

// The slot of one layer: its polygon label-point table, indexed by polygon
// row, made by the first label pass of the paint, and its thinned arcs.
struct PaintSlot {
  std::vector<PolLabelCacheEntry> polLabels;
  PaintKeptRuns polArcs;
};

using PaintSlots = std::vector<PaintSlot>;

// The end of a paint's slot arrays: every table released (the largest
// thinned-arc storage kept for the thread's next paint).
void PaintReleaseSlots(PaintSlots& slots);

// Gives an empty slot's thinned-arc table the storage the thread's last paint
// let go, emptied.
void PaintTakeRunStorage(PaintKeptRuns& runs);
