// A network as a topological layer (nodes, one arc per distinct edge, one
// polygon per triangle) and back from a layer of triangles.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "elev/KvtTin.h"
#include "geom/LINEQuadTree.h"
#include "layer/KvtLayer.h"
#include "util/HxFormat.h"
#include "util/HxProgress.h"

namespace {

// Turns a network into a layer and a layer of triangles into a network. ToLayer tries ToLineLayer,
// which writes nodes, signed arc lists and the polygons beside each arc, and falls back on
// ToPolygonLayer, which writes arcs and polygons into one block. Both end here, and a layer left
// half built is released by its unique_ptr. Points, nodes, arcs and polygons are numbered from 1,
// sides from 0. In the other direction BuildFromTriangleLayer checks the whole layer before it
// changes the network, while RebuildFromOwnTriangles renews a network without any layer.
void FinishLayer(KvtLayer* layer, const KvtTin& tin, int arcs, int pols) {
  if (KvtDb* db = layer->GetDb(KIND_ARC)) db->SetRecordCount(arcs);
  if (KvtDb* db = layer->GetDb(KIND_POL)) db->SetRecordCount(pols);
  layer->SetAllTimes(0);
  layer->SetTitle(HxFormat(u"TinLayer[%s]", tin.GetTitle().c_str()));
}

// True when no two of the points lie within eps of each other in both x
// and y (and all are finite).
bool PointsApart(const _FPOINT* points, int n, double eps) {
  // NaN would break the ordering that the sort needs, so such points are refused first.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [points](int a, int b) { return points[a].x < points[b].x; });
  for (size_t i = 0; i < order.size(); ++i) {
    const _FPOINT& p = points[order[i]];
    // Sorted by x, each point meets only those up to eps to its right: with eps 0.5 and x of 0,
    // 0.4 and 3, the first is checked against the second and its scan stops at 3.
    for (size_t j = i + 1; j < order.size() && points[order[j]].x - p.x <= eps; ++j)
      if (std::fabs(points[order[j]].y - p.y) <= eps) return false;
  }
  return true;
}

// The distinct sides of the triangles, numbered in the order they first
// come, each with the numbers (from 0) of its end points in that first
// direction. The line quad tree matches end points within its epsilon;
// where no two points lie that close, matching by point numbers gives the
// same sides, and the table does so without the tree.
class TinSideTable {
public:
  // points[1..n]; room for `sides` sides.
  bool Init(const _FPOINT* points, int n, int sides) {
    m_points = points;
    m_byNumber = PointsApart(points + 1, n, m_tree.epsilon);
    if (!m_byNumber) return m_tree.Build(n, const_cast<_FPOINT*>(points + 1), sides, nullptr, 50) != 0;
    m_ends.reserve(static_cast<size_t>(sides));
    m_index.reserve(static_cast<size_t>(sides));
    return true;
  }
  // The side from point a to point b (numbers from 1); -1 on failure.
  int Add(int a, int b) {
    if (!m_byNumber) return m_tree.AddSegment(m_points[a], m_points[b]);
    // The smaller number goes in the high half, so both directions of a side share a key: 7 to 3
    // and 3 to 7 both give 3 << 32 | 7.
    const uint64_t key = (static_cast<uint64_t>(std::min(a, b)) << 32) | static_cast<uint32_t>(std::max(a, b));
    const auto [it, added] = m_index.try_emplace(key, static_cast<int>(m_ends.size()));
    if (added) m_ends.emplace_back(a - 1, b - 1);
    return it->second;
  }
  int Count() const { return m_byNumber ? static_cast<int>(m_ends.size()) : m_tree.GetSegmentCount(); }
  bool Ends(int s, int* first, int* second) const {
    if (m_byNumber) {
      *first = m_ends[static_cast<size_t>(s)].first;
      *second = m_ends[static_cast<size_t>(s)].second;
      return true;
    }
    const LineSegmentRecord* r = m_tree.GetSegmentRecord(s);
    if (!r) return false;
    *first = r->first;
    *second = r->second;
    return true;
  }

private:
  const _FPOINT* m_points = nullptr;
  bool m_byNumber = false;
  LINEQuadTree m_tree;
  std::vector<std::pair<int, int>> m_ends;
  std::unordered_map<uint64_t, int> m_index;
};

int* NewList(KvtLayer* layer, int n) { return static_cast<int*>(layer->ReallocMem(nullptr, 0, n * 4)); }

// Root polygon 0 with children 1..n.
bool SetRoot(KvtLayer* layer, int n) {
  _POL* root = layer->GetPol(0, 1);
  if (!root) return false;
  root->Status = 1;
  root->nPCH = n;
  root->PCH = n > 0 ? NewList(layer, n) : nullptr;
  if (n > 0 && !root->PCH) return false;
  for (int i = 0; i < n; ++i) root->PCH[i] = i + 1;
  return true;
}

// False means that the progress asked to stop, and the callers then give up. With a mask of 255 it
// is asked at steps 1, 257, 513 and so on; without a progress the steps are only counted.
bool Poll(HxProgress* progress, int& step, int mask, int total) {
  ++step;
  return !(progress && (step & mask) == 1 && progress->Step(step, total));
}

// The plain builder: edges matched by their pair of point indexes, vertices
// and boundary lists in one block handed to the layer.
class TinPolygonBuilder {
public:
  // Borrows all its pointers. The vertex area needs two entries for each new arc and the list area
  // three for each triangle, room that the caller must provide.
  void Init(KvtLayer* layer, int triangles, const _FPOINT* points, _FPOINT* vertices, int32_t* lists) {
    m_layer = layer;
    m_points = points;
    m_vertices = vertices;
    m_lists = lists;
    m_nextVertex = m_nextList = 0;
    (void)triangles;
  }
  int FindOrAddArc(int a, int b) {
    // The reverse side is looked up first, as neighbours with the same sense run along their
    // common side in opposite directions. After triangle 1, 2, 3 makes arcs 1 to 3, triangle 3, 2,
    // 4 gets -2 for its first side and new arcs 4 and 5.
    if (auto it = m_arcs.find({b, a}); it != m_arcs.end()) return -it->second;
    if (auto it = m_arcs.find({a, b}); it != m_arcs.end()) return it->second;
    const int id = ++m_arcCount;
    _ARC* arc = m_layer->GetArc(id, 1);
    arc->Status = 1;
    arc->nAP = 2;
    arc->AP = m_vertices + m_nextVertex;
    arc->AP[0] = m_points[a];
    arc->AP[1] = m_points[b];
    m_nextVertex += 2;
    m_layer->UpdateArcBounds(arc);
    m_arcs[{a, b}] = id;
    return id;
  }
  void AddTriangle(int a, int b, int c) {
    int32_t* list = m_lists + m_nextList;
    list[0] = FindOrAddArc(a, b);
    list[1] = FindOrAddArc(b, c);
    list[2] = FindOrAddArc(c, a);
    m_nextList += 3;
    _POL* pol = m_layer->GetPol(++m_polCount, 1);
    pol->Status = 1;
    pol->nPBA = 3;
    pol->PBA = list;
    // Raised before the bounds are computed, so that the new polygon and its arcs are within the
    // counts by then.
    m_layer->SetTableCount(KIND_ARC, m_arcCount);
    m_layer->SetTableCount(KIND_POL, m_polCount);
    m_layer->UpdatePolBounds(pol);
  }
  bool Finish() {
    if (!SetRoot(m_layer, m_polCount)) return false;
    // Runs last, when all arcs are in; this builder writes no nodes itself.
    return m_layer->BuildNodeHash(1, nullptr) != 0;
  }
  int ArcCount() const { return m_arcCount; }
  int PolCount() const { return m_polCount; }

private:
  KvtLayer* m_layer = nullptr;
  const _FPOINT* m_points = nullptr;
  _FPOINT* m_vertices = nullptr;
  int32_t* m_lists = nullptr;
  int m_nextVertex = 0, m_nextList = 0, m_arcCount = 0, m_polCount = 0;
  std::map<std::pair<int, int>, int> m_arcs;
};

}  // namespace

