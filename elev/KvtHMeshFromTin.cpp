// A grid sampled from a triangulated irregular network at its cell centres.
#include <cmath>
#include <vector>

#include "elev/KvtHMesh.h"
#include "elev/KvtTin.h"
#include "geom/HxCoverQuad.h"
#include "geom/Outcode.h"
#include "util/HxProgress.h"

namespace {

// The height of the first triangle of the candidates in use that holds the
// point; false outside every triangle.
bool TinHeightAmong(const KvtTin& tin, const std::vector<int>& candidates, const _FPOINT& p, double* z) {
  for (int id : candidates) {
    if (id < 1 || id > tin.m_nTri) continue;
    const _TINTRI& t = tin.m_pTri[id];
    if (t.key < 0 || PointOutcode(p, _FRECT(t.x1, t.y1, t.x2, t.y2)) != 0 || !tin.PointInTriangle(p, t)) continue;
    return tin.TriangleHeight(p, t, z) != 0;
  }
  return false;
}

}  // namespace

int KvtHMesh::FromTin(KvtTin* tin, int mode, int columns, int rows, double cellWidth, double cellHeight, int flags,
                      double floor, HxProgress* progress) {
  if (!tin) return 0;
  m_strTitle = tin->GetTitle();
  m_nCoordType = tin->GetType() == 3 ? 1 : tin->GetType();
  m_nJgd = tin->GetDatum();
  HxRotRect rr;
  _FRECT b;
  if (!tin->GetRotRect(rr) || !tin->GetBounds(b)) return 0;
  double stepX = (b.x2 - b.x1) / columns, stepY = (b.y2 - b.y1) / rows;
  double originX = b.x1, originY = b.y1;
  double halfW = rr.width / 2, halfH = rr.height / 2;
  double metresW = 0, metresH = 0;
  tin->DegLengthToMeters(b.x2 - b.x1, &metresW, nullptr, nullptr);
  tin->DegLengthToMeters(b.y2 - b.y1, nullptr, &metresH, nullptr);
  m_fUPP = metresW / columns;
  if (mode == 1) {
    if (!(cellWidth > 0) || !(cellHeight > 0)) return 0;
    const double across = std::trunc(metresW / cellWidth), down = std::trunc(metresH / cellHeight);
    if (!(across >= 1 && across <= 0x7FFFFFFF && down >= 1 && down <= 0x7FFFFFFF)) return 0;
    columns = static_cast<int>(across);
    rows = static_cast<int>(down);
    double mapW = 0, mapH = 0;
    tin->MetersToDegLength(cellWidth * columns, &mapW, nullptr, nullptr);
    tin->MetersToDegLength(cellHeight * rows, nullptr, &mapH, nullptr);
    halfW = mapW / 2;
    halfH = mapH / 2;
    m_fUPP = cellWidth;
    stepX = mapW / columns;
    stepY = mapH / rows;
    // Whole cells of the size fit the frame only in part: the samples follow
    // the centred extent, so that each cell holds the height at its centre.
    originX = rr.cx - halfW;
    originY = rr.cy - halfH;
  }
  if (columns <= 0 || rows <= 0) return 0;
  m_Extent = _FRECT(rr.cx - halfW, rr.cy - halfH, rr.cx + halfW, rr.cy + halfH);
  if (!AllocCells(columns, rows, false)) return 0;
  // A frame without a usable height factor stores metres.
  const double factor = tin->Info().Factor;
  m_fHeightFactor = std::isfinite(factor) && factor > 0 ? factor : 1.0;

  HxCoverQuad index;
  tin->BuildCoverIndex(index);
  std::vector<int> candidates;
  bool first = true;
  m_nMin = m_nMax = 0;
  for (int j = 0; j < rows; ++j) {
    if (progress && progress->Step(j, rows)) return 0;
    for (int k = 0; k < columns; ++k) {
      const _FPOINT p(originX + stepX * (k + 0.5), originY + stepY * (j + 0.5));
      candidates.clear();
      index.SearchPoint(p, candidates);
      double z = 0;
      int32_t& cell = m_pCells[static_cast<size_t>(j) * columns + k];
      if (!TinHeightAmong(*tin, candidates, p, &z) || std::isnan(z)) {
        cell = kHMeshAbsent;
      } else if ((flags & 1) && z < floor) {
        cell = kHMeshNoData;
      } else {
        cell = HxRound(z / m_fHeightFactor);
        WidenMinMax(cell, &first);
      }
    }
  }
  return 1;
}
