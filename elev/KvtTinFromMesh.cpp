// Networks from elevation grids by refinement: start from the project's
// corners, compare every cell with the network, add the worst cell of each
// triangle that misses the grid by more than the tolerance, triangulate
// again keeping the triangles whose circles stay empty, until nothing misses.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtTin.h"
#include "elev/TinEdgeIndex.h"
#include "geom/ArcPolyline.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "util/HxProgress.h"
#include "util/HxSysInfo.h"

// Builds a network that follows elevation grids. BuildFromMeshProject puts the corners into a
// temporary layer and hands it to FromMesh, whose rounds run MeasureMeshError over the grids,
// gather one record per triangle key, add points to the layer and call RebuildFromLayer. The layer
// carries the points from round to round, while triangles and records are made anew, so no
// triangle number outlives a round. m_fMeshTol must be set before FromMesh runs. The remaining
// methods carry over triangles, seed a network from one grid and copy a network.
void TriangleCentroidDistance(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                              double* distance) {
  const double cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3;
  *distance = std::hypot(p.x - cx, p.y - cy);
}

int CompareTriangleNumbers(const _TINTRI& a, const _TINTRI& b) { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); }

namespace {

// The positions of a layer's points (any status), found again within the
// frame's tolerance through buckets of the tolerance's size.
class MeshPointLookup {
public:
  explicit MeshPointLookup(const CoordInfo& frame) : m_frame(frame), m_cell(frame.GetEpsilon()) {}
  bool Contains(const _FPOINT& p) const {
    const long long i = Bucket(p.x), j = Bucket(p.y);
    // Points within one bucket width of each other lie at most one bucket apart on each axis, so
    // nine buckets suffice. With a width of 0.5, x = 0.9 falls in bucket 1 and x = 1.2 in bucket
    // 2.
    for (long long di = -1; di <= 1; ++di)
      for (long long dj = -1; dj <= 1; ++dj) {
        auto range = m_points.equal_range(Key(i + di, j + dj));
        for (auto it = range.first; it != range.second; ++it)
          if (m_frame.IsSamePoint(it->second, p)) return true;
      }
    return false;
  }
  void Add(const _FPOINT& p) { m_points.emplace(Key(Bucket(p.x), Bucket(p.y)), p); }

private:
  long long Bucket(double v) const {
    const double q = m_cell > 0 ? std::floor(v / m_cell) : std::floor(v);
    // Casting a double outside the range of long long is undefined, so the quotient is clamped
    // first; 4.0e18 also leaves room for the neighbour offsets of one. NaN and infinity share
    // bucket 0.
    return std::isfinite(q) ? static_cast<long long>(std::clamp(q, -4.0e18, 4.0e18)) : 0;
  }
  static unsigned long long Key(long long i, long long j) {
    // Unsigned arithmetic wraps without undefined behaviour. Two buckets may get the same key,
    // which costs time but no correctness, as Contains compares the points themselves.
    return static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ull ^ static_cast<unsigned long long>(j);
  }

  const CoordInfo& m_frame;
  double m_cell;
  std::unordered_multimap<unsigned long long, _FPOINT> m_points;
};

// Records the cell as the triangle's worst above (d > 0) or below the grid.
void RecordMeshError(_TINMESHERR& r, const _FPOINT& cell, double d, double e) {
  // d is network minus grid, so d > 0 means the network lies above. An exact cell, d = 0, goes to
  // the lower side. Bits 1 and 2 of flags tell whether a side has a cell yet, which a stored
  // difference of 0 could not.
  if (d > 0) {
    if (!(r.flags & 1) || d > r.upperDiff || (d == r.upperDiff && e <= r.centroidDist)) {
      r.flags |= 1;
      r.upperDiff = d;
      r.upper = cell;
      r.centroidDist = e;
    }
  } else if (!(r.flags & 2) || std::fabs(d) > std::fabs(r.lowerDiff) ||
             (std::fabs(d) == std::fabs(r.lowerDiff) && e <= r.centroidDist)) {
    r.flags |= 2;
    r.lowerDiff = d;
    r.lower = cell;
    r.centroidDist = e;
  }
}

}  // namespace

