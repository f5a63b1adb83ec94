/*
 * Draws GDI+ lines, shapes, regions and images with cairo onto a device context's bitmap or an
 * image, and keeps the clip as a set of device pixels. Shapes travel as a GraphicsPath, or lines
 * as a bare run of points, to stroke and fill methods that measure the device box, open a Canvas
 * on it, set the source and then take a fixed-point road where it fits, or else cairo's. The
 * transform m_xf, the clip and the drawing modes are shared state that later calls read, and
 * m_last keeps the latest outcome. World integers normally stand for pixel centres, hence the
 * half-pixel moves; images lie on pixel edges instead. Drawing on an image ends with Flush or the
 * destructor, which write it back.
 */
#include "platform/gdiplus/GdipGraphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiEllipseBand.h"
#include "platform/gdiplus/GdipCanvas.h"
#include "platform/gdiplus/GdipPolygonRoad.h"
#include "platform/gdiplus/GdipShrink.h"

namespace Gdiplus {
namespace {

// The spans of the pixels an A8 mask covers at or above half, as a pixel set.
GdiArea AreaOfMask(cairo_surface_t* s) {
  // Cairo may still hold drawing back; the bytes are read directly below, so it must be flushed
  // first.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<pixman_box32_t> spans;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + ptrdiff_t(y) * stride;
    int x = 0;
    // Each pass skips uncovered pixels and then takes one covered run. Bytes 0, 200, 255, 90 in
    // row 4 give the box {1, 4, 3, 5}, right and bottom exclusive. Uncovered pixels at the end of
    // a row leave x equal to x0, and nothing is pushed.
    while (x < w) {
      while (x < w && row[x] < 128) ++x;
      const int x0 = x;
      while (x < w && row[x] >= 128) ++x;
      if (x > x0) spans.push_back({x0, y, x, y + 1});
    }
  }
  GdiArea a;
  a.FromSpans(spans);
  return a;
}

// The device pixels of path extents grown, for a stroke, by what it reaches
// beyond its path: caps within 1.5 half widths, miters within their limit
// (reach; 0 for other joins), triangle caps a width further. Measuring the
// stroke itself would stroke it whole, every dash of it, however little shows.
GdiBox GrownBox(double x0, double y0, double x1, double y1, const double* e, bool bStroke, double lineWidth,
                double reach) {
  // The longer of the two transformed unit axes, so that under uneven scaling the box is grown by
  // the larger factor.
  const double scale = std::max(std::hypot(e[0], e[1]), std::hypot(e[2], e[3]));
  if (bStroke) {
    // For width 4, scale 2 and a miter limit of 10 this is 4 * 2 * 10 / 2 = 40 pixels, and g below
    // adds 4 * 2 + 2 = 10 more. With reach 0 the factor 1.5 takes over and gives 6.
    const double out = lineWidth * scale * std::max(1.5, reach) / 2;
    x0 -= out, y0 -= out, x1 += out, y1 += out;
  }
  // A fill gets the two spare pixels as well, which take up rounding at the edges.
  const double g = (bStroke ? lineWidth : 0) * scale + 2;
  GdiBox b;
  b.left = int(std::max(-1e6, std::floor(x0 - g)));
  b.top = int(std::max(-1e6, std::floor(y0 - g)));
  b.right = int(std::min(1e6, std::ceil(x1 + g)));
  b.bottom = int(std::min(1e6, std::ceil(y1 + g)));
  return b;
}

}  // namespace

Region::Region(const Rect& r) : m_area(r.X, r.Y, r.X + r.Width, r.Y + r.Height), m_bInfinite(false) {}

// The edges are rounded, not the width, so rectangles that share an edge in world units meet
// without gap or overlap. X 0.4 with width 1.2 runs from 0 to lround(1.6) = 2 and is two pixels
// wide.
Region::Region(const RectF& r)
    : m_area(int(std::lround(r.X)), int(std::lround(r.Y)), int(std::lround(r.X + r.Width)),
             int(std::lround(r.Y + r.Height))),
      m_bInfinite(false) {}

// Rasterises the path into a mask and keeps the covered pixels. A null path, or one whose far
// corner is out of range, leaves m_area as constructed and the region finite, which is not the
// same as an infinite region.
Region::Region(const GraphicsPath* path) : m_bInfinite(false) {
  if (!path) return;
  RectF b;
  path->GetBounds(&b);
  const int w = int(std::ceil(b.X + b.Width)) + 2, h = int(std::ceil(b.Y + b.Height)) + 2;
  // Cairo refuses image surfaces larger than 32767 pixels a side.
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(s);
  // Without antialiasing a mask byte is either 0 or 255, so the threshold of one half in
  // AreaOfMask splits them sharply.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, 0.5, 0.5);
  path->Emit(cr);
  cairo_set_fill_rule(cr, path->GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The mask's bytes belong to the surface, so they are read before it is destroyed.
  m_area = AreaOfMask(s);
  cairo_surface_destroy(s);
}

Region::Region(HRGN hrgn) : m_bInfinite(false) {
  if (hrgn) m_area = hrgn->Area();
}

Graphics::Graphics(HDC hdc) : m_hdc(hdc) {
  if (!hdc) m_last = InvalidParameter;
}

Graphics::Graphics(Image* image) : m_image(image) {
  if (!image || !image->Surface()) m_last = InvalidParameter;
}

// The image is still called here, so it must outlive the Graphics drawn on it.
Graphics::~Graphics() {
  if (m_image) m_image->WriteBack();
}

void Graphics::KeptContextDrop::operator()(cairo_t* cr) const { cairo_destroy(cr); }

void Graphics::Flush() {
  if (m_image) m_image->WriteBack();
}

// A device context takes precedence over an image. One without a bitmap selected has size 0, which
// makes PathArea return an empty area and StrokeInBox stop before stroking.
int Graphics::Width() const {
  if (m_hdc) return m_hdc->Bitmap() ? m_hdc->Bitmap()->Width() : 0;
  return m_image ? int(m_image->GetWidth()) : 0;
}

int Graphics::Height() const {
  if (m_hdc) return m_hdc->Bitmap() ? m_hdc->Bitmap()->Height() : 0;
  return m_image ? int(m_image->GetHeight()) : 0;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  // The range test relies on the order of the enum values. A refused mode leaves the old setting
  // in force, as in the two setters below.
  if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return m_last = InvalidParameter;
  // Default and high speed draw without antialiasing, high quality with it.
  m_smoothing = mode == SmoothingModeDefault || mode == SmoothingModeHighSpeed ? SmoothingModeNone : mode;
  return m_last = Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) return m_last = InvalidParameter;
  m_textHint = hint;
  return m_last = Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return m_last = InvalidParameter;
  m_interp = mode;
  return m_last = Ok;
}

