/*
 * Lists the slots whose corners do not rule out meeting a box, appending to out and adding to
 * arcSum without resetting either.
 */
#include "layer/NetSlotSet.h"

#include "geom/Outcode.h"

int ListNetSlotsInBox(NetSlotSet* set, int coordKind, const _FRECT& box, HxArray<int>& out, int& arcSum) {
  if (!set) return 0;
  int listed = 0;
  const int count = set->GetEntryCount();
  for (int k = 0; k < count; ++k) {
    NetSlotEntry e;
    if (!set->GetEntry(k, e)) continue;
    const _FPOINT* c = coordKind == 2 ? e.degCorners : e.planeCorners;
    // A shared outcode bit puts both corners beyond the same side.
    if (PointOutcode(c[0], box) & PointOutcode(c[1], box)) continue;
    out.Add(k);
    arcSum += e.arcCount;
    ++listed;
  }
  return listed;
}
