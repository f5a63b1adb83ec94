/*
 * Reduces a point run to edges with y0 < y1, then either fills a bit mask with an active-edge
 * sweep or looks along sample rows for an inside point. The search entry points first collect
 * edges and flats and derive the box, since Search reads those member buffers rather than the
 * points. Calls overwrite the buffers, so one object serves one call at a time. Position and level
 * are state set beforehand; PolyMaskToPnt sets both before each search.
 */
#include "geom/PolyMask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "util/HxConf.h"

namespace {

using Edge = PolyMask::Edge;

constexpr int kBaseCells = 256;
constexpr int kMaxLevel = 10;
constexpr int kMaxCells = 65536;

// The edges of a run: every segment i -> i + 1 (the last closing to the
// first) except those ending at a vertex of type 1. Horizontal segments go
// to `flats` (they bound no span but a point on one is on the boundary).
template <class PointAt>
void CollectMaskEdges(int count, const unsigned char* types, PointAt pointAt, std::vector<Edge>& edges,
                      std::vector<Edge>* flats) {
  edges.clear();
  if (flats) flats->clear();
  for (int i = 0; i < count; ++i) {
    const int j = i + 1 < count ? i + 1 : 0;
    // The mark is read at the end vertex. With rings 0..3 and 4..7 and types[4] = 1, the jump 3 ->
    // 4 is dropped; the closing 7 -> 0 goes only if types[0] is 1 too.
    if (types && types[j] == 1) continue;
    double ax, ay, bx, by;
    pointAt(i, ax, ay);
    pointAt(j, bx, by);
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) continue;
    if (ay == by) {
      if (flats && ax != bx) flats->push_back({std::min(ax, bx), ay, std::max(ax, bx), by});
      continue;
    }
    // This orientation gives every edge a positive height, which the division in EdgeXAt and the
    // half-open row tests rely on.
    if (ay < by)
      edges.push_back({ax, ay, bx, by});
    else
      edges.push_back({bx, by, ax, ay});
  }
}

inline double EdgeXAt(const Edge& e, double y) { return e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0); }

// The sorted crossings of the edges with the line at y; edges are half-open
// in y (a vertex on the line counts once for the edge that starts there).
void RowCrossings(const std::vector<Edge>& edges, double y, std::vector<double>& xs) {
  xs.clear();
  for (const Edge& e : edges)
    if (e.y0 <= y && y < e.y1) xs.push_back(EdgeXAt(e, y));
  std::sort(xs.begin(), xs.end());
}

// 1 when (px, py) is inside by the even-odd rule and on no edge.
bool StrictlyInside(const std::vector<Edge>& edges, const std::vector<Edge>& flats, double px, double py) {
  bool inside = false;
  for (const Edge& e : edges) {
    if (!(e.y0 <= py && py <= e.y1)) continue;
    const double x = EdgeXAt(e, py);
    if (x == px) return false;
    // The range test above includes y1 so that a point on an upper end is found on the boundary;
    // the parity leaves y1 out, or a vertex joining two stacked edges would count twice.
    if (py < e.y1 && x > px) inside = !inside;
  }
  if (!inside) return false;
  for (const Edge& f : flats)
    if (f.y0 == py && f.x0 <= px && px <= f.x1) return false;
  return true;
}

// Sets bits x0..x1 (inclusive) of one mask row, most significant bit first.
void SetRowBits(unsigned char* row, int x0, int x1) {
  int b0 = x0 >> 3;
  const int b1 = x1 >> 3;
  // For x0 = 3 and x1 = 12 the first byte takes 0x1F and the second 0xF8; for 2 and 5 both masks
  // fall in one byte and their intersection is 0x3C.
  const unsigned char first = static_cast<unsigned char>(0xFFu >> (x0 & 7));
  const unsigned char last = static_cast<unsigned char>(0xFFu << (7 - (x1 & 7)));
  if (b0 == b1) {
    row[b0] |= static_cast<unsigned char>(first & last);
    return;
  }
  row[b0++] |= first;
  if (b1 > b0) std::fill(row + b0, row + b1, static_cast<unsigned char>(0xFF));
  row[b1] |= last;
}

bool BoxOf(const std::vector<Edge>& edges, double& left, double& top, double& right, double& bottom) {
  if (edges.empty()) return false;
  left = right = edges[0].x0;
  top = edges[0].y0;
  bottom = edges[0].y1;
  for (const Edge& e : edges) {
    left = std::min({left, e.x0, e.x1});
    right = std::max({right, e.x0, e.x1});
    top = std::min(top, e.y0);
    bottom = std::max(bottom, e.y1);
  }
  return true;
}

}  // namespace