// Coordinates are taken as pixels throughout, so there is no unit to store: the two units that
// mean pixels here are accepted and the others refused.
Status Graphics::SetPageUnit(Unit unit) { return m_last = unit == UnitPixel || unit == UnitDisplay ? Ok : NotImplemented; }

// A matrix that can't be inverted is refused and the old one stays. The incremental methods below
// leave such checks to Matrix, so Fill and MayCutStroke test again for themselves.
Status Graphics::SetTransform(const Matrix* m) {
  if (!m || !m->IsInvertible()) return m_last = InvalidParameter;
  m_xf = *m;
  return m_last = Ok;
}

// Even this const method records its outcome, so m_last has to be mutable.
Status Graphics::GetTransform(Matrix* m) const {
  if (!m) return m_last = InvalidParameter;
  *m = m_xf;
  return m_last = Ok;
}

Status Graphics::MultiplyTransform(const Matrix* m, MatrixOrder order) { return m_last = m_xf.Multiply(m, order); }
Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) { return m_last = m_xf.Translate(dx, dy, order); }
Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) { return m_last = m_xf.Scale(sx, sy, order); }
Status Graphics::RotateTransform(REAL angle, MatrixOrder order) { return m_last = m_xf.Rotate(angle, order); }

// The device pixels whose centres a path covers (after the world transform when asked).
GdiArea Graphics::PathArea(const GraphicsPath& path, bool bTransform) const {
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return GdiArea();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Moves the path half a pixel, so that integer coordinates fall on pixel centres, unless the
  // pixel offset mode already counts from pixel edges.
  if (m_pixelOffset != PixelOffsetModeHalf && m_pixelOffset != PixelOffsetModeHighQuality) cairo_translate(cr, 0.5, 0.5);
  if (bTransform) {
    const double* e = m_xf.Elements();
    cairo_matrix_t m{e[0], e[1], e[2], e[3], e[4], e[5]};
    // Cairo applies the transform added last to the points first, so a point is taken through m_xf
    // and then moved by half a device pixel. In the other order the half pixel would be scaled and
    // turned too.
    cairo_transform(cr, &m);
  }
  path.Emit(cr);
  cairo_set_fill_rule(cr, path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_destroy(cr);
  GdiArea a = AreaOfMask(s);
  cairo_surface_destroy(s);
  return a;
}

// Joins an area of device pixels to the clip. An unset m_clip means no clip, and counts as the
// whole picture where a mode needs something to combine with: on a 100 by 50 picture, excluding
// the box 0, 0, 10, 50 leaves x from 10 to 100. A set but empty clip is a different state from an
// unset one. An unknown mode leaves the clip as it was.
Status Graphics::CombineClip(GdiArea area, CombineMode mode) {
  const GdiArea whole(0, 0, std::max(0, Width()), std::max(0, Height()));
  const GdiArea cur = m_clip ? *m_clip : whole;
  GdiArea out;
  switch (mode) {
    case CombineModeReplace: out = area; break;
    case CombineModeIntersect: out.Combine(cur, area, RGN_AND); break;
    case CombineModeUnion:
      // Nothing can be added to an unclipped picture; storing the union would turn "no clip" into
      // a fixed area.
      if (!m_clip) return m_last = Ok;
      out.Combine(cur, area, RGN_OR);
      break;
    case CombineModeXor: out.Combine(cur, area, RGN_XOR); break;
    case CombineModeExclude: out.Combine(cur, area, RGN_DIFF); break;
    // The operands are swapped: what remains is the new area without the current clip.
    case CombineModeComplement: out.Combine(area, cur, RGN_DIFF); break;
    default: return m_last = InvalidParameter;
  }
  m_clip = out;
  return m_last = Ok;
}

Status Graphics::SetClip(const Rect& r, CombineMode mode) {
  return SetClip(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), mode);
}

Status Graphics::SetClip(const RectF& r, CombineMode mode) {
  const double* e = m_xf.Elements();
  // A turn by 90 degrees also fails this test, as its scale sits in e[1] and e[2]; it takes the
  // path road below.
  if (e[1] == 0 && e[2] == 0) {
    // Axis-aligned: the pixels the rectangle's edges enclose.
    double x0 = r.X * e[0] + e[4], x1 = (r.X + r.Width) * e[0] + e[4];
    double y0 = r.Y * e[3] + e[5], y1 = (r.Y + r.Height) * e[3] + e[5];
    // A negative scale mirrors the rectangle and brings its edges out in reverse order.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Under scale 2 and offset 1, X 10.25 with width 5 gives the edges 21.5 and 31.5, rounded to
    // 22 and 32: ten pixels, as wide as the scaled rectangle.
    return CombineClip(GdiArea(int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1)), int(std::lround(y1))),
                       mode);
  }
  // Turned or sheared, the rectangle is no longer a box on the device, so it is rasterised like
  // other paths.
  GraphicsPath p;
  p.AddRectangle(r);
  return SetClip(&p, mode);
}

Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode) {
  if (!path) return m_last = InvalidParameter;
  return CombineClip(PathArea(*path, true), mode);
}

