// The relief of a whole mesh at one pixel a cell: hill shading from the
// triangles of each cell's quadrants, colours by height or by slope, the
// transparency of absent and no-data cells; and the cut of a rectangle of
// cells into a mesh of its own.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
  // The markers are compared as raw cell values, before the height factor is applied, so they
  // cannot pass for heights.
  if (v == kHMeshAbsent) return 0;
  if (v == kHMeshNoData) return 2;
  *height = v * factor;
  return *height < -30000 ? 2 : 1;
}

// The top bit is free for this mark because RGB() leaves the high byte 0.
bool Transparent(COLORREF c) { return (c & 0x80000000u) != 0; }

// Row r is polled at r AND 0x7F = 1; true when the pass is to stop.
bool StopAt(HxProgress* progress, int r, int total) {
  // Rows 1, 129, 257 and so on are polled; a pass over a single row is not polled at all.
  return progress && (r & 0x7F) == 1 && progress->Step(r, total) != 0;
}

}  // namespace

// Reads all eight neighbours without a bounds check, so c must lie in 1..W-2 and r in 1..rows-2.
double HMeshCellSlope(const double* z, int W, int c, int r, int mode, double cellW, double aspect) {
  auto h = [&](int dc, int dr) { return z[static_cast<size_t>(r + dr) * W + (c + dc)]; };
  // The divisor is the sum of one side's weights times the two cells between the sides: 3 x 2 or 4
  // x 2. Heights rising 10 m per 10 m column give gx = -80 with Sobel weights, 80 / 8 / 10 = 1,
  // and so 45 degrees.
  const double w = mode == 1 ? 1 : 2, divisor = mode == 1 ? 6 : 8;
  const double gx = (h(-1, -1) + w * h(-1, 0) + h(-1, 1)) - (h(1, -1) + w * h(1, 0) + h(1, 1));
  const double gy = (h(-1, -1) + w * h(0, -1) + h(1, -1)) - (h(-1, 1) + w * h(0, 1) + h(1, 1));
  // Multiplying gy by the aspect lets the one division by cellW serve both directions, since
  // aspect / cellW is one over the cell's height.
  return std::atan(std::sqrt(gx * gx + (gy * aspect) * (gy * aspect)) / divisor / cellW) * 180 / std::numbers::pi;
}

