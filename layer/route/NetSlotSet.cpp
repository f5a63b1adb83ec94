/*
 * Picks the network layers whose extents meet a search box, works out that box from the given
 * points and gives a working layer its frame; a coordKind of 2 means degrees in all three steps.
 */
#include "layer/route/NetSlotSet.h"

#include "geom/Outcode.h"
#include "layer/KvtLayer.h"

int ListNetSlotsInBox(NetSlotSet* set, int coordKind, const _FRECT& box, HxArray<int>& out, int& arcSum) {
  if (!set) return 0;
  int listed = 0;
  const int count = set->GetEntryCount();
  for (int k = 0; k < count; ++k) {
    NetSlotEntry e;
    if (!set->GetEntry(k, e)) continue;
    const int kind = coordKind < 0 ? e.coordType : coordKind;
    const _FPOINT* c = kind == 2 ? e.degCorners : e.planeCorners;
    if (PointOutcode(c[0], box) & PointOutcode(c[1], box)) continue;
    out.Add(k);
    arcSum += e.arcCount;
    ++listed;
  }
  return listed;
}

_FRECT NetSearchBox(const _FRECT& b, int coordKind, int step) {
  // hw and hh are the full sides, not halves, which doubles the box: x 0 to 10 with step 1 gives
  // -1005 to 1015 in a plane network.
  const double cx = (b.x1 + b.x2) / 2, cy = (b.y1 + b.y2) / 2, hw = b.x2 - b.x1, hh = b.y2 - b.y1;
  const double mx = coordKind == 2 ? step * 7.5 / 60 : step * 1000.0;
  const double my = coordKind == 2 ? step * 5.0 / 60 : step * 1000.0;
  return _FRECT(cx - hw - mx, cy - hh - my, cx + hw + mx, cy + hh + my);
}

void SetNetworkFrame(KvtLayer& layer, int coordKind, const _FRECT& box) {
  layer.SetCoordType(coordKind == 2 ? 2 : 1);
  const _FPOINT corners[4] = {{box.x1, box.y1}, {box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}};
  layer.SetCorners(corners);
}