Status Graphics::SetClip(const Region* region, CombineMode mode) {
  if (!region) return m_last = InvalidParameter;
  // Replacing or joining with everything removes the clip, and intersecting with everything
  // changes nothing. The remaining modes need a finite operand and get the whole picture, so
  // excluding an infinite region from an unclipped picture leaves an empty clip.
  if (region->IsInfinite()) {
    if (mode == CombineModeReplace || mode == CombineModeUnion) {
      m_clip.reset();
      return m_last = Ok;
    }
    if (mode == CombineModeIntersect) return m_last = Ok;
    return CombineClip(GdiArea(0, 0, Width(), Height()), mode);
  }
  // Region pixels are already device pixels; m_xf is not applied, unlike for rectangles and paths.
  return CombineClip(region->Area(), mode);
}

Status Graphics::SetClip(HRGN hrgn, CombineMode mode) {
  if (!hrgn) return m_last = InvalidParameter;
  return CombineClip(hrgn->Area(), mode);
}

Status Graphics::ResetClip() {
  m_clip.reset();
  return m_last = Ok;
}

Status Graphics::Clear(const Color& color) {
  Canvas c(*this);
  if (!c.Cr()) return m_last = WrongState;
  // Replaces the pixels, alpha included, instead of blending, so clearing to a translucent colour
  // really leaves it translucent.
  cairo_set_operator(c.Cr(), CAIRO_OPERATOR_SOURCE);
  c.SetSource(GdipColorPattern(color), false);
  cairo_paint(c.Cr());
  return m_last = Ok;
}

// The device pixels a path touches when filled, or stroked with a pen.
GdiBox Graphics::DeviceBox(const GraphicsPath& path, const Pen* pen) const {
  if (path.IsPolylines()) return PolylinesDeviceBox([&](auto f) { path.ForEachPoint(f); }, pen);
  // The tiny surface merely carries a context to measure with; nothing is drawn on it.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  cairo_translate(cr, 0.5, 0.5);
  const double* e = m_xf.Elements();
  cairo_matrix_t m{e[0], e[1], e[2], e[3], e[4], e[5]};
  cairo_transform(cr, &m);
  // The pen is applied with the world transform in place, because the width it sets depends on how
  // long a unit is on the device. PolylinesDeviceBox has to work out the same width by hand.
  if (pen) pen->ApplyStroke(cr);
  const double grow = pen ? cairo_get_line_width(cr) : 0;  // triangle caps reach beyond the stroke
  path.Emit(cr);
  cairo_identity_matrix(cr);  // extents in device space from here
  double x0, y0, x1, y1;
  // These are the extents of the bare path; GrownBox adds what the stroke reaches beyond it. An
  // empty path gives zeros.
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  const double reach = cairo_get_line_join(cr) == CAIRO_LINE_JOIN_MITER ? cairo_get_miter_limit(cr) : 0.0;
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return GrownBox(x0, y0, x1, y1, e, pen != nullptr, grow, reach);
}

// DeviceBox of figures that are all polylines, without a cairo context: the
// points go through the context's matrix and into cairo's fixed point as
// cairo_line_to puts them, so the extents are the ones cairo would measure.
template <class Each>
GdiBox Graphics::PolylinesDeviceBox(Each each, const Pen* pen) const {
  const double* e = m_xf.Elements();
  cairo_matrix_t ctm, half, m{e[0], e[1], e[2], e[3], e[4], e[5]};
  cairo_matrix_init_translate(&half, 0.5, 0.5);
  // The world transform comes first and the half pixel after it, the same order as translate
  // followed by transform in DeviceBox.
  cairo_matrix_multiply(&ctm, &m, &half);
  // Tells the first point apart from the rest: without it the initial zeros would draw the device
  // origin into each box. With no points the extents stay zero, as cairo reports for an empty
  // path.
  bool any = false;
  int32_t fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 0;
  const cairo_matrix_t t = ctm;  // in registers: cairo_matrix_transform_point's sums, in its order
  each([&](REAL px, REAL py) {
    const double x = t.xx * px + t.xy * py + t.x0, y = t.yx * px + t.yy * py + t.y0;
    const int32_t fx = GdipCairoFixed(x), fy = GdipCairoFixed(y);
    if (!any) {
      fx0 = fx1 = fx, fy0 = fy1 = fy, any = true;
      return;
    }
    fx0 = std::min(fx0, fx), fx1 = std::max(fx1, fx);
    fy0 = std::min(fy0, fy), fy1 = std::max(fy1, fy);
  });
  const double x0 = GdipCairoFixedToDouble(fx0), y0 = GdipCairoFixedToDouble(fy0);
  const double x1 = GdipCairoFixedToDouble(fx1), y1 = GdipCairoFixedToDouble(fy1);
  if (!pen) return GrownBox(x0, y0, x1, y1, e, false, 0, 0);
  // The width and miter limit Pen::ApplyStroke gives cairo.
  double ux = 1, uy = 0;
  // Transforms a distance, so the move is left out; the length of the result is the device length
  // of a world unit along x, 3 under a scale of 3.
  cairo_matrix_transform_distance(&ctm, &ux, &uy);
  const bool bMiter = pen->GetLineJoin() != LineJoinBevel && pen->GetLineJoin() != LineJoinRound;
  return GrownBox(x0, y0, x1, y1, e, true, pen->StrokeWidth(std::hypot(ux, uy)),
                  bMiter ? std::max(1.0, double(pen->GetMiterLimit())) : 0.0);
}

// Shared end of Stroke and StrokePolyline, whose callers have already checked the pen. emit gives
// the figures to cairo in world units, after adds whatever follows the stroke on the same context,
// and own, if set, puts the same figures into a fixed-point path. emit and own must describe the
// same figures, since either may be the one drawn.
template <class Emit, class After>
Status Graphics::StrokeInBox(const Pen* pen, const GdiBox& box, Emit emit, After after,
                             const std::function<void(GdipFixedPath&)>& own) {
  Canvas c(*this, &box);
  if (!c.Cr()) return m_last = WrongState;
  cairo_t* cr = c.Cr();
  const bool bDevice = pen->GetBrush() && pen->GetBrush()->IsDeviceAligned();
  // The pattern is created after the context is known to exist, so the early return above has none
  // to release.
  if (!c.SetSource(pen->MakePattern(), bDevice)) return m_last = InvalidParameter;
  // A stroke whose reach lies wholly off the picture (a damaged style's
  // dashed circle millions of pixels away) paints nothing: cairo would
  // still walk every dash of it.
  if (std::max(box.left, 0) >= std::min(box.right, Width()) || std::max(box.top, 0) >= std::min(box.bottom, Height()))
    return m_last = Ok;
  pen->ApplyStroke(cr);
  // This road can decline twice: before a path is built, when it does not fit, and afterwards,
  // when GdipOwnStroke returns false. In both cases control falls through to cairo, which draws
  // the figures from emit.
  if (own && GdipOwnRoadFits(cr, c.Clipped())) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    GdipFixedPath path(m);
    own(path);
    if (GdipOwnStroke(cr, path)) {
      after(cr);
      return m_last = Ok;
    }
  }
  emit(cr);
  cairo_stroke(cr);
  after(cr);
  return m_last = Ok;
}