int KvtTin::BuildFromMeshProject(const KvtHMeshMgr* project, double tolerance, HxProgress* progress) {
  if (!project || project->GetMeshCount() <= 0) return 0;
  m_fMeshTol = tolerance;
  Clear(15);
  SetData(project->GetCoordInfo());
  auto layer = std::make_unique<KvtLayer>();
  static_cast<CoordInfo*>(layer.get())->SetData(project->GetCoordInfo());
  _FRECT b;
  project->CoordInfo::GetBounds(b);
  // Just inside the bounds, so that the corners fall in the grids.
  const _FPOINT corners[4] = {{b.x1 + 1e-14, b.y1 + 1e-14},
                              {b.x2 - 1e-14, b.y1 + 1e-14},
                              {b.x2 - 1e-14, b.y2 - 1e-14},
                              {b.x1 + 1e-14, b.y2 - 1e-14}};
  double z = 0;
  for (const _FPOINT& c : corners) {
    project->HeightAt(c, &z, 1);
    const _FPOINT p(c.x, c.y, z);
    if (!layer->NewPnt(1, &p, 0)) {
      Clear(15);
      return 0;
    }
  }
  m_pProgress = progress;
  if (!FromMesh(project, layer.get())) {
    Clear(15);
    return 0;
  }
  if (progress) progress->Finish();
  return 1;
}

int KvtTin::FromMesh(const KvtHMeshMgr* project, KvtLayer* layer) {
  if (!project || !layer) return 0;
  // Kept in a local because RebuildFromLayer sets the member to null; each round puts it back.
  HxProgress* const progress = m_pProgress;
  if (progress) progress->SetText(HxUseJapanese() ? u"Meshを、TINに変換中" : u"Converting Mesh to TIN");
  BuildFromLayer(layer, 1, 0, 0.0, nullptr);
  MeshPointLookup known(*layer);
  for (int i = 1, n = layer->GetTableCount(KIND_PNT); i <= n; ++i)
    if (const _PNT* p = layer->GetPnt(i, 1)) known.Add(p->GetP());
  const int grids = project->GetMeshCount();
  for (bool added = true; added;) {
    added = false;
    int highest = 0;
    // Records are indexed by triangle key, not by position in m_pTri, so the highest key sets the
    // size. Keys 2, 5 and 9 need ten records, 0 to 9.
    for (int i = 1; i <= m_nTri; ++i) highest = std::max(highest, m_pTri[i].key);
    m_pMeshCells.reset(new (std::nothrow) _TINMESHERR[static_cast<size_t>(highest) + 1]());
    m_nMeshCells = m_pMeshCells ? highest + 1 : 0;
    if (!m_pMeshCells) {
      m_pProgress = progress;
      return 0;
    }
    for (int i = 0; i < m_nMeshCells; ++i) m_pMeshCells[i].key = i;
    // Heights at many cells: the triangle index answers them.
    if (m_nTri > 64 && !BuildTriangleIndex()) FreeTriangleIndex();
    double met = 0;
    for (int g = 0; g < grids; ++g) {
      double share = 0;
      MeasureMeshError(project->GetMesh(g), m_pMeshCells.get(), m_nMeshCells, nullptr, &share);
      met += share;
    }
    FreeTriangleIndex();
    m_pProgress = progress;
    // The mean share of met cells as a percentage: shares of 0.5 and 0.75 from two grids give 1.25
    // / 2 * 100, passed on as 62.
    if (progress) progress->Step(static_cast<int>(met / grids * 100), 100);
    for (int i = 1; i < m_nMeshCells; ++i) {
      const _TINMESHERR& r = m_pMeshCells[i];
      if (r.flags == 0) continue;
      const double up = std::fabs(r.upperDiff), low = std::fabs(r.lowerDiff);
      if (!(up > m_fMeshTol) && !(low > m_fMeshTol)) continue;
      // The side that misses more supplies the point; on a tie it is the lower one. With a
      // tolerance of 0.5, differences of 0.8 above and 1.1 below choose the lower cell, whose z is
      // the grid's height.
      const _FPOINT& candidate = up > low ? r.upper : r.lower;
      // A position already in the layer brings nothing new; adding it again would set added each
      // round and the loop would not end.
      if (known.Contains(candidate)) continue;
      if (!layer->NewPnt(1, &candidate, 0)) continue;
      // Recorded at once, so that two triangles naming the same spot in one round add it once.
      known.Add(candidate);
      added = true;
    }
    if (!added) break;
    RebuildFromLayer(layer);
  }
  UpdateNeighbours();
  m_pProgress = progress;
  return 1;
}

