// The small nearest-element searches of a layer: the nearest element of one
// kind within an x/y tolerance, the nearest nodes or points with their ties,
// every element within a radius sorted by distance, the arcs of one cell of
// a grid over the layer's extent, and the face of the arc network around a
// point. The searches read the layer only and keep their marks in buffers of
// their own call, so several may run on one layer at the same time.
#pragma once

#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class KvtLayer;

// One entry of a within-radius list.
struct _MSCAN_LIST_ {
  int32_t ID;
  double Dist;
};

// Nearest element of a kind in the box [x - tx, y - ty, x + tx, y + ty]
// (with `ellipse` also inside the inscribed ellipse): its ID, or 0; dist
// (may be null) gets its distance, 1e10 when none. A tie keeps the lower ID.
int FindNearestNode(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse, int selectedOnly,
                    double* dist);
int FindNearestPoint(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse, int selectedOnly,
                     double* dist);
int FindNearestArcLabel(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse,
                        int selectedOnly, double* dist);
// Polygons without a placed label point (z 0 or less) or excluded are skipped.
int FindNearestPolLabel(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse,
                        int selectedOnly, double* dist);
int FindNearestNrmPnt(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, int ellipse);

// Every node (point) at the nearest distance, in ID order; with a scale
// above 0 only those whose render key shows. The list's length; dist (may
// be null) gets the distance, 1e10 when none.
int FindNearestNodes(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, HxArray<int>& out, int ellipse,
                     int selectedOnly, double* dist, double scale);
int FindNearestPoints(const KvtLayer& layer, const _FPOINT& p, double tx, double ty, HxArray<int>& out,
                      int ellipse, int selectedOnly, double* dist, double scale);

// Every element within R = sqrt(tx^2 + ty^2) of p (inside the tolerance
// ellipse; R 0: exactly at p), each once at its nearest distance, nearest
// first and ties by ID. Option bit 0: selected only. The number of IDs.
int FindArcsWithin(const KvtLayer& layer, const _FPOINT& p, int options, double tx, double ty, HxArray<int>& ids,
                   HxArray<double>& dists);
int FindNodesWithin(const KvtLayer& layer, const _FPOINT& p, int options, double tx, double ty, HxArray<int>& ids,
                    HxArray<double>& dists);
int FindPointsWithin(const KvtLayer& layer, const _FPOINT& p, int options, double tx, double ty, HxArray<int>& ids,
                     HxArray<double>& dists);
// Sorts the list by distance, then ID, and lists each ID once.
int ScanListToIds(std::vector<_MSCAN_LIST_>& list, HxArray<int>& ids, HxArray<double>& dists);
// Orders two entries by distance, then by ID: negative, 0 or positive.
int CompareScanEntries(const _MSCAN_LIST_& a, const _MSCAN_LIST_& b);

// The arcs whose boxes meet cell (column, row) of a c x c grid over the
// layer's extent, in ID order, written to `out` (room for one int per arc);
// columns and rows -1 and c stand for everything outside the extent on that
// side; c of 1 or less lists every live arc. The number written.
int GetArcsInGridCell(const KvtLayer& layer, int column, int row, int c, int* out, int selectedOnly);

// The face of the arc network around p: the signed arc ring (face on its
// right), and the arc and segment nearest p found by a growing search. 1 when
// a clockwise ring around p was found, else 0. The ring tracer flags arcs
// of broken rings (flag 4), so this is an edit of the layer: it runs under
// the project's lock.
int FindFaceAtPoint(KvtLayer& layer, const _FPOINT& p, HxArray<int>& ring, int* arc, int* segment);
