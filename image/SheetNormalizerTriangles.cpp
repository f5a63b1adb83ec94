// The piecewise-affine method of the rectification job: the control points
// (and, unless asked not to, the image's corners placed by a similarity fit)
// are triangulated, every triangle gets its own affine map from output to
// source pixels, and the mapping callback picks the triangle of each pixel.
#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "geom/FitParam.h"
#include "image/ControlCorners.h"
#include "image/KvtImage.h"
#include "image/SheetNormalizer.h"
#include "image/SheetTriangulation.h"

namespace {

bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// The triangle is looked up by the truncated pixel, while the affine map gets the unrounded x and
// y, so the source position keeps its fraction. 0 means that no source position exists for this
// pixel and `sx` and `sy` are left untouched.
int SheetTriangleMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job) {
  // The comparison is negated so that NaN fails too; the limit keeps the casts to int defined.
  if (!(std::fabs(x) < 2e9 && std::fabs(y) < 2e9)) return 0;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const int hit = job->m_Triangles.Find(_FPOINT(ix, iy), [&](const _FPOINT&) { return job->FindTriangle(ix, iy); });
  if (hit < 0) return 0;
  const AffineTriangle& t = job->m_Triangles[static_cast<size_t>(hit)];
  *sx = t.MapX(x, y);
  *sy = t.MapY(x, y);
  return 1;
}

// Returns the index of the triangle holding the pixel, or -1. Cells list their triangles in
// ascending order, so where two share an edge the lower index wins. Pixels outside the grid, or a
// job without one, go to FindFirst instead.
int SheetNormalizer::FindTriangle(int px, int py) const {
  const _FPOINT p(px, py);
  // Negative coordinates must leave here, because integer division truncates towards zero and
  // would put -1 into cell 0.
  if (px < 0 || py < 0 || m_TriangleCells.empty()) return m_Triangles.FindFirst(p);
  const int c = px / kTriangleCell, r = py / kTriangleCell;
  if (c >= m_nCellColumns || r >= m_nCellRows) return m_Triangles.FindFirst(p);
  for (int i : m_TriangleCells[static_cast<size_t>(r) * m_nCellColumns + c])
    if (m_Triangles.Holds(static_cast<size_t>(i), p)) return i;
  return -1;
}