double KvtTin::MeasureMeshError(KvtHMesh* grid, _TINMESHERR* records, int count, double* largest, double* share) {
  double worst = -1;
  long long met = 0;
  const int w = grid ? grid->GetWidth() : 0, h = grid ? grid->GetHeight() : 0;
  if (grid && grid->HasCells()) {
    const _FRECT& e = grid->Extent();
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const _FPOINT centre(e.x1 + (c + 0.5) * (e.x2 - e.x1) / w, e.y1 + (r + 0.5) * (e.y2 - e.y1) / h);
        double gridZ = 0, tinZ = 0;
        if (!grid->GetCellHeight(_LPOINT(c, r), &gridZ) || HeightAt(centre, &tinZ) != TRUE) continue;
        const double d = tinZ - gridZ;
        if (std::fabs(d) < m_fMeshTol) ++met;
        if (worst < 0 || std::fabs(d) > worst) worst = std::fabs(d);
        // m_nLastTri is taken as the triangle in which HeightAt found the centre, so no other
        // height lookup may come between. Without records only the totals are gathered.
        if (m_nLastTri < 1 || m_nLastTri > m_nTri || !records) continue;
        const _TINTRI& t = m_pTri[m_nLastTri];
        if (t.key < 0 || t.key >= count) continue;
        double dist = 0;
        TriangleCentroidDistance(centre, m_pPoint[t.corner[0]], m_pPoint[t.corner[1]], m_pPoint[t.corner[2]], &dist);
        RecordMeshError(records[t.key], _FPOINT(centre.x, centre.y, gridZ), d, dist);
      }
  }
  if (largest) *largest = worst;
  // Divided by all cells, not just the compared ones, so cells without data keep the share below
  // 1.
  if (share) *share = w > 0 && h > 0 ? static_cast<double>(met) / (static_cast<double>(w) * h) : 0.0;
  return worst;
}

int KvtTin::RebuildFromLayer(KvtLayer* layer) {
  m_pProgress = nullptr;
  Clear(15);
  if (!SetSourceLayer(layer)) return 0;
  m_nPasses = 1;
  m_nPass = 0;
  auto fail = [this]() {
    Clear(15);
    return 1;
  };
  if (!PrepareLayerPoints()) return fail();
  if (!Triangulate()) return fail();
  if (!UpdateNeighbours() || !CompactTriangles() || !OrientTriangles() || m_nTri <= 0) return fail();
  m_strSrcLayer = layer->GetTitle();
  Clear(0);
  return 1;
}

