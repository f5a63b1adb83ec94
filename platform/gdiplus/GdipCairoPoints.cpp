#include "platform/gdiplus/GdipCairoPoints.h"

#include <atomic>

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

// The points and figures kept between paths: what a picture's outlines
// need, not what the longest path a thread ever took did.
constexpr size_t kKeptPoints = size_t(1) << 16;

}  // namespace

void GdipFixedFigures::Trim() {
  if (points.capacity() > kKeptPoints) {
    std::vector<uint8_t>().swap(ops);
    std::vector<GdipCairoPoint>().swap(points);
  }
}

void GdipCairoPoints::BreakForTest(bool bBroken) { g_bBroken.store(bBroken); }

// _cairo_path_fixed_move_to, a new figure.
void GdipCairoPoints::MoveTo(GdipCairoPoint p) {
  if (!m_bNeedsMove) {
    // The figure before closed as a fill closes it.
    if (m_bFillRectilinear) m_bFillRectilinear = m_current.x == m_lastMove.x || m_current.y == m_lastMove.y;
    m_bNeedsMove = true;
  }
  m_bCurrent = true;
  m_current = m_lastMove = p;
}

// _cairo_path_fixed_line_to
void GdipCairoPoints::LineTo(GdipCairoPoint p) {
  if (!m_bCurrent) return MoveTo(p);
  if (m_bNeedsMove) {
    m_bNeedsMove = false;
    if (m_bHasExtents) {
      AddToBox(m_extents, m_current);
    } else {
      m_extents = GdipCairoBox{m_current, m_current};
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
  AddToBox(m_extents, p);
  m_ops[m_count] = GdipFixedFigures::kLine;
  m_points[m_count++] = p;
}

// _cairo_path_fixed_close_path: the line back added and dropped again.
void GdipCairoPoints::Close() {
  if (!m_bCurrent) return;
  LineTo(m_lastMove);
  if (m_ops[m_count - 1] == GdipFixedFigures::kLine) --m_count;
  m_bNeedsMove = true;
  m_ops[m_count] = GdipFixedFigures::kClose;
  m_points[m_count++] = m_lastMove;
}

bool GdipCairoPoints::Take(const GdipFixedFigures& figures, bool bCloses) {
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
  m_extents = GdipCairoBox{};
  for (size_t i = 0; i < n; ++i) {
    const uint8_t op = figures.ops[i];
    if (op == GdipFixedFigures::kMove) {
      MoveTo(figures.points[i]);
    } else if (op == GdipFixedFigures::kLine) {
      LineTo(figures.points[i]);
    } else if (bCloses) {
      Close();
    } else {
      m_count = 0;
      return false;
    }
  }
  m_flags = (m_bFillRectilinear ? kGdipPathFillRectilinear : 0u) | (m_bFillEmpty ? kGdipPathFillEmpty : 0u);
  return true;
}

void GdipCairoPoints::Trim() {
  if (m_ops.size() > kKeptPoints) {
    std::vector<uint8_t>().swap(m_ops);
    std::vector<GdipCairoPoint>().swap(m_points);
  }
}

}  // namespace Gdiplus
