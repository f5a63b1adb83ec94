// Statistics of one grid: height ranges over the grid, a rectangle or a
// polygon, the lowest and highest cells, and a histogram. Marker cells never
// count; a cell is tested by its centre.
#include <vector>

#include "elev/KvtHMesh.h"
#include "geom/GeomArrays.h"

namespace {

// Visits the counted cells in row order: centre and height.
template <typename Visit>
int64_t HMeshVisitCells(const KvtHMesh& mesh, const _FRECT* rect, const HxArray<_FPOINT>* polygon, Visit visit) {
  // A null rect or polygon means no such limit. The return value is the number of cells passed to
  // visit.
  if (!mesh.HasCells()) return 0;
  const _FRECT& e = mesh.Extent();
  const int w = mesh.GetWidth(), h = mesh.GetHeight();
  const double cw = (e.x2 - e.x1) / w, ch = (e.y2 - e.y1) / h;
  std::vector<double> xs(static_cast<size_t>(w));
  // Centres lie half a cell in: 10 cells over 0 to 100 have them at 5, 15 and so on to 95, so a
  // rectangle from 10 to 30 takes those at 15 and 25.
  for (int c = 0; c < w; ++c) xs[static_cast<size_t>(c)] = e.x1 + (c + 0.5) * cw;
  _FRECT box;
  if (polygon && !GetPointsBounds(*polygon, box)) return 0;
  int64_t count = 0;
  for (int r = 0; r < h; ++r) {
    const double y = e.y1 + (r + 0.5) * ch;
    // Centres rise with the row and column, so one short of the rectangle is skipped, while the
    // first one past it ends the loop. Centres exactly on the edge count.
    if (rect && y < rect->y1) continue;
    if (rect && y > rect->y2) break;
    for (int c = 0; c < w; ++c) {
      const double x = xs[static_cast<size_t>(c)];
      if (rect && x < rect->x1) continue;
      if (rect && x > rect->x2) break;
      const int32_t v = mesh.Cell(c, r);
      if (HMeshIsMarker(v)) continue;
      // The cheap box test comes first and spares the polygon test for cells that are clearly
      // outside. Only a negative class leaves a cell out.
      if (polygon &&
          (x < box.x1 || x > box.x2 || y < box.y1 || y > box.y2 || ClassifyPointInPolygon(_FPOINT(x, y), *polygon) < 0))
        continue;
      visit(x, y, v * mesh.GetHeightFactor());
      ++count;
    }
  }
  return count;
}

int64_t HMeshRange(const KvtHMesh& mesh, const _FRECT* rect, const HxArray<_FPOINT>* polygon, double* low,
                   double* high) {
  double lo = 0, hi = 0;
  bool first = true;
  const int64_t n = HMeshVisitCells(mesh, rect, polygon, [&](double, double, double z) {
    // The first height sets both ends, so no starting value can distort the range. After that lo
    // never exceeds hi, and a height can move only one of them.
    if (first)
      lo = hi = z, first = false;
    else if (z < lo)
      lo = z;
    else if (z > hi)
      hi = z;
  });
  // With no counted cell the outputs keep what the caller had in them, so the count must be
  // checked before they are used.
  if (n > 0) *low = lo, *high = hi;
  return n;
}

// The comparisons are strict, so among equal heights the first visited wins, the southernmost and
// then the westernmost. The points are cell centres with the scaled height as z.
int64_t HMeshExtremes(const KvtHMesh& mesh, const HxArray<_FPOINT>* polygon, _FPOINT* lowest, _FPOINT* highest) {
  _FPOINT lo, hi;
  bool first = true;
  const int64_t n = HMeshVisitCells(mesh, nullptr, polygon, [&](double x, double y, double z) {
    if (first)
      lo = hi = _FPOINT(x, y, z), first = false;
    else if (z < lo.z)
      lo = _FPOINT(x, y, z);
    else if (z > hi.z)
      hi = _FPOINT(x, y, z);
  });
  if (n > 0) *lowest = lo, *highest = hi;
  return n;
}

}  // namespace

int64_t CopyPointVector(const std::vector<_FPOINT>& points, HxArray<_FPOINT>* out) {
  out->SetSize(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) (*out)[static_cast<int>(i)] = points[i];
  return static_cast<int64_t>(points.size());
}

int64_t KvtHMesh::GetHeightRange(double* low, double* high) const {
  return HMeshRange(*this, nullptr, nullptr, low, high);
}

int64_t KvtHMesh::GetHeightRangeInRect(const _FRECT* rect, double* low, double* high) const {
  return HMeshRange(*this, rect, nullptr, low, high);
}

int64_t KvtHMesh::GetHeightRangeInPolygon(const HxArray<_FPOINT>* polygon, double* low, double* high) const {
  // A null polygon must be caught here, because HMeshRange would take it as no limit and return
  // the range of the whole grid.
  return polygon ? HMeshRange(*this, nullptr, polygon, low, high) : 0;
}

int64_t KvtHMesh::GetHeightRangeInPointList(const std::vector<_FPOINT>& points, double* low, double* high) const {
  HxArray<_FPOINT> polygon;
  CopyPointVector(points, &polygon);
  return GetHeightRangeInPolygon(&polygon, low, high);
}

int64_t KvtHMesh::GetExtremes(_FPOINT* lowest, _FPOINT* highest) const {
  return HMeshExtremes(*this, nullptr, lowest, highest);
}

int64_t KvtHMesh::GetExtremesInPolygon(const HxArray<_FPOINT>* polygon, _FPOINT* lowest, _FPOINT* highest) const {
  return polygon ? HMeshExtremes(*this, polygon, lowest, highest) : 0;
}

int64_t KvtHMesh::GetExtremesInPointList(const std::vector<_FPOINT>& points, _FPOINT* lowest, _FPOINT* highest) const {
  HxArray<_FPOINT> polygon;
  CopyPointVector(points, &polygon);
  return GetExtremesInPolygon(&polygon, lowest, highest);
}

int64_t KvtHMesh::Histogram(double minimum, double maximum, std::vector<int>& bins, const _FRECT* rect) const {
  const int n = static_cast<int>(bins.size());
  if (n <= 1) return 0;
  const double width = (maximum - minimum) / n;
  int64_t count = 0;
  HMeshVisitCells(*this, rect, nullptr, [&](double, double, double z) {
    const double q = (z - minimum) / width;
    // Written as a negated test so that NaN is rejected too, which 0 / 0 yields when minimum
    // equals maximum.
    if (!(q > -1.0 && q < n)) return;  // truncation toward zero: (-1, n) give bins 0 .. n - 1
    ++bins[static_cast<size_t>(static_cast<int>(q))];
    ++count;
  });
  return count;
}