namespace {

// Triangle caps: a triangle on each open end of the path's figures, its apex
// half a width beyond.
void FillTriangleCaps(cairo_t* cr, const Pen* pen, const GraphicsPath& path) {
  // Reads the width from the context, so Pen::ApplyStroke must have run on it before.
  const double w = cairo_get_line_width(cr) / 2;
  cairo_set_dash(cr, nullptr, 0, 0);
  for (const auto& fig : path.Flatten()) {
    // One point gives no direction for a cap to face.
    if (fig.size() < 2) continue;
    // Closed is judged by equal end points, so an open polyline of three or more points that
    // returns to its start gets no caps. Two equal points don't count as closed, but their zero
    // length makes cap return without drawing.
    const bool closed = fig.front().X == fig.back().X && fig.front().Y == fig.back().Y && fig.size() > 2;
    if (closed) continue;
    auto cap = [&](const PointF& end, const PointF& prev) {
      double dx = end.X - prev.X, dy = end.Y - prev.Y;
      const double len = std::hypot(dx, dy);
      if (len == 0) return;
      dx /= len;
      dy /= len;
      // For a width of 4 and a line from (0, 0) to (10, 0), w is 2 and the corners are (10, 2),
      // (12, 0) and (10, -2): the base is as wide as the line, the apex two units past its end.
      cairo_move_to(cr, end.X - dy * w, end.Y + dx * w);
      cairo_line_to(cr, end.X + dx * w, end.Y + dy * w);
      cairo_line_to(cr, end.X + dy * w, end.Y - dx * w);
      cairo_close_path(cr);
    };
    if (pen->GetStartCap() == LineCapTriangle) cap(fig.front(), fig[1]);
    if (pen->GetEndCap() == LineCapTriangle) cap(fig.back(), fig[fig.size() - 2]);
  }
  cairo_fill(cr);
}

// Cairo knows butt, round and square caps but no triangles. Pens with this cap are therefore kept
// off StrokePolyline and StrokeCut, which have no step that would fill them.
bool HasTriangleCap(const Pen* pen) {
  return pen->GetStartCap() == LineCapTriangle || pen->GetEndCap() == LineCapTriangle;
}

// The figures of a path of polylines into a fixed-point path, as Emit gives
// them to cairo.
void EmitFixed(const GraphicsPath& path, GdipFixedPath& out) {
  path.ForEachFigure([&](const PointF* pts, size_t n, bool closed) {
    // Relies on each figure having at least one point.
    out.MoveTo(pts[0].X, pts[0].Y);
    for (size_t i = 1; i < n; ++i) out.LineTo(pts[i].X, pts[i].Y);
    if (closed) out.Close();
  });
}

}  // namespace

Status Graphics::Stroke(const Pen* pen, const GraphicsPath& path) {
  if (!pen || pen->GetLastStatus() != Ok) return m_last = InvalidParameter;
  // True means the stroke has been dealt with, even if it failed; m_last says which.
  if (StrokeCut(pen, path)) return m_last;
  std::function<void(GdipFixedPath&)> own;
  // The fixed-point path takes straight lines, so paths with curves leave own empty and go to
  // cairo. The captured references hold because StrokeInBox uses own before it returns.
  if (path.IsPolylines()) own = [&](GdipFixedPath& p) { EmitFixed(path, p); };
  return StrokeInBox(
      pen, DeviceBox(path, pen), [&](cairo_t* cr) { path.Emit(cr); },
      [&](cairo_t* cr) {
        if (HasTriangleCap(pen)) FillTriangleCaps(cr, pen, path);
      },
      own);
}

// Strokes one open run of points without building a GraphicsPath. True means it is settled, with
// the status in m_last, and that includes an unusable pen; false asks the caller to build the path
// and call Stroke. each is run several times, for bounds, box and drawing, so it must give the
// same points each time.
template <class Each>
bool Graphics::StrokePolyline(const Pen* pen, Each each) {
  if (!pen || pen->GetLastStatus() != Ok) {
    m_last = InvalidParameter;
    return true;
  }
  if (HasTriangleCap(pen)) return false;
  // A polyline that goes far beyond the picture is left to Stroke, where StrokeCut can trim it.
  if (MayCutStroke(pen) && !NearPicture(pen, GdipFixedPointBounds(each), GdiStrokeReach({}, false, 0))) return false;
  StrokeInBox(
      pen, PolylinesDeviceBox(each, pen),
      [&](cairo_t* cr) {
        // Under a mere move (the half pixel, a shifted view) the points
        // are moved here as cairo would move them, and cairo takes them in
        // device space: it then leaves out a transform a point and a
        // normalisation a segment.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        bool first = true;
        if (m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1) {
          // The line width was set under a matrix of scale one, so it means the same under the
          // identity.
          cairo_identity_matrix(cr);
          each([&](REAL px, REAL py) {
            const double x = px, y = py;
            const double dx = (m.xx * x + m.xy * y) + m.x0, dy = (m.yx * x + m.yy * y) + m.y0;
            if (first) cairo_move_to(cr, dx, dy), first = false;
            else cairo_line_to(cr, dx, dy);
          });
          return;
        }
        each([&](REAL x, REAL y) {
          if (first) cairo_move_to(cr, x, y), first = false;
          else cairo_line_to(cr, x, y);
        });
      },
      [](cairo_t*) {},
      [&](GdipFixedPath& p) {
        // Decided before the first point goes in, so that the whole path is treated alike.
        if (p.MereMove()) p.StrokeInDeviceSpace();
        bool first = true;
        each([&](REAL x, REAL y) {
          if (first) p.MoveTo(x, y), first = false;
          else p.LineTo(x, y);
        });
      });
  return true;
}