void HMeshMetricSize(const KvtHMesh& mesh, double* dx, double* dy) {
  const _FRECT& e = mesh.Extent();
  *dx = e.x2 - e.x1, *dy = e.y2 - e.y1;
  if (mesh.GetCoordType() != 2) return;
  const _FPOINT centre((e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2);
  TmParams tm;
  double de = 0, dn = 0;
  // de and dn belong to a step of 0.001 degree, so an extent of 0.5 degree is 500 such steps: de x
  // 0.5 x 1000.
  UtmDeltaAt(tm, centre.x, centre.y, 0.001, &de, &dn, &centre);
  *dx = de * *dx * 1000, *dy = dn * *dy * 1000;
}

namespace {

// The shade and colour of single cells, classes and heights read from the
// mesh as they are needed (the same values a classified copy would hold).
class CellPainter {
public:
  // Keeps a reference to the colour map and a pointer to the mesh's cells, so both must outlive
  // the painter and the cells must stay in place meanwhile.
  CellPainter(const KvtHMesh& mesh, const HColorMap& colours, unsigned flags)
      : m_colours(colours), m_cells(mesh.GetData()), m_factor(mesh.GetHeightFactor()),
        W(mesh.GetWidth()), H(mesh.GetHeight()) {
    m_alpha = flags & KvtHMesh::kViewAlpha, m_average = flags & KvtHMesh::kViewAverageShade;
    m_unshaded = flags & KvtHMesh::kViewNoShade, m_white = flags & KvtHMesh::kViewWhite;
    m_clearNone = flags & KvtHMesh::kViewClearNone, m_clearSea = flags & KvtHMesh::kViewClearSea;
    // Bits 12 and 13 choose the colouring: 0 by height, 1 by slope from mean differences, 2 and 3
    // by slope with Sobel weights, as HMeshCellSlope tests only for 1.
    m_slopeMode = static_cast<int>((flags >> 12) & 3);
    m_table = m_slopeMode != 0 && (flags & KvtHMesh::kViewSlopeTable);
    m_camera.SetView(0, colours.ViewElevation * kCellsDegree, colours.ViewAzimuth * kCellsDegree, _FPOINT(0, 0, 0),
                     0.1, 0.1, colours.HeightFactor, 1.0);
    m_camera.SetLighting(-colours.LightElevation * kCellsDegree,
                         std::numbers::pi + colours.LightAzimuth * kCellsDegree, colours.ShadowLevel,
                         colours.ScatterLevel, 1.0, 0);
    // Cell corners in the map's units, or metres on degree grids.
    _FRECT e = mesh.Extent();
    // Heights are in metres, so normals need x and y in metres too. A degree extent is replaced by
    // a rectangle from (0, 0) whose sides are measured through the centre, which gives all rows
    // the same cell width.
    if (mesh.GetCoordType() == 2) {
      const double my = (e.y1 + e.y2) / 2, mx = (e.x1 + e.x2) / 2;
      const int ellipsoid = mesh.GetDatum() ? 1 : 3;
      e = _FRECT(0, 0, GeodesicDistance(my, e.x1, my, e.x2, ellipsoid), GeodesicDistance(e.y1, mx, e.y2, mx, ellipsoid));
    }
    m_xs.resize(static_cast<size_t>(W)), m_ys.resize(static_cast<size_t>(H));
    for (int c = 0; c < W; ++c) m_xs[c] = e.x1 + static_cast<double>(c) / W * (e.x2 - e.x1);
    for (int r = 0; r < H; ++r) m_ys[r] = e.y1 + static_cast<double>(r) / H * (e.y2 - e.y1);
    if (m_slopeMode) {
      double dx, dy;
      HMeshMetricSize(mesh, &dx, &dy);
      m_cellW = dx / W;
      m_aspect = m_cellW / (dy / H);
    }
    // White has the top bit clear, so with the white flag only the two clear flags can make these
    // cells transparent.
    m_sea = m_white ? 0xFFFFFFu : colours.ColorSea, m_none = m_white ? 0xFFFFFFu : colours.ColorNone;
  }
  int Bytes() const { return m_alpha ? 4 : 3; }
  uint8_t Class(int c, int r, double* height) const {
    return CellClass(m_cells[static_cast<size_t>(r) * W + c], m_factor, height);
  }
  // The shade of a valid cell from its quadrants; kCellsNoShade without a usable one.
  uint16_t Shade(int c, int r) const {
    // A mesh one cell wide or high has no triangles, and its heights get full brightness instead
    // of counting as unshadeable.
    if (W == 1 || H == 1) return 255;
    double z;
    Class(c, r, &z);
    static constexpr int kQuadrants[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    _FPOINT sum(0, 0, 0);
    int count = 0;
    // The quadrants come in the order north-east, south-east, north-west, south-west, as row 0 is
    // the south. Each needs its horizontal and vertical neighbour to be heights; the diagonal cell
    // is not looked at.
    for (const auto& q : kQuadrants) {
      const int cx = c + q[0], ry = r + q[1];
      if (cx < 0 || cx >= W || ry < 0 || ry >= H) continue;
      double zx, zy;
      if (Class(cx, r, &zx) != 1 || Class(c, ry, &zy) != 1) continue;
      // Only whether the cell has a shade matters.
      if (m_unshaded) return 255;
      _FPOINT n;
      m_camera.Normal3(m_xs[c], m_ys[r], z, m_xs[c], m_ys[ry], zy, m_xs[cx], m_ys[r], zx, &n);
      // Without averaging the first usable quadrant decides alone. The mask keeps the result in a
      // byte, apart from kCellsNoShade.
      if (!m_average) return static_cast<uint16_t>(m_camera.Shade(n) & 0xFF);
      // Mirrored quadrants run round their triangles in opposite senses, so their normals point to
      // opposite sides. Turning each to z <= 0 keeps them from cancelling in the sum.
      const double sign = n.z <= 0 ? 1 : -1;
      sum = _FPOINT(sum.x + sign * n.x, sum.y + sign * n.y, sum.z + sign * n.z);
      ++count;
    }
    if (count == 0) return kCellsNoShade;
    return static_cast<uint16_t>(m_camera.Shade(_FPOINT(sum.x / count, sum.y / count, sum.z / count)));
  }
  // The pixel of cell (c, r) with the given shade (kCellsNoShade: none).
  void Paint(int c, int r, uint16_t shade, uint8_t* out) const {
    double z;
    const uint8_t cls = Class(c, r, &z);
    COLORREF colour = 0;
    uint8_t a = 255;
    bool shaded = false;
    // Callers compute a shade only for class 1, so no-data cells arrive here with kCellsNoShade.
    if (shade == kCellsNoShade && cls == 2) {
      colour = m_sea;
      if (m_clearSea || Transparent(m_sea)) a = 0;
    } else if (shade == kCellsNoShade) {
      // Takes absent cells and also heights for which Shade found no usable quadrant.
      colour = m_none;
      if (m_clearNone) a = 0;
    } else if (m_slopeMode) {
      // The 3 x 3 window, rows from the south.
      double window[9];
      // Slope needs a full window of heights, so border cells and cells beside a gap take the
      // no-cell colour although they have a height.
      bool eligible = r >= 1 && r <= H - 2 && c >= 1 && c <= W - 2;
      for (int dr = -1; eligible && dr <= 1; ++dr)
        for (int dc = -1; eligible && dc <= 1; ++dc) eligible = Class(c + dc, r + dr, &window[(dr + 1) * 3 + dc + 1]) == 1;
      if (!eligible) {
        colour = m_none;
        if (m_clearNone || Transparent(m_none)) a = 0;
      } else {
        const double slope = HMeshCellSlope(window, 3, 1, 1, m_slopeMode, m_cellW, m_aspect);
        // Table colours are painted flat, so that they match the table exactly; a slope looked up
        // through GetColor is shaded like a height.
        const int entry = m_table ? HMeshSlopeEntry(m_colours, slope) : -1;
        if (entry >= 0) {
          colour = m_colours.GetEntry(entry)->Color;
        } else {
          BYTE red, green, blue;
          m_colours.GetColor(slope, &red, &green, &blue);
          colour = RGB(red, green, blue);
          shaded = !m_unshaded;
        }
      }
    } else {
      BYTE red = 255, green = 255, blue = 255;
      if (!m_white) m_colours.GetColor(z, &red, &green, &blue);
      colour = RGB(red, green, blue);
      shaded = !m_unshaded;
    }
    unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    // Integer scaling, where 255 changes nothing: a channel of 200 at shade 128 becomes 25600 /
    // 255 = 100. The shade is a real one here, as the branches for kCellsNoShade leave shaded
    // false.
    if (shaded) red = red * shade / 255, green = green * shade / 255, blue = blue * shade / 255;
    out[0] = static_cast<uint8_t>(blue), out[1] = static_cast<uint8_t>(green), out[2] = static_cast<uint8_t>(red);
    if (m_alpha) out[3] = a;
  }

private:
  const HColorMap& m_colours;
  const int32_t* m_cells;
  double m_factor;
  const int W, H;
  bool m_alpha, m_average, m_unshaded, m_white, m_clearNone, m_clearSea, m_table;
  int m_slopeMode;
  H3DCamera m_camera;
  std::vector<double> m_xs, m_ys;
  // Set only when a slope mode is chosen; no other mode reads them.
  double m_cellW = 1, m_aspect = 1;
  COLORREF m_sea, m_none;
};

}  // namespace

// The caller releases the picture with free. A stop through progress still returns it, with the
// rows not reached left at 0xFF.
BITMAPINFOHEADER* HMeshRenderStretched(const KvtHMesh& mesh, const HColorMap& colours, unsigned flags,
                                       HxProgress* progress, int width, int height) {
  if (!mesh.HasCells() || width <= 0 || height <= 0) return nullptr;
  const CellPainter painter(mesh, colours, flags);
  const int W = mesh.GetWidth(), H = mesh.GetHeight(), bytes = painter.Bytes();
  // Pre-set as the stretch's picture is.
  BITMAPINFOHEADER* dib = HMeshNewDib(width, height, 8 * bytes, 0xFF);
  if (!dib) return nullptr;
  uint8_t* pixels = HMeshDibBits(dib);
  const size_t stride = HMeshDibStride(width, 8 * bytes);
  // The cell of each picture column and row, as HMeshStretchDib picks them.
  std::vector<int> columns(static_cast<size_t>(width));
  // The product is formed in 64 bits because W x j can exceed an int. For W = 10 and width = 4 the
  // columns are 0, 2, 5, 7.
  for (int j = 0; j < width; ++j) columns[j] = static_cast<int>(static_cast<int64_t>(W) * j / width);
  int lastRow = -1;
  for (int i = 0; i < height; ++i) {
    const int r = std::min(static_cast<int>(static_cast<double>(H) / height * i), H - 1);
    uint8_t* out = pixels + stride * i;
    // Source rows do not decrease with i, so a repeated one is the row just written and can be
    // copied. lastRow starts at -1, so the first row is not copied from before the buffer.
    if (r == lastRow) {
      std::memcpy(out, out - stride, stride);
      continue;
    }
    // Polling goes by mesh rows; when the picture is reduced, a row that would be polled may be
    // skipped.
    if (r != lastRow && StopAt(progress, r, H)) break;
    lastRow = r;
    int lastColumn = -1;
    for (int j = 0; j < width; ++j, out += bytes) {
      const int c = columns[j];
      // Equal columns are neighbours too, so an enlarged cell is shaded once and its pixel
      // repeated.
      if (c == lastColumn) {
        std::memcpy(out, out - bytes, static_cast<size_t>(bytes));
        continue;
      }
      lastColumn = c;
      double z;
      painter.Paint(c, r, painter.Class(c, r, &z) == 1 ? painter.Shade(c, r) : kCellsNoShade, out);
    }
  }
  return dib;
}

BITMAPINFOHEADER* KvtHMesh::RenderCells(const HColorMap& colours, unsigned flags, HxProgress* progress) const {
  if (!HasCells()) return nullptr;
  const CellPainter painter(*this, colours, flags);
  const int W = m_nWidth, H = m_nHeight, bytes = painter.Bytes();
  // Shades are worked out in a first pass and painted in a second, each reporting progress over
  // all rows. If the first is stopped, the cells it did not reach keep kCellsNoShade and are
  // painted as cells without a shade.
  std::vector<uint16_t> shade(static_cast<size_t>(W) * H, kCellsNoShade);
  for (int r = 0; r < H; ++r) {
    if (StopAt(progress, r, H)) break;
    for (int c = 0; c < W; ++c) {
      double z;
      if (painter.Class(c, r, &z) == 1) shade[static_cast<size_t>(r) * W + c] = painter.Shade(c, r);
    }
  }
  BITMAPINFOHEADER* dib = HMeshNewDib(W, H, 8 * bytes, 0);
  if (!dib) return nullptr;
  uint8_t* pixels = HMeshDibBits(dib);
  const size_t stride = HMeshDibStride(W, 8 * bytes);
  for (int r = 0; r < H; ++r) {
    if (StopAt(progress, r, H)) break;
    // Mesh rows start in the south and DIB rows at the bottom, so no flip is needed.
    uint8_t* out = pixels + stride * r;
    for (int c = 0; c < W; ++c, out += bytes) painter.Paint(c, r, shade[static_cast<size_t>(r) * W + c], out);
  }
  return dib;
}

KvtHMesh* KvtHMesh::ExtractRect(const _FRECT& rect, int flags) const {
  if (!HasCells()) return nullptr;
  const double cellW = (m_Extent.x2 - m_Extent.x1) / m_nWidth, cellH = (m_Extent.y2 - m_Extent.y1) / m_nHeight;
  // Written as a negation so that a NaN cell size is refused as well.
  if (!(cellW > 0) || !(cellH > 0)) return nullptr;
  // The counts stay doubles until the limit is checked, since converting a huge or NaN value to
  // int is undefined.
  const double fc = std::round((rect.x2 - rect.x1) / cellW), fr = std::round((rect.y2 - rect.y1) / cellH);
  // A rectangle of more cells than a mesh may hold gives none.
  if (!(fc >= 1) || !(fr >= 1) || fc * fr > static_cast<double>(kHMeshMaxCells)) return nullptr;
  const int cols = static_cast<int>(fc), rows = static_cast<int>(fr);
  // Only the table's structure is duplicated here; records follow cell by cell in the copy loop. A
  // mesh without a table gives a cut without one.
  std::unique_ptr<KvtDb> table(m_pDb ? m_pDb->Dup(KvtDb::kDupStructure) : nullptr);
  auto out = std::make_unique<KvtHMesh>();
  if (!out->Create(m_nCoordType, rect, m_fHeightFactor, m_fUPP, nullptr, cols, rows, table.release())) return nullptr;
  // These fields are not among Create's arguments and must be carried over separately.
  out->m_nJgd = m_nJgd, out->m_nKei = m_nKei, out->m_nUtmZone = m_nUtmZone, out->m_nProjection = m_nProjection;
  // Negative when the rectangle begins west of the mesh. The loops below skip positions outside
  // the source, whose cells stay as Create made them.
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
      // j and l count rows from the top while cells are stored from the south, so both indices are
      // flipped: in a mesh of 10 rows l = 2 is stored row 7, and in a cut of 4 rows j = 0 is
      // stored row 3.
      const size_t from = static_cast<size_t>(m_nHeight - l - 1) * m_nWidth + i;
      const size_t to = static_cast<size_t>(cols) * (rows - j - 1) + k;
      out->m_pCells[to] = m_pCells[from];
      // Table records count from 1 and cells from 0.
      if (m_pDb && out->m_pDb) out->m_pDb->CopyRecord(static_cast<int>(to) + 1, static_cast<int>(from) + 1, m_pDb.get());
      // No-data cells count as copied; only absent ones do not. With bit 0 of flags a cut made up
      // entirely of absent cells is dropped.
      copied += m_pCells[from] != kHMeshAbsent;
    }
  }
  // Min and Max are left as Create made them.
  if ((flags & 1) && copied == 0) return nullptr;
  // Ownership passes to the caller.
  return out.release();
}
