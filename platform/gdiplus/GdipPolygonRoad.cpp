#include "platform/gdiplus/GdipPolygonRoad.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/gdiplus/GdipPath.h"
#include "platform/gdiplus/GdipPolygonCover.h"
#include "platform/gdiplus/GdipPolygonFill.h"

namespace Gdiplus {

namespace {

// On: the road gives cairo's bytes, and the picture of a process sooner.
std::atomic<bool> g_bOn{true};
std::atomic<bool> g_bBroken{false};
std::atomic<bool> g_bStrokerOn{true};
std::atomic<bool> g_bFillerOn{true};

// The figures of the path being drawn, kept from one path to the next.
struct ThreadFigures {
  GdipFixedFigures figures;
  bool bBusy = false;
};
thread_local ThreadFigures t_figures;

std::atomic<std::vector<GdipRecordedStroke>*> g_recorded{nullptr};
std::atomic<std::vector<GdipRecordedFill>*> g_recordedFills{nullptr};

// The paints made, counted by each thread in a line of its own: one count
// that the threads drawing pictures side by side all wrote would move its
// line (and the switches above it, read at every shape) from core to core
// at every polygon.
struct alignas(64) PaintCount {
  std::atomic<long> n{0};
};
constexpr int kPaintCounts = 64;
PaintCount g_paints[kPaintCounts];
std::atomic<int> g_nextPaintCount{0};

void CountPaint() {
  thread_local PaintCount& mine = g_paints[g_nextPaintCount.fetch_add(1, std::memory_order_relaxed) % kPaintCounts];
  mine.n.fetch_add(1, std::memory_order_relaxed);
}

struct PixelBox {
  int x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

PixelBox Intersect(const PixelBox& a, const PixelBox& b) {
  PixelBox r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  if (r.Empty()) r = PixelBox{0, 0, 0, 0};
  return r;
}

PixelBox FromCairo(const GdipCairoRect& r) { return PixelBox{r.x, r.y, r.x + r.width, r.y + r.height}; }

uint16_t ColourShort(double d) { return uint16_t(d * 65535.0 + 0.5); }

// The polygon of a path, its limits set as cairo sets them where the path
// may reach beyond the picture, covered and painted.
class Polygon {
 public:
  Polygon(const PixelBox& picture, const GdipCairoRect& mask) {
    m_bounded = Intersect(picture, FromCairo(mask));
    const PixelBox m = FromCairo(mask);
    const bool bInside = picture.x0 <= m.x0 && picture.x1 >= m.x1 && picture.y0 <= m.y0 && picture.y1 >= m.y1;
    m_limit = GdipCairoBox{{m_bounded.x0 * 256, m_bounded.y0 * 256}, {m_bounded.x1 * 256, m_bounded.y1 * 256}};
    _cairo_polygon_init(&m_p, bInside ? nullptr : &m_limit, bInside ? 0 : 1);
    m_bLimited = !bInside;
  }
  ~Polygon() { _cairo_polygon_fini(&m_p); }
  Polygon(const Polygon&) = delete;
  Polygon& operator=(const Polygon&) = delete;
  bool Nothing() const { return m_bounded.Empty(); }
  GdipCairoPolygon* Raw() { return &m_p; }
  bool Limited() const { return m_bLimited; }
  // Paints edges of an unlimited polygon kept elsewhere instead of its own.
  void Adopt(const GdipCairoEdge* edges, int count, const GdipCairoBox& extents) {
    m_edges = edges, m_count = count, m_extents = extents;
  }