namespace {

// A path's figures flattened within a tolerance, closed ones marked.
GdiFigures FlatFigures(const GraphicsPath& path, double tolerance) {
  GdiFigures out;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  // The context has no transform, so the tolerance is in the path's own units. It must be set
  // before the path is flattened below.
  cairo_set_tolerance(cr, tolerance);
  path.Emit(cr);
  cairo_path_t* p = cairo_copy_path_flat(cr);
  // An element is a header followed by its points, and header.length counts both. The point of a
  // move or line is thus at i + 1, and the next element at i plus the length.
  for (int i = 0; p && i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t& d = p->data[i];
    if (d.header.type == CAIRO_PATH_MOVE_TO) out.emplace_back();
    if ((d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) && !out.empty())
      out.back().pts.push_back(GdiPointF{p->data[i + 1].point.x, p->data[i + 1].point.y});
    if (d.header.type == CAIRO_PATH_CLOSE_PATH && !out.empty()) out.back().closed = true;
  }
  cairo_path_destroy(p);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  // Cairo follows a close with a move in a copied path, which opens a figure of one point here.
  // These go, along with figures that were a single point from the start.
  std::erase_if(out, [](const GdiPathData::Figure& f) { return f.pts.size() < 2; });
  return out;
}

}  // namespace

// Tells whether StrokeCut's arithmetic holds: with no turn or shear and both axes scaled alike,
// one factor converts widths and dash lengths between world and device, and mirroring does no
// harm. It also keeps the divisions by e[0] and e[3] there away from zero. The pen must not be
// null.
bool Graphics::MayCutStroke(const Pen* pen) const {
  if (HasTriangleCap(pen)) return false;
  const double* e = m_xf.Elements();
  if (e[1] != 0 || e[2] != 0 || e[0] == 0 || std::fabs(e[0]) != std::fabs(e[3])) return false;
  return Width() > 0 && Height() > 0;
}

// A path that stays near the picture is stroked whole. How near: within
// four times what the stroke reaches beyond its figures (caps, and the
// joins the figures really have) and some more.
bool Graphics::NearPicture(const Pen* pen, const RectF& b, double reach) const {
  const double* e = m_xf.Elements();
  const double width = std::clamp(static_cast<double>(pen->GetWidth()) * std::fabs(e[0]), 1.0, 65536.0);
  // Mirrored axes bring these edges out in reverse order, hence the min and max in the test.
  const double x0 = b.X * e[0] + e[4], x1 = (b.X + b.Width) * e[0] + e[4];
  const double y0 = b.Y * e[3] + e[5], y1 = (b.Y + b.Height) * e[3] + e[5];
  // For a device width of 2 and a reach of 3 the limit is 4 * (3 + 2) + 4096 = 4116 pixels, so on
  // a picture 800 wide a path may run from -4116 to 4916 and still be stroked whole.
  const double limit = 4 * (width * reach / 2 + 2) + 4096;
  return std::min(x0, x1) >= -limit && std::max(x0, x1) <= Width() + limit && std::min(y0, y1) >= -limit &&
         std::max(y0, y1) <= Height() + limit;
}

// Strokes a path that runs far beyond the picture by the pieces near it, so that cairo need not
// walk dashes nobody sees. False means nothing was drawn and the caller should stroke the path
// whole; true means it is settled and m_last holds the status.
bool Graphics::StrokeCut(const Pen* pen, const GraphicsPath& path) {
  if (!MayCutStroke(pen)) return false;
  const double* e = m_xf.Elements();
  const double scale = std::fabs(e[0]);
  const int w = Width(), h = Height();
  RectF b;
  path.GetBounds(&b);
  // A first test that needs just the bounds and spares near paths the flattening. It is repeated
  // below with the reach of the real joins, which may widen the limit enough to count the path as
  // near.
  if (NearPicture(pen, b, GdiStrokeReach({}, false, 0))) return false;
  // The figures in world units, cut to the picture grown by the margin
  // (dash phases kept), stroked as the whole path would be there.
  const double width = std::clamp(static_cast<double>(pen->GetWidth()) * scale, 1.0, 65536.0);
  const bool bMiter = pen->GetLineJoin() != LineJoinRound && pen->GetLineJoin() != LineJoinBevel;
  const double miterLimit = std::max(1.0, static_cast<double>(pen->GetMiterLimit()));
  // A tenth of a device pixel expressed in world units: 0.025 under a scale of 4.
  const GdiFigures figs = FlatFigures(path, 0.1 / scale);
  const double reach = GdiStrokeReach(figs, bMiter, miterLimit);
  if (NearPicture(pen, b, reach)) return false;
  const double margin = width * reach / 2 + 2;
  // The picture's edges taken back to world units. Under scale 2 and offset 100, a picture 800
  // wide spans -50 to 350. A mirrored axis swaps them, which the min and max below put right.
  const double wl = (0 - e[4]) / e[0], wr = (w - e[4]) / e[0], wt = (0 - e[5]) / e[3], wb = (h - e[5]) / e[3];
  const GdiBox world{static_cast<int>(std::clamp(std::floor(std::min(wl, wr)), -1.0e9, 1.0e9)),
                     static_cast<int>(std::clamp(std::floor(std::min(wt, wb)), -1.0e9, 1.0e9)),
                     static_cast<int>(std::clamp(std::ceil(std::max(wl, wr)), -1.0e9, 1.0e9)),
                     static_cast<int>(std::clamp(std::ceil(std::max(wt, wb)), -1.0e9, 1.0e9))};
  const std::vector<GdiStrokeRun> runs = GdiClipFiguresForStroke(figs, world, margin / scale);
  // Set before the next test: when no piece comes near the picture, nothing needs painting and
  // that counts as success.
  m_last = Ok;
  if (runs.empty()) return true;
  const GdiBox box{0, 0, w, h};
  Canvas c(*this, &box);
  if (!c.Cr()) {
    m_last = WrongState;
    return true;
  }
  cairo_t* cr = c.Cr();
  const bool bDevice = pen->GetBrush() && pen->GetBrush()->IsDeviceAligned();
  if (!c.SetSource(pen->MakePattern(), bDevice)) {
    m_last = InvalidParameter;
    return true;
  }
  pen->ApplyStroke(cr);
  // The dashes ApplyStroke has set are read back, since each run needs them again with another
  // offset.
  std::vector<double> dashes(static_cast<size_t>(std::max(0, cairo_get_dash_count(cr))));
  double offset = 0;
  cairo_get_dash(cr, dashes.data(), &offset);
  for (const GdiStrokeRun& run : runs) {
    // The offset carries the dash phase over the part cut away. With dashes of 6 on and 4 off and
    // a run offset of 1003, the run starts 3 units into a dash, just where the whole stroke would
    // be.
    if (!dashes.empty()) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), offset + run.offset);
    // Leaves no current point, so the first cairo_line_to acts as a move and does not join this
    // run to the one before.
    cairo_new_sub_path(cr);
    for (const GdiPointF& p : run.pts) cairo_line_to(cr, p.x, p.y);
    if (run.closed) cairo_close_path(cr);
    // Runs are stroked one by one, because the dash offset is a setting of the context and holds
    // for a whole stroke.
    cairo_stroke(cr);
  }
  return true;
}

