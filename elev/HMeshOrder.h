// Drawing-order comparisons of an elevation project's meshes, and the
// searches and segment tests of the joining of contour ends.
#pragma once

#include <cstdint>

#include "util/HxRecords.h"

class H3DCamera;
class KvtHMesh;
class KvtHMeshMgr;
class KvtHWMesh;
class KvtLayer;

// For a C-library quick sort of KvtHMesh* entries: the larger cell size
// first, then the larger drawing-order key, then the smaller y1 and x1 of
// the extent; 0 for meshes that tie in all.
int CompareMeshDrawOrder(const void* a, const void* b);
// The depth the camera sees the mesh's centre at (the middle of its
// extent in the project's local frame, at the middle of its heights).
double MeshCentreDepth(const KvtHMeshMgr& project, const KvtHMesh& mesh, const H3DCamera& camera);
// Network meshes coarsest first (a strict ordering for std::sort).
bool GreaterNetMeshCellSize(const KvtHWMesh* a, const KvtHWMesh* b);

// One mesh of a bird's-eye picture: its index in the project's list, its
// projected depth and its cell size.
struct HMeshDepthRecord {
  int32_t index = 0;
  double depth = 0;
  double upp = 0;
};
// For a C-library quick sort of depth records: the larger cell size first,
// then the smaller depth (the farther) first; 0 otherwise.
int CompareMeshDepthRecords(const void* a, const void* b);

// The position of key in the ascending array of n ints, 0 when it is not
// there (position 0 of the lists searched is a sentinel).
int FindSortedInt(int n, const int* v, int key);

// The most arcs a chain takes on either side of its first arc.
constexpr int kJoinChainMax = 1000;
// The signed arc IDs of one joined polyline, as one continuous walk (+ an
// arc from its start node to its end node, - the other way): from the
// dangling end at position s of `nodes` (ascending node IDs of the loose
// ends from position 1, n entries with the sentinel) through `partners`
// (the position each end was joined to, 0 none; used pairs are cleared).
// `out` has room for 2 x kJoinChainMax + 1 entries; the number written.
int ChainJoinedArcs(const KvtLayer& layer, int s, int n, const int* nodes, int* partners, int* out);

// The segment p1-p2 lies on the polyline's end piece at a shared end point,
// or meets an inner piece; 1 or 0.
int SegmentTouchesPolyline(const _FPOINT& p1, const _FPOINT& p2, int n, const _FPOINT* P);
