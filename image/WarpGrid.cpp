/*
 * Warps a picture by asking an exact coordinate map at grid nodes and interpolating between them.
 * Build samples the nodes, measures the interpolation error and halves the spacing until that
 * error is within the tolerance, so it has to succeed before the grid is used. At answers from the
 * four nodes around a point, and turns to the stored exact map where one of them has no source or
 * where no nodes are held. WarpImageByGrid runs this lookup through a pixel callback, which notes
 * the misses, and then paints those with the fill colour.
 */
#include "image/WarpGrid.h"

#include <algorithm>
#include <cmath>

#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/KvtImageRectify.h"

namespace {

// Fewest nodes a side the first grid starts from, and its widest spacing.
constexpr int kFirstStep = 64;
// At most this many nodes; a finer grid asks the exact map per pixel.
constexpr size_t kMaxNodes = 1u << 20;

// What the pixel callback of the function warp reads.
struct GridContext : SheetRectifyContext {
  const WarpGrid* grid = nullptr;
  // Size of the source picture, not of the output; GridPixel tests the looked-up position against
  // it.
  int width = 0, height = 0;
  std::vector<unsigned char>* outside = nullptr;
};

int GridPixel(SheetRectifyContext* base, double x, double y, int* sx, int* sy) {
  auto* c = static_cast<GridContext*>(base);
  double u = 0, v = 0;
  // Tested on the doubles before the casts: -0.3 would truncate to 0 and pass for the first pixel.
  // NaN fails the comparisons and counts as outside.
  const bool ok = c->grid->At(x, y, u, v) && u >= 0 && v >= 0 && u < c->width && v < c->height;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (!ok) {
    (*c->outside)[static_cast<size_t>(iy) * c->grid->Width() + ix] = 1;
    return 0;
  }
  *sx = static_cast<int>(u);
  *sy = static_cast<int>(v);
  return 1;
}

}  // namespace

bool WarpGrid::Sample(int step, const ExactMap& map) {
  m_step = step;
  // Rounded up plus one, so that the last node lies on the far edge: width 100 at step 64 gives 3
  // columns, at 0, 64 and 100, the min below cutting 128 back.
  m_columns = (m_width + step - 1) / step + 1;
  m_rows = (m_height + step - 1) / step + 1;
  m_nodes.assign(static_cast<size_t>(m_columns) * m_rows, Node{});
  for (int j = 0; j < m_rows; ++j)
    for (int i = 0; i < m_columns; ++i) {
      Node& n = m_nodes[static_cast<size_t>(j) * m_columns + i];
      n.ok = map(std::min(i * step, m_width), std::min(j * step, m_height), n.sx, n.sy) && std::isfinite(n.sx) &&
             std::isfinite(n.sy);
    }
  return true;
}

// The largest distance, in output pixels, between the interpolated and the
// exact position at the middle of every cell and of its top and left edges.
double WarpGrid::CheckError(const ExactMap& map) const {
  double worst = 0;
  for (int j = 0; j + 1 < m_rows; ++j)
    for (int i = 0; i + 1 < m_columns; ++i) {
      const Node &a = NodeAt(i, j), &b = NodeAt(i + 1, j), &c = NodeAt(i, j + 1), &d = NodeAt(i + 1, j + 1);
      // At asks the exact map in such a cell, so there is no interpolation error to measure.
      if (!a.ok || !b.ok || !c.ok || !d.ok) continue;
      const double x0 = i * m_step, y0 = j * m_step;
      const double x1 = std::min((i + 1) * m_step, m_width), y1 = std::min((j + 1) * m_step, m_height);
      // Source pixels per output pixel across the cell: the error is told in output pixels.
      const double across = std::max({std::hypot(b.sx - a.sx, b.sy - a.sy) / std::max(1.0, x1 - x0),
                                      std::hypot(c.sx - a.sx, c.sy - a.sy) / std::max(1.0, y1 - y0), 1e-9});
      const double probes[3][2] = {{(x0 + x1) / 2, (y0 + y1) / 2}, {(x0 + x1) / 2, y0}, {x0, (y0 + y1) / 2}};
      for (const auto& p : probes) {
        double ex, ey, ix, iy;
        if (!map(p[0], p[1], ex, ey) || !At(p[0], p[1], ix, iy)) continue;
        // One source pixel of difference counts as 0.5 where the cell runs at 2 source pixels per
        // output pixel.
        worst = std::max(worst, std::hypot(ex - ix, ey - iy) / across);
      }
    }
  return worst;
}

