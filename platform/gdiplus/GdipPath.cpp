/*
 * Builds a path as a list of figures and replays it into cairo. Each figure holds its points and
 * one curve flag for every point after the first, so the flags are always one fewer than the
 * points. The Add methods get their figure from Open, which reads the pending-new-figure flag that
 * the start and close calls set. Emit turns figures into cairo calls; Flatten runs it on a scratch
 * context, and GetBounds uses Flatten when there are curves.
 */
#include "platform/gdiplus/GdipPath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace Gdiplus {
namespace {

constexpr double kRad = M_PI / 180.0;

}  // namespace

// The fill mode goes back to alternate too, whatever the constructor was given.
Status GraphicsPath::Reset() {
  m_figures.clear();
  m_newFigure = true;
  m_anyCurve = false;
  m_fillMode = FillModeAlternate;
  return Ok;
}

// Only sets a flag: the figure itself is made by the next segment, so repeated calls leave no
// empty figures.
Status GraphicsPath::StartFigure() {
  m_newFigure = true;
  return Ok;
}

Status GraphicsPath::CloseFigure() {
  if (!m_figures.empty()) m_figures.back().closed = true;
  m_newFigure = true;
  return Ok;
}

Status GraphicsPath::CloseAllFigures() {
  for (auto& f : m_figures) f.closed = true;
  m_newFigure = true;
  return Ok;
}

// The figure new segments join: a new one after StartFigure or a closed
// figure, otherwise the open one (joined by a line to start).
GraphicsPath::Figure& GraphicsPath::Open(const PointF& start) {
  if (m_newFigure || m_figures.empty() || m_figures.back().closed) {
    m_figures.emplace_back();
    m_figures.back().pts.push_back(start);
    m_newFigure = false;
  } else {
    Figure& f = m_figures.back();
    f.pts.push_back(start);
    // The flag of the joining line. Lines (0,0)-(10,0) and (10,0)-(10,5) added in turn give four
    // points and three flags, the shared corner being held twice.
    f.curve.push_back(false);
  }
  return m_figures.back();
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  const PointF pts[2] = {PointF(x1, y1), PointF(x2, y2)};
  return AddLines(pts, 2);
}

Status GraphicsPath::AddLines(const PointF* pts, INT count) {
  if (!pts || count < 1) return InvalidParameter;
  Figure& f = Open(pts[0]);
  // Open has already stored pts[0], so only the rest is appended.
  f.pts.insert(f.pts.end(), pts + 1, pts + count);
  f.curve.insert(f.curve.end(), static_cast<size_t>(count - 1), false);
  return Ok;
}

Status GraphicsPath::AddLines(const Point* pts, INT count) {
  if (!pts || count < 1) return InvalidParameter;
  Figure& f = Open(PointF(REAL(pts[0].X), REAL(pts[0].Y)));
  const size_t at = f.pts.size();
  f.pts.resize(at + static_cast<size_t>(count - 1));
  for (INT i = 1; i < count; ++i) f.pts[at + size_t(i - 1)] = PointF(REAL(pts[i].X), REAL(pts[i].Y));
  f.curve.insert(f.curve.end(), static_cast<size_t>(count - 1), false);
  return Ok;
}

Status GraphicsPath::AddPolygon(const PointF* pts, INT count) {
  if (!pts || count < 3) return InvalidParameter;
  // Keeps the polygon from being joined to a figure still open, which stays unclosed.
  m_newFigure = true;
  AddLines(pts, count);
  return CloseFigure();
}

Status GraphicsPath::AddPolygon(const Point* pts, INT count) {
  if (!pts || count < 3) return InvalidParameter;
  m_newFigure = true;
  AddLines(pts, count);
  return CloseFigure();
}

Status GraphicsPath::AddRectangle(const RectF& r) {
  // An empty or negative rectangle adds nothing yet succeeds, whereas AddEllipse and AddArc reject
  // such sizes.
  if (r.Width <= 0 || r.Height <= 0) return Ok;
  const PointF pts[4] = {PointF(r.X, r.Y), PointF(r.X + r.Width, r.Y), PointF(r.X + r.Width, r.Y + r.Height),
                         PointF(r.X, r.Y + r.Height)};
  return AddPolygon(pts, 4);
}

