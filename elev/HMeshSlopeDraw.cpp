// A slope map of a mesh drawn into the picture of a project view: the whole
// mesh sampled with a border of two samples, the slope of each sample from
// the 3 x 3 window to its north-east (mean differences over six), coloured
// by the colour map or its entries, hill-shaded when a camera is given.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "elev/H3DCamera.h"
#include "elev/HColorMap.h"
#include "elev/HMeshRelief.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshMgr.h"
#include "elev/KvtHMeshRender.h"
#include "util/HxProgress.h"

namespace {

// The working picture comes from malloc in HMeshNewDib, so it must go back through free, not
// delete.
struct DibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};

constexpr uint16_t kNoShade = 0xFFFF;

}  // namespace

// Treats entry heights as upper limits and returns the first that reaches the slope, or -1 for an
// empty table. Trailing entries without a positive height are left out: with 10, 20, 30, 0, 0 a
// slope of 12 gives entry 1, and 45 gives entry 2, the last one used.
int HMeshSlopeEntry(const HColorMap& colours, double slope) {
  const int count = colours.GetEntryCount();
  if (count <= 0) return -1;
  int n = count;
  for (int i = count - 1; i >= 0; --i)
    if (colours.GetEntry(i)->Height > 0) {
      n = i + 1;
      break;
    }
  for (int i = 0; i < n; ++i)
    if (colours.GetEntry(i)->Height >= slope) return i;
  return n - 1;
}

