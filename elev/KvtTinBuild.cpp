// The build driver: points from a layer's elements, the triangulation and
// its passes, the progress accounting.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "elev/KvtTin.h"
#include "layer/KvtLayer.h"
#include "util/HxProgress.h"

namespace {

// A source of N points (element 0 counted) is refused when N x 128 bytes
// of triangles would reach the 32-bit range.
bool TooManySourcePoints(long long n) { return n * 128 >= 2147483647LL; }

// Starts at 1 because element 0 is not a point of the network.
bool AllFinite(const _FPOINT* points, int n) {
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z)) return false;
  return true;
}

}  // namespace

int KvtTin::CollectLayerPoints() {
  KvtLayer* layer = m_pSrcLayer;
  const int count = layer->GetTableCount(KIND_PNT);
  // n starts at 1 for element 0, so the test n < 3 turns away layers with fewer than two points.
  long long n = 1;
  for (int i = 1; i <= count; ++i)
    if (layer->GetPnt(i, 0)) ++n;
  // The largest n accepted is 16777215, as 16777216 x 128 is 2147483648.
  if (TooManySourcePoints(n)) {
    m_nFlags |= 16;
    return 0;
  }
  if (n < 3) {
    m_nFlags |= 8;
    return 0;
  }
  if (!ReservePoints(static_cast<int>(n))) return 0;
  for (int i = 1; i <= count; ++i)
    if (const _PNT* p = layer->GetPnt(i, 0)) AddPoint(p->GetP());
  return 1;
}

int KvtTin::CollectArcVertices() {
  KvtLayer* layer = m_pSrcLayer;
  const int count = layer->GetTableCount(KIND_ARC);
  long long n = 1;
  for (int i = 1; i <= count; ++i)
    if (const _ARC* a = layer->GetArc(i, 0); a && a->nAP > 1) n += a->nAP;
  if (n < 3) {
    m_nFlags = 8;
    return 0;
  }
  if (TooManySourcePoints(n)) {
    m_nFlags = 16;
    return 0;
  }
  if (!ReservePoints(static_cast<int>(n))) return 0;
  for (int i = 1; i <= count; ++i) {
    const _ARC* a = layer->GetArc(i, 0);
    if (!a || !a->AP) continue;
    for (int k = 0; k < a->nAP; ++k)
      if (!AddPoint(a->AP[k])) return 0;
  }
  return 1;
}

int KvtTin::CollectSourcePoints() {
  int ok = 0;
  switch (m_nSrcMode) {
    case 0: ok = CollectArcVertices(); break;
    case 1: ok = CollectLayerPoints(); break;
    case 2: {
      // Both calls are made before the results are combined; written as one || expression,
      // successful arcs would skip the layer's points. One source with enough points is
      // sufficient.
      const int arcs = CollectArcVertices();
      const int points = CollectLayerPoints();
      ok = arcs || points;
      break;
    }
    default: m_nFlags |= 2; return 0;
  }
  // FindPoint searches by halving, so the points must be in order before anything looks them up.
  if (m_nPoint > 0) SortPoints();
  return ok;
}

namespace {

// A fingerprint of the live triangles' vertex triples.
uint64_t TriangleSetPrint(const _TINTRI* tris, int n) {
  std::vector<uint64_t> keys;
  for (int i = 1; i <= n; ++i) {
    if (tris[i].key <= 0) continue;
    int v[3] = {tris[i].corner[0], tris[i].corner[1], tris[i].corner[2]};
    // Sorting the corners makes the print independent of their order within a record, and sorting
    // the keys below makes it independent of the order of the records.
    std::sort(v, v + 3);
    keys.push_back((static_cast<uint64_t>(v[0]) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(v[1]) << 21) ^
                   (static_cast<uint64_t>(v[2]) * 0xBF58476D1CE4E5B9ull));
  }
  std::sort(keys.begin(), keys.end());
  uint64_t h = 1469598103934665603ull;
  for (uint64_t k : keys) h = (h ^ k) * 1099511628211ull;
  return h;
}

constexpr int kMaxBreakLinePasses = 100;

}  // namespace

// Passes until one swaps nothing, a pass ends with a triangle set an earlier
// pass ended with (crossing break lines swapping back and forth), or the
// pass bound; 1 when any pass swapped.
int KvtTin::RunBreakLinePasses() {
  std::set<uint64_t> seen;
  int any = 0;
  for (int pass = 0; pass < kMaxBreakLinePasses; ++pass) {
    if (!EnforceBreakLines()) break;
    any = 1;
    // A repeated set means the swaps are going round: if passes end with A, B and then A again,
    // the third stops the loop.
    if (!seen.insert(TriangleSetPrint(m_pTri, m_nTri)).second) break;
  }
  // Cancelling ends just these passes: with the flag cleared, the build carries on with the
  // network as it stands.
  if (m_nFlags == 256) m_nFlags = 0;
  return any;
}

