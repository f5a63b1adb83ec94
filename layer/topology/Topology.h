// The polygon and node topology operations of a layer: polygon builds,
// the topology check, nesting, point location and label points. The steps
// that work on the layer's tables directly are LayerTopologySteps'
// (layer/topology/TopologySteps.h).
#pragma once

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class HxProgress;
class KvtLayer;
struct _POLBUILDSTAT;

// Throws the polygons away and builds them again from the faces of the
// arc-node network (layer/topology/BuildPolygons.cpp): nested, with arc
// sides, label points and attribute rows copied from the polygons they
// replace. 1 when the new polygons are installed; 0 leaves the old ones (no
// ring, an error when not tolerant, a stop before the label points). stat
// may be null.
int BuildPolygons(KvtLayer& layer, int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT* stat, unsigned options,
                  HxProgress* progress);
int RebuildPolygons(KvtLayer& layer, int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT* stat,
                    HxProgress* progress);
// Loop polygons with the build's defaults (LayerTopologySteps::BuildLoopPolygons).
int MakeLoopPolygons(KvtLayer& layer, int nArcOpt, HxProgress* progress);
// Checks arc-node links (option 1 also cleans vertices, option 2 polygon
// rings; -1 both) and rebuilds the nodes when a link is broken. `result`
// (5 ints, may be null): node errors, arc link errors, arcs removed,
// vertices removed, polygons removed. 1 when the nodes were rebuilt.
int CheckTopology(KvtLayer& layer, int options, int* result, HxProgress* progress);
// The nesting tree rebuilt (LayerTopologySteps::RebuildPolNesting).
void UpdatePolNesting(KvtLayer& layer, HxProgress* progress);

// Point location (LayerTopologySteps::FindPolAtPoint for the options).
// 0 outside, 1 inside, -1 on the boundary under option 0x1. Exact away
// from the boundary; within the layer's tolerance of a vertex the point is
// on the boundary (0 without 0x1), and so it is under 0x1 within it beside
// a near-vertical side. Without 0x1 a point exactly on a side is inside
// where the polygon lies just above it or the side is near-vertical.
int PolContainsPoint(const KvtLayer& layer, const _FPOINT& p, int id, int flags);
// Descends from one polygon: the innermost polygon holding the point, or
// the negated ID of a hole that takes it.
int FindPolUnder(const KvtLayer& layer, const _FPOINT& p, int id, int options);
// As FindPolUnder, entering only children whose mask byte is non-zero.
int FindPolUnderMasked(const KvtLayer& layer, const _FPOINT& p, int id, int options, const BYTE* mask);
// The polygon's prior state kept for undo (see the layer's other change hooks).
int LogPolChange(KvtLayer& layer, int id);

// The outer ring, then (with children) each child's ring reversed followed
// by the outer ring's first point: one closed run for the even-odd rule.
// marks (may be null) gets 1 at each vertex where the run jumps. 0 when
// the outer ring cannot be had.
int GetPolPointsWithHoles(const KvtLayer& layer, int id, HxArray<_FPOINT>& points, int children, int option,
                          HxArray<BYTE>* marks);
// Label points (layer/topology/LabelPoints.cpp). Position 0 automatic (the
// area centroid first for a polygon without children), 1-9 the scan
// converter's nine positions, 999 just inside the first edge; level 0-10.
// A point is checked by point location and sought again at the middle
// when it lands elsewhere. 1 and the point (z 1 from the centroid); 0
// when none (the output may then hold the first, rejected point).
int GetPolInnerPoint(const KvtLayer& layer, int id, _FPOINT& out, int position, int level);
// Every live, not excluded polygon's point into out[id] (count + 1
// entries, z 1 found, z 0 not); rings over 10,000 points go automatic.
int GetPolInnerPoints(KvtLayer& layer, HxArray<_FPOINT>& out, int position, int level, HxProgress* progress);
// The same into point records (status 1 where found), optionally only
// for the selected polygons.
int GetPolLabelPnts(KvtLayer& layer, HxArray<_PNT>& out, int position, int level, int selectedOnly,
                    HxProgress* progress);