PolyMask::PolyMask() {
  m_nMaxRaster = HxConfGetInt(u"PolyMask", u"DD", 8192);
  if (m_nMaxRaster < 1) m_nMaxRaster = 1;
  if (m_nMaxRaster > kMaxCells) m_nMaxRaster = kMaxCells;
}

PolyMask::~PolyMask() = default;

void PolyMask::SetPosition(int position, int level) {
  m_nPosition = position >= 0 && position <= 9 ? position : 0;
  m_nLevel = std::clamp(level, 0, kMaxLevel);
}

// At the top level the shift gives 262144, well within int. With a limit of 8192, levels above 5
// add nothing, as 256 << 5 already reaches it.
int PolyMask::GetRasterSize() const { return std::min(kBaseCells << m_nLevel, m_nMaxRaster); }

int PolyMask::FillMask(const int* xy, const unsigned char* types, int count, int width, int height,
                       unsigned char* mask, void*, void*) {
  if (!xy || count < 3 || width <= 0 || height <= 0 || !mask) return 0;
  CollectMaskEdges(
      count, types,
      [xy](int i, double& x, double& y) {
        x = xy[2 * i];
        y = xy[2 * i + 1];
      },
      m_edges, nullptr);
  std::sort(m_edges.begin(), m_edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  const size_t stride = static_cast<size_t>((width + 15) / 16) * 2;
  // The active edges, kept in the order of their crossings with the current
  // row; between rows that order changes little, so an insertion sort keeps it.
  std::vector<ActiveEdge>& active = m_activeEdges;
  active.clear();
  size_t next = 0;
  for (int r = 0; r < height; ++r) {
    const double yc = r + 0.5;
    size_t kept = 0;
    // Edges leave once y1 <= yc and enter once y0 <= yc, the same half-open range as in
    // RowCrossings, so the active count stays even for closed rings.
    for (size_t i = 0; i < active.size(); ++i)
      if (active[i].y1 > yc) active[kept++] = active[i];
    active.resize(kept);
    for (; next < m_edges.size() && m_edges[next].y0 <= yc; ++next) {
      const Edge& e = m_edges[next];
      // An edge that ends at or before this centre is passed over for good; one that starts above
      // row 0 but reaches it enters with its true start.
      if (e.y1 > yc) active.push_back({0.0, e.x0, e.y0, (e.x1 - e.x0) / (e.y1 - e.y0), e.y1});
    }
    if (active.empty()) {
      if (next == m_edges.size()) break;
      continue;
    }
    for (ActiveEdge& a : active) a.x = a.x0 + (yc - a.y0) * a.k;
    for (size_t i = 1; i < active.size(); ++i) {
      const ActiveEdge moving = active[i];
      size_t j = i;
      for (; j > 0 && active[j - 1].x > moving.x; --j) active[j] = active[j - 1];
      active[j] = moving;
    }
    unsigned char* row = mask + stride * static_cast<size_t>(r);
    for (size_t i = 0; i + 1 < active.size(); i += 2) {
      // Pixels whose centre x + 0.5 lies in [left, right).
      const double a = std::ceil(active[i].x - 0.5);
      // A span from 1.5 to 4.5 gives a = 1 and b = 3: the centre at 1.5 belongs, the one at 4.5 is
      // left to a span starting there, so polygons side by side along an edge do not both take it.
      const double b = std::ceil(active[i + 1].x - 0.5) - 1.0;
      if (b < 0.0 || a > width - 1.0 || a > b) continue;
      SetRowBits(row, static_cast<int>(std::max(a, 0.0)), static_cast<int>(std::min(b, width - 1.0)));
    }
  }
  return 1;
}

namespace {

// The inner-point search's rows: either cell centres of a raster over the
// box, or integer lines (every step-th) for searches in an integer grid.
struct SearchRows {
  int64_t count = 0;
  double first = 0.0;
  double step = 1.0;
  double cellX = 1.0;
  bool integer = false;

  double Y(int64_t r) const { return first + static_cast<double>(r) * step; }
  int64_t Nearest(double y) const {
    const double r = std::round((y - first) / step);
    // The negated test also catches NaN, which 0 / 0 gives when the box has no height and the step
    // is 0.
    if (!(r > 0.0)) return 0;
    return r >= static_cast<double>(count - 1) ? count - 1 : static_cast<int64_t>(r);
  }
};

bool MakeRows(double left, double top, double right, double bottom, int cells, bool integer, SearchRows& rows) {
  rows.integer = integer;
  if (integer) {
    const double y0 = std::ceil(top), y1 = std::floor(bottom);
    if (y0 > y1 || y1 - y0 > 4e18) return false;
    const double span = y1 - y0 + 1.0;
    // With 1000 integer lines and 256 cells the step becomes 4 and the count 250, so the rows stay
    // within the cell count.
    rows.step = std::max(1.0, std::ceil(span / cells));
    rows.count = static_cast<int64_t>(std::ceil(span / rows.step));
    rows.first = y0;
    rows.cellX = 1.0;
    return rows.count > 0;
  }
  const double w = right - left, h = bottom - top;
  const double longer = std::max(w, h);
  if (!(longer > 0.0) || !std::isfinite(longer)) return false;
  const double cell = longer / cells;
  // A box 100 wide and 50 high with 256 cells gets 128 rows. A box of no height still gets one
  // row.
  rows.count = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(h / cell)), 1, cells);
  rows.step = h / static_cast<double>(rows.count);
  rows.first = top + 0.5 * rows.step;
  rows.cellX = cell;
  return true;
}

}  // namespace