// Returns 1 after drawing and 0 when nothing was drawn. An interval of 0 gives shading without
// edges, a positive one edges without shading, and a negative one both; shading also needs a
// camera.
int KvtHMesh::DrawSlope(BITMAPINFOHEADER* dib, const _FRECT& box, H3DCamera* camera, const HColorMap& colours,
                        const MeshNeighbours& neighbours, const KvtHMeshMgr* project, int interval, int useTable,
                        HxProgress* progress) {
  if (!dib || dib->biBitCount != 24 || !HasCells()) return 0;
  const int DW = dib->biWidth, DH = std::abs(dib->biHeight);
  HMeshViewPart part;
  if (!HMeshVisiblePart(box, DW, DH, &part)) return 0;
  const auto [vx1, vy1, vx2, vy2, mx1, mx2, my1, my2, px1, py1] = part;
  const int w = static_cast<int>(std::ceil((vx2 - vx1) * DW + 0.5));
  const int h = static_cast<int>(std::ceil((vy2 - vy1) * DH + 0.5));
  if (w <= 0 || h <= 0 || vx2 <= vx1 || vy2 <= vy1) return 0;
  const int W = m_nWidth, H = m_nHeight;
  // Cells fill samples 1 to W, leaving one empty column before them and three after, so a window
  // starting at sample W + 1 still lies inside the arrays. Rows work the same way.
  const int cols = W + 4, rows = H + 4;
  // One sample a cell, cell (c, r) at sample (r + 1, c + 1), a border of
  // samples without a value around them, so that the slope window of a
  // sample measures the cells themselves.
  static_cast<void>(neighbours);
  std::vector<double> zs(static_cast<size_t>(cols) * rows, 0.0);
  std::vector<uint8_t> fs(static_cast<size_t>(cols) * rows, kHMeshFlagNone);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const int32_t v = Cell(c, r);
      const size_t k = static_cast<size_t>(r + 1) * cols + (c + 1);
      // These keep kHMeshFlagNone and are drawn in ColorNone, while the no-data case below is
      // drawn in ColorSea. The markers are tested on the raw value, before the height factor could
      // change it.
      if (v == kHMeshAbsent || v == kHMeshNotSet) continue;
      const double height = v * m_fHeightFactor;
      if (v == kHMeshNoData || height < -30000) {
        fs[k] = kHMeshFlagNoData;
        continue;
      }
      zs[k] = height, fs[k] = kHMeshFlagHeight;
    }
  const double* z = zs.data();
  const uint8_t* flags = fs.data();
  auto at = [cols](int i, int j) { return static_cast<size_t>(i) * cols + j; };

  // Cell size in metres and the aspect of a cell.
  double dx, dy;
  HMeshMetricSize(*this, &dx, &dy);
  const double cellW = dx / W, cellH = dy / H;
  // Written as a negated test so that NaN is refused too.
  if (!(cellW > 0) || !(cellH > 0)) return 0;
  const double aspect = cellW / cellH;

  int counter = 0;
  const int total = camera ? 2 * rows - 2 : rows - 1;
  std::vector<uint16_t> shade;
  if (camera) {
    camera->SetLighting(-colours.LightElevation * std::numbers::pi / 180,
                        std::numbers::pi + colours.LightAzimuth * std::numbers::pi / 180, colours.ShadowLevel,
                        colours.ScatterLevel, 1.0, 0);
    _FRECT L = m_Extent;
    if (project) project->RectToLocal(m_Extent, &L);
    // Filling the vector also marks that shading is wanted: the drawing loop tests whether it is
    // empty.
    shade.assign(static_cast<size_t>(cols) * rows, kNoShade);
    for (int i = 0; i <= rows - 2; ++i) {
      if (progress) progress->Step(++counter, total);
      const double y0 = static_cast<double>(i) / rows * (L.y2 - L.y1) + L.y1;
      const double y1 = static_cast<double>(i + 1) / rows * (L.y2 - L.y1) + L.y1;
      for (int j = 0; j <= cols - 2; ++j) {
        // The same triangle as in HMeshShadeMap, but samples left without a shade are not filled
        // from neighbours here.
        if (flags[at(i, j)] != kHMeshFlagHeight || flags[at(i + 1, j)] != kHMeshFlagHeight ||
            flags[at(i + 1, j + 1)] != kHMeshFlagHeight)
          continue;
        const double x0 = static_cast<double>(j) / cols * (L.x2 - L.x1) + L.x1;
        const double x1 = static_cast<double>(j + 1) / cols * (L.x2 - L.x1) + L.x1;
        _FPOINT n;
        camera->Normal3(x0, y0, z[at(i, j)], x0, y1, z[at(i + 1, j)], x1, y1, z[at(i + 1, j + 1)], &n);
        shade[at(i, j)] = static_cast<uint16_t>(camera->Shade(n));
      }
    }
  }

  // The extra pixel on each side is cut off again by the final copy, which starts at (1, 1).
  const int tw = w + 2, th = h + 2;
  std::unique_ptr<BITMAPINFOHEADER, DibFree> work(HMeshNewDib(tw, th, 32, 0xFF));
  if (!work) return 0;
  uint8_t* bits = HMeshDibBits(work.get());
  const int stride = static_cast<int>(HMeshDibStride(tw, 32));
  const double sx = static_cast<double>(tw) / W, sy = static_cast<double>(th) / H;
  for (int i = 1; i <= H + 1; ++i) {
    if (progress) progress->Step(++counter, total);
    // Adding 0.5 rounds to the nearest pixel. With 402 pixels for 100 cells, sample 1 spans 0 to 4
    // and sample 2 spans 4 to 8.
    const int y0 = static_cast<int>((i - 1) * sy + 0.5), y1 = static_cast<int>(i * sy + 0.5);
    for (int j = 1; j <= W + 1; ++j) {
      const int x0 = static_cast<int>((j - 1) * sx + 0.5), x1 = static_cast<int>(j * sx + 0.5);
      // All nine samples must have heights. The last two columns and rows of cells reach into the
      // empty border, so they take a flat colour below.
      bool valid = i + 2 < rows && j + 2 < cols;
      for (int r = i; valid && r <= i + 2; ++r)
        for (int c = j; valid && c <= j + 2; ++c) valid = flags[at(r, c)] == kHMeshFlagHeight;
      uint8_t red, green, blue, skip = 0;
      if (valid) {
        // The position passed is the centre of the window just tested, column before row.
        const double slope = HMeshCellSlope(z, cols, j + 1, i + 1, 1, cellW, aspect);
        const int entry = useTable ? HMeshSlopeEntry(colours, slope) : -1;
        if (entry >= 0) {
          const COLORREF c = colours.GetEntry(entry)->Color;
          red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
        } else {
          colours.GetColor(slope, &red, &green, &blue);
        }
        if (!shade.empty() && interval < 1) {
          // A sample without a shade is drawn at nearly full brightness: 255 turns 200 into 199,
          // while 128 turns it into 100.
          const unsigned s = shade[at(i, j)] == kNoShade ? 255u : shade[at(i, j)];
          red = static_cast<uint8_t>((red * s) >> 8), green = static_cast<uint8_t>((green * s) >> 8);
          blue = static_cast<uint8_t>((blue * s) >> 8);
        }
      } else {
        const COLORREF c = flags[at(i, j)] == kHMeshFlagNoData ? colours.ColorSea : colours.ColorNone;
        red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
        skip = (c & 0x80000000u) ? 1 : 0;
      }
      // The end pixel is included, so neighbouring samples overlap by one pixel and the later one
      // wins; this leaves no gaps. Sample W + 1 starts at the picture's width and is clipped away.
      for (int y = y0; y <= y1; ++y) FillSpan32(bits, stride, tw, th, x0, x1, y, red, green, blue, skip);
    }
  }
  // Has to follow the slope loop, because a negative interval floors zs in place and the slopes
  // are measured from those heights.
  if (interval != 0)
    DrawTerraceEdges(interval, cols, rows, tw, th, zs.data(), flags, colours.LightAzimuth + colours.ViewAzimuth - 180,
                     colours.ColorLight, colours.ColorShadow, work.get(), 1, 1, 0, 0, _FRECT());
  // From the working picture's pixel (1, 1) counted from the top.
  BlitMasked32To24(dib, px1, DH - py1 - h, w, h, work.get(), 1, 1);
  return 1;
}