// Bezier quarters (or less) of an elliptic arc; angles in radians on the
// ellipse's parameter, clockwise on a y-down surface.
void GraphicsPath::ArcTo(Figure& f, double cx, double cy, double rx, double ry, double a0, double sweep) {
  // The 1e-9 keeps a quarter turn that rounds slightly high from becoming two pieces; a full turn
  // gives four. At least one piece keeps the division below valid.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
  const double step = sweep / n;
  // The length of the control arms relative to the radius, about 0.5523 for a quarter turn. It
  // takes the sign of the sweep, so the same formulas serve both directions.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = a0;
  for (int i = 0; i < n; ++i) {
    const double c0 = std::cos(a), s0 = std::sin(a), c1 = std::cos(a + step), s1 = std::sin(a + step);
    const PointF p1(REAL(cx + rx * (c0 - k * s0)), REAL(cy + ry * (s0 + k * c0)));
    const PointF p2(REAL(cx + rx * (c1 + k * s1)), REAL(cy + ry * (s1 - k * c1)));
    const PointF p3(REAL(cx + rx * c1), REAL(cy + ry * s1));
    // Only control and end points are added: the caller must already have put the arc's start into
    // the figure.
    for (const PointF& p : {p1, p2, p3}) {
      f.pts.push_back(p);
      f.curve.push_back(true);
    }
    a += step;
  }
  m_anyCurve = true;
}

// The parameter angle on the ellipse of a GDI+ angle, which is the direction
// of the point seen from the centre.
static double EllipseParam(double deg, double rx, double ry) {
  const double a = deg * kRad;
  if (rx == ry || rx == 0 || ry == 0) return a;
  // With rx = 20 and ry = 10, 45 degrees becomes about 63.4, whose point (8.94, 8.94) does lie in
  // the 45 degree direction. For 405 degrees atan2 gives 63.4 again, and the rounding below adds
  // the lost turn back, giving 423.4.
  const double t = std::atan2(std::sin(a) * rx, std::cos(a) * ry);
  // Keep the turn count of the original angle.
  return t + std::round((a - t) / (2 * M_PI)) * 2 * M_PI;
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL w, REAL h) {
  if (w <= 0 || h <= 0) return InvalidParameter;
  const double rx = w / 2.0, ry = h / 2.0, cx = x + rx, cy = y + ry;
  m_newFigure = true;
  Figure& f = Open(PointF(REAL(cx + rx), REAL(cy)));
  ArcTo(f, cx, cy, rx, ry, 0, 2 * M_PI);
  return CloseFigure();
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  if (w <= 0 || h <= 0) return InvalidParameter;
  sweep = std::clamp(sweep, -360.0f, 360.0f);
  const double rx = w / 2.0, ry = h / 2.0, cx = x + rx, cy = y + ry;
  const double a0 = EllipseParam(start, rx, ry);
  // A full turn is set directly, as converting both ends could round the difference away from
  // exactly 2 pi.
  const double a1 = std::fabs(sweep) >= 360 ? a0 + (sweep > 0 ? 2 : -2) * M_PI : EllipseParam(start + sweep, rx, ry);
  double s = a1 - a0;
  // The arc must run the way the sweep's sign says, so a difference of the opposite sign is moved
  // by one turn.
  if (sweep > 0 && s < 0) s += 2 * M_PI;
  if (sweep < 0 && s > 0) s -= 2 * M_PI;
  // In an open figure this also draws a line from its last point to the arc's start. A zero sweep
  // adds that point alone.
  Figure& f = Open(PointF(REAL(cx + rx * std::cos(a0)), REAL(cy + ry * std::sin(a0))));
  if (sweep != 0) ArcTo(f, cx, cy, rx, ry, a0, s);
  return Ok;
}

Status GraphicsPath::AddPie(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  if (w <= 0 || h <= 0) return InvalidParameter;
  m_newFigure = true;
  // The centre goes in first and clears the new-figure flag, so AddArc joins its start to the
  // centre by a line. Closing the figure draws the other radius.
  Open(PointF(x + w / 2, y + h / 2));
  AddArc(x, y, w, h, start, sweep);
  return CloseFigure();
}

Status GraphicsPath::AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4) {
  Figure& f = Open(p1);
  for (const PointF& p : {p2, p3, p4}) {
    f.pts.push_back(p);
    f.curve.push_back(true);
  }
  m_anyCurve = true;
  return Ok;
}

