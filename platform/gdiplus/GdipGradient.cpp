// Linear gradients (cairo linear patterns, with blends, preset colours and
// gamma-correct interpolation by extra stops) and path gradients (cairo mesh
// patterns: a patch from the centre to every boundary edge, in bands where a
// blend or preset colours ask for them).
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/gdiplus/GdipBrush.h"
#include "platform/gdiplus/GdipMeshPatch.h"

namespace Gdiplus {
namespace {

// A colour with channels from 0 to 1, not premultiplied by alpha, which is how cairo takes stop
// and corner colours.
struct Rgba {
  double r, g, b, a;
};

Rgba ToRgba(const Color& c) { return {c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0}; }

// Goes from x at t = 0 to y at t = 1. Alpha is mixed linearly even with bGamma, which bends the
// colour channels only. Halfway from 0 to 1 a channel is 0.5 without gamma and 0.5^(1/2.2), about
// 0.73, with it.
Rgba Mix(const Rgba& x, const Rgba& y, double t, bool bGamma) {
  auto ch = [&](double u, double v) {
    if (!bGamma) return u + (v - u) * t;
    // Interpolate in linear light (sRGB taken as gamma 2.2).
    const double lu = std::pow(u, 2.2), lv = std::pow(v, 2.2);
    return std::pow(lu + (lv - lu) * t, 1 / 2.2);
  };
  return {ch(x.r, y.r), ch(x.g, y.g), ch(x.b, y.b), x.a + (y.a - x.a) * t};
}

// Interpolates a blend (factors at positions) at t.
double BlendAt(const std::vector<REAL>& f, const std::vector<REAL>& p, double t) {
  // Without a blend the factor is the position itself, a plain ramp.
  if (f.empty()) return t;
  // Before the first position the first factor holds, as the last one does after the last
  // position.
  if (t <= p.front()) return f.front();
  for (size_t i = 1; i < p.size(); ++i)
    if (t <= p[i]) {
      const double span = p[i] - p[i - 1];
      // u is the share of the way through this span. Factors 0, 1, 0 at 0, 0.5, 1 give for t =
      // 0.75 the span from 0.5 to 1, u = 0.5 and the factor 0.5.
      const double u = span > 0 ? (t - p[i - 1]) / span : 1;
      return f[i - 1] + (f[i] - f[i - 1]) * u;
    }
  return f.back();
}

// Needs at least one colour and as many positions; MakePattern and MakeMesh call it only with
// preset colours set, and SetPreset stores two or more of both.
Rgba PresetAt(const std::vector<Color>& c, const std::vector<REAL>& p, double t, bool bGamma) {
  if (t <= p.front()) return ToRgba(c.front());
  for (size_t i = 1; i < p.size(); ++i)
    if (t <= p[i]) {
      const double span = p[i] - p[i - 1];
      return Mix(ToRgba(c[i - 1]), ToRgba(c[i]), span > 0 ? (t - p[i - 1]) / span : 1, bGamma);
    }
  return ToRgba(c.back());
}

// Positions worth a stop: the ends, every blend or preset position, and
// steps between them when gamma correction bends the colour curve.
std::vector<double> StopPositions(const std::vector<REAL>& a, const std::vector<REAL>& b, bool bGamma) {
  // 0 and 1 are seeded so that the gradient has both end stops even when the caller's positions do
  // not reach them.
  std::vector<double> t{0, 1};
  for (REAL v : a) t.push_back(std::clamp<double>(v, 0, 1));
  for (REAL v : b) t.push_back(std::clamp<double>(v, 0, 1));
  std::sort(t.begin(), t.end());
  // unique drops only neighbouring equals, so the sort must come first.
  t.erase(std::unique(t.begin(), t.end()), t.end());
  // Cairo interpolates linearly between stops, so each interval is cut into 8 to follow the curve:
  // 0 and 1 alone become 0, 0.125, up to 0.875, and 1, nine positions.
  if (bGamma) {
    std::vector<double> fine;
    for (size_t i = 0; i + 1 < t.size(); ++i)
      for (int k = 0; k < 8; ++k) fine.push_back(t[i] + (t[i + 1] - t[i]) * k / 8);
    // The loop emits the start of each interval only, so the final 1 is added by hand.
    fine.push_back(1);
    t = fine;
  }
  return t;
}

// Requires two or more stops whose positions lie in 0 to 1 and do not fall; equal neighbours pass.
// The values are tested for null but not read, and a NaN position fails the negated comparison.
Status CheckStops(const REAL* values, const REAL* positions, INT count) {
  if (!values || !positions || count < 2) return InvalidParameter;
  for (INT i = 0; i < count; ++i)
    if (!(positions[i] >= 0 && positions[i] <= 1) || (i && positions[i] < positions[i - 1])) return InvalidParameter;
  return Ok;
}

}  // namespace

Status GradientBlend::SetBlend(const REAL* f, const REAL* p, INT count) {
  // Checked before anything is stored, so a refused call keeps the earlier blend.
  if (Status s = CheckStops(f, p, count); s != Ok) return s;
  factors.assign(f, f + count);
  positions.assign(p, p + count);
  // Blend and preset exclude each other: setting one empties the other, and the pattern code picks
  // the preset path by presetColors not being empty.
  presetColors.clear();
  presetPositions.clear();
  return Ok;
}

Status GradientBlend::SetPreset(const Color* c, const REAL* p, INT count) {
  // The positions are passed twice because CheckStops takes REAL values, which colours are not; c
  // therefore has its own null test.
  if (!c || CheckStops(p, p, count) != Ok) return InvalidParameter;
  presetColors.assign(c, c + count);
  presetPositions.assign(p, p + count);
  factors.clear();
  positions.clear();
  return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2)
    : Brush(BrushTypeLinearGradient) {
  Init(p1, p2, c1, c2);
}

LinearGradientBrush::LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2)
    : Brush(BrushTypeLinearGradient) {
  Init(PointF(REAL(p1.X), REAL(p1.Y)), PointF(REAL(p2.X), REAL(p2.Y)), c1, c2);
}

