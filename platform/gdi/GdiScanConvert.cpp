#include "platform/gdi/GdiScanConvert.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// Keeps row numbers far from overflow for absurd input.
constexpr double kLimit = 1.0e8;

int ClampRow(double v) { return static_cast<int>(std::clamp(v, -kLimit, kLimit)); }

struct Crossing {
  double x;
  int dir;
};

// The first integer at or right of v (a column, or the first row an edge
// crosses), as ClampRow(std::ceil(v)) gives it, without a rounding call for
// the values a picture has.
int CeilColumn(double v) {
  if (v >= -kLimit && v <= kLimit) {
    const int t = static_cast<int>(v);
    return t + (t < v ? 1 : 0);
  }
  return ClampRow(std::ceil(v));
}

// An edge crossing the row being scanned, and where it crosses.
struct ActiveEdge {
  const void* edge;
  Crossing c;
};

// The spans of one row between its crossings sorted by x, by the fill rule.
void EmitRow(const std::vector<ActiveEdge>& xs, bool bWinding, int y, GdiSpanFn fn, void* ctx) {
  int wind = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    bool inside;
    if (bWinding) {
      wind += xs[i].c.dir;
      inside = wind != 0;
    } else {
      inside = (i % 2) == 0;
    }
    if (!inside) continue;
    const int x0 = CeilColumn(xs[i].c.x);
    const int x1 = CeilColumn(xs[i + 1].c.x);
    if (x0 < x1) fn(ctx, y, x0, x1);
  }
}

// Rows a region is built over: far beyond any picture, and small enough
// that absurd coordinates cannot make the scan run for ages.
constexpr int kRegionRows = 1 << 20;

// Collects spans into boxes, a row that repeats the row above widening that
// row's boxes instead of adding its own (a tall rectangle stays one box).
struct SpanCollector {
  std::vector<pixman_box32_t> boxes;
  size_t rowStart = 0;   // first box of the last finished row
  size_t curStart = 0;   // first box of the row being collected
  int curY = INT_MIN;

  void Add(int y, int x0, int x1) {
    if (y != curY) {
      FinishRow();
      curY = y;
    }
    boxes.push_back(pixman_box32_t{x0, y, x1, y + 1});
  }
  void FinishRow() {
    if (curY == INT_MIN) return;
    const size_t prevN = curStart - rowStart, curN = boxes.size() - curStart;
    bool same = prevN == curN && prevN > 0 && boxes[rowStart].y2 == curY;
    for (size_t i = 0; same && i < curN; ++i)
      same = boxes[rowStart + i].x1 == boxes[curStart + i].x1 && boxes[rowStart + i].x2 == boxes[curStart + i].x2;
    if (same) {
      for (size_t i = 0; i < prevN; ++i) boxes[rowStart + i].y2 = curY + 1;
      boxes.resize(curStart);
    } else {
      rowStart = curStart;
    }
    curStart = boxes.size();
  }
  static void Callback(void* ctx, int y, int x0, int x1) { static_cast<SpanCollector*>(ctx)->Add(y, x0, x1); }
};

}  // namespace

void GdiPolygonSet::AddEdge(double x0, double y0, double x1, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  if (y0 == y1) return;
  int dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1;
  }
  Edge e{x0, y0, x1, y1, x1 - x0, y1 - y0, dir, CeilColumn(y0), CeilColumn(y1)};
  if (e.row0 < e.row1) m_edges.push_back(e);
}

// Whole device points are finite and their rows are their coordinates: the
// same edge as from the points as doubles, without the tests and roundings.
void GdiPolygonSet::AddEdge(POINT a, POINT b) {
  if (a.y == b.y) return;
  int dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  const double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  constexpr LONG kRowLimit = static_cast<LONG>(kLimit);
  Edge e{x0, y0, x1, y1, x1 - x0, y1 - y0, dir, static_cast<int>(std::clamp(a.y, -kRowLimit, kRowLimit)),
         static_cast<int>(std::clamp(b.y, -kRowLimit, kRowLimit))};
  if (e.row0 < e.row1) m_edges.push_back(e);
}

