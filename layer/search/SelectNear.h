// Geometric helpers of the selections: arcs crossing a polyline, the arc
// nearest to a point and the elements inside an area.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class KvtLayer;

// Appends the live arcs crossing the polyline (touching counts with `touch`),
// every segment of both lengthened by `extend` at its ends; the number appended.
int ArcsCrossingLine(const KvtLayer& layer, const _FPOINT* line, int n, double extend, int touch, HxArray<int>& out);
// The live arc nearest to p by distance to its segments, within dx and dy; 0 when none.
int SearchNearArcByDistance(const KvtLayer& layer, const _FPOINT& p, double dx, double dy);
// Appends the live arcs (kind 1) or polygons without bit 3 (kind 3) inside
// the area of rings (the parts of a polygon), with `crossing` also those
// across its edge; the number appended.
int SearchByArea(const KvtLayer& layer, const HxArray<_FPOINT>& points, const HxArray<int>& ends, int kind,
                 int crossing, HxArray<int>& out);
