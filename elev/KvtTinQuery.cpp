// Height and triangle at a point, the cover and triangle indexes, the height range.
#include <vector>

#include "elev/KvtTin.h"
#include "elev/TinPredicates.h"
#include "geom/HxCoverQuad.h"
#include "geom/Outcode.h"
#include "geom/TRIANGLEQuadTree.h"

namespace {

_FRECT TriangleBox(const _TINTRI& t) { return _FRECT(t.x1, t.y1, t.x2, t.y2); }

// What the triangle tree reads of the network.
class TinTriangles : public TinTriangleSource {
public:
  explicit TinTriangles(const KvtTin& tin) : m_tin(tin) {}
  // Triangles are numbered from 1, and a number outside 1..m_nTri is refused here. GetBox makes no
  // such check, so its callers must pass a valid number.
  bool GetVertexNumbers(int i, int v[3]) const override {
    if (i < 1 || i > m_tin.m_nTri) return false;
    for (int k = 0; k < 3; ++k) v[k] = m_tin.m_pTri[i].corner[k];
    return true;
  }
  _FRECT GetBox(int i) const override { return TriangleBox(m_tin.m_pTri[i]); }
  int PointInTriangle(const _FPOINT& p, const _FPOINT& a, const _FPOINT& b, const _FPOINT& c,
                      double tol) const override {
    // A negative tolerance stands for the network's own epsilon.
    return TinPointInTriangle(p, a, b, c, tol < 0 ? m_tin.GetEpsilon() : tol);
  }

private:
  const KvtTin& m_tin;
};

// The tree and the adapter it reads through, owned together.
class TinTriangleTree : public TRIANGLEQuadTree {
public:
  explicit TinTriangleTree(const KvtTin& tin) : source(tin) {}
  TinTriangles source;
};

}  // namespace

int KvtTin::PointInTriangle(const _FPOINT& p, const _TINTRI& t) const {
  return TinPointInTriangle(p, m_pPoint[t.corner[0]], m_pPoint[t.corner[1]], m_pPoint[t.corner[2]], GetEpsilon());
}

int KvtTin::TriangleHeight(const _FPOINT& p, const _TINTRI& t, double* z) const {
  return TinTriangleHeight(this, p, m_pPoint[t.corner[0]], m_pPoint[t.corner[1]], m_pPoint[t.corner[2]], z);
}

// Tries the triangle of the last hit, then the tree if one is built, then every triangle in turn.
// z may be null, and it is set to 0 when no height is found.
BOOL KvtTin::HeightAt(const _FPOINT& pt, double* z) {
  if (z) *z = 0;
  if (m_nTri <= 0) return FALSE;
  // Successive queries often fall in the same triangle, as along a profile. The range check covers
  // -1, which means nothing is remembered, and numbers beyond the current count.
  if (m_nLastTri >= 1 && m_nLastTri <= m_nTri) {
    const _TINTRI& t = m_pTri[m_nLastTri];
    if (PointOutcode(pt, TriangleBox(t)) == 0 && PointInTriangle(pt, t)) return TriangleHeight(pt, t, z) ? TRUE : FALSE;
  }
  if (m_pTriIndex) {
    // A miss in the tree falls through to the full scan here, whereas FindTriangle takes it as
    // final.
    m_nLastTri = m_pTriIndex->FindTriangle(pt, nullptr);
    if (m_nLastTri > 0) {
      const _TINTRI& t = m_pTri[m_nLastTri];
      return PointInTriangle(pt, t) && TriangleHeight(pt, t, z) ? TRUE : FALSE;
    }
  }
  for (int i = 1; i <= m_nTri; ++i) {
    const _TINTRI& t = m_pTri[i];
    // Triangles with a negative key are passed over, and the cheap box test spares most others the
    // corner test.
    if (t.key < 0 || PointOutcode(pt, TriangleBox(t)) != 0 || !PointInTriangle(pt, t)) continue;
    if (!TriangleHeight(pt, t, z)) return FALSE;
    m_nLastTri = i;
    return TRUE;
  }
  m_nLastTri = -1;
  return FALSE;
}

// The result points into m_pTri, so it must not be kept across calls that may move or renumber the
// triangles.
_TINTRI* KvtTin::FindTriangle(const _FPOINT& pt, HxCoverQuad* index) {
  if (m_nTri <= 0) return nullptr;
  if (m_nLastTri >= 1 && m_nLastTri <= m_nTri) {
    _TINTRI& t = m_pTri[m_nLastTri];
    if (PointOutcode(pt, TriangleBox(t)) == 0 && PointInTriangle(pt, t)) return &t;
  }
  if (m_pTriIndex) {
    m_nLastTri = m_pTriIndex->FindTriangle(pt, nullptr);
    return m_nLastTri > 0 ? &m_pTri[m_nLastTri] : nullptr;
  }
  if (index) {
    std::vector<int> ids;
    index->SearchPoint(pt, ids);
    // Candidates are tried from the back, so where triangles overlap the one listed last wins. A
    // hit here does not update m_nLastTri.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      if (*it < 1 || *it > m_nTri) continue;
      _TINTRI& t = m_pTri[*it];
      if (t.key >= 0 && PointInTriangle(pt, t)) return &t;
    }
    return nullptr;
  }
  for (int i = 1; i <= m_nTri; ++i) {
    _TINTRI& t = m_pTri[i];
    if (t.key < 0 || PointOutcode(pt, TriangleBox(t)) != 0 || !PointInTriangle(pt, t)) continue;
    m_nLastTri = i;
    return &t;
  }
  m_nLastTri = -1;
  return nullptr;
}

// Every triangle is added under its number, even one with a negative key. FindTriangle filters
// those out when it searches.
int KvtTin::BuildCoverIndex(HxCoverQuad& index) const {
  _FRECT bounds;
  GetBounds(bounds);
  index.Init(bounds, static_cast<size_t>(m_nTri) + 1);
  for (int i = 1; i <= m_nTri; ++i) index.Add(i, TriangleBox(m_pTri[i]));
  return m_nTri;
}

// Covers all points, including any that no triangle uses. Either output may be null, and both are
// left untouched when there are no points.
BOOL KvtTin::GetZRange(double* zmin, double* zmax) const {
  if (m_nPoint <= 0) return FALSE;
  double lo = m_pPoint[1].z, hi = lo;
  for (int i = 2; i <= m_nPoint; ++i) {
    lo = std::min(lo, m_pPoint[i].z);
    hi = std::max(hi, m_pPoint[i].z);
  }
  if (zmin) *zmin = lo;
  if (zmax) *zmax = hi;
  return TRUE;
}

int KvtTin::BuildTriangleIndex() {
  // An existing tree is kept as it is, so after a change to the triangles FreeTriangleIndex must
  // be called first to get a fresh one.
  if (m_pTriIndex) return 1;
  auto* tree = new (std::nothrow) TinTriangleTree(*this);
  if (!tree) return 0;
  m_pTriIndex.reset(tree);
  return tree->Build(m_nPoint, m_pPoint, m_nTri, &tree->source, nullptr, 50);
}

int KvtTin::FreeTriangleIndex() {
  m_pTriIndex.reset();
  return 1;
}