Status GraphicsPath::AddPath(const GraphicsPath* other, BOOL connect) {
  if (!other) return InvalidParameter;
  bool first = true;
  for (const Figure& f : other->m_figures) {
    // Only the other path's first figure can be connected, and only to a figure that is still
    // open; the rest are copied as separate figures. The other path's fill mode is not taken over.
    if (first && connect && !m_figures.empty() && !m_figures.back().closed && !m_newFigure) {
      Figure& g = m_figures.back();
      g.pts.insert(g.pts.end(), f.pts.begin(), f.pts.end());
      // The connecting line's flag: n and m points bring n-1 and m-1 flags, and this one makes up
      // the n+m-1 needed.
      g.curve.push_back(false);
      g.curve.insert(g.curve.end(), f.curve.begin(), f.curve.end());
      g.closed = f.closed;
    } else {
      m_figures.push_back(f);
    }
    first = false;
  }
  m_newFigure = m_figures.empty() || m_figures.back().closed;
  m_anyCurve = m_anyCurve || other->m_anyCurve;
  return Ok;
}

Status GraphicsPath::Transform(const Matrix* m) {
  if (!m) return Ok;
  // Bezier control points are mapped like any others, since an affine map of a Bezier is the
  // Bezier of its mapped points. The curve flags therefore stay as they are.
  for (auto& f : m_figures) m->TransformPoints(f.pts.data(), INT(f.pts.size()));
  return Ok;
}

bool GraphicsPath::IsPolylines() const {
  if (m_anyCurve) return false;
  for (const Figure& f : m_figures)
    if (f.pts.size() < 2) return false;
  return true;
}

Status GraphicsPath::GetBounds(RectF* bounds) const {
  if (!bounds) return InvalidParameter;
  if (IsPolylines()) {
    // The points cairo's flattened path would hold: the same points in its
    // fixed point (the ones it drops repeat a point or lie between two it keeps).
    *bounds = GdipFixedPointBounds([this](auto f) { ForEachPoint(f); });
    return Ok;
  }
  *bounds = RectF();
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Bounds come from points on the flattened curve, not from control points, which can lie well
  // outside it.
  for (const auto& poly : Flatten())
    for (const PointF& p : poly) {
      if (!any) { x0 = x1 = p.X; y0 = y1 = p.Y; any = true; }
      x0 = std::min<double>(x0, p.X); x1 = std::max<double>(x1, p.X);
      y0 = std::min<double>(y0, p.Y); y1 = std::max<double>(y1, p.Y);
    }
  if (any) *bounds = RectF(REAL(x0), REAL(y0), REAL(x1 - x0), REAL(y1 - y0));
  return Ok;
}

INT GraphicsPath::GetPointCount() const {
  size_t n = 0;
  // Control points and repeated joints count as well: an ellipse alone has 13 points.
  for (const auto& f : m_figures) n += f.pts.size();
  return INT(n);
}

void GraphicsPath::Emit(cairo_t* cr) const {
  for (const Figure& f : m_figures) {
    // Every figure has a first point, because Open stores one as it creates the figure.
    cairo_move_to(cr, f.pts[0].X, f.pts[0].Y);
    for (size_t i = 1; i < f.pts.size(); ++i) {
      // Flag i-1 belongs to point i. A curve takes points i to i+2, and the loop's own step then
      // moves past the triple; the size test keeps the reads within the points.
      if (f.curve[i - 1] && i + 2 < f.pts.size()) {
        cairo_curve_to(cr, f.pts[i].X, f.pts[i].Y, f.pts[i + 1].X, f.pts[i + 1].Y, f.pts[i + 2].X, f.pts[i + 2].Y);
        i += 2;
      } else {
        cairo_line_to(cr, f.pts[i].X, f.pts[i].Y);
      }
    }
    if (f.closed) cairo_close_path(cr);
  }
}

std::vector<std::vector<PointF>> GraphicsPath::Flatten(double tolerance) const {
  std::vector<std::vector<PointF>> out;
  // The one-pixel surface only provides a context; nothing is drawn, and the path is not cut to
  // its size.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  cairo_set_tolerance(cr, tolerance);
  Emit(cr);
  cairo_path_t* p = cairo_copy_path_flat(cr);
  // The length counts the header element itself, so the step lands on the next header.
  for (int i = 0; p && i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t& d = p->data[i];
    // cairo can follow a close with a move to the figure's start, so a closed figure may leave an
    // extra list of one point. It lies on the figure and does not widen the bounds.
    if (d.header.type == CAIRO_PATH_MOVE_TO) out.emplace_back();
    if ((d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) && !out.empty())
      out.back().emplace_back(REAL(p->data[i + 1].point.x), REAL(p->data[i + 1].point.y));
  }
  cairo_path_destroy(p);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

}  // namespace Gdiplus
