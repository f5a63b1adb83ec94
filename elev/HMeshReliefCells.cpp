// The relief of a whole mesh at one pixel a cell: hill shading from the
// triangles of each cell's quadrants, colours by height or by slope, the
// transparency of absent and no-data cells; and the cut of a rectangle of
// cells into a mesh of its own.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "coord/Geodesic.h"
#include "coord/TmParams.h"
#include "db/KvtDb.h"
#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "util/HxProgress.h"

namespace {

constexpr uint16_t kCellsNoShade = 0xFFFF;
constexpr double kCellsDegree = std::numbers::pi / 180;

// Cell class: 0 absent, 1 a height, 2 no data (or below -30000 m).
uint8_t CellClass(int32_t v, double factor, double* height) {
  *height = 0;
  if (v == kHMeshAbsent) return 0;
  if (v == kHMeshNoData) return 2;
  *height = v * factor;
  return *height < -30000 ? 2 : 1;
}

bool Transparent(COLORREF c) { return (c & 0x80000000u) != 0; }

// Row r is polled at r AND 0x7F = 1; true when the pass is to stop.
bool StopAt(HxProgress* progress, int r, int total) {
  return progress && (r & 0x7F) == 1 && progress->Step(r, total) != 0;
}

}  // namespace

double HMeshCellSlope(const double* z, int W, int c, int r, int mode, double cellW, double aspect) {
  auto h = [&](int dc, int dr) { return z[static_cast<size_t>(r + dr) * W + (c + dc)]; };
  const double w = mode == 1 ? 1 : 2, divisor = mode == 1 ? 6 : 8;
  const double gx = (h(-1, -1) + w * h(-1, 0) + h(-1, 1)) - (h(1, -1) + w * h(1, 0) + h(1, 1));
  const double gy = (h(-1, -1) + w * h(0, -1) + h(1, -1)) - (h(-1, 1) + w * h(0, 1) + h(1, 1));
  return std::atan(std::sqrt(gx * gx + (gy * aspect) * (gy * aspect)) / divisor / cellW) * 180 / std::numbers::pi;
}

