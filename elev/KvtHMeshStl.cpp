// The grid as a solid block in the ASCII stereolithography format: the
// surface on top, walls down to z = 0 and a floor fanned from its centre.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "elev/KvtHMesh.h"
#include "util/HxFormat.h"
#include "util/HxProgress.h"
#include "util/HxXmlFile.h"

namespace {

struct StlPoint {
  double x, y, z;
};

// One facet, its unit normal from (B - A) x (C - B); a facet without area
// gets a zero normal.
void WriteStlFacet(std::string& out, const StlPoint& a, const StlPoint& b, const StlPoint& c) {
  // The normal follows the right-hand rule, so corners must be given anticlockwise as seen from
  // outside the solid: (0,0,0), (1,0,0), (1,1,0) gives a normal straight up.
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length > 0) nx /= length, ny /= length, nz /= length;
  else nx = ny = nz = 0;
  out += HxFormatA(" facet normal %.10f %.10f %.10f\r\n  outer loop\r\n", nx, ny, nz);
  for (const StlPoint* p : {&a, &b, &c}) out += HxFormatA("   vertex %.2f %.2f %.2f\r\n", p->x, p->y, p->z);
  out += "  endloop\r\n endfacet\r\n";
}

}  // namespace

// Works in two passes: all cells are first turned into model heights, then the facets are written
// row by row. Nothing is created on disk when no cell has a height. params.bottom must not exceed
// params.top, as std::clamp requires.
int KvtHMesh::ExportStl(const std::u16string& path, const _FRECT& model, const HMeshStlParams& params,
                        HxProgress* progress) {
  if (!HasCells()) return 0;
  const size_t n = static_cast<size_t>(m_nWidth) * m_nHeight;
  std::vector<double> z(n);
  size_t heights = 0;
  const double band = params.top - params.bottom;
  for (size_t i = 0; i < n; ++i) {
    // Marker cells take the base height instead of leaving a hole, which would open the solid.
    if (HMeshIsMarker(m_pCells[i])) {
      z[i] = params.base;
      continue;
    }
    ++heights;
    // With base 2, a band of 0 to 100 and a heightRange of 10, a height of 50 becomes 7, and 150
    // is cut to 100 and becomes 12.
    const double h = std::clamp(m_pCells[i] * m_fHeightFactor, params.bottom, params.top);
    // A band of no height maps every cell to the base.
    z[i] = band != 0 ? params.base + (h - params.bottom) / band * params.heightRange : params.base;
  }
  if (heights == 0) return 0;
  std::unique_ptr<HxXmlSaveFile> file = HxXmlSaveFile::Create(path);
  if (!file) return 0;
  auto vertex = [&](int i, int k) {
    return StlPoint{model.x1 + static_cast<double>(i) / m_nWidth * (model.x2 - model.x1),
                    model.y1 + static_cast<double>(k) / m_nHeight * (model.y2 - model.y1),
                    z[static_cast<size_t>(k) * m_nWidth + i]};
  };
  auto floor = [](StlPoint p) { return StlPoint{p.x, p.y, 0}; };
  const StlPoint centre{(model.x1 + model.x2) / 2, (model.y1 + model.y2) / 2, 0};
  std::string out = "solid 3d_data_kvt\r\n";
  try {
    for (int k = 0; k + 1 < m_nHeight; ++k) {
      if (progress && progress->Step(k, m_nHeight - 1)) break;
      // Each step joins four neighbouring cells into two upward facets, q0 being the south-west
      // corner and q1, q2 and q3 following clockwise.
      for (int l = 0; l + 1 < m_nWidth; ++l) {
        const StlPoint q0 = vertex(l, k), q1 = vertex(l, k + 1), q2 = vertex(l + 1, k + 1), q3 = vertex(l + 1, k);
        WriteStlFacet(out, q0, q2, q1);
        WriteStlFacet(out, q0, q3, q2);
        // The four edge tests are independent, not a chain, because one quad can lie on several
        // edges: in a grid two columns wide, l = 0 is both the first and the last. Each edge adds
        // two wall facets and one floor triangle, their corners ordered so that the normals point
        // outwards.
        if (l == 0) {
          WriteStlFacet(out, q0, q1, floor(q1));
          WriteStlFacet(out, q0, floor(q1), floor(q0));
          WriteStlFacet(out, floor(q0), floor(q1), centre);
        }
        if (l == m_nWidth - 2) {
          WriteStlFacet(out, q2, q3, floor(q3));
          WriteStlFacet(out, q2, floor(q3), floor(q2));
          WriteStlFacet(out, floor(q2), floor(q3), centre);
        }
        if (k == 0) {
          WriteStlFacet(out, q0, floor(q0), q3);
          WriteStlFacet(out, q3, floor(q0), floor(q3));
          WriteStlFacet(out, floor(q3), floor(q0), centre);
        }
        if (k == m_nHeight - 2) {
          WriteStlFacet(out, q1, q2, floor(q2));
          WriteStlFacet(out, q1, floor(q2), floor(q1));
          WriteStlFacet(out, floor(q1), floor(q2), centre);
        }
      }
      // Writing out after a row once a megabyte has gathered keeps the memory small for large
      // grids.
      if (out.size() > (1u << 20)) {
        file->Write(out.data(), static_cast<unsigned>(out.size()));
        out.clear();
      }
    }
    out += "endsolid\r\n";
    file->Write(out.data(), static_cast<unsigned>(out.size()));
  } catch (const CFileException&) {
    return 0;
  }
  if (!file->Commit()) return 0;
  return progress && progress->IsCancelled() ? 0 : 1;
}

// Cell coordinates may be fractional and count from the grid's low corner, so a centre lies at
// 0.5. With 50 columns over 100 to 200, 10.5 gives 121.
int KvtHMesh::CellToWorld(const _FPOINT& cell, _FPOINT* out) const {
  out->x = cell.x / m_nWidth * (m_Extent.x2 - m_Extent.x1) + m_Extent.x1;
  out->y = cell.y / m_nHeight * (m_Extent.y2 - m_Extent.y1) + m_Extent.y1;
  // z carries a raw cell value, so markers are sorted out before the height factor is applied.
  const int32_t v = static_cast<int32_t>(cell.z);
  out->z = (v == -9999 || v == kHMeshNoData) ? 0.0 : v == kHMeshAbsent ? -1.0 : cell.z * m_fHeightFactor;
  return 1;
}
