#include "platform/gdiplus/GdipPolygonFill.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace Gdiplus {

namespace {

std::atomic<bool> g_bBroken{false};

bool Same(GdipCairoPoint a, GdipCairoPoint b) { return a.x == b.x && a.y == b.y; }

int64_t Mul(int32_t a, int32_t b) { return int64_t(a) * int64_t(b); }

// cairo's line from a through b going on through c: the same slope, not
// turned back (its 32-bit differences and 64-bit sum wrap far off).
bool GoesStraightOn(GdipCairoPoint a, GdipCairoPoint b, GdipCairoPoint c) {
  const int32_t px = int32_t(uint32_t(b.x) - uint32_t(a.x)), py = int32_t(uint32_t(b.y) - uint32_t(a.y));
  const int32_t sx = int32_t(uint32_t(c.x) - uint32_t(b.x)), sy = int32_t(uint32_t(c.y) - uint32_t(b.y));
  if (Mul(py, sx) != Mul(sy, px)) return false;
  return int64_t(uint64_t(Mul(px, sx)) + uint64_t(Mul(py, sy))) >= 0;
}

void AddToBox(GdipCairoBox& b, GdipCairoPoint p) {
  if (p.x < b.p1.x) b.p1.x = p.x;
  else if (p.x > b.p2.x) b.p2.x = p.x;
  if (p.y < b.p1.y) b.p1.y = p.y;
  else if (p.y > b.p2.y) b.p2.y = p.y;
}

constexpr size_t kKeptRoom = size_t(1) << 16;

}  // namespace

void GdipPolygonFiller::BreakForTest(bool bBroken) { g_bBroken.store(bBroken); }

// _cairo_path_fixed_move_to, a new figure.
void GdipPolygonFiller::MoveTo(GdipCairoPoint p) {
  if (!m_bNeedsMove) {
    // The figure before closed as a fill closes it.
    if (m_bFillRectilinear) m_bFillRectilinear = m_current.x == m_lastMove.x || m_current.y == m_lastMove.y;
    m_bNeedsMove = true;
  }
  m_bCurrent = true;
  m_current = m_lastMove = p;
}

// _cairo_path_fixed_line_to
void GdipPolygonFiller::LineTo(GdipCairoPoint p) {
  if (!m_bCurrent) return MoveTo(p);
  if (m_bNeedsMove) {
    m_bNeedsMove = false;
    if (m_bHasExtents) {
      AddToBox(m_pathExtents, m_current);
    } else {
      m_pathExtents = GdipCairoBox{m_current, m_current};
      m_bHasExtents = true;
    }
    m_lastMove = m_current;
    m_ops[m_count] = GdipFixedFigures::kMove;
    m_points[m_count++] = m_current;
  }
  const uint8_t last = m_ops[m_count - 1];
  if (last != GdipFixedFigures::kMove && Same(p, m_current)) return;
  if (last == GdipFixedFigures::kLine) {
    const GdipCairoPoint before = m_points[m_count - 2];
    if (Same(before, m_current) ||
        (GoesStraightOn(before, m_current, p) && !g_bBroken.load(std::memory_order_relaxed)))
      --m_count;
  }
  if (m_bStrokeRectilinear) {
    m_bStrokeRectilinear = m_current.x == p.x || m_current.y == p.y;
    m_bFillRectilinear = m_bFillRectilinear && m_bStrokeRectilinear;
    if (m_bFillEmpty) m_bFillEmpty = Same(m_current, p);
  }
  m_current = p;
  AddToBox(m_pathExtents, p);
  m_ops[m_count] = GdipFixedFigures::kLine;
  m_points[m_count++] = p;
}

// _cairo_path_fixed_close_path: the line back added and dropped again.
void GdipPolygonFiller::Close() {
  if (!m_bCurrent) return;
  LineTo(m_lastMove);
  if (m_ops[m_count - 1] == GdipFixedFigures::kLine) --m_count;
  m_bNeedsMove = true;
  m_ops[m_count] = GdipFixedFigures::kClose;
  m_points[m_count++] = m_lastMove;
}

