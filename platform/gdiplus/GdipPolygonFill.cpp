/*
 * Turns the kept figures into a list of downward edges for the cover to paint. Take must come
 * first, as the extents and the fill both read the points it kept. Fill walks them once through
 * the private Edges template, and its callback either hands each edge to cairo's limited polygon
 * or stores it here.
 */
#include "platform/gdiplus/GdipPolygonFill.h"

#include <algorithm>
#include <climits>

namespace Gdiplus {

namespace {

constexpr size_t kKeptRoom = size_t(1) << 16;

}  // namespace

void GdipPolygonFiller::BreakForTest(bool bBroken) { GdipCairoPoints::BreakForTest(bBroken); }

void GdipPolygonFiller::Take(const GdipFixedFigures& figures) { m_kept.Take(figures, true); }

// _cairo_path_fixed_approximate_fill_extents
GdipCairoRect GdipPolygonFiller::ApproximateExtents() const {
  const GdipCairoBox& b = m_kept.Extents();
  // Also catches figures with no width or no height, which cover nothing.
  if (!(b.p1.x < b.p2.x && b.p1.y < b.p2.y)) return GdipCairoRect{0, 0, 0, 0};
  const int x = GdipCairoFixedFloor(b.p1.x), y = GdipCairoFixedFloor(b.p1.y);
  // Rounds outwards to whole pixels: x from 300 to 700 in 1/256 pixel gives x 1 and width 2.
  return GdipCairoRect{x, y, GdipCairoFixedCeil(b.p2.x) - x, GdipCairoFixedCeil(b.p2.y) - y};
}

// _cairo_path_fixed_fill_to_polygon as it walks the path: every figure
// closed by the line back to its first point, each line not level given
// to add from its upper end, its direction 1 going down. False when add
// fails.
template <class Add>
bool GdipPolygonFiller::Edges(Add add) const {
  // Equal at the start, so the first move's closing line is level and adds nothing.
  GdipCairoPoint current{0, 0}, lastMove{0, 0};
  auto edge = [&](GdipCairoPoint p1, GdipCairoPoint p2) {
    if (p1.y == p2.y) return true;
    if (p1.y > p2.y) return add(p2, p1, -1);
    return add(p1, p2, 1);
  };
  const uint8_t* ops = m_kept.Ops();
  const GdipCairoPoint* points = m_kept.Points();
  for (size_t i = 0; i < m_kept.Count(); ++i) {
    const GdipCairoPoint p = points[i];
    if (ops[i] == GdipFixedFigures::kMove) {
      if (!edge(current, lastMove)) return false;
      current = lastMove = p;
    } else if (ops[i] == GdipFixedFigures::kLine) {
      if (!edge(current, p)) return false;
      current = p;
    } else {
      if (!edge(current, lastMove)) return false;
      current = lastMove;
    }
  }
  // Closes the figure before that move; the last line below then has no length.
  if (m_kept.HasTrailingMove()) {
    if (!edge(current, lastMove)) return false;
    current = lastMove = m_kept.Current();
  }
  return edge(current, lastMove);
}

cairo_status_t GdipPolygonFiller::Fill(GdipCairoPolygon* polygon) {
  m_edgeCount = 0;
  m_extents = GdipCairoBox{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  // Here m_edgeCount stays 0, and the edges are read from the polygon instead.
  if (polygon->numLimits) {
    Edges([&](GdipCairoPoint p1, GdipCairoPoint p2, int dir) {
      const GdipCairoLine line{p1, p2};
      return _cairo_polygon_add_line(polygon, &line, p1.y, p2.y, dir) == CAIRO_STATUS_SUCCESS;
    });
    return polygon->status;
  }
  // An edge an op kept, and two closing the last figure.
  if (m_edges.size() < m_kept.Count() + 2) m_edges.resize(m_kept.Count() + 2);
  GdipCairoEdge* edges = m_edges.data();
  Edges([&](GdipCairoPoint p1, GdipCairoPoint p2, int dir) {
    edges[m_edgeCount++] = GdipCairoEdge{p1, p2, p1.y, p2.y, dir};
    // p1 is the upper end, so y needs one end for each bound while x needs both.
    m_extents.p1.y = std::min(m_extents.p1.y, p1.y);
    m_extents.p2.y = std::max(m_extents.p2.y, p2.y);
    m_extents.p1.x = std::min({m_extents.p1.x, p1.x, p2.x});
    m_extents.p2.x = std::max({m_extents.p2.x, p1.x, p2.x});
    return true;
  });
  return CAIRO_STATUS_SUCCESS;
}

void GdipPolygonFiller::Trim() {
  m_kept.Trim();
  // Swapping frees the memory, which clear() would keep; pointers from Edges() end here, so paint
  // first.
  if (m_edges.size() > kKeptRoom) std::vector<GdipCairoEdge>().swap(m_edges);
}

}  // namespace Gdiplus
