// Scan conversion of polygons (alternate and winding rules) and ellipses into
// horizontal pixel spans. A pixel (x, y) is the point (x, y): it is inside when
// that point is, with left and top edges in and right and bottom edges out.
#pragma once

#include <pixman.h>

#include <climits>
#include <cstddef>
#include <vector>

#include "platform/win/WinTypes.h"

struct GdiPointF {
  double x;
  double y;
};

// Receives spans row by row from the top: pixels x0 .. x1 - 1 of row y.
using GdiSpanFn = void (*)(void* ctx, int y, int x0, int x1);

class GdiPolygonSet {
 public:
  void AddContour(const POINT* p, size_t n);
  void AddContour(const GdiPointF* p, size_t n);
  // Room for the edges of contours of n points in all.
  void Reserve(size_t n) { m_edges.reserve(n); }
  bool IsEmpty() const { return m_edges.empty(); }
  // Spans of rows yMin .. yMax - 1 only.
  void Scan(bool bWinding, int yMin, int yMax, GdiSpanFn fn, void* ctx) const;
  // The pixels as boxes for a region: runs of equal rows share one box.
  std::vector<pixman_box32_t> Spans(bool bWinding) const;
  // The same within a box only.
  std::vector<pixman_box32_t> Spans(bool bWinding, const RECT& box) const;

 private:
  struct Edge {
    double x0, y0, x1, y1;
    double dx, dy;  // x1 - x0, y1 - y0
    int dir;
    int row0, row1;  // rows [row0, row1) it crosses
  };
  void AddEdge(double x0, double y0, double x1, double y1);
  void AddEdge(POINT a, POINT b);
  template <class Pt>
  void AddPoints(const Pt* p, size_t n);
  std::vector<Edge> m_edges;
};

// The pixels of the ellipse inscribed in the box l .. r - 1, t .. b - 1.
void GdiEllipseScan(int l, int t, int r, int b, int yMin, int yMax, GdiSpanFn fn, void* ctx);
std::vector<pixman_box32_t> GdiEllipseSpans(int l, int t, int r, int b);