void GdipPolygonFiller::Take(const GdipFixedFigures& figures) {
  const size_t n = figures.ops.size();
  // An op keeps at most a move and a line.
  m_count = 0;
  if (m_ops.size() < 2 * n) {
    m_ops.resize(2 * n);
    m_points.resize(2 * n);
  }
  m_current = m_lastMove = GdipCairoPoint{0, 0};
  m_bCurrent = false, m_bNeedsMove = true, m_bHasExtents = false;
  m_bStrokeRectilinear = m_bFillRectilinear = m_bFillEmpty = true;
  m_pathExtents = GdipCairoBox{};
  for (size_t i = 0; i < n; ++i) {
    const uint8_t op = figures.ops[i];
    if (op == GdipFixedFigures::kMove) MoveTo(figures.points[i]);
    else if (op == GdipFixedFigures::kLine) LineTo(figures.points[i]);
    else Close();
  }
  m_flags = (m_bFillRectilinear ? kGdipPathFillRectilinear : 0u) | (m_bFillEmpty ? kGdipPathFillEmpty : 0u);
}

// _cairo_path_fixed_approximate_fill_extents
GdipCairoRect GdipPolygonFiller::ApproximateExtents() const {
  const GdipCairoBox& b = m_pathExtents;
  if (!(b.p1.x < b.p2.x && b.p1.y < b.p2.y)) return GdipCairoRect{0, 0, 0, 0};
  const int x = GdipCairoFixedFloor(b.p1.x), y = GdipCairoFixedFloor(b.p1.y);
  return GdipCairoRect{x, y, GdipCairoFixedCeil(b.p2.x) - x, GdipCairoFixedCeil(b.p2.y) - y};
}

// _cairo_path_fixed_fill_to_polygon as it walks the path: every figure
// closed by the line back to its first point, each line not level given
// to add from its upper end, its direction 1 going down. False when add
// fails.
template <class Add>
bool GdipPolygonFiller::Edges(Add add) const {
  GdipCairoPoint current{0, 0}, lastMove{0, 0};
  auto edge = [&](GdipCairoPoint p1, GdipCairoPoint p2) {
    if (p1.y == p2.y) return true;
    if (p1.y > p2.y) return add(p2, p1, -1);
    return add(p1, p2, 1);
  };
  for (size_t i = 0; i < m_count; ++i) {
    const GdipCairoPoint p = m_points[i];
    if (m_ops[i] == GdipFixedFigures::kMove) {
      if (!edge(current, lastMove)) return false;
      current = lastMove = p;
    } else if (m_ops[i] == GdipFixedFigures::kLine) {
      if (!edge(current, p)) return false;
      current = p;
    } else {
      if (!edge(current, lastMove)) return false;
      current = lastMove;
    }
  }
  if (m_bNeedsMove && m_bCurrent) {
    if (!edge(current, lastMove)) return false;
    current = lastMove = m_current;
  }
  return edge(current, lastMove);
}

cairo_status_t GdipPolygonFiller::Fill(GdipCairoPolygon* polygon) {
  m_edgeCount = 0;
  m_extents = GdipCairoBox{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  if (polygon->numLimits) {
    Edges([&](GdipCairoPoint p1, GdipCairoPoint p2, int dir) {
      const GdipCairoLine line{p1, p2};
      return _cairo_polygon_add_line(polygon, &line, p1.y, p2.y, dir) == CAIRO_STATUS_SUCCESS;
    });
    return polygon->status;
  }
  // An edge an op kept, and two closing the last figure.
  if (m_edges.size() < m_count + 2) m_edges.resize(m_count + 2);
  GdipCairoEdge* edges = m_edges.data();
  Edges([&](GdipCairoPoint p1, GdipCairoPoint p2, int dir) {
    edges[m_edgeCount++] = GdipCairoEdge{p1, p2, p1.y, p2.y, dir};
    m_extents.p1.y = std::min(m_extents.p1.y, p1.y);
    m_extents.p2.y = std::max(m_extents.p2.y, p2.y);
    m_extents.p1.x = std::min({m_extents.p1.x, p1.x, p2.x});
    m_extents.p2.x = std::max({m_extents.p2.x, p1.x, p2.x});
    return true;
  });
  return CAIRO_STATUS_SUCCESS;
}

void GdipPolygonFiller::Trim() {
  if (m_ops.size() > kKeptRoom) {
    std::vector<uint8_t>().swap(m_ops);
    std::vector<GdipCairoPoint>().swap(m_points);
  }
  if (m_edges.size() > kKeptRoom) std::vector<GdipCairoEdge>().swap(m_edges);
}

}  // namespace Gdiplus