// Degrees from the x axis towards the y axis, so 45 runs from top left to bottom right where y
// points down. Unlisted modes count as horizontal.
static REAL ModeAngle(LinearGradientMode mode) {
  switch (mode) {
    case LinearGradientModeVertical: return 90;
    case LinearGradientModeForwardDiagonal: return 45;
    case LinearGradientModeBackwardDiagonal: return 135;
    default: return 0;
  }
}

LinearGradientBrush::LinearGradientBrush(const RectF& r, const Color& c1, const Color& c2, LinearGradientMode mode)
    : LinearGradientBrush(r, c1, c2, ModeAngle(mode), FALSE) {}

LinearGradientBrush::LinearGradientBrush(const Rect& r, const Color& c1, const Color& c2, LinearGradientMode mode)
    : LinearGradientBrush(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), c1, c2, ModeAngle(mode), FALSE) {}

LinearGradientBrush::LinearGradientBrush(const Rect& r, const Color& c1, const Color& c2, REAL angle, BOOL scalable)
    : LinearGradientBrush(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), c1, c2, angle, scalable) {}

LinearGradientBrush::LinearGradientBrush(const RectF& r, const Color& c1, const Color& c2, REAL angle, BOOL)
    : Brush(BrushTypeLinearGradient) {
  // Construction goes on, but the status sticks: Init only ever sets an error and does not put
  // back Ok.
  if (r.Width <= 0 || r.Height <= 0) m_last = InvalidParameter;
  const double a = angle * M_PI / 180.0, dx = std::cos(a), dy = std::sin(a);
  const double cx = r.X + r.Width / 2.0, cy = r.Y + r.Height / 2.0;
  // Half the extent of the rectangle along the direction.
  const double h = (std::fabs(dx) * r.Width + std::fabs(dy) * r.Height) / 2.0;
  // The line passes through the rectangle's centre and is just long enough for colours c1 and c2
  // to fall on opposite corners. For a 100 by 50 rectangle at the origin and 45 degrees, h is
  // about 53, giving the line from (12.5, -12.5) to (87.5, 62.5).
  Init(PointF(REAL(cx - dx * h), REAL(cy - dy * h)), PointF(REAL(cx + dx * h), REAL(cy + dy * h)), c1, c2);
}