void HMeshMetricSize(const KvtHMesh& mesh, double* dx, double* dy) {
  const _FRECT& e = mesh.Extent();
  *dx = e.x2 - e.x1, *dy = e.y2 - e.y1;
  if (mesh.GetCoordType() != 2) return;
  const _FPOINT centre((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2);
  TmParams tm;
  double de = 0, dn = 0;
  UtmDeltaAt(tm, centre.x, centre.y, 0.001, &de, &dn, &centre);
  *dx = de * *dx * 1000, *dy = dn * *dy * 1000;
}

BITMAPINFOHEADER* HMeshRenderPickedCells(const KvtHMesh& mesh, const HColorMap& colours, unsigned flags,
                                         HxProgress* progress, const std::vector<uint8_t>* rowsUsed,
                                         const std::vector<uint8_t>* colsUsed) {
  if (!mesh.HasCells()) return nullptr;
  const int W = mesh.GetWidth(), H = mesh.GetHeight();
  const bool alpha = flags & KvtHMesh::kViewAlpha, average = flags & KvtHMesh::kViewAverageShade;
  const bool unshaded = flags & KvtHMesh::kViewNoShade, white = flags & KvtHMesh::kViewWhite;
  const int slopeMode = static_cast<int>((flags >> 12) & 3);
  const bool table = slopeMode != 0 && (flags & KvtHMesh::kViewSlopeTable);
  auto used = [&](int c, int r) {
    return (!rowsUsed || (*rowsUsed)[static_cast<size_t>(r)]) && (!colsUsed || (*colsUsed)[static_cast<size_t>(c)]);
  };

  H3DCamera camera;
  camera.SetView(0, colours.ViewElevation * kCellsDegree, colours.ViewAzimuth * kCellsDegree, _FPOINT(0, 0, 0), 0.1,
                 0.1, colours.HeightFactor, 1.0);
  camera.SetLighting(-colours.LightElevation * kCellsDegree, std::numbers::pi + colours.LightAzimuth * kCellsDegree,
                     colours.ShadowLevel, colours.ScatterLevel, 1.0, 0);

  const size_t n = static_cast<size_t>(W) * H;
  std::vector<double> z(n);
  std::vector<uint8_t> cls(n);
  for (size_t k = 0; k < n; ++k) cls[k] = CellClass(mesh.GetData()[k], mesh.GetHeightFactor(), &z[k]);
  auto at = [W](int c, int r) { return static_cast<size_t>(r) * W + c; };

  // Cell corners in the map's units, or metres on degree grids.
  _FRECT e = mesh.Extent();
  if (mesh.GetCoordType() == 2) {
    const double my = (e.y1 + e.y2) / 2, mx = (e.x1 + e.x2) / 2, ellipsoid = mesh.GetDatum() ? 1 : 3;
    const double dx = GeodesicDistance(my, e.x1, my, e.x2, static_cast<int>(ellipsoid));
    const double dy = GeodesicDistance(e.y1, mx, e.y2, mx, static_cast<int>(ellipsoid));
    e = _FRECT(0, 0, dx, dy);
  }
  std::vector<double> xs(static_cast<size_t>(W)), ys(static_cast<size_t>(H));
  for (int c = 0; c < W; ++c) xs[c] = e.x1 + static_cast<double>(c) / W * (e.x2 - e.x1);
  for (int r = 0; r < H; ++r) ys[r] = e.y1 + static_cast<double>(r) / H * (e.y2 - e.y1);

  std::vector<uint16_t> shade(n, kCellsNoShade);
  static constexpr int kQuadrants[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int r = 0; r < H; ++r) {
    if (StopAt(progress, r, H)) break;
    for (int c = 0; c < W; ++c) {
      const size_t k = at(c, r);
      if (cls[k] != 1 || !used(c, r)) continue;
      if (W == 1 || H == 1) {
        shade[k] = 255;
        continue;
      }
      _FPOINT sum(0, 0, 0);
      int count = 0;
      for (const auto& q : kQuadrants) {
        const int cx = c + q[0], ry = r + q[1];
        if (cx < 0 || cx >= W || ry < 0 || ry >= H || cls[at(cx, r)] != 1 || cls[at(c, ry)] != 1) continue;
        if (unshaded) {
          // Only whether the cell has a shade matters.
          shade[k] = 255;
          break;
        }
        _FPOINT nrm;
        camera.Normal3(xs[c], ys[r], z[k], xs[c], ys[ry], z[at(c, ry)], xs[cx], ys[r], z[at(cx, r)], &nrm);
        if (!average) {
          shade[k] = static_cast<uint16_t>(camera.Shade(nrm) & 0xFF);
          break;
        }
        const double sign = nrm.z <= 0 ? 1 : -1;
        sum = _FPOINT(sum.x + sign * nrm.x, sum.y + sign * nrm.y, sum.z + sign * nrm.z);
        ++count;
      }
      if (count > 0) shade[k] = static_cast<uint16_t>(camera.Shade(_FPOINT(sum.x / count, sum.y / count, sum.z / count)));
    }
  }

  // Slope preparation: the cell in metres, the table's entry count.
  double cellW = 1, aspect = 1;
  if (slopeMode) {
    double dx, dy;
    HMeshMetricSize(mesh, &dx, &dy);
    cellW = dx / W;
    aspect = cellW / (dy / H);
  }

  const int bits = alpha ? 32 : 24;
  BITMAPINFOHEADER* dib = HMeshNewDib(W, H, bits, 0);
  if (!dib) return nullptr;
  uint8_t* pixels = HMeshDibBits(dib);
  const size_t stride = HMeshDibStride(W, bits), bytes = bits / 8;
  const COLORREF sea = white ? 0xFFFFFFu : colours.ColorSea, none = white ? 0xFFFFFFu : colours.ColorNone;
  for (int r = 0; r < H; ++r) {
    if (StopAt(progress, r, H)) break;
    uint8_t* out = pixels + stride * r;
    for (int c = 0; c < W; ++c, out += bytes) {
      if (!used(c, r)) continue;
      const size_t k = at(c, r);
      COLORREF colour = 0;
      uint8_t a = 255;
      bool shaded = false;
      if (shade[k] == kCellsNoShade && cls[k] == 2) {
        colour = sea;
        if ((flags & KvtHMesh::kViewClearSea) || Transparent(sea)) a = 0;
      } else if (shade[k] == kCellsNoShade) {
        colour = none;
        if (flags & KvtHMesh::kViewClearNone) a = 0;
      } else if (slopeMode) {
        bool eligible = r >= 1 && r <= H - 2 && c >= 1 && c <= W - 2;
        for (int dr = -1; eligible && dr <= 1; ++dr)
          for (int dc = -1; eligible && dc <= 1; ++dc) eligible = cls[at(c + dc, r + dr)] == 1;
        if (!eligible) {
          colour = none;
          if ((flags & KvtHMesh::kViewClearNone) || Transparent(none)) a = 0;
        } else {
          const double slope = HMeshCellSlope(z.data(), W, c, r, slopeMode, cellW, aspect);
          const int entry = table ? HMeshSlopeEntry(colours, slope) : -1;
          if (entry >= 0) {
            colour = colours.GetEntry(entry)->Color;
          } else {
            BYTE red, green, blue;
            colours.GetColor(slope, &red, &green, &blue);
            colour = RGB(red, green, blue);
            shaded = !unshaded;
          }
        }
      } else {
        BYTE red = 255, green = 255, blue = 255;
        if (!white) colours.GetColor(z[k], &red, &green, &blue);
        colour = RGB(red, green, blue);
        shaded = !unshaded;
      }
      unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
      if (shaded) {
        const unsigned s = shade[k];
        red = red * s / 255, green = green * s / 255, blue = blue * s / 255;
      }
      out[0] = static_cast<uint8_t>(blue), out[1] = static_cast<uint8_t>(green), out[2] = static_cast<uint8_t>(red);
      if (alpha) out[3] = a;
    }
  }
  return dib;
}

BITMAPINFOHEADER* KvtHMesh::RenderCells(const HColorMap& colours, unsigned flags, HxProgress* progress) const {
  return HMeshRenderPickedCells(*this, colours, flags, progress, nullptr, nullptr);
}

KvtHMesh* KvtHMesh::ExtractRect(const _FRECT& rect, int flags) const {
  if (!HasCells()) return nullptr;
  const double cellW = (m_Extent.x2 - m_Extent.x1) / m_nWidth, cellH = (m_Extent.y2 - m_Extent.y1) / m_nHeight;
  if (!(cellW > 0) || !(cellH > 0)) return nullptr;
  const double fc = std::round((rect.x2 - rect.x1) / cellW), fr = std::round((rect.y2 - rect.y1) / cellH);
  // A rectangle of more cells than a mesh may hold gives none.
  if (!(fc >= 1) || !(fr >= 1) || fc * fr > static_cast<double>(kHMeshMaxCells)) return nullptr;
  const int cols = static_cast<int>(fc), rows = static_cast<int>(fr);
  std::unique_ptr<KvtDb> table(m_pDb ? m_pDb->Dup(KvtDb::kDupStructure) : nullptr);
  auto out = std::make_unique<KvtHMesh>();
  if (!out->Create(m_nCoordType, rect, m_fHeightFactor, m_fUPP, nullptr, cols, rows, table.release())) return nullptr;
  out->m_nJgd = m_nJgd, out->m_nKei = m_nKei, out->m_nUtmZone = m_nUtmZone, out->m_nProjection = m_nProjection;
  const int firstCol = HxRound((rect.x1 - m_Extent.x1) / cellW);
  const int firstRowFromTop = HxRound((m_Extent.y2 - rect.y2) / cellH);
  int64_t copied = 0;
  for (int j = 0; j < rows; ++j) {
    const int l = firstRowFromTop + j;
    if (l < 0) continue;
    if (l >= m_nHeight) break;
    for (int k = 0; k < cols; ++k) {
      const int i = firstCol + k;
      if (i < 0) continue;
      if (i >= m_nWidth) break;
      const size_t from = static_cast<size_t>(m_nHeight - l - 1) * m_nWidth + i;
      const size_t to = static_cast<size_t>(cols) * (rows - j - 1) + k;
      out->m_pCells[to] = m_pCells[from];
      if (m_pDb && out->m_pDb) out->m_pDb->CopyRecord(static_cast<int>(to) + 1, static_cast<int>(from) + 1, m_pDb.get());
      copied += m_pCells[from] != kHMeshAbsent;
    }
  }
  // Min and Max are left as Create made them.
  if ((flags & 1) && copied == 0) return nullptr;
  return out.release();
}
