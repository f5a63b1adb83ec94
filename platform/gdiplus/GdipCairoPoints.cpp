#include "platform/gdiplus/GdipCairoPoints.h"

#include <algorithm>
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

// The box grown to the point (a box of points: p1 never right of or below
// p2, so that the least and the most of each coordinate are cairo's tests).
void AddToBox(GdipCairoBox& b, GdipCairoPoint p) {
  b.p1.x = std::min(b.p1.x, p.x);
  b.p2.x = std::max(b.p2.x, p.x);
  b.p1.y = std::min(b.p1.y, p.y);
  b.p2.y = std::max(b.p2.y, p.y);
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

namespace {

// cairo's fixed path while it takes the figures, kept apart from the
// keeper's members: the byte-wide ops written on the way would otherwise
// make every member be read again after each point.
struct PathTaking {
  uint8_t* ops;
  GdipCairoPoint* points;
  bool bBroken;
  size_t count = 0;
  GdipCairoPoint current{0, 0}, lastMove{0, 0};
  bool bCurrent = false, bNeedsMove = true, bHasExtents = false;
  bool bStrokeRectilinear = true, bFillRectilinear = true, bFillEmpty = true;
  GdipCairoBox extents{};

  // _cairo_path_fixed_move_to, a new figure.
  void MoveTo(GdipCairoPoint p) {
    if (!bNeedsMove) {
      // The figure before closed as a fill closes it.
      if (bFillRectilinear) bFillRectilinear = current.x == lastMove.x || current.y == lastMove.y;
      bNeedsMove = true;
    }
    bCurrent = true;
    current = lastMove = p;
  }

  // _cairo_path_fixed_line_to (in the caller's loop, so that the path's
  // state stays in its registers)
  [[gnu::always_inline]] void LineTo(GdipCairoPoint p) {
    if (!bCurrent) return MoveTo(p);
    if (bNeedsMove) {
      bNeedsMove = false;
      if (bHasExtents) {
        AddToBox(extents, current);
      } else {
        extents = GdipCairoBox{current, current};
        bHasExtents = true;
      }
      lastMove = current;
      ops[count] = GdipFixedFigures::kMove;
      points[count++] = current;
    }
    const uint8_t last = ops[count - 1];
    if (last != GdipFixedFigures::kMove && Same(p, current)) return;
    if (last == GdipFixedFigures::kLine) {
      const GdipCairoPoint before = points[count - 2];
      if (Same(before, current) || (GoesStraightOn(before, current, p) && !bBroken)) --count;
    }
    if (bStrokeRectilinear) {
      bStrokeRectilinear = current.x == p.x || current.y == p.y;
      bFillRectilinear = bFillRectilinear && bStrokeRectilinear;
      if (bFillEmpty) bFillEmpty = Same(current, p);
    }
    current = p;
    AddToBox(extents, p);
    ops[count] = GdipFixedFigures::kLine;
    points[count++] = p;
  }

  // _cairo_path_fixed_close_path: the line back added and dropped again.
  void Close() {
    if (!bCurrent) return;
    LineTo(lastMove);
    if (ops[count - 1] == GdipFixedFigures::kLine) --count;
    bNeedsMove = true;
    ops[count] = GdipFixedFigures::kClose;
    points[count++] = lastMove;
  }
};

}  // namespace

bool GdipCairoPoints::Take(const GdipFixedFigures& figures, bool bCloses) {
  const size_t n = figures.ops.size();
  // An op keeps at most a move and a line.
  m_count = 0;
  if (m_ops.size() < 2 * n) {
    m_ops.resize(2 * n);
    m_points.resize(2 * n);
  }
  PathTaking path{m_ops.data(), m_points.data(), g_bBroken.load(std::memory_order_relaxed)};
  const uint8_t* ops = figures.ops.data();
  const GdipCairoPoint* points = figures.points.data();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t op = ops[i];
    if (op == GdipFixedFigures::kLine) {
      path.LineTo(points[i]);
    } else if (op == GdipFixedFigures::kMove) {
      path.MoveTo(points[i]);
    } else if (bCloses) {
      path.Close();
    } else {
      return false;
    }
  }
  m_count = path.count;
  m_current = path.current;
  m_bCurrent = path.bCurrent, m_bNeedsMove = path.bNeedsMove, m_bHasExtents = path.bHasExtents;
  m_extents = path.extents;
  m_flags = (path.bFillRectilinear ? kGdipPathFillRectilinear : 0u) | (path.bFillEmpty ? kGdipPathFillEmpty : 0u);
  return true;
}

void GdipCairoPoints::Trim() {
  if (m_ops.size() > kKeptPoints) {
    std::vector<uint8_t>().swap(m_ops);
    std::vector<GdipCairoPoint>().swap(m_points);
  }
}

}  // namespace Gdiplus
