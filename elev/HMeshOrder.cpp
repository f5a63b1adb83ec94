/*
 * Puts meshes into drawing order and joins loose contour ends into longer lines. The comparison
 * functions serve sorts, with the depth records ordered by cell size before depth. For the
 * joining, ChainJoinedArcs looks up each node with FindSortedInt and follows the partner list from
 * arc to arc, using up the joins it crosses.
 */
#include "elev/HMeshOrder.h"

#include <cstdlib>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHWMesh.h"
#include "geom/Outcode.h"
#include "geom/SegmentCross.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "layer/ops/ArcGrid.h"

int CompareMeshDrawOrder(const void* a, const void* b) {
  // The sort passes the addresses of the array's entries, which are themselves mesh pointers,
  // hence the double indirection.
  return HMeshDrawOrder(*static_cast<KvtHMesh* const*>(a), *static_cast<KvtHMesh* const*>(b));
}

double MeshCentreDepth(const KvtHMeshMgr& project, const KvtHMesh& mesh, const H3DCamera& camera) {
  _FRECT local;
  project.RectToLocal(mesh.Extent(), &local);
  const _FPOINT centre((local.x1 + local.x2) / 2, (local.y1 + local.y2) / 2,
                       (mesh.GetMinHeight() + mesh.GetMaxHeight()) / 2);
  _FPOINT projected;
  camera.Project(centre, &projected);
  return projected.z;
}

bool GreaterNetMeshCellSize(const KvtHWMesh* a, const KvtHWMesh* b) { return a->GetUPP() > b->GetUPP(); }

int CompareMeshDepthRecords(const void* a, const void* b) {
  const auto* p = static_cast<const HMeshDepthRecord*>(a);
  const auto* q = static_cast<const HMeshDepthRecord*>(b);
  // Comparing instead of subtracting keeps differences below 1, which a conversion to int would
  // turn into a tie.
  if (p->upp != q->upp) return p->upp > q->upp ? -1 : 1;
  if (p->depth != q->depth) return p->depth < q->depth ? -1 : 1;
  return 0;
}

int FindSortedInt(int n, const int* v, int key) {
  if (n <= 0 || !v) return 0;
  int a = 0, b = n / 2;
  // Lists of up to 21 entries skip this loop, since b starts at 10 or less, and are only scanned.
  for (; b > 10; b /= 2) {
    const int i = a + b;
    if (v[i] == key) return i;
    if (v[i] < key) a = i;
  }
  // The last stretch is scanned.
  for (int i = a > 0 ? a - 1 : 0; i <= a + 2 * b + 3 && i < n; ++i)
    if (v[i] == key) return i;
  return 0;
}

namespace {

int ArcOfNode(const KvtLayer& layer, int node) {
  const _NODE* record = layer.GetNode(node);
  return record && record->nA > 0 && record->A ? std::abs(record->A[0]) : 0;
}

}  // namespace

int ChainJoinedArcs(const KvtLayer& layer, int s, int n, const int* nodes, int* partners, int* out) {
  if (!nodes || !partners || !out || s <= 0 || s >= n) return 0;
  const int A0 = ArcOfNode(layer, nodes[s]);
  const _ARC* first = A0 ? layer.GetArc(A0) : nullptr;
  if (!first) return 0;
  const int E[2] = {first->N1, first->N2};
  std::vector<int> chain[2];
  for (int k = 0; k < 2; ++k) {
    int c = E[k];
    while (static_cast<int>(chain[k].size()) < kJoinChainMax) {
      // A node that is not in the list gives position 0, so partners[0] must be 0 for the walk to
      // end there.
      const int p = FindSortedInt(n, nodes, c);
      if (p < 0 || partners[p] == 0) break;
      const int q = partners[p];
      if (q <= 0 || q >= n) break;
      const int A = ArcOfNode(layer, nodes[q]);
      const _ARC* arc = A ? layer.GetArc(A) : nullptr;
      // Both directions of the join are cleared before the arc is checked, so neither side's walk
      // can cross it again, even when the arc turns out to be missing.
      partners[q] = partners[p] = 0;
      if (!arc) break;
      const bool fromStart = nodes[q] == arc->N1;
      chain[k].push_back(fromStart ? A : -A);
      c = fromStart ? arc->N2 : arc->N1;
    }
  }
  int count = 0;
  // chain[1] was collected walking away from N2, so it is reversed and negated to lead towards it;
  // -A0 then runs from N2 to N1, where chain[0] goes on. With A0 = 5, chain[1] = {7, -8} and
  // chain[0] = {9} the output is 8, -7, -5, 9.
  for (auto it = chain[1].rbegin(); it != chain[1].rend(); ++it) out[count++] = -*it;
  out[count++] = -A0;
  for (int a : chain[0]) out[count++] = a;
  return count;
}

int SegmentTouchesPolyline(const _FPOINT& p1, const _FPOINT& p2, int n, const _FPOINT* P) {
  if (n < 2 || !P) return 0;
  auto same = [](const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; };
  // Sharing an end point is no contact by itself; only running along the end piece counts.
  // Coordinates must match exactly.
  if (same(p1, P[0]) && SegmentsOverlap(p1, p2, P[0], P[1])) return 1;
  if (same(p1, P[n - 1]) && SegmentsOverlap(p1, p2, P[n - 1], P[n - 2])) return 1;
  if (same(p2, P[0]) && SegmentsOverlap(p2, p1, P[0], P[1])) return 1;
  if (same(p2, P[n - 1]) && SegmentsOverlap(p2, p1, P[n - 1], P[n - 2])) return 1;
  const _FRECT box = SegmentBox(p1, p2);
  // The first and last pieces are left out here, so with n = 5 only P[1]-P[2] and P[2]-P[3] are
  // tested, and below 4 points none. The box comparison spares the crossing test for pieces that
  // lie apart.
  for (int j = 1; j + 1 <= n - 2; ++j)
    if (RectOutcode(SegmentBox(P[j], P[j + 1]), box) == 0 && SegmentCrossPoint(p1, p2, P[j], P[j + 1]) != 0)
      return 1;
  return 0;
}