void LinearGradientBrush::Init(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2) {
  m_p1 = p1;
  m_p2 = p2;
  m_c1 = c1;
  m_c2 = c2;
  // Two equal points give no direction to run the colours along.
  if (p1.X == p2.X && p1.Y == p2.Y) m_last = InvalidParameter;
}

// Changes the end colours only; preset colours, if set, still take precedence in MakePattern.
Status LinearGradientBrush::SetLinearColors(const Color& c1, const Color& c2) {
  m_c1 = c1;
  m_c2 = c2;
  return Ok;
}

Status LinearGradientBrush::SetTransform(const Matrix* m) {
  if (!m) return InvalidParameter;
  m_xf = *m;
  return Ok;
}

// Builds a new pattern on each call, which the caller owns and must destroy; a brush in an error
// state gives null.
cairo_pattern_t* LinearGradientBrush::MakePattern() const {
  if (m_last != Ok) return nullptr;
  cairo_pattern_t* p = cairo_pattern_create_linear(m_p1.X, m_p1.Y, m_p2.X, m_p2.Y);
  const Rgba a = ToRgba(m_c1), b = ToRgba(m_c2);
  // One cairo stop for each position, its colour taken from the preset colours or from mixing the
  // end colours by the blend factor.
  for (double t : StopPositions(m_blend.presetColors.empty() ? m_blend.positions : m_blend.presetPositions, {}, m_gamma)) {
    const Rgba c = !m_blend.presetColors.empty() ? PresetAt(m_blend.presetColors, m_blend.presetPositions, t, m_gamma)
                                      : Mix(a, b, BlendAt(m_blend.factors, m_blend.positions, t), m_gamma);
    cairo_pattern_add_color_stop_rgba(p, t, c.r, c.g, c.b, c.a);
  }
  cairo_pattern_set_extend(p, cairo_extend_t(GdipExtendOf(m_wrap, CAIRO_EXTEND_PAD)));
  // A cairo pattern matrix maps from user space to pattern space, the opposite way to the brush
  // transform, hence the inverse. A transform that cannot be inverted sets no matrix.
  Matrix inv = m_xf;
  if (!m_xf.IsIdentity() && inv.Invert() == Ok) {
    const double* e = inv.Elements();
    cairo_matrix_t cm{e[0], e[1], e[2], e[3], e[4], e[5]};
    cairo_pattern_set_matrix(p, &cm);
  }
  return p;
}

PathGradientBrush::PathGradientBrush(const PointF* pts, INT count, WrapMode wrap)
    : Brush(BrushTypePathGradient), m_wrap(wrap) {
  if (!pts || count < 2) {
    m_last = InvalidParameter;
    return;
  }
  Init(std::vector<PointF>(pts, pts + count));
}

PathGradientBrush::PathGradientBrush(const Point* pts, INT count, WrapMode wrap)
    : Brush(BrushTypePathGradient), m_wrap(wrap) {
  if (!pts || count < 2) {
    m_last = InvalidParameter;
    return;
  }
  std::vector<PointF> f;
  for (INT i = 0; i < count; ++i) f.emplace_back(REAL(pts[i].X), REAL(pts[i].Y));
  Init(std::move(f));
}

PathGradientBrush::PathGradientBrush(const GraphicsPath* path) : Brush(BrushTypePathGradient) {
  if (!path) {
    m_last = InvalidParameter;
    return;
  }
  auto rings = path->Flatten(0.1);
  std::vector<PointF> all;
  for (auto& r : rings) {
    // MakeMesh joins the last point of a ring back to the first, so a repeated closing point would
    // add an edge of no length.
    if (r.size() > 1 && r.front().X == r.back().X && r.front().Y == r.back().Y) r.pop_back();
    if (r.size() >= 2) {
      // The points of all figures are gathered so that Init finds one centre shared by them.
      all.insert(all.end(), r.begin(), r.end());
      m_rings.push_back(r);
    }
  }
  if (all.empty()) {
    m_last = InvalidParameter;
    return;
  }
  Init(std::move(all));
  // Init made one ring of every point, in front; keep the figures apart.
  m_rings.erase(m_rings.begin());
}