Status Graphics::Fill(const Brush* brush, const GraphicsPath& path) {
  if (!brush || brush->GetLastStatus() != Ok) return m_last = InvalidParameter;
  if (brush->IsDeviceAligned()) return FillWith(brush->MakePattern(), true, path);
  // The brush is asked for what it paints where the fill can show: the
  // path's pixels on the picture, back in world units (where integers are
  // pixel centres).
  const GdiBox pathBox = DeviceBox(path, nullptr);
  GdiBox box = pathBox;
  // Cut to the picture, so the brush is not asked to cover parts of a huge path that can't show.
  box.left = std::max(box.left, 0), box.top = std::max(box.top, 0);
  box.right = std::min(box.right, Width()), box.bottom = std::min(box.bottom, Height());
  Matrix inverse = m_xf;
  // With nothing visible, or no way back to world units, the brush gets an empty rectangle and
  // scale 1. FillWith still runs, so the status is found in the usual way.
  if (box.right <= box.left || box.bottom <= box.top || inverse.Invert() != Ok)
    return FillWith(brush->MakePatternWithin(RectF(), 1), false, path, &pathBox);
  // m_xf leaves out the half-pixel move, so it is taken off before inverting: under the identity,
  // device edges 0 and 10 become -0.5 and 9.5.
  const REAL l = REAL(box.left - 0.5), t = REAL(box.top - 0.5), r = REAL(box.right - 0.5), b = REAL(box.bottom - 0.5);
  PointF corners[4] = {PointF(l, t), PointF(r, t), PointF(r, b), PointF(l, b)};
  inverse.TransformPoints(corners, 4);
  // A turned transform makes a slanted figure of the box, so the bounds are taken over all four
  // corners.
  REAL x0 = corners[0].X, y0 = corners[0].Y, x1 = x0, y1 = y0;
  for (const PointF& p : corners) {
    x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y);
    x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
  }
  const double* e = m_xf.Elements();
  // The root of the determinant is a mean scale for uneven transforms: 4 for a scale of 2 by 8.
  const double scale = std::sqrt(std::fabs(e[0] * e[3] - e[1] * e[2]));
  return FillWith(brush->MakePatternWithin(RectF(x0, y0, x1 - x0, y1 - y0), scale), false, path, &pathBox);
}