KvtLayer* KvtTin::ToLayer(HxProgress* progress) {
  if (m_nTri <= 0) return nullptr;
  // Any null leads to the plain builder, which is less strict: it skips a triangle whose corner is
  // out of range, where the line builder gives up. The caller owns the layer.
  if (KvtLayer* layer = ToLineLayer(progress)) return layer;
  return ToPolygonLayer(progress);
}

KvtLayer* KvtTin::ToLineLayer(HxProgress* progress) {
  const int P = m_nPoint, T = m_nTri;
  if (T <= 0 || P <= 0) return nullptr;
  auto layer = std::make_unique<KvtLayer>();
  static_cast<CoordInfo*>(layer.get())->SetData(GetCoordInfo());
  TinSideTable sides;
  // Indexed by t * 3 + k with t from 1, so the first three entries stay unused: two triangles need
  // nine, the last at 2 * 3 + 2 = 8.
  std::vector<int> sideSegment(static_cast<size_t>(T) * 3 + 3, -1);
  if (!sides.Init(m_pPoint, P, 3 * T)) return nullptr;
  const int total1 = 5 * T + P;
  const int mask1 = progress ? static_cast<int>(HxProgress::GetStepMask(total1)) : 0;
  int step = 0;
  static const int kSide[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (int t = 1; t <= T; ++t) {
    if (!Poll(progress, step, mask1, total1)) return nullptr;
    const _TINTRI& tri = m_pTri[t];
    if (tri.key <= 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int a = tri.corner[kSide[k][0]], b = tri.corner[kSide[k][1]];
      if (a < 1 || a > P || b < 1 || b > P) return nullptr;
      const int s = sides.Add(a, b);
      if (s < 0) return nullptr;
      sideSegment[static_cast<size_t>(t) * 3 + k] = s;
    }
  }
  const int S = sides.Count();
  int live = 0;
  for (int t = 1; t <= T; ++t) live += m_pTri[t].key > 0;
  if (!layer->ReserveNodes(P) || !layer->ReserveArcs(S) || !layer->ReservePols(live)) return nullptr;
  const int total2 = P + 2 * T + S;
  const int mask2 = progress ? static_cast<int>(HxProgress::GetStepMask(total2)) : 0;
  // Node arc lists: +arc where the arc starts, -arc where it ends.
  std::vector<int> degree(static_cast<size_t>(P) + 1, 0);
  std::vector<std::pair<int, int>> ends(static_cast<size_t>(S));
  for (int s = 0; s < S; ++s) {
    int first = -1, second = -1;
    if (!sides.Ends(s, &first, &second) || first < 0 || first >= P || second < 0 || second >= P) return nullptr;
    ends[static_cast<size_t>(s)] = {first, second};
    // Counting first gives each node a list of exact length. Sides number their points from 0,
    // nodes from 1, hence the + 1.
    ++degree[first + 1];
    ++degree[second + 1];
  }
  layer->SetTableCount(KIND_NODE, P);
  for (int i = 1; i <= P; ++i) {
    if (!Poll(progress, step, mask2, total2)) return nullptr;
    _NODE* node = layer->GetNode(i, 1);
    *node = _NODE{};
    // A point that no side uses keeps an empty node, so that node numbers stay equal to point
    // numbers.
    if (degree[i] == 0) continue;
    node->Status = 1;
    node->P = m_pPoint[i];
    node->A = NewList(layer.get(), degree[i]);
    if (!node->A) return nullptr;
  }
  layer->SetTableCount(KIND_ARC, S);
  for (int s = 0; s < S; ++s) {
    if (!Poll(progress, step, mask2, total2)) return nullptr;
    const int from = ends[static_cast<size_t>(s)].first + 1, to = ends[static_cast<size_t>(s)].second + 1;
    _NODE* n1 = layer->GetNode(from, 1);
    _NODE* n2 = layer->GetNode(to, 1);
    n1->A[n1->nA++] = s + 1;
    n2->A[n2->nA++] = -(s + 1);
    _ARC* arc = layer->GetArc(s + 1, 1);
    *arc = _ARC{};
    arc->Status = 1;
    arc->N1 = from;
    arc->N2 = to;
    arc->nAP = 2;
    arc->AP = static_cast<_FPOINT*>(layer->ReallocMem(nullptr, 0, 2 * sizeof(_FPOINT)));
    if (!arc->AP) return nullptr;
    arc->AP[0] = m_pPoint[from];
    arc->AP[1] = m_pPoint[to];
    arc->CP = _FPOINT((arc->AP[0].x + arc->AP[1].x) / 2, (arc->AP[0].y + arc->AP[1].y) / 2,
                      (arc->AP[0].z + arc->AP[1].z) / 2);
    layer->UpdateArcBounds(arc);
  }
  if (!SetRoot(layer.get(), live)) return nullptr;
  layer->SetTableCount(KIND_POL, live);
  int id = 0;
  for (int t = 1; t <= T; ++t) {
    if (!Poll(progress, step, mask2, total2)) return nullptr;
    const _TINTRI& tri = m_pTri[t];
    if (tri.key <= 0) continue;
    _POL* pol = layer->GetPol(++id, 1);
    *pol = _POL{};
    pol->Status = 1;
    pol->nPBA = 3;
    pol->PBA = NewList(layer.get(), 3);
    if (!pol->PBA) return nullptr;
    for (int k = 0; k < 3; ++k) {
      const int s = sideSegment[static_cast<size_t>(t) * 3 + k];
      _ARC* arc = layer->GetArc(s + 1, 1);
      // The arc keeps the direction in which its side first came. A triangle running the same way
      // stores +arc and becomes its RA, one running against it stores -arc and becomes its LA, so
      // two neighbours of equal sense fill both.
      const bool forward = arc->N1 == tri.corner[kSide[k][0]];
      pol->PBA[k] = forward ? s + 1 : -(s + 1);
      (forward ? arc->RA : arc->LA) = id;
    }
    layer->UpdatePolBounds(pol);
  }
  FinishLayer(layer.get(), *this, S, live);
  return layer.release();
}

KvtLayer* KvtTin::ToPolygonLayer(HxProgress* progress) {
  const int T = m_nTri;
  if (T <= 0) return nullptr;
  auto layer = std::make_unique<KvtLayer>();
  static_cast<CoordInfo*>(layer.get())->SetData(GetCoordInfo());
  const int mask = progress ? static_cast<int>(HxProgress::GetStepMask(T)) : 0;
  if (!layer->ReserveArcs(3 * T + 256) || !layer->ReservePols(T + 256)) return nullptr;
  // Sized for the case that no side is shared: three arcs of two vertices make six vertices a
  // triangle, beside three list entries. 100 triangles take 856 vertices and 556 entries, spare
  // room included. The vertices come first, which keeps them aligned.
  const size_t vertexBytes = (6 * static_cast<size_t>(T) + 256) * sizeof(_FPOINT);
  const size_t listBytes = (3 * static_cast<size_t>(T) + 256) * sizeof(int32_t);
  auto* block = static_cast<uint8_t*>(std::calloc(1, vertexBytes + listBytes));
  if (!block) return nullptr;
  // Handed over before building, so that the early returns below leave the block to the layer.
  layer->SetBulkBlock(block, static_cast<int64_t>(vertexBytes + listBytes));
  TinPolygonBuilder builder;
  builder.Init(layer.get(), T, m_pPoint, reinterpret_cast<_FPOINT*>(block),
               reinterpret_cast<int32_t*>(block + vertexBytes));
  for (int t = 1; t <= T; ++t) {
    if (progress && (t & mask) == 1 && progress->Step(t, T)) return nullptr;
    const _TINTRI& tri = m_pTri[t];
    if (tri.key <= 0) continue;
    bool inRange = true;
    for (int c : tri.corner) inRange = inRange && c >= 1 && c <= m_nPoint;
    if (!inRange) continue;
    builder.AddTriangle(tri.corner[0], tri.corner[1], tri.corner[2]);
  }
  if (!builder.Finish()) return nullptr;
  FinishLayer(layer.get(), *this, builder.ArcCount(), builder.PolCount());
  return layer.release();
}

bool KvtTin::RebuildFromOwnTriangles() {
  const int P = m_nPoint, T = m_nTri;
  if (T <= 0 || P <= 0) return false;
  // Where no two points lie within the side table's epsilon, the line
  // layer's nodes are the points and its polygons the live triangles in
  // order, their first arcs starting at corners 0, 1 and 2: its rebuild
  // keeps the points the triangles use, in order, and adds the triangles
  // again. Closer points are joined by the layer's tree: that takes the
  // layer.
  const LINEQuadTree tree;
  // Up to the reset of the counts below the network is untouched, so after a false the caller can
  // still go another way.
  if (!PointsApart(m_pPoint + 1, P, tree.epsilon)) return false;
  // A copy of the corners, because AddTriangle writes into the table they come from.
  std::vector<std::array<int32_t, 3>> corners;
  std::vector<int> pointOf;
  try {
    corners.reserve(static_cast<size_t>(T));
    pointOf.assign(static_cast<size_t>(P) + 1, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int t = 1; t <= T; ++t) {
    const _TINTRI& tri = m_pTri[t];
    if (tri.key <= 0) continue;
    for (int c : tri.corner) {
      if (c < 1 || c > P) return false;
      pointOf[static_cast<size_t>(c)] = 1;
    }
    corners.push_back({tri.corner[0], tri.corner[1], tri.corner[2]});
  }
  // In place: a point kept moves to a place no later than its own.
  m_nPoint = 0;
  m_nTri = 0;
  // With point 2 of four unused, 1, 3 and 4 become 1, 2 and 3; the ascending order ensures that no
  // point is overwritten before it is read.
  for (int i = 1; i <= P; ++i)
    if (pointOf[static_cast<size_t>(i)]) pointOf[static_cast<size_t>(i)] = AddPoint(m_pPoint[i]);
  for (const auto& c : corners)
    AddTriangle(pointOf[static_cast<size_t>(c[0])], pointOf[static_cast<size_t>(c[1])],
                pointOf[static_cast<size_t>(c[2])], 1, m_bTriangleEdges);
  SetTimeStamp(0);
  UpdateNeighbours();
  OrientTriangles();
  return true;
}

int KvtTin::BuildFromTriangleLayer(KvtLayer* layer, HxProgress* progress, int* counts) {
  if (!layer || !layer->AnyPolygon()) return 0;
  layer->ChangeAllFlags(ELEM_ERROR, 0);
  // The tallies: 0 arcs without exactly two vertices, 1 arcs of no length, 2 polygons without
  // three sides, 3 polygons naming a missing arc, 4 polygons with children. A counts array must
  // have room for ten numbers.
  int c[10] = {};
  bool refused = false;
  const int arcs = layer->GetTableCount(KIND_ARC);
  for (int i = 1; i <= arcs; ++i) {
    _ARC* a = layer->GetArc(i, 0);
    if (!a) continue;
    if (a->nAP != 2) {
      layer->ChangeFlags(KIND_ARC, i, 0, ELEM_ERROR);
      ++c[0];
      refused = true;
    }
    // Exact and without z, so an upright arc is refused too.
    if (a->nAP >= 2 && a->AP && a->AP[0].x == a->AP[1].x && a->AP[0].y == a->AP[1].y) {
      layer->ChangeFlags(KIND_ARC, i, 0, ELEM_ERROR);
      ++c[1];
      refused = true;
    }
  }
  if (counts) std::memcpy(counts, c, sizeof c);
  if (refused) return 0;
  const int pols = layer->GetTableCount(KIND_POL);
  // Sets refused but does not stop the loop, so that one call marks every bad polygon.
  auto markBad = [&](int id) {
    _POL* p = layer->GetPol(id, 0);
    if (!p) return;
    layer->ChangeFlags(KIND_POL, id, 0, ELEM_SELECTED);
    for (int k = 0; k < p->nPBA && p->PBA; ++k) layer->ChangeFlags(KIND_ARC, std::abs(p->PBA[k]), 0, ELEM_ERROR);
    refused = true;
  };
  for (int i = 1; i <= pols; ++i) {
    const _POL* p = layer->GetPol(i, 0);
    if (!p) continue;
    if (p->nPBA != 3 || !p->PBA) {
      ++c[2];
      markBad(i);
      continue;
    }
    bool bad = false;
    for (int k = 0; k < 3 && !bad; ++k) {
      const int id = std::abs(p->PBA[k]);
      // A reference is checked without its sign; startNode below relies on this and does not test
      // for null.
      if (id == 0 || id > arcs || !layer->GetArc(id, 0)) bad = true;
    }
    if (bad) {
      ++c[3];
      markBad(i);
    }
    if (p->nPCH > 0) {
      ++c[4];
      markBad(i);
    }
  }
  if (counts) std::memcpy(counts, c, sizeof c);
  // The last exit that leaves the network as it was; after it the old points and triangles are
  // overwritten.
  if (refused) return 0;
  SetData(layer->GetCoordInfo());
  m_nPoint = 0;
  m_nTri = 0;
  const int nodes = layer->GetTableCount(KIND_NODE);
  if (!ReservePoints(nodes + 1) || !ReserveTriangles(pols + 1)) return 0;
  auto startNode = [&](int entry) {
    const _ARC* a = layer->GetArc(std::abs(entry), 0);
    // A negative entry runs the arc backwards and so starts at its N2: for arc 5 from node 2 to
    // node 9, entry 5 starts at 2 and -5 at 9.
    return entry > 0 ? a->N1 : a->N2;
  };
  // Only nodes where a polygon side starts become points; a node used by stray arcs alone is left
  // out.
  std::vector<uint8_t> used(static_cast<size_t>(nodes) + 1, 0);
  for (int i = 1; i <= pols; ++i)
    if (const _POL* p = layer->GetPol(i, 0))
      for (int k = 0; k < 3; ++k) {
        const int n = startNode(p->PBA[k]);
        if (n >= 1 && n <= nodes) used[n] = 1;
      }
  std::vector<int> pointOf(static_cast<size_t>(nodes) + 1, 0);
  for (int i = 1; i <= nodes; ++i) {
    const _NODE* n = layer->GetNode(i, 0);
    if (n && used[i]) pointOf[i] = AddPoint(n->P);
  }
  const int mask = progress ? static_cast<int>(HxProgress::GetStepMask(pols)) : 0;
  for (int i = 1; i <= pols; ++i) {
    const _POL* p = layer->GetPol(i, 0);
    if (!p) continue;
    if (progress && (mask & i) == 1) progress->Step(i, pols);
    int v[3];
    for (int k = 0; k < 3; ++k) {
      const int n = startNode(p->PBA[k]);
      // 0 stands for no point, and the triangle is then skipped below.
      v[k] = n >= 1 && n <= nodes ? pointOf[n] : 0;
    }
    if (v[0] > 0 && v[1] > 0 && v[2] > 0) AddTriangle(v[0], v[1], v[2], 1);
  }
  SetTimeStamp(0);
  UpdateNeighbours();
  OrientTriangles();
  return 1;
}
