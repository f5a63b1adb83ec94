// A piecewise-affine map over triangles (rubber sheeting, triangle warps):
// each triangle carries the affine map of its three control pairs, and a
// point moves by the map of the triangle that holds it under the map's
// boundary rule. The triangle found last is tried first, as neighbouring
// points mostly share one.
#pragma once

#include <cstddef>
#include <vector>

#include "geom/PointInTriangle.h"

struct AffineTriangle {
  _FPOINT v[3];
  // x' = c0 x + c1 y + c2, y' = c3 x + c4 y + c5.
  double c[6] = {};
  double MapX(double x, double y) const { return c[0] * x + c[1] * y + c[2]; }
  double MapY(double x, double y) const { return c[3] * x + c[4] * y + c[5]; }
};

// The affine map taking from[k] to to[k] (k = 0, 1, 2) by Gauss-Jordan
// elimination; 0 with c untouched when a pivot falls below the solver's
// limit (from's points collinear or nearly so).
int SolveTriangleAffine(const _FPOINT from[3], const _FPOINT to[3], double c[6]);

class TriangleAffineMap {
public:
  // keepLastOnMiss: a point that no triangle holds leaves the triangle
  // found last as it was (else none is remembered).
  explicit TriangleAffineMap(TriangleBoundary rule, bool keepLastOnMiss = false)
      : m_rule(rule), m_keepLastOnMiss(keepLastOnMiss) {}

  void Clear() {
    m_triangles.clear();
    m_last = -1;
  }
  void Add(const AffineTriangle& t) { m_triangles.push_back(t); }
  size_t size() const { return m_triangles.size(); }
  bool empty() const { return m_triangles.empty(); }
  const AffineTriangle& operator[](size_t i) const { return m_triangles[i]; }
  const std::vector<AffineTriangle>& Triangles() const { return m_triangles; }

  bool Holds(size_t i, const _FPOINT& p) const { return PointInTriangle(p, m_triangles[i].v, m_rule) != 0; }
  // The first triangle in order that holds p, or -1.
  int FindFirst(const _FPOINT& p) const;
  // The triangle found last when it holds p, else search(p) (an index or
  // -1), which becomes the one found last.
  template <class Search>
  int Find(const _FPOINT& p, const Search& search) {
    if (m_last >= 0 && static_cast<size_t>(m_last) < m_triangles.size() && Holds(static_cast<size_t>(m_last), p))
      return m_last;
    const int found = search(p);
    if (found >= 0 || !m_keepLastOnMiss) m_last = found;
    return found;
  }
  int Find(const _FPOINT& p) {
    return Find(p, [this](const _FPOINT& q) { return FindFirst(q); });
  }
  int Last() const { return m_last; }
  void SetLast(int i) { m_last = i; }

private:
  TriangleBoundary m_rule;
  bool m_keepLastOnMiss;
  std::vector<AffineTriangle> m_triangles;
  int m_last = -1;
};
