// Polygon rings: the outer ring from the boundary arcs, hole rings from the
// children (adjacent children merged), and the shapes callers want them in.
// A polygon whose boundary names a missing or deleted arc gives no ring and
// is left as it is.
#pragma once

#include <list>
#include <vector>

#include "util/HxArray.h"
#include "util/HxRecords.h"

class KvtLayer;

// A polygon whose boundary names a missing or deleted arc answers 0 here and
// is left as it is; deleting it is left to the editing and packing code.
int GetPolParts(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, HxArray<int>& ends, int holes, int reversed);
int GetPolPoints(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, int holes, int reversed);
int GetPolPointsEx(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, int options);
int GetPolOutline(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, int children, int reversed,
                  HxArray<BYTE>* moves);
int GetHoleRings(const KvtLayer& layer, int id, HxArray<_FPOINT>* rings, int capacity);
int AppendRingPoints(const KvtLayer& layer, const HxArray<int>& arcs, HxArray<_FPOINT>& points);
int GetPolParts2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points, HxArray<int>& ends, int holes,
                  int reversed);
int GetPolPoints2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points, int holes, int reversed);
int GetPolPointsEx2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points, int options);
int GetPolOutline2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>& points, int children, int reversed);
int GetHoleRings2D(const KvtLayer& layer, int id, HxArray<_FPOINT2D>* rings, int capacity);
int AppendRingPoints2D(const KvtLayer& layer, const HxArray<int>& arcs, HxArray<_FPOINT2D>& points);
int GetPolPointList(const KvtLayer& layer, int id, std::vector<_FPOINT>& points, int reversed);
int AppendArcPointList(const KvtLayer& layer, int signedId, std::vector<_FPOINT>& points);
int AppendRingPointList(const KvtLayer& layer, const std::vector<int>& arcs, std::vector<_FPOINT>& points);
int GetHoleRingList(const KvtLayer& layer, int id, std::list<std::vector<_FPOINT>>& rings, int reversed);

// Appends the arc's vertices in the direction of the signed ID, in plane
// form; 1 when the list then holds at least two points.
int AppendArcPoints2D(const KvtLayer& layer, int signedId, HxArray<_FPOINT2D>& points);