// The layer is kept as a plain pointer and has to outlive the build, whose later passes read its
// arcs.
int KvtTin::SetSourceLayer(KvtLayer* layer) {
  if (!layer) {
    m_nFlags |= 1;
    return 0;
  }
  m_pSrcLayer = layer;
  SetData(layer->GetCoordInfo());
  return 1;
}

int KvtTin::PrepareLayerPoints() {
  // The order matters: points are gathered and checked for NaN and infinity before the grid is
  // laid over them. A planar network of n points has fewer than 2n triangles, so room for 3n is
  // enough.
  return CollectSourcePoints() && AllFinite(m_pPoint, m_nPoint) && BuildGrid() && ReserveTriangles(3 * m_nPoint);
}

int KvtTin::BuildFromLayer(KvtLayer* layer, int source, int options, double flatDz, HxProgress* progress) {
  m_nSrcMode = source;
  m_pProgress = progress;
  // The old network is dropped before the layer is checked, so a null layer empties the tables
  // too.
  Clear(15);
  m_fFlatDz = flatDz;
  if (!SetSourceLayer(layer)) return 0;
  // Options 3 give 4 passes: triangulation, flat correction, second triangulation, break lines.
  // m_nPass numbers them from 0, and the break lines take the last number.
  m_nPasses = 1;
  if (source != 1 && (options & 1)) m_nPasses += 2;
  if (source != 1 && (options & 2)) m_nPasses += 1;
  m_nPass = 0;
  // The edge table is read by the break lines alone (and emptied at the end).
  m_bTriangleEdges = source != 1 && (options & 2);
  // A failed build also returns 1, so a caller recognises it by m_nTri being 0.
  auto fail = [this]() {
    Clear(15);
    m_pProgress = nullptr;
    m_bTriangleEdges = true;
    return 1;
  };
  if (!PrepareLayerPoints()) return fail();
  const int n0 = m_nPoint;
  // The total spans all passes, to match the shift in PollProgress. With 1000 points and 3 passes
  // it is 7500, and pass 2 begins at 5000.
  auto phase = [this](long long total) {
    m_nProgressTotal = static_cast<int>(std::min<long long>(total, 0x7FFFFFFF));
    m_nProgressMask = m_pProgress ? static_cast<int>(HxProgress::GetStepMask(m_nProgressTotal / 10)) : 0;
  };
  phase(static_cast<long long>(n0 * 2.5 * m_nPasses));
  if (!Triangulate() || !UpdateNeighbours() || !CompactTriangles()) return fail();
  if (source != 1 && (options & 1)) {
    m_nPass = 1;
    phase(static_cast<long long>(m_nTri) * m_nPasses);
    if (!CorrectFlatTriangles()) return fail();
    // Only the triangles are dropped and the points stay for the second triangulation. Clear frees
    // the bucket grid whatever the mask, so it must be built again.
    Clear(1);
    if (!BuildGrid() || !ReserveTriangles(3 * m_nPoint)) return fail();
    if (m_pProgress) m_pProgress->SetValue(m_nProgressTotal);
    m_nPass = 2;
    phase(static_cast<long long>(m_nPoint * 2.5 * m_nPasses));
    if (!Triangulate() || !UpdateNeighbours() || !CompactTriangles()) return fail();
    if (m_pProgress) m_pProgress->SetValue(m_nProgressTotal);
  }
  if (source != 1 && (options & 2)) {
    m_nPass = m_nPasses - 1;
    phase(static_cast<long long>(n0) * m_nPasses);
    // Swaps leave removed records behind and new ones with neighbours of -1, so both steps are
    // repeated, but only if something was swapped.
    if (RunBreakLinePasses() && (!UpdateNeighbours() || !CompactTriangles())) return fail();
    if (m_pProgress) m_pProgress->SetValue(m_nProgressTotal);
  }
  // Points that yield no triangle, such as points all on one line, count as a failed build.
  if (!OrientTriangles() || m_nTri <= 0) return fail();
  m_strSrcLayer = layer->GetTitle();
  // Mask 0 keeps points and triangles and releases what only the build needed: the edge table and
  // the bucket grid.
  Clear(0);
  SetTimeStamp(0);
  m_pProgress = nullptr;
  m_bTriangleEdges = true;
  return 1;
}