template <class Pt>
void GdiPolygonSet::AddPoints(const Pt* p, size_t n) {
  if (!p || n < 2) return;
  m_edges.reserve(m_edges.size() + n);
  if constexpr (std::is_same_v<Pt, POINT>) {
    for (size_t i = 0; i + 1 < n; ++i) AddEdge(p[i], p[i + 1]);
    AddEdge(p[n - 1], p[0]);  // the contour closed
  } else {
    for (size_t i = 0; i + 1 < n; ++i) AddEdge(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
    AddEdge(p[n - 1].x, p[n - 1].y, p[0].x, p[0].y);  // the contour closed
  }
}

void GdiPolygonSet::AddContour(const POINT* p, size_t n) { AddPoints(p, n); }
void GdiPolygonSet::AddContour(const GdiPointF* p, size_t n) { AddPoints(p, n); }

void GdiPolygonSet::Scan(bool bWinding, int yMin, int yMax, GdiSpanFn fn, void* ctx) const {
  if (m_edges.empty()) return;
  // The lists the thread's last scan used keep their room for the next one
  // (a scan started from a span callback finds them taken and makes its own).
  static thread_local std::vector<const Edge*> tOrder;
  static thread_local std::vector<ActiveEdge> tActive;
  std::vector<const Edge*> order = std::move(tOrder);
  std::vector<ActiveEdge> active = std::move(tActive);
  order.clear();
  active.clear();
  order.reserve(m_edges.size());
  int top = INT_MAX, bottom = INT_MIN;
  for (const Edge& e : m_edges) {
    order.push_back(&e);
    top = std::min(top, e.row0);
    bottom = std::max(bottom, e.row1);
  }
  std::sort(order.begin(), order.end(), [](const Edge* a, const Edge* b) { return a->row0 < b->row0; });
  top = std::max(top, yMin);
  bottom = std::min(bottom, yMax);
  // The edges crossing the row with their crossings, kept sorted by x: from
  // one row to the next the order hardly changes, so sorting by insertion
  // moves little (equal crossings in any order give the same spans).
  active.reserve(order.size());
  size_t next = 0;
  for (int y = top; y < bottom; ++y) {
    while (next < order.size() && order[next]->row0 <= y) active.push_back(ActiveEdge{order[next++], Crossing{0.0, 0}});
    size_t kept = 0;
    for (size_t k = 0; k < active.size(); ++k) {
      const Edge* e = static_cast<const Edge*>(active[k].edge);
      if (e->row1 <= y) continue;
      // Multiply before dividing so that integer vertices give exact crossings.
      const double x = e->x0 + ((y - e->y0) * e->dx) / e->dy;
      size_t i = kept++;
      while (i > 0 && x < active[i - 1].c.x) {
        active[i] = active[i - 1];
        --i;
      }
      active[i] = ActiveEdge{e, Crossing{x, e->dir}};
    }
    active.resize(kept);
    EmitRow(active, bWinding, y, fn, ctx);
  }
  // What a picture's outlines need is kept; the room a huge one took is given back.
  constexpr size_t kKeptEdges = size_t(1) << 16;
  if (order.capacity() <= kKeptEdges) tOrder = std::move(order);
  if (active.capacity() <= kKeptEdges) tActive = std::move(active);
}

std::vector<pixman_box32_t> GdiPolygonSet::Spans(bool bWinding) const {
  SpanCollector c;
  Scan(bWinding, -kRegionRows, kRegionRows, SpanCollector::Callback, &c);
  c.FinishRow();
  return std::move(c.boxes);
}

std::vector<pixman_box32_t> GdiPolygonSet::Spans(bool bWinding, const RECT& box) const {
  struct Within {
    SpanCollector c;
    int left, right;
    static void Callback(void* ctx, int y, int x0, int x1) {
      auto* w = static_cast<Within*>(ctx);
      x0 = std::max(x0, w->left), x1 = std::min(x1, w->right);
      if (x0 < x1) w->c.Add(y, x0, x1);
    }
  } w{{}, static_cast<int>(box.left), static_cast<int>(box.right)};
  if (box.right <= box.left || box.bottom <= box.top) return {};
  Scan(bWinding, std::max(static_cast<int>(box.top), -kRegionRows), std::min(static_cast<int>(box.bottom), kRegionRows),
       Within::Callback, &w);
  w.c.FinishRow();
  return std::move(w.c.boxes);
}

void GdiEllipseScan(int l, int t, int r, int b, int yMin, int yMax, GdiSpanFn fn, void* ctx) {
  if (r <= l || b <= t) return;
  // The ellipse fills the box's pixel area; a pixel is in when its centre is.
  const double cx = (double(l) + r) / 2, cy = (double(t) + b) / 2;
  const double a = (double(r) - l) / 2, bb = (double(b) - t) / 2;
  const int y0 = std::max(t, yMin), y1 = std::min(b, yMax);
  for (int y = y0; y < y1; ++y) {
    const double dy = (y + 0.5 - cy) / bb;
    const double q = 1.0 - dy * dy;
    if (q < 0) continue;
    const double hw = a * std::sqrt(q);
    const int xs = static_cast<int>(std::ceil(cx - hw - 0.5 - 1e-9));
    const int xe = static_cast<int>(std::floor(cx + hw - 0.5 + 1e-9));
    if (xs <= xe) fn(ctx, y, std::max(xs, l), std::min(xe + 1, r));
  }
}

std::vector<pixman_box32_t> GdiEllipseSpans(int l, int t, int r, int b) {
  SpanCollector c;
  GdiEllipseScan(l, t, r, b, -kRegionRows, kRegionRows, SpanCollector::Callback, &c);
  c.FinishRow();
  return std::move(c.boxes);
}