int PolyMask::Prepare(const _FPOINT* points, const unsigned char* marks, int count, const _FRECT* clip,
                      double box[4]) {
  if (!points || count < 3) return 0;
  CollectMaskEdges(
      count, marks,
      [points](int i, double& x, double& y) {
        x = points[i].x;
        y = points[i].y;
      },
      m_edges, &m_flats);
  return ClipBox(clip, box);
}

int PolyMask::ClipBox(const _FRECT* clip, double box[4]) const {
  if (!BoxOf(m_edges, box[0], box[1], box[2], box[3])) return 0;
  if (clip) {
    // The clip corners may come in either order. A clip clear of the polygon leaves left > right
    // or top > bottom, which the return value reports.
    box[0] = std::max(box[0], std::min(clip->x1, clip->x2));
    box[1] = std::max(box[1], std::min(clip->y1, clip->y2));
    box[2] = std::min(box[2], std::max(clip->x1, clip->x2));
    box[3] = std::min(box[3], std::max(clip->y1, clip->y2));
  }
  return box[0] <= box[2] && box[1] <= box[3];
}

int PolyMask::FindInnerPoint(const _FPOINT* points, const unsigned char* marks, int count, _FPOINT* out,
                             const _FRECT* clip, int rasterSize) {
  double box[4];
  if (!out || !Prepare(points, marks, count, clip, box)) return 0;
  const int cells = rasterSize > 0 ? std::min(rasterSize, kMaxCells) : GetRasterSize();
  return Search(box, cells, false, out);
}

int PolyMask::FindInnerPointFast(const _FPOINT* points, const unsigned char* marks, int count, _FPOINT* out,
                                 const _FRECT* clip, int rasterSize) {
  double box[4];
  if (!out || !Prepare(points, marks, count, clip, box)) return 0;
  const double cx = 0.5 * (box[0] + box[2]), cy = 0.5 * (box[1] + box[3]);
  // A centre that is inside wins whatever the position code says; with a clip box it is the centre
  // of the clipped box.
  if (StrictlyInside(m_edges, m_flats, cx, cy)) {
    *out = _FPOINT(cx, cy);
    return 1;
  }
  const int cells = rasterSize > 0 ? std::min(rasterSize, kMaxCells) : GetRasterSize();
  return Search(box, cells, false, out);
}

int PolyMask::SearchMask(const int* xy, const unsigned char* types, int count, POINT* out, void*) {
  if (!xy || count < 3 || !out) return 0;
  CollectMaskEdges(
      count, types,
      [xy](int i, double& x, double& y) {
        x = xy[2 * i];
        y = xy[2 * i + 1];
      },
      m_edges, &m_flats);
  double box[4];
  if (!ClipBox(nullptr, box)) return 0;
  _FPOINT p;
  if (!Search(box, GetRasterSize(), true, &p)) return 0;
  out->x = static_cast<LONG>(p.x);
  out->y = static_cast<LONG>(p.y);
  return 1;
}