  // False when an edge reaches so far off that the cover's products of
  // its coordinates would not hold in 64 bits: cairo's road paints it then.
  bool Paint(cairo_surface_t* s, uint32_t pixel, bool bNonZero) {
    if (!m_edges) Adopt(m_p.edges, m_p.numEdges, m_p.extents);
    if (m_count == 0) return true;
    const GdipCairoBox& e = m_extents;
    const PixelBox box = Intersect(m_bounded, PixelBox{GdipCairoFixedFloor(e.p1.x), GdipCairoFixedFloor(e.p1.y),
                                               GdipCairoFixedCeil(e.p2.x), GdipCairoFixedCeil(e.p2.y)});
    if (box.Empty()) return true;
    if (!WithinReach(box.y1)) return false;
    cairo_surface_flush(s);
    GdipPixelBox px;
    px.data = cairo_image_surface_get_data(s);
    px.stride = cairo_image_surface_get_stride(s);
    px.x0 = box.x0, px.y0 = box.y0, px.x1 = box.x1, px.y1 = box.y1;
    thread_local GdipPolygonCover cover;
    cover.BreakForTest(g_bBroken.load(std::memory_order_relaxed));
    cover.Paint(m_edges, m_count, bNonZero, pixel, px);
    cairo_surface_mark_dirty_rectangle(s, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    CountPaint();
    return true;
  }

 private:
  // Whether the cover's arithmetic holds every edge of the polygon painted
  // in rows above yEnd: any two ends a difference apart that 32 bits hold,
  // and an edge's x at a sample row, a product of its rows from the top
  // (fewer than 60 times its reach down in fixed point, plus three pixels)
  // and its run across (256 times its width), within 64 bits. Bounded here
  // by the reach and width of all the edges together: only polygons
  // reaching tens of thousands of pixels off fail it.
  bool WithinReach(int yEnd) const {
    // Unlimited, cairo's polygon keeps every edge as its ends, within its
    // extents; limited, an edge keeps its line beyond the limits.
    int32_t xlo = m_extents.p1.x, xhi = m_extents.p2.x, ylo = m_extents.p1.y, yhi = m_extents.p2.y;
    for (int i = 0; m_bLimited && i < m_count; ++i) {
      const GdipCairoEdge& d = m_edges[i];
      xlo = std::min({xlo, d.p1.x, d.p2.x}), xhi = std::max({xhi, d.p1.x, d.p2.x});
      ylo = std::min({ylo, d.p1.y, d.p2.y, d.top}), yhi = std::max({yhi, d.p1.y, d.p2.y, d.bottom});
    }
    constexpr int32_t kEnds = 1 << 30;
    if (xlo <= -kEnds || xhi >= kEnds || ylo <= -kEnds || yhi >= kEnds) return false;
    const int64_t reach = std::max({-int64_t(ylo), int64_t(yhi), (int64_t(yEnd) + 1) * 256});
    const int64_t across = (int64_t(xhi) - xlo) * 256;
    int64_t product;
    return !__builtin_mul_overflow(60 * reach + 768, across, &product);
  }

  PixelBox m_bounded;
  bool m_bLimited = false;
  GdipCairoBox m_limit;
  GdipCairoPolygon m_p;
  const GdipCairoEdge* m_edges = nullptr;
  int m_count = 0;
  GdipCairoBox m_extents{};
};

PixelBox Picture(cairo_surface_t* s) {
  return PixelBox{0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
}

// The colour as the image compositor writes it.
uint32_t Pixel(cairo_t* cr) {
  double r = 0, g = 0, b = 0, a = 0;
  cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
  return uint32_t(ColourShort(a) >> 8) << 24 | uint32_t(ColourShort(r * a) >> 8) << 16 |
         uint32_t(ColourShort(g * a) & 0xff00) | uint32_t(ColourShort(b * a) >> 8);
}

// Whether cairo strokes the path as boxes: a path of horizontal and vertical
// lines only, joined by miters that square corners keep, with ends that are
// not round, under a matrix that does not turn. Any other path, rectilinear
// or not, it strokes through its polygon as the road does.
bool StrokedAsBoxes(const GdipCairoPathFixed& raw, const GdipCairoStrokeStyle& style, const cairo_matrix_t& ctm) {
  if (!(raw.flags & kGdipPathStrokeRectilinear)) return false;
  if (style.lineJoin != CAIRO_LINE_JOIN_MITER || style.miterLimit < M_SQRT2) return false;
  if (style.lineCap != CAIRO_LINE_CAP_BUTT && style.lineCap != CAIRO_LINE_CAP_SQUARE) return false;
  return ctm.yx == 0.0 && ctm.xy == 0.0;
}

}  // namespace

GdipFixedPath::GdipFixedPath(const cairo_matrix_t& ctm) : m_ctm(ctm) {
  _cairo_path_fixed_init(&m_path);
  if (!t_figures.bBusy) {
    t_figures.bBusy = m_bThreadFigures = true;
    m_figures = &t_figures.figures;
  } else {
    m_ownFigures = std::make_unique<GdipFixedFigures>();
    m_figures = m_ownFigures.get();
  }
  m_figures->Clear();
}

GdipFixedPath::~GdipFixedPath() {
  _cairo_path_fixed_fini(&m_path);
  if (m_bThreadFigures) {
    t_figures.figures.Trim();
    t_figures.bBusy = false;
  }
}

// cairo_matrix_transform_point's arithmetic, without the call a point.
void GdipFixedPath::Fixed(double& x, double& y) const {
  const double dx = m_ctm.xx * x + m_ctm.xy * y, dy = m_ctm.yx * x + m_ctm.yy * y;
  x = dx + m_ctm.x0, y = dy + m_ctm.y0;
}

void GdipFixedPath::StrokeInDeviceSpace() { m_bDevice = true; }

void GdipFixedPath::Keep(GdipFixedFigures::Op op, double x, double y) {
  Fixed(x, y);
  m_figures->ops.push_back(op);
  m_figures->points.push_back(GdipCairoPoint{GdipCairoFixed(x), GdipCairoFixed(y)});
}

void GdipFixedPath::MoveTo(double x, double y) { Keep(GdipFixedFigures::kMove, x, y); }

void GdipFixedPath::LineTo(double x, double y) { Keep(GdipFixedFigures::kLine, x, y); }

void GdipFixedPath::Close() { Keep(GdipFixedFigures::kClose, 0, 0); }

const GdipCairoPathFixed& GdipFixedPath::Raw() const {
  if (m_bMade) return m_path;
  m_bMade = true;
  const GdipFixedFigures& f = *m_figures;
  for (size_t i = 0; i < f.ops.size() && m_status == CAIRO_STATUS_SUCCESS; ++i) {
    const GdipCairoPoint p = f.points[i];
    if (f.ops[i] == GdipFixedFigures::kMove) m_status = _cairo_path_fixed_move_to(&m_path, p.x, p.y);
    else if (f.ops[i] == GdipFixedFigures::kLine) m_status = _cairo_path_fixed_line_to(&m_path, p.x, p.y);
    else m_status = _cairo_path_fixed_close_path(&m_path);
  }
  return m_path;
}

bool GdipOwnRoadFits(cairo_t* cr, bool bClipped) {
  if (bClipped || !g_bOn.load(std::memory_order_relaxed) || !GdipCairoInsidesKnown()) return false;
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
  const cairo_antialias_t aa = cairo_get_antialias(cr);
  if (aa != CAIRO_ANTIALIAS_DEFAULT && aa != CAIRO_ANTIALIAS_GRAY) return false;
  cairo_surface_t* s = cairo_get_target(cr);
  if (cairo_get_group_target(cr) != s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return false;
  const cairo_format_t f = cairo_image_surface_get_format(s);
  if (f != CAIRO_FORMAT_RGB24 && f != CAIRO_FORMAT_ARGB32) return false;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(s, &ox, &oy);
  cairo_surface_get_device_scale(s, &sx, &sy);
  if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;
  cairo_pattern_t* p = cairo_get_source(cr);
  double r, g, b, a;
  if (cairo_pattern_get_rgba(p, &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS) return false;
  return ColourShort(a) >= 0xff00;
}

namespace {

// A polyline of round joins and ends in device space, through the
// stroker's polygon; false when cairo's stroker is to make it.
bool OwnPolylineStroke(cairo_t* cr, const GdipFixedFigures& figures, const GdipCairoStrokeStyle& style,
                       bool& bPainted) {
  thread_local GdipPolylineStroker stroker;
  if (!stroker.Take(figures)) return false;
  cairo_surface_t* s = cairo_get_target(cr);
  if (std::vector<GdipRecordedStroke>* out = g_recorded.load(std::memory_order_relaxed))
    out->push_back(GdipRecordedStroke{figures, style.lineWidth, cairo_get_tolerance(cr),
                                      cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)});
  bPainted = true;
  Polygon polygon(Picture(s), stroker.ApproximateExtents(style.lineWidth));
  if (polygon.Nothing()) return true;
  if (stroker.Stroke(style.lineWidth, cairo_get_tolerance(cr), polygon.Raw()) != CAIRO_STATUS_SUCCESS) {
    bPainted = false;
    return true;
  }
  if (!polygon.Limited()) polygon.Adopt(stroker.Edges(), stroker.EdgeCount(), stroker.Extents());
  bPainted = polygon.Paint(s, Pixel(cr), true);
  stroker.Trim();
  return true;
}

}  // namespace

bool GdipOwnStroke(cairo_t* cr, const GdipFixedPath& path) {
  if (!path.Ok()) return false;
  if (cairo_get_dash_count(cr) != 0) return false;
  GdipCairoStrokeStyle style{cairo_get_line_width(cr),
                             cairo_get_line_cap(cr),
                             cairo_get_line_join(cr),
                             cairo_get_miter_limit(cr),
                             nullptr,
                             0,
                             0.0};
  if (style.lineWidth <= 0) return true;
  const double tolerance = cairo_get_tolerance(cr);
  if (path.InDeviceSpace() && g_bStrokerOn.load(std::memory_order_relaxed) && GdipPolylineStroker::Strokes(style)) {
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    if (_cairo_pen_vertices_needed(tolerance, style.lineWidth / 2, &identity) <= 1) return true;
    bool bPainted = false;
    if (OwnPolylineStroke(cr, *path.Figures(), style, bPainted)) return bPainted;
  }
  const GdipCairoPathFixed& raw = path.Raw();
  if (!path.Ok()) return false;
  cairo_matrix_t ctm, inverse;
  if (path.InDeviceSpace()) {
    // As cairo strokes points it was given in device space: under its
    // identity matrix (the stroker then leaves out its transforms).
    cairo_matrix_init_identity(&ctm);
    inverse = ctm;
  } else {
    cairo_get_matrix(cr, &ctm);
    // The inverse cairo keeps beside its matrix (made up step by step, as
    // the matrix was): its linear part is what the stroker reads.
    double ax = 1, ay = 0, bx = 0, by = 1, tx = 0, ty = 0;
    cairo_device_to_user_distance(cr, &ax, &ay);
    cairo_device_to_user_distance(cr, &bx, &by);
    cairo_device_to_user(cr, &tx, &ty);
    inverse = cairo_matrix_t{ax, ay, bx, by, tx, ty};
  }
  if (StrokedAsBoxes(raw, style, ctm)) return false;
  if (_cairo_pen_vertices_needed(tolerance, style.lineWidth / 2, &ctm) <= 1) return true;
  cairo_surface_t* s = cairo_get_target(cr);
  GdipCairoRect mask;
  _cairo_path_fixed_approximate_stroke_extents(&raw, &style, &ctm, 0, &mask);
  Polygon polygon(Picture(s), mask);
  if (polygon.Nothing()) return true;
  if (_cairo_path_fixed_stroke_to_polygon(&raw, &style, &ctm, &inverse, tolerance, polygon.Raw()) !=
      CAIRO_STATUS_SUCCESS)
    return false;
  return polygon.Paint(s, Pixel(cr), true);
}

namespace {

// A fill's polygon made by GdipPolygonFiller.
bool OwnFill(cairo_t* cr, const GdipFixedFigures& figures, bool bNonZero) {
  thread_local GdipPolygonFiller filler;
  filler.Take(figures);
  // An empty path, or one cairo fills as boxes, goes cairo's way.
  if (filler.FillFlags() & (kGdipPathFillEmpty | kGdipPathFillRectilinear)) return false;
  cairo_surface_t* s = cairo_get_target(cr);
  if (std::vector<GdipRecordedFill>* out = g_recordedFills.load(std::memory_order_relaxed))
    out->push_back(GdipRecordedFill{figures, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)});
  Polygon polygon(Picture(s), filler.ApproximateExtents());
  if (polygon.Nothing()) return true;
  if (filler.Fill(polygon.Raw()) != CAIRO_STATUS_SUCCESS) return false;
  if (!polygon.Limited()) polygon.Adopt(filler.Edges(), filler.EdgeCount(), filler.Extents());
  const bool bPainted = polygon.Paint(s, Pixel(cr), bNonZero);
  filler.Trim();
  return bPainted;
}

}  // namespace

bool GdipOwnFill(cairo_t* cr, const GdipFixedPath& path, bool bNonZero) {
  if (!path.Ok()) return false;
  if (g_bFillerOn.load(std::memory_order_relaxed)) return OwnFill(cr, *path.Figures(), bNonZero);
  const GdipCairoPathFixed& raw = path.Raw();
  // An empty path, or one cairo fills as boxes, goes cairo's way.
  if (raw.flags & (kGdipPathFillEmpty | kGdipPathFillRectilinear)) return false;
  cairo_surface_t* s = cairo_get_target(cr);
  GdipCairoRect mask;
  _cairo_path_fixed_approximate_fill_extents(&raw, &mask);
  Polygon polygon(Picture(s), mask);
  if (polygon.Nothing()) return true;
  if (_cairo_path_fixed_fill_to_polygon(&raw, cairo_get_tolerance(cr), polygon.Raw()) != CAIRO_STATUS_SUCCESS)
    return false;
  return polygon.Paint(s, Pixel(cr), bNonZero);
}

void GdipOwnStrokesRecordForBench(std::vector<GdipRecordedStroke>* out) { g_recorded.store(out); }

void GdipOwnFillsRecordForBench(std::vector<GdipRecordedFill>* out) { g_recordedFills.store(out); }

bool GdipOwnRoadIsOn() { return g_bOn.load(std::memory_order_relaxed); }

long GdipOwnRoadPaints() {
  long n = 0;
  for (const PaintCount& c : g_paints) n += c.n.load(std::memory_order_relaxed);
  return n;
}

void GdipOwnStrokerForTest(bool bOn, bool bBroken) {
  g_bStrokerOn.store(bOn);
  GdipPolylineStroker::BreakForTest(bBroken);
}

void GdipOwnFillerForTest(bool bOn, bool bBroken) {
  g_bFillerOn.store(bOn);
  GdipPolygonFiller::BreakForTest(bBroken);
}

void GdipOwnRoadForTest(bool bOn, bool bBroken) {
  g_bOn.store(bOn);
  g_bBroken.store(bBroken);
}

bool GdipCairoInsidesKnown() {
  static const bool bKnown = [] {
    if (!_cairo_path_fixed_init || !_cairo_path_fixed_fini || !_cairo_path_fixed_move_to ||
        !_cairo_path_fixed_line_to || !_cairo_path_fixed_close_path || !_cairo_path_fixed_approximate_fill_extents ||
        !_cairo_path_fixed_approximate_stroke_extents || !_cairo_path_fixed_fill_to_polygon ||
        !_cairo_path_fixed_stroke_to_polygon || !_cairo_polygon_init || !_cairo_polygon_fini ||
        !_cairo_pen_vertices_needed)
      return false;
    if (cairo_version() < CAIRO_VERSION_ENCODE(1, 16, 0) || cairo_version() >= CAIRO_VERSION_ENCODE(1, 17, 0))
      return false;
    // The layouts read back what was put in: a path's points and flags, a
    // polygon's edges and extents.
    bool bOk = true;
    {
      GdipCairoPathFixed p;
      _cairo_path_fixed_init(&p);
      bOk = bOk && (p.flags & 0xff) == 0xf2;  // needs a move, rectilinear, maybe a region, empty
      _cairo_path_fixed_move_to(&p, 256, 512);
      _cairo_path_fixed_line_to(&p, 2560, 512);
      bOk = bOk && p.currentPoint.x == 2560 && p.currentPoint.y == 512 && (p.flags & kGdipPathHasCurrentPoint) &&
            (p.flags & kGdipPathStrokeRectilinear) && p.extents.p1.x == 256 && p.extents.p2.x == 2560;
      _cairo_path_fixed_line_to(&p, 1280, 2560);
      bOk = bOk && !(p.flags & kGdipPathStrokeRectilinear) && !(p.flags & kGdipPathFillEmpty);
      GdipCairoPolygon poly;
      _cairo_polygon_init(&poly, nullptr, 0);
      bOk = bOk && _cairo_path_fixed_fill_to_polygon(&p, 0.1, &poly) == CAIRO_STATUS_SUCCESS && poly.numEdges == 2 &&
            poly.edges == poly.edgesEmbedded && poly.extents.p1.x == 256 && poly.extents.p1.y == 512 &&
            poly.extents.p2.x == 2560 && poly.extents.p2.y == 2560;
      _cairo_polygon_fini(&poly);
      _cairo_path_fixed_fini(&p);
    }
    return bOk;
  }();
  return bKnown;
}

}  // namespace Gdiplus