// The boundary and the centre point: the centroid of the polygon's area (of
// its points when the area is nil).
void PathGradientBrush::Init(std::vector<PointF> pts) {
  // Sums over the edges: a is twice the signed area, so the centroid is cx / (3 * a). The square
  // (0,0), (2,0), (2,2), (0,2) gives a = 8 and cx = 24, hence x = 1. The sign of the winding
  // cancels in the division. pts must not be empty.
  double a = 0, cx = 0, cy = 0, sx = 0, sy = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const PointF& p = pts[i];
    const PointF& q = pts[(i + 1) % pts.size()];
    const double k = double(p.X) * q.Y - double(q.X) * p.Y;
    a += k;
    cx += (p.X + q.X) * k;
    cy += (p.Y + q.Y) * k;
    sx += p.X;
    sy += p.Y;
  }
  // Points on one line enclose no area, and dividing by it would fail; their average is used
  // instead.
  if (std::fabs(a) > 1e-9)
    m_centerPt = PointF(REAL(cx / (3 * a)), REAL(cy / (3 * a)));
  else
    m_centerPt = PointF(REAL(sx / pts.size()), REAL(sy / pts.size()));
  // Goes to the front, which the path constructor relies on when it erases the first ring.
  m_rings.insert(m_rings.begin(), std::move(pts));
}

Status PathGradientBrush::GetCenterColor(Color* c) const {
  if (!c) return InvalidParameter;
  *c = m_center;
  return Ok;
}

Status PathGradientBrush::GetCenterPoint(PointF* p) const {
  if (!p) return InvalidParameter;
  *p = m_centerPt;
  return Ok;
}

Status PathGradientBrush::SetSurroundColors(const Color* colors, INT* count) {
  // At least one colour is required, so this call cannot leave m_surround empty; MakeMesh indexes
  // it with size() - 1.
  if (!colors || !count || *count < 1) return InvalidParameter;
  size_t n = 0;
  for (const auto& r : m_rings) n += r.size();
  // More colours than boundary points are refused; with fewer, MakeMesh repeats the last one for
  // the remaining points.
  if (size_t(*count) > n) return InvalidParameter;
  m_surround.assign(colors, colors + *count);
  return Ok;
}

// Clamp paints the gradient inside the path only; the tiling modes repeat
// the gradient of the path's bounding box (mirrored every other tile for the
// flip modes) over the whole plane.
cairo_pattern_t* PathGradientBrush::MakePattern() const { return MakeTiledOrMesh(nullptr, 1); }

// area is the part to be painted, in the brush's units, and scale the pixels per unit; both only
// limit how much of the gradient is built.
cairo_pattern_t* PathGradientBrush::MakePatternWithin(const RectF& area, double scale) const {
  return MakeTiledOrMesh(&area, scale);
}