// Automatic mode stops at the first row with a valid point, trying its widest span first; the
// other positions keep the best squared distance to the target and go on until no further row can
// beat it.
int PolyMask::Search(const double box[4], int cells, bool integerGrid, _FPOINT* out) {
  const double left = box[0], top = box[1], right = box[2], bottom = box[3];
  SearchRows rows;
  if (!MakeRows(left, top, right, bottom, std::max(cells, 1), integerGrid, rows)) return 0;
  const bool automatic = m_nPosition == 0;
  double tx = left, ty = top;
  if (automatic) {
    ty = rows.Y(rows.count / 2);
  } else {
    // Code 6 (bits 1 and 2) aims at the right side at mid-height, code 9 (bits 0 and 3) at the
    // bottom centre.
    if (m_nPosition & 1) tx = 0.5 * (left + right);
    else if (m_nPosition & 2) tx = right;
    if (m_nPosition & 4) ty = 0.5 * (top + bottom);
    else if (m_nPosition & 8) ty = bottom;
  }
  // Rows in order of their distance from the target row, both ways.
  int64_t below = rows.Nearest(ty), above = below + 1;
  double bestD2 = HUGE_VAL;
  bool found = false;
  std::vector<std::pair<double, double>>& candidates = m_candidates;
  while (below >= 0 || above < rows.count) {
    int64_t r;
    if (below >= 0 && (above >= rows.count || std::fabs(rows.Y(below) - ty) <= std::fabs(rows.Y(above) - ty)))
      r = below--;
    else
      r = above++;
    const double y = rows.Y(r);
    const double dy = y - ty;
    // Rows arrive by growing distance, so once dy alone is no better than the best, none of the
    // rest can be.
    if (!automatic && dy * dy >= bestD2) break;
    RowCrossings(m_edges, y, m_xs);
    candidates.clear();
    for (size_t i = 0; i + 1 < m_xs.size(); i += 2) {
      // Crossings are paired before clipping; clipping first would break the alternation of inside
      // and outside.
      const double xl = std::max(m_xs[i], left), xr = std::min(m_xs[i + 1], right);
      if (!(xr > xl)) continue;
      double lo, hi;
      if (rows.integer) {
        // Strictly between the edges: 2 to 5 gives 3..4, while 2 to 3 gives lo > hi and no
        // candidate.
        lo = std::floor(xl) + 1.0;
        hi = std::ceil(xr) - 1.0;
      } else {
        // Half a cell keeps the point off the edges; a span narrower than a cell shrinks to its
        // middle.
        const double inset = std::min(0.5 * rows.cellX, 0.5 * (xr - xl));
        lo = xl + inset;
        hi = xr - inset;
      }
      if (lo > hi) continue;
      if (automatic) {
        const double mid = 0.5 * (xl + xr);
        candidates.emplace_back(-(xr - xl), std::clamp(rows.integer ? std::round(mid) : mid, lo, hi));
      } else {
        const double x = std::clamp(tx, lo, hi);
        candidates.emplace_back((x - tx) * (x - tx) + dy * dy, x);
      }
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [key, x] : candidates) {
      if (!automatic && key >= bestD2) break;
      // The crossings leave out horizontal segments and edges that end on this row, so a candidate
      // may still lie on the boundary.
      if (!StrictlyInside(m_edges, m_flats, x, y)) continue;
      *out = _FPOINT(x, y);
      if (automatic) return 1;
      bestD2 = key;
      found = true;
      break;
    }
  }
  return found ? 1 : 0;
}

PolyMaskToPnt::PolyMaskToPnt() = default;
PolyMaskToPnt::~PolyMaskToPnt() = default;

void PolyMaskToPnt::SetLevel(int level) { m_nLevel = std::clamp(level, 0, kMaxLevel); }

int PolyMaskToPnt::InnerPoint(const _FPOINT* points, const unsigned char* marks, int count, int position,
                              _FPOINT* out, const _FRECT* clip) {
  // The level is kept here and handed over with the position on every call, so SetLevel acts from
  // the next search.
  m_mask.SetPosition(position, m_nLevel);
  return m_mask.FindInnerPoint(points, marks, count, out, clip, 0) > 0 ? 1 : 0;
}

int PolyMaskToPnt::Run(const _FPOINT* points, const unsigned char* marks, int count, int position, _FPOINT* out,
                       const _FRECT* clip, double, double, KvtLayer*) {
  return InnerPoint(points, marks, count, position, out, clip);
}