int KvtTin::ReuseTriangles(const KvtTin* previous) {
  if (!previous || !previous->m_pTri || !previous->m_pPoint) return 1;
  for (int i = 1; i <= previous->m_nTri; ++i) {
    const _TINTRI& t = previous->m_pTri[i];
    if (t.key <= 0) continue;
    bool inRange = true;
    for (int c : t.corner) inRange = inRange && c >= 1 && c <= previous->m_nPoint;
    if (!inRange) continue;
    const _FPOINT v[3] = {previous->m_pPoint[t.corner[0]], previous->m_pPoint[t.corner[1]],
                          previous->m_pPoint[t.corner[2]]};
    _FPOINT centre;
    double radius = 0;
    if (!CircleCentre3P(v[0], v[1], v[2], centre, radius)) continue;
    const _FRECT square(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
    const double r2 = radius * radius;
    // The corners' numbers among the present points; the old numbers do not apply there.
    int found[3] = {0, 0, 0};
    bool empty = true;
    for (int k = 1; k <= m_nPoint && empty; ++k) {
      const _FPOINT& p = m_pPoint[k];
      int corner = -1;
      for (int j = 0; j < 3 && corner < 0; ++j)
        if (IsSamePoint(p, v[j])) corner = j;
      // The first point at a corner gives its number; a second one there goes on to the circle
      // test like any other point.
      if (corner >= 0 && found[corner] == 0) {
        found[corner] = k;
        continue;
      }
      // The square rejects distant points cheaply. Past it, a point on the circle counts as
      // inside, so a triangle with a fourth point on its circle is dropped.
      if (PointOutcode(p, square) != 0) continue;
      const double dx = p.x - centre.x, dy = p.y - centre.y;
      if (dx * dx + dy * dy <= r2) empty = false;
    }
    if (empty && found[0] && found[1] && found[2]) AddTriangle(found[0], found[1], found[2], 1);
  }
  return 1;
}

int KvtTin::InitFromMeshCorners(KvtHMesh* grid) {
  if (!grid) return 0;
  const _FRECT& e = grid->Extent();
  // Listed around the rectangle, so that the two triangles below share the diagonal from corner 0
  // to corner 2.
  const _FPOINT at[4] = {{e.x1, e.y1}, {e.x1, e.y2}, {e.x2, e.y2}, {e.x2, e.y1}};
  int index[4] = {0, 0, 0, 0};
  double z = 0;
  for (int k = 0; k < 4; ++k) {
    grid->GetHeightAt(at[k], &z, 0);
    index[k] = AddPointUnique(_FPOINT(at[k].x, at[k].y, z));
    if (index[k] < 0) return 0;
  }
  AddTriangle(index[0], index[1], index[2], 1);
  AddTriangle(index[2], index[3], index[0], 1);
  UpdateNeighbours();
  CompactTriangles();
  return 1;
}

int KvtTin::AddPointUnique(const _FPOINT& p) {
  const double eps = GetEpsilon();
  // The height must agree too: a point at the same place with another z gets its own number.
  for (int i = 1; i <= m_nPoint; ++i)
    if (IsSamePoint(m_pPoint[i], p) && std::fabs(m_pPoint[i].z - p.z) < eps) return i;
  const int index = AddPoint(p);
  return index > 0 ? index : -1;
}

namespace {

// A copy of a 1-based table with its capacity; false without memory.
template <class R>
bool CopyTinTable(const R* from, int capacity, R** to) {
  *to = nullptr;
  if (!from) return true;
  // One entry more than the capacity, since slot 0 is part of the table. The bytes are copied raw,
  // so R must be trivially copyable.
  const size_t bytes = (static_cast<size_t>(capacity) + 1) * sizeof(R);
  *to = static_cast<R*>(std::malloc(bytes));
  if (!*to) return false;
  std::memcpy(*to, from, bytes);
  return true;
}

}  // namespace

KvtTin* KvtTin::Copy() const {
  std::unique_ptr<KvtTin> copy(new (std::nothrow) KvtTin);
  if (!copy) return nullptr;
  copy->SetData(GetCoordInfo());
  if (!CopyTinTable(m_pPoint, m_nPointMax, &copy->m_pPoint) || !CopyTinTable(m_pTri, m_nTriMax, &copy->m_pTri))
    return nullptr;
  copy->m_nPoint = m_nPoint;
  copy->m_nPointMax = m_pPoint ? m_nPointMax : 0;
  copy->m_nTri = m_nTri;
  copy->m_nTriMax = m_pTri ? m_nTriMax : 0;
  copy->m_nTriKey = m_nTriKey;
  // Assigns the contents, not the pointer, so the two networks do not share one edge index.
  try {
    *copy->m_pEdges = *m_pEdges;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return copy.release();
}