Status Graphics::FillWith(cairo_pattern_t* source, bool bDeviceAligned, const GraphicsPath& path, const GdiBox* pathBox) {
  // Fill has already measured the path and passes the box on; EllipseBand does not, so it is
  // measured here.
  const GdiBox box = pathBox ? *pathBox : DeviceBox(path, nullptr);
  Canvas c(*this, &box);
  if (!c.Cr()) {
    // The caller gives the pattern away with this call. SetSource is not reached without a
    // context, so it is released here.
    if (source) cairo_pattern_destroy(source);
    return m_last = WrongState;
  }
  if (!c.SetSource(source, bDeviceAligned)) return m_last = InvalidParameter;
  if (path.IsPolylines() && GdipOwnRoadFits(c.Cr(), c.Clipped())) {
    cairo_matrix_t m;
    cairo_get_matrix(c.Cr(), &m);
    GdipFixedPath fixed(m);
    EmitFixed(path, fixed);
    // False leaves the fill undone, and cairo fills the path below.
    if (GdipOwnFill(c.Cr(), fixed, path.GetFillMode() == FillModeWinding)) return m_last = Ok;
  }
  path.Emit(c.Cr());
  cairo_set_fill_rule(c.Cr(), path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(c.Cr());
  return m_last = Ok;
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  const PointF pts[2] = {PointF(x1, y1), PointF(x2, y2)};
  return DrawLines(pen, pts, 2);
}

Status Graphics::DrawLines(const Pen* pen, const PointF* pts, INT count) {
  if (!pts || count < 2) return m_last = InvalidParameter;
  // The points come straight from the caller's array; a GraphicsPath is built below if
  // StrokePolyline leaves the stroke to Stroke.
  if (StrokePolyline(pen, [&](auto f) {
        for (INT i = 0; i < count; ++i) f(pts[i].X, pts[i].Y);
      }))
    return m_last;
  GraphicsPath p;
  p.AddLines(pts, count);
  return Stroke(pen, p);
}

Status Graphics::DrawLines(const Pen* pen, const Point* pts, INT count) {
  if (!pts || count < 2) return m_last = InvalidParameter;
  // The points as the path would keep them.
  if (StrokePolyline(pen, [&](auto f) {
        for (INT i = 0; i < count; ++i) f(REAL(pts[i].X), REAL(pts[i].Y));
      }))
    return m_last;
  GraphicsPath p;
  p.AddLines(pts, count);
  return Stroke(pen, p);
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
  GraphicsPath p;
  p.AddRectangle(RectF(x, y, w, h));
  return Stroke(pen, p);
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
  GraphicsPath p;
  // The path is built first, even if the band then draws the ellipse, because AddEllipse decides
  // whether the measurements are acceptable.
  if (p.AddEllipse(x, y, w, h) != Ok) return m_last = InvalidParameter;
  if (EllipseBand(pen, x, y, w, h)) return m_last;
  return Stroke(pen, p);
}

// Draws an undashed ellipse outline as a filled band between an outer and an inner polygon,
// limited to the picture. False means nothing was drawn and DrawEllipse strokes the path instead;
// true means it is settled, with the status in m_last.
bool Graphics::EllipseBand(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
  if (!pen || pen->GetLastStatus() != Ok || !pen->Dashes().empty()) return false;
  // Under a transform that scales both axes alike, without turning: the
  // pen is then as wide everywhere on the picture.
  const double* e = m_xf.Elements();
  if (e[1] != 0 || e[2] != 0 || e[0] == 0 || std::fabs(e[0]) != std::fabs(e[3])) return false;
  const double scale = std::fabs(e[0]);
  // The device width Pen::ApplyStroke strokes with.
  const double width = std::clamp(static_cast<double>(pen->GetWidth()) * scale, 1.0, 65536.0);
  // The clamp brings infinity down to its upper bound but lets NaN through, which is what this
  // stops.
  if (!std::isfinite(width)) return false;
  const double rx = w / 2.0 * scale, ry = h / 2.0 * scale;
  // The centre uses the signed scale so that mirroring puts it in the right place, while the radii
  // above use its absolute value.
  const double cx = (x + w / 2.0) * e[0] + e[4], cy = (y + h / 2.0) * e[3] + e[5];
  if (!std::isfinite(cx) || !std::isfinite(cy) || !GdiEllipseBandWanted(rx, ry, width / 2)) return false;
  GdiEllipseBand band;
  GdiEllipseBandIn(cx, cy, rx, ry, width / 2, GdiBox{0, 0, Width(), Height()}, band);
  m_last = Ok;
  // No outer polygon means there is no band to paint on the picture.
  if (band.outer.empty()) return true;
  // Alternate filling turns the inner polygon into a hole whichever way the two run round. If
  // there is no inner one, the outer is filled whole.
  GraphicsPath area(FillModeAlternate);
  std::vector<PointF> pts;
  for (const std::vector<GdiPointF>* poly : {&band.outer, &band.inner}) {
    if (poly->empty()) continue;
    pts.clear();
    // The band is in device pixels, but FillWith applies m_xf again, so the points go back to
    // world units first: under scale 2 and offset 100, 140 becomes 20.
    for (const GdiPointF& q : *poly) pts.emplace_back(REAL((q.x - e[4]) / e[0]), REAL((q.y - e[5]) / e[3]));
    area.AddPolygon(pts.data(), static_cast<INT>(pts.size()));
  }
  const bool bDevice = pen->GetBrush() && pen->GetBrush()->IsDeviceAligned();
  FillWith(pen->MakePattern(), bDevice, area);
  return true;
}

Status Graphics::DrawArc(const Pen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  GraphicsPath p;
  // Bad measurements are refused by the path itself before the pen is looked at; the pie and
  // polygon methods below work the same way.
  if (p.AddArc(x, y, w, h, start, sweep) != Ok) return m_last = InvalidParameter;
  return Stroke(pen, p);
}

Status Graphics::DrawPie(const Pen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  GraphicsPath p;
  if (p.AddPie(x, y, w, h, start, sweep) != Ok) return m_last = InvalidParameter;
  return Stroke(pen, p);
}

Status Graphics::DrawPolygon(const Pen* pen, const PointF* pts, INT count) {
  GraphicsPath p;
  if (p.AddPolygon(pts, count) != Ok) return m_last = InvalidParameter;
  return Stroke(pen, p);
}

Status Graphics::DrawPolygon(const Pen* pen, const Point* pts, INT count) {
  GraphicsPath p;
  if (p.AddPolygon(pts, count) != Ok) return m_last = InvalidParameter;
  return Stroke(pen, p);
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
  if (!path) return m_last = InvalidParameter;
  return Stroke(pen, *path);
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
  GraphicsPath p;
  p.AddRectangle(RectF(x, y, w, h));
  return Fill(brush, p);
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
  GraphicsPath p;
  if (p.AddEllipse(x, y, w, h) != Ok) return m_last = InvalidParameter;
  return Fill(brush, p);
}

Status Graphics::FillPie(const Brush* brush, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  GraphicsPath p;
  if (p.AddPie(x, y, w, h, start, sweep) != Ok) return m_last = InvalidParameter;
  return Fill(brush, p);
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* pts, INT count, FillMode mode) {
  // The mode matters where the outline crosses itself: a five-pointed star drawn in one line has a
  // hollow centre with FillModeAlternate and a solid one with FillModeWinding.
  GraphicsPath p(mode);
  if (p.AddPolygon(pts, count) != Ok) return m_last = InvalidParameter;
  return Fill(brush, p);
}

Status Graphics::FillPolygon(const Brush* brush, const Point* pts, INT count, FillMode mode) {
  GraphicsPath p(mode);
  if (p.AddPolygon(pts, count) != Ok) return m_last = InvalidParameter;
  return Fill(brush, p);
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
  if (!path) return m_last = InvalidParameter;
  return Fill(brush, *path);
}

Status Graphics::FillRegion(const Brush* brush, const Region* region) {
  if (!brush || !region) return m_last = InvalidParameter;
  Canvas c(*this);
  if (!c.Cr()) return m_last = WrongState;
  if (!c.SetSource(brush->MakePattern(), brush->IsDeviceAligned())) return m_last = InvalidParameter;
  if (region->IsInfinite()) {
    cairo_paint(c.Cr());
    return m_last = Ok;
  }
  // Region pixels are device pixels.
  cairo_matrix_t m;
  cairo_get_matrix(c.Cr(), &m);
  // Under the world matrix the region would be transformed and moved half a pixel off the pixel
  // grid.
  cairo_identity_matrix(c.Cr());
  int n = 0;
  const pixman_box32_t* r = region->Area().Rects(n);
  for (int i = 0; i < n; ++i) cairo_rectangle(c.Cr(), r[i].x1, r[i].y1, r[i].x2 - r[i].x1, r[i].y2 - r[i].y1);
  // Cairo keeps path points in device space as they are added, so putting the matrix back does not
  // move the rectangles.
  cairo_set_matrix(c.Cr(), &m);
  cairo_fill(c.Cr());
  return m_last = Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image) return m_last = InvalidParameter;
  return DrawImage(image, Rect(x, y, INT(image->GetWidth()), INT(image->GetHeight())));
}