KvtImage* SheetNormalizer::RectifyByTriangles(int noCorners, int* err, HxProgress* progress) {
  KvtImage* source = m_pSrcImage;
  if (!source || !KvtImage::GetDib(source) || source->GetControlPointCount() < 4) return nullptr;
  const CoordInfo F(m_Frame);
  const bool paper = F.IsPaper();
  const double W = source->GetWidth(), H = KvtImage::GetHeight(source);
  // Map position of a control point; paper frames hold millimetres, which are converted to world
  // units here.
  auto mapPosition = [&](const _BPOS& r) {
    _FPOINT m = PackedPointGet(&r.R);
    if (paper) F.MmToWorld(_FPOINT(m), m);
    return m;
  };
  // Target positions in map units and the layer points (image positions)
  // carrying their number as z.
  std::vector<_FPOINT> target, points;
  std::vector<FitControlPoint> fitPoints;
  const _BPOS* data = source->ControlPointData();
  for (int i = 0; i < source->GetControlPointCount(); ++i) {
    const _BPOS& r = data[i];
    if (r.Used != 1) continue;
    const _FPOINT p = PackedPointGet(&r.P);
    const _FPOINT m = mapPosition(r);
    if (!Finite(p) || !Finite(m)) return nullptr;
    target.push_back(m);
    // z is the 1-based index into `target`. It stays with the point when repeated positions are
    // dropped, so each vertex still finds its map position.
    points.emplace_back(p.x, p.y, static_cast<double>(target.size()));
    FitControlPoint f;
    f.status = 1;
    // The fit wants y growing upwards: in an image 100 rows high, row 0 becomes 99.
    f.P = _FPOINT(p.x, H - p.y - 1);
    f.R = m;
    const double weight = r.W;
    f.W = weight;
    fitPoints.push_back(f);
  }
  if (!noCorners) {
    FitParam fit;
    if (FitSimilarityBpos(fitPoints, &fit, nullptr, 0)) AppendFitCorners(fit, W, H, target, points);
  }
  const std::vector<_FPOINT> unique = WithoutRepeatedPositions(points);
  _FRECT B;
  // A frame without width or height would divide by zero in the scales below.
  if (!F.GetBounds(B) || B.x2 == B.x1 || B.y2 == B.y1) return nullptr;
  const double scaleX = m_nWidth / B.Width(), scaleY = m_nHeight / B.Height();
  std::vector<int> corners;
  m_Triangles.Clear();
  const int triangulated = TriangulateImagePoints(unique, corners);
  if (triangulated < 0) return nullptr;
  // A result of 0 is no failure: the triangle list stays empty and the remap still runs.
  if (triangulated) {
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
      // Inside this loop `source` hides the image pointer and holds the scan positions of the
      // three corners.
      _FPOINT out[3], source[3];
      for (int k = 0; k < 3; ++k) {
        const _FPOINT& v = unique[static_cast<size_t>(corners[t + static_cast<size_t>(k)])];
        const _FPOINT& T = target[static_cast<size_t>(HxRound(v.z)) - 1];
        // Map units to output pixels with the y axis turned over: B.y2 lands on row 0. With 1000
        // pixels across 500 units, a point 20 units right of B.x1 lands at x = 40.
        out[k] = _FPOINT((T.x - B.x1) * scaleX, (B.y2 - T.y) * scaleY);
        source[k] = v;
      }
      AffineTriangle tri;
      if (!SolveTriangleAffine(out, source, tri.c)) continue;
      bool ok = true;
      for (int k = 0; k < 3; ++k) {
        if (!(std::fabs(out[k].x) < 2e9 && std::fabs(out[k].y) < 2e9)) ok = false;
        // The affine map is solved from the exact corners; only the corners used for the lookup
        // are rounded to whole pixels.
        tri.v[k] = _FPOINT(HxRound(out[k].x), HxRound(out[k].y));
      }
      for (double c : tri.c) ok = ok && std::isfinite(c);
      if (ok) m_Triangles.Add(tri);
    }
  }
  m_TriangleCells.clear();
  // Rounded up so that a partial cell at the edge counts: with cells of 64, 1000 pixels need 16
  // columns.
  m_nCellColumns = (m_nWidth + kTriangleCell - 1) / kTriangleCell;
  m_nCellRows = (m_nHeight + kTriangleCell - 1) / kTriangleCell;
  // Beyond 1048576 cells no grid is built; the cell list stays empty and FindTriangle searches all
  // triangles.
  if (int64_t(m_nCellColumns) * m_nCellRows <= (1 << 20)) {
    m_TriangleCells.resize(static_cast<size_t>(m_nCellColumns) * m_nCellRows);
    // Each triangle is entered in every cell its bounding box touches, clamped to the grid. That
    // may include cells the triangle itself misses, which is harmless because FindTriangle still
    // tests with Holds.
    for (size_t i = 0; i < m_Triangles.size(); ++i) {
      const _FPOINT* v = m_Triangles[i].v;  // whole pixels
      const auto x1 = static_cast<int64_t>(std::min({v[0].x, v[1].x, v[2].x}));
      const auto x2 = static_cast<int64_t>(std::max({v[0].x, v[1].x, v[2].x}));
      const auto y1 = static_cast<int64_t>(std::min({v[0].y, v[1].y, v[2].y}));
      const auto y2 = static_cast<int64_t>(std::max({v[0].y, v[1].y, v[2].y}));
      const int64_t c1 = std::max<int64_t>(0, x1 / kTriangleCell), c2 = std::min<int64_t>(m_nCellColumns - 1, x2 / kTriangleCell);
      const int64_t r1 = std::max<int64_t>(0, y1 / kTriangleCell), r2 = std::min<int64_t>(m_nCellRows - 1, y2 / kTriangleCell);
      for (int64_t r = r1; r <= r2; ++r)
        for (int64_t c = c1; c <= c2; ++c) m_TriangleCells[static_cast<size_t>(r * m_nCellColumns + c)].push_back(static_cast<int>(i));
    }
  } else {
    m_nCellColumns = m_nCellRows = 0;
  }
  KvtImage* result = RemapImage(source, m_nWidth, m_nHeight, SheetTriangleMapCallback, err, progress);
  if (!result) return nullptr;
  static_cast<CoordInfo*>(result)->SetData(F.Info());
  return result;
}