cairo_pattern_t* PathGradientBrush::MakeTiledOrMesh(const RectF* area, double scale) const {
  if (m_last != Ok || m_rings.empty()) return nullptr;
  // A fill that shows nothing on the picture needs no gradient.
  if (area && !(area->Width > 0 && area->Height > 0)) return cairo_pattern_create_rgba(0, 0, 0, 0);
  // Without an area (a pen's brush) the mesh keeps every point.
  const double pixels = area ? double(area->Width) * area->Height * scale * scale : HUGE_VAL;
  if (m_wrap == WrapModeClamp) return MakeMesh(area, scale, pixels);
  // Starting limits beyond any REAL, so the first point replaces them.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& ring : m_rings)
    for (const PointF& p : ring) {
      x0 = std::min(x0, double(p.X)), y0 = std::min(y0, double(p.Y));
      x1 = std::max(x1, double(p.X)), y1 = std::max(y1, double(p.Y));
    }
  const double w = x1 - x0, h = y1 - y0;
  constexpr double kMaxTile = 2048;
  // Boxes under one unit, over the limit or not a number use the bare mesh instead of a tile. The
  // limit also bounds memory: mirrored both ways, the largest tile is 4096 by 4096 pixels, 64 MiB.
  if (!(w >= 1 && h >= 1 && w <= kMaxTile && h <= kMaxTile)) return MakeMesh(area, scale, pixels);
  const bool fx = m_wrap == WrapModeTileFlipX || m_wrap == WrapModeTileFlipXY;
  const bool fy = m_wrap == WrapModeTileFlipY || m_wrap == WrapModeTileFlipXY;
  // A mirrored direction needs the box and its reflection side by side, so the tile doubles there
  // and plain repetition then alternates them.
  const int tw = int(std::ceil(w)) * (fx ? 2 : 1), th = int(std::ceil(h)) * (fy ? 2 : 1);
  // A tile holds the whole box, at one pixel a unit.
  cairo_pattern_t* mesh = MakeMesh(nullptr, 1, std::ceil(w) * std::ceil(h));
  if (!mesh) return nullptr;
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  cairo_t* cr = cairo_create(tile);
  for (int my = 0; my < (fy ? 2 : 1); ++my)
    for (int mx = 0; mx < (fx ? 2 : 1); ++mx) {
      cairo_save(cr);
      // Tile (mx, my) shows the box mirrored in x when mx is 1, in y when my is 1.
      cairo_matrix_t m;
      // Mirroring maps x to 2 * w - x: with w = 10, box column 3 is drawn at 3 and again at 17.
      cairo_matrix_init(&m, mx ? -1 : 1, 0, 0, my ? -1 : 1, mx ? 2 * w : 0, my ? 2 * h : 0);
      cairo_transform(cr, &m);
      // Cairo applies the latest transform to the coordinates first, so the box is moved to the
      // origin before it is mirrored.
      cairo_translate(cr, -x0, -y0);
      cairo_set_source(cr, mesh);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  cairo_destroy(cr);
  cairo_pattern_destroy(mesh);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
  // The pattern holds its own reference to the surface, so only this function's one is given up.
  cairo_surface_destroy(tile);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_matrix_t pm;
  // Maps user space to the tile, putting the tile's corner at the box's (x0, y0).
  cairo_matrix_init_translate(&pm, -x0, -y0);
  cairo_pattern_set_matrix(p, &pm);
  return p;
}

// How many boundary points to step over so that points times bands stays near the limit, which is
// the pixel count but at least kMeshPatchFloor. With 1000 points, 16 bands and a limit of 5000 it
// is 16000 / 5000 rounded up, 4. An infinite pixel count gives 1.
size_t PathGradientBrush::MeshStride(size_t bands, double pixels) const {
  size_t points = 0;
  for (const auto& ring : m_rings) points += ring.size();
  const double limit = std::max(kMeshPatchFloor, pixels);
  const double patches = double(points) * double(bands);
  return patches > limit ? size_t(std::ceil(patches / limit)) : 1;
}

cairo_pattern_t* PathGradientBrush::MakeMesh(const RectF* area, double scale, double pixels) const {
  if (m_last != Ok || m_rings.empty()) return nullptr;
  const std::vector<double> ts = StopPositions(m_blend.presetColors.empty() ? m_blend.positions : m_blend.presetPositions, {}, m_gamma);
  // Each pair of neighbouring positions bounds one band, so the plain gradient of 0 and 1 has a
  // single band.
  const size_t bands = ts.size() > 1 ? ts.size() - 1 : 0;
  // More patches than pixels: neighbouring boundary points merge, every
  // stride-th one kept (each ring keeps at least three).
  const size_t stride = MeshStride(bands, pixels);
  // Patches whose box misses the area (with two pixels to spare) paint
  // nothing there and are left out.
  double ax0 = -HUGE_VAL, ay0 = -HUGE_VAL, ax1 = HUGE_VAL, ay1 = HUGE_VAL;
  if (area) {
    // Two pixels expressed in brush units: at a scale of 4 that is 0.5. A scale that is zero,
    // negative or not finite gives no margin.
    const double margin = scale > 0 && std::isfinite(scale) ? 2 / scale : 0;
    ax0 = area->X - margin, ay0 = area->Y - margin;
    ax1 = double(area->X) + area->Width + margin, ay1 = double(area->Y) + area->Height + margin;
  }
  std::vector<GdipMeshPatch> patches;
  const Rgba centre = ToRgba(m_center);
  const double cx = m_centerPt.X, cy = m_centerPt.Y;
  size_t index = 0;  // the point's number over all rings, for its surround colour
  for (const auto& ring : m_rings) {
    const size_t n = ring.size();
    // Capped at a third of the ring so merging cannot flatten it, and at least 1 so the loop
    // advances. With 10 points and a stride of 8 the step is 3, keeping points 0, 3, 6 and 9.
    const size_t step = std::max<size_t>(1, std::min(stride, n / 3));
    for (size_t i = 0; i < n; i += step) {
      // Past the end the edge returns to point 0, which closes the ring whatever the step.
      const size_t next = i + step < n ? i + step : 0;
      const PointF& p = ring[i];
      const PointF& q = ring[next];
      // Points beyond the given colours take the last one: with 3 colours, points 2, 3 and 4 all
      // use the third.
      const Rgba sp = ToRgba(m_surround[std::min(index + i, m_surround.size() - 1)]);
      const Rgba sq = ToRgba(m_surround[std::min(index + next, m_surround.size() - 1)]);
      // Colour at position t (0 boundary, 1 centre) from a boundary colour.
      auto at = [&](const Rgba& s, double t) {
        // Preset colours depend on t alone, so the surround and centre colours play no part.
        if (!m_blend.presetColors.empty()) return PresetAt(m_blend.presetColors, m_blend.presetPositions, t, m_gamma);
        return Mix(s, centre, BlendAt(m_blend.factors, m_blend.positions, t), m_gamma);
      };
      for (size_t k = 0; k < bands; ++k) {
        const double t0 = ts[k], t1 = ts[k + 1];
        // Corners run around the quad: p and q at t0, then q and p at t1, each moved towards the
        // centre by that share. In the innermost band t1 is 1, so the last two meet at the centre
        // and the patch is a triangle.
        const double xs[4] = {p.X + (cx - p.X) * t0, q.X + (cx - q.X) * t0, q.X + (cx - q.X) * t1, p.X + (cx - p.X) * t1};
        const double ys[4] = {p.Y + (cy - p.Y) * t0, q.Y + (cy - q.Y) * t0, q.Y + (cy - q.Y) * t1, p.Y + (cy - p.Y) * t1};
        // A patch is skipped only when its whole box lies beyond one side of the widened area, so
        // one that merely overlaps it stays.
        if (area && (*std::max_element(xs, xs + 4) < ax0 || *std::min_element(xs, xs + 4) > ax1 ||
                     *std::max_element(ys, ys + 4) < ay0 || *std::min_element(ys, ys + 4) > ay1))
          continue;
        // The same corner order as xs and ys, or colours would land on the wrong corners.
        const Rgba c[4] = {at(sp, t0), at(sq, t0), at(sq, t1), at(sp, t1)};
        GdipMeshPatch& patch = patches.emplace_back();
        for (unsigned j = 0; j < 4; ++j) patch.k[j] = {xs[j], ys[j], c[j].r, c[j].g, c[j].b, c[j].a};
      }
    }
    // Advances by all points of the ring, including those stepped over, so that colours of later
    // rings keep their numbers.
    index += n;
  }
  // When a patch is too large for the area, the patches are turned into an image pattern instead;
  // if that gives null, the mesh below is used after all.
  if (area && std::any_of(patches.begin(), patches.end(),
                          [&](const GdipMeshPatch& p) { return GdipMeshPatchTooLarge(p, *area); }))
    if (cairo_pattern_t* image = GdipMeshImagePattern(patches, *area, scale)) return image;
  return GdipMeshPattern(patches);
}

}  // namespace Gdiplus