bool WarpGrid::Build(int width, int height, const ExactMap& map, double tolerance) {
  if (width <= 0 || height <= 0 || !map) return false;
  m_width = width;
  m_height = height;
  // Kept because At needs it after Build has returned; whatever the function refers to must live
  // as long as the grid is asked.
  m_exact = map;
  int step = std::max(1, std::min(kFirstStep, std::max(width, height)));
  for (;;) {
    const size_t nodes = static_cast<size_t>((width + step - 1) / step + 1) * ((height + step - 1) / step + 1);
    if (step > 1 && nodes > kMaxNodes) {
      step = 1;  // exact at every pixel
      // The empty node list is what makes At ask the exact map for every point.
      m_nodes.clear();
      m_step = 1;
      m_worst = 0;
      return true;
    }
    Sample(step, map);
    if (step == 1) {
      m_worst = 0;
      return true;
    }
    m_worst = CheckError(map);
    if (m_worst <= tolerance) return true;
    // From 64 the spacing goes 32, 16, 8, 4, 2, 1; an output of 50 pixels goes 50, 25, 12, 6, 3,
    // 1. Step 1 returns above, which ends the loop.
    step /= 2;
  }
}

bool WarpGrid::At(double x, double y, double& sx, double& sy) const {
  if (m_nodes.empty()) return m_exact && m_exact(x, y, sx, sy);
  // A point on the far edge belongs to the last cell: x = 128 at width 128 and step 64 gives 2,
  // clamped to 1. The inner test keeps the upper bound from falling below 0, which std::clamp does
  // not allow.
  const int i = std::clamp(static_cast<int>(x / m_step), 0, m_columns - 2 < 0 ? 0 : m_columns - 2);
  const int j = std::clamp(static_cast<int>(y / m_step), 0, m_rows - 2 < 0 ? 0 : m_rows - 2);
  if (m_columns < 2 || m_rows < 2) return m_exact(x, y, sx, sy);
  const Node &a = NodeAt(i, j), &b = NodeAt(i + 1, j), &c = NodeAt(i, j + 1), &d = NodeAt(i + 1, j + 1);
  if (!a.ok || !b.ok || !c.ok || !d.ok) return m_exact(x, y, sx, sy);
  const double x0 = i * m_step, y0 = j * m_step;
  // The last cell can be narrower than the step, so the weights use its real size: x = 82 between
  // nodes 64 and 100 gives s = 18 / 36 = 0.5.
  const double w = std::min((i + 1) * m_step, m_width) - x0, h = std::min((j + 1) * m_step, m_height) - y0;
  const double s = w > 0 ? (x - x0) / w : 0, t = h > 0 ? (y - y0) / h : 0;
  sx = (1 - t) * ((1 - s) * a.sx + s * b.sx) + t * ((1 - s) * c.sx + s * d.sx);
  sy = (1 - t) * ((1 - s) * a.sy + s * b.sy) + t * ((1 - s) * c.sy + s * d.sy);
  return true;
}

std::unique_ptr<KvtImage> WarpImageByGrid(const KvtImage& source, const WarpGrid& grid, unsigned fill, int& outside,
                                          std::vector<unsigned char>* mask) {
  outside = 0;
  const KvtImage* from = &source;
  std::unique_ptr<KvtImage> widened;
  const int bits = source.GetBitCount();
  if (bits != 24) {
    int error = 0;
    if (bits == 1) widened.reset(KvtImage::Convert1To24(&source, &error, nullptr));
    else if (bits == 4) widened.reset(KvtImage::Convert4To24(&source, &error, nullptr));
    else if (bits == 8) widened.reset(KvtImage::Convert8To24(&source, &error, nullptr));
    else if (bits == 32) widened.reset(KvtImage::Convert32To24(&source, &error, nullptr));
    // Reached with null both when a conversion fails and for a depth not listed above.
    if (!widened) return nullptr;
    from = widened.get();
  }
  std::vector<unsigned char> misses(static_cast<size_t>(grid.Width()) * grid.Height(), 0);
  GridContext context;
  context.grid = &grid;
  context.width = from->GetWidth();
  context.height = KvtImage::GetHeight(from);
  context.outside = &misses;
  std::unique_ptr<KvtImage> out(
      from->WarpByFunctionCentred(&context, grid.Width(), grid.Height(), 0, GridPixel, nullptr, nullptr, nullptr));
  if (!out) return nullptr;
  const BITMAPINFOHEADER* h = KvtImage::GetDib(out.get());
  BYTE* bitsAt = KvtImage::GetBits(out.get());
  for (int y = 0; y < grid.Height(); ++y) {
    BYTE* row = DibTopDownRow(bitsAt, h, y);
    for (int x = 0; x < grid.Width(); ++x) {
      if (!misses[static_cast<size_t>(y) * grid.Width() + x]) continue;
      ++outside;
      BYTE* p = row + 3 * x;
      // A COLORREF has red in its low byte while the bitmap stores blue first: 0x0000FF is written
      // as 0, 0, 255.
      p[0] = static_cast<BYTE>((fill >> 16) & 0xFF);  // blue
      p[1] = static_cast<BYTE>((fill >> 8) & 0xFF);
      p[2] = static_cast<BYTE>(fill & 0xFF);  // red
    }
  }
  // Handed over only on success; the null returns above leave the caller's mask as it was.
  if (mask) *mask = std::move(misses);
  return out;
}