Status Graphics::DrawImage(Image* image, const Rect& dst) {
  if (!image) return m_last = InvalidParameter;
  return DrawImage(image, dst, 0, 0, INT(image->GetWidth()), INT(image->GetHeight()), UnitPixel, nullptr);
}

Status Graphics::DrawImage(Image* image, const RectF& dst) {
  if (!image) return m_last = InvalidParameter;
  return DrawImage(image, dst, 0, 0, REAL(image->GetWidth()), REAL(image->GetHeight()), UnitPixel, nullptr);
}

Status Graphics::DrawImage(Image* image, const Rect& dst, INT sx, INT sy, INT sw, INT sh, Unit unit,
                           const ImageAttributes* attr) {
  return DrawImage(image, RectF(REAL(dst.X), REAL(dst.Y), REAL(dst.Width), REAL(dst.Height)), REAL(sx), REAL(sy),
                   REAL(sw), REAL(sh), unit, attr);
}

// The other DrawImage overloads end here. The part sx, sy, sw, sh of the image is stretched over
// dst, which m_xf then transforms.
Status Graphics::DrawImage(Image* image, const RectF& dst, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                           const ImageAttributes* attr) {
  if (!image || !image->Surface() || unit != UnitPixel) return m_last = InvalidParameter;
  // Written as a negation so that NaN is refused too. A zero destination would give a scale that
  // can't be inverted, while a negative width or height is let through and mirrors the image.
  if (!(sw > 0 && sh > 0) || dst.Width == 0 || dst.Height == 0) return m_last = InvalidParameter;
  cairo_surface_t* src = image->Surface();
  // Attributes that don't touch bitmaps are dropped, which spares both roads below the adjusting.
  if (attr && !attr->Adjusts(ColorAdjustTypeBitmap)) attr = nullptr;
  Canvas c(*this);
  if (!c.Cr()) return m_last = WrongState;
  cairo_t* cr = c.Cr();
  // Image rectangles lie on pixel edges: undo the half-pixel move for them.
  {
    const double* e = m_xf.Elements();
    cairo_matrix_t w{e[0], e[1], e[2], e[3], e[4], e[5]};
    cairo_identity_matrix(cr);
    cairo_transform(cr, &w);
  }
  // Clipped while the matrix is still the world transform, so that the limit holds for both roads
  // below.
  cairo_rectangle(cr, dst.X, dst.Y, dst.Width, dst.Height);
  cairo_clip(cr);
  cairo_filter_t f = CAIRO_FILTER_GOOD;
  switch (m_interp) {
    case InterpolationModeNearestNeighbor: f = CAIRO_FILTER_NEAREST; break;
    case InterpolationModeBilinear: case InterpolationModeLowQuality: f = CAIRO_FILTER_BILINEAR; break;
    case InterpolationModeBicubic: case InterpolationModeHighQualityBicubic: f = CAIRO_FILTER_BEST; break;
    default: f = CAIRO_FILTER_GOOD; break;
  }
  // Shrunk with the best filter (smoothed text above all): the same pixels,
  // without the filter's cost over the image's transparent parts, the
  // attributes applied to the pixels the filter reads as it reads them.
  if (f == CAIRO_FILTER_BEST && m_xf.IsIdentity() && cairo_image_surface_get_format(src) == CAIRO_FORMAT_ARGB32) {
    const std::string identity = attr ? attr->Identity(ColorAdjustTypeBitmap) : std::string();
    const GdipPixelMap adjust{[](const void* a, uint32_t p) {
                                return static_cast<const ImageAttributes*>(a)->AdjustPixel(p, ColorAdjustTypeBitmap);
                              },
                              attr, identity};
    // These numbers describe the same mapping as the translate, scale and translate below, and the
    // two must stay in step. False means the image is still to be drawn the ordinary way.
    if (GdipDrawShrunk(cr, src, f, GdipShrinkDrawing{dst.X, dst.Y, dst.Width / sw, dst.Height / sh, -sx, -sy, sx, sy, sw, sh},
                       attr ? &adjust : nullptr))
      return m_last = Ok;
  }
  // An adjusted copy belongs to this method and is destroyed at its end; without one the image's
  // own surface is used.
  cairo_surface_t* adjusted = attr ? attr->Apply(src, ColorAdjustTypeBitmap) : nullptr;
  // Together these take source coordinates to the destination. With dst.X 10, width 50, sx 20 and
  // sw 100 the scale is 0.5, so source x 20 lands on 10 and 120 on 60.
  cairo_translate(cr, dst.X, dst.Y);
  cairo_scale(cr, dst.Width / sw, dst.Height / sh);
  cairo_translate(cr, -sx, -sy);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(adjusted ? adjusted : src);
  // Near the border the filter reads beyond the surface; repeating the edge pixels there keeps the
  // image's rim from fading into transparency.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p, f);
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern, so this one can go before the fill.
  cairo_pattern_destroy(p);
  cairo_rectangle(cr, sx, sy, sw, sh);
  cairo_fill(cr);
  if (adjusted) cairo_surface_destroy(adjusted);
  return m_last = Ok;
}

}  // namespace Gdiplus
