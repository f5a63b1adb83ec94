// The road network's source for the route search and the round trips: a
// set of layer files (the entries of one slot set of the project's line
// catalogue), each with its stored frame extent and arc count, loaded on
// demand. The catalogue implements it; tests give one over their own files.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class KvtLayer;

struct NetSlotEntry {
  int coordType = 0;        // of the stored frame: 2 degrees
  _FPOINT degCorners[2];    // first and third corner of the degree extent
  _FPOINT planeCorners[2];  // first and third corner of the plane extent
  int arcCount = 0;
};

class NetSlotSet {
public:
  virtual ~NetSlotSet() = default;
  virtual int GetEntryCount() = 0;
  // 0 for an index outside the set.
  virtual int GetEntry(int index, NetSlotEntry& out) = 0;
  // The entry's layer, loaded or taken from the set's cache (the set owns
  // it); null when it cannot be loaded.
  virtual KvtLayer* LoadLayer(int index) = 0;
};

// Lists the entries whose extent meets the box (their two corners are not
// beyond one side of it): corners in degrees for a network of kind 2, else
// plane corners (kind -1: as each entry's stored frame is); adds their
// stored arc counts to arcSum. The number listed.
int ListNetSlotsInBox(NetSlotSet* set, int coordKind, const _FRECT& box, HxArray<int>& out, int& arcSum);

// The area a road search works in: the box of its points doubled about its
// centre, widened on each side by `step` cells (7.5 by 5 minutes of arc for
// a network of kind 2, else 1000 units).
_FRECT NetSearchBox(const _FRECT& points, int coordKind, int step);
// A working network's frame: plane (or degrees for kind 2) over the box.
void SetNetworkFrame(KvtLayer& layer, int coordKind, const _FRECT& box);
