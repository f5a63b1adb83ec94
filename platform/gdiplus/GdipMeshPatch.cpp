/*
 * Turns four-cornered colour patches into cairo patterns, either as a native mesh or as an image
 * sampled pixel by pixel, and answers what colour the mesh has at a point. Sampling inverts the
 * patch's bilinear map to get u and v, then weights the corner colours by them. The point query
 * and the image share that step and the rule that the last patch covering a point wins, so they
 * must change together. Bounding boxes spare the inversion for points that cannot be inside a
 * patch.
 */
#include "platform/gdiplus/GdipMeshPatch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Gdiplus {
namespace {

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The parameters (u along 0-1, v along 0-3) of the patch's point at (x, y):
// the bilinear map inverted (a quadratic in v); where the patch folds over
// itself, the larger v. False outside the patch.
bool PatchParameters(const GdipMeshPatch& p, double x, double y, double* u, double* v) {
  const GdipMeshCorner& a = p.k[0];
  const double ex = p.k[1].x - a.x, ey = p.k[1].y - a.y;
  const double fx = p.k[3].x - a.x, fy = p.k[3].y - a.y;
  const double gx = a.x - p.k[1].x + p.k[2].x - p.k[3].x, gy = a.y - p.k[1].y + p.k[2].y - p.k[3].y;
  const double hx = x - a.x, hy = y - a.y;
  // With h the point relative to corner 0, h = e*u + f*v + g*u*v. So h - f*v is parallel to e +
  // g*v, and setting their cross product to zero removes u and leaves k2*v*v + k1*v + k0 = 0.
  const double k2 = Cross(gx, gy, fx, fy);
  const double k1 = Cross(ex, ey, fx, fy) + Cross(hx, hy, gx, gy);
  const double k0 = Cross(hx, hy, ex, ey);
  double roots[2];
  int n = 0;
  // A parallelogram has g = 0 and so k2 = 0; the equation is then linear, and the quadratic
  // formula would divide by zero or by rounding noise.
  if (std::fabs(k2) <= 1e-12 * (std::fabs(k1) + std::fabs(k0))) {
    if (k1 != 0) roots[n++] = -k0 / k1;
  } else {
    const double w = k1 * k1 - 4 * k0 * k2;
    if (w < 0) return false;
    const double s = std::sqrt(w);
    roots[n++] = (-k1 + s) / (2 * k2);
    roots[n++] = (-k1 - s) / (2 * k2);
  }
  // Rounding may put a point on an edge just outside 0 to 1; the slack keeps it, and the results
  // are clamped afterwards.
  constexpr double kSlack = 1e-9;
  bool found = false;
  for (int i = 0; i < n; ++i) {
    const double rv = roots[i];
    if (!(rv >= -kSlack && rv <= 1 + kSlack)) continue;
    const double dx = ex + gx * rv, dy = ey + gy * rv;
    // The side at v shrunk to a point (the centre of a path gradient's
    // patch): every u lands there.
    double ru = 0;
    // u is solved on the axis where the side is longer, which avoids dividing by a component near
    // zero.
    if (std::fabs(dx) >= std::fabs(dy)) {
      if (std::fabs(dx) > 1e-12 * (std::fabs(ex) + std::fabs(gx))) ru = (hx - fx * rv) / dx;
    } else {
      if (std::fabs(dy) > 1e-12 * (std::fabs(ey) + std::fabs(gy))) ru = (hy - fy * rv) / dy;
    }
    if (!(ru >= -kSlack && ru <= 1 + kSlack)) continue;
    if (!found || rv > *v || (rv == *v && ru > *u)) {
      *u = std::clamp(ru, 0.0, 1.0);
      *v = std::clamp(rv, 0.0, 1.0);
      found = true;
    }
  }
  return found;
}

void PatchBox(const GdipMeshPatch& p, double* x0, double* y0, double* x1, double* y1) {
  *x0 = *x1 = p.k[0].x;
  *y0 = *y1 = p.k[0].y;
  // Bilinear points are weighted means of the corners, so the corners' box holds the whole patch.
  for (const GdipMeshCorner& q : p.k) {
    *x0 = std::min(*x0, q.x), *y0 = std::min(*y0, q.y);
    *x1 = std::max(*x1, q.x), *y1 = std::max(*y1, q.y);
  }
}

// The colour one patch paints at (x, y); false outside it.
bool PatchColorAt(const GdipMeshPatch& p, double x, double y, GdipMeshCorner* out) {
  double u = 0, v = 0;
  if (!PatchParameters(p, x, y, &u, &v)) return false;
  // The weights follow the corner order and sum to 1; at u = v = 0.5 each corner counts a quarter.
  const double w[4] = {(1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v};
  *out = GdipMeshCorner{x, y, 0, 0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    out->r += w[j] * p.k[j].r;
    out->g += w[j] * p.k[j].g;
    out->b += w[j] * p.k[j].b;
    out->a += w[j] * p.k[j].a;
  }
  return true;
}

}  // namespace

// The caller owns the returned pattern. Three lines are enough for each patch, as cairo closes the
// fourth side itself.
cairo_pattern_t* GdipMeshPattern(const std::vector<GdipMeshPatch>& patches) {
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  for (const GdipMeshPatch& p : patches) {
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, p.k[0].x, p.k[0].y);
    for (unsigned j = 1; j < 4; ++j) cairo_mesh_pattern_line_to(mesh, p.k[j].x, p.k[j].y);
    for (unsigned j = 0; j < 4; ++j)
      cairo_mesh_pattern_set_corner_color_rgba(mesh, j, p.k[j].r, p.k[j].g, p.k[j].b, p.k[j].a);
    cairo_mesh_pattern_end_patch(mesh);
  }
  return mesh;
}

bool GdipMeshPatchTooLarge(const GdipMeshPatch& patch, const RectF& area) {
  double x0, y0, x1, y1;
  PatchBox(patch, &x0, &y0, &x1, &y1);
  const double limit = std::max({4096.0, 4.0 * area.Width, 4.0 * area.Height});
  // An area 100 wide and high keeps the limit at 4096, one 2000 wide raises it to 8000. The
  // negated test also counts a NaN extent as too large.
  return !(x1 - x0 <= limit && y1 - y0 <= limit);
}

bool GdipMeshColorAt(const std::vector<GdipMeshPatch>& patches, double x, double y, GdipMeshCorner* out) {
  // Back to front, so the first hit is the patch painted last. On a miss out is left untouched.
  for (size_t i = patches.size(); i-- > 0;) {
    const GdipMeshPatch& p = patches[i];
    double x0, y0, x1, y1;
    PatchBox(p, &x0, &y0, &x1, &y1);
    if (!(x >= x0 && x <= x1 && y >= y0 && y <= y1)) continue;
    if (PatchColorAt(p, x, y, out)) return true;
  }
  return false;
}

cairo_pattern_t* GdipMeshImagePattern(const std::vector<GdipMeshPatch>& patches, const RectF& area, double scale) {
  // Written as negations so that NaN is refused too; callers must expect null.
  if (!(area.Width > 0) || !(area.Height > 0) || !(scale > 0) || !std::isfinite(scale)) return nullptr;
  constexpr double kMaxSide = 1024;
  double w = std::clamp(std::ceil(area.Width * scale), 1.0, kMaxSide);
  double h = std::clamp(std::ceil(area.Height * scale), 1.0, kMaxSide);
  // Pixels tried, summed over the patches: at most a million, and on a small
  // image at most 16 a pixel (or 65,536).
  const double kMaxWork = std::min(1e6, std::max(65536.0, 16 * w * h));

  // Each patch is tried only at the pixels of its box; the work is what
  // those boxes cover of the image, and a costly mesh gets a coarser image.
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> boxes(patches.size());
  for (size_t i = 0; i < patches.size(); ++i) PatchBox(patches[i], &boxes[i].x0, &boxes[i].y0, &boxes[i].x1, &boxes[i].y1);
  // Pixels the box spans along one axis of the image, plus one for partly covered ends; a box
  // wholly outside still counts as one.
  auto covered = [&](const Box& b, double extent, double origin, double span, bool vertical) {
    const double lo = vertical ? b.y0 : b.x0, hi = vertical ? b.y1 : b.x1;
    const double a = std::clamp((lo - origin) / span * extent, 0.0, extent);
    const double z = std::clamp((hi - origin) / span * extent, 0.0, extent);
    return z - a + 1;
  };
  for (int tries = 0; tries < 16 && (w > 1 || h > 1); ++tries) {
    double work = 0;
    for (const Box& b : boxes)
      work += covered(b, w, area.X, area.Width, false) * covered(b, h, area.Y, area.Height, true);
    if (work <= kMaxWork) break;
    // Work goes roughly with the square of the side, hence the root: four times the allowance
    // halves both sides. The cap of 0.9 keeps the size falling when the estimate is only slightly
    // over.
    const double shrink = std::min(0.9, std::sqrt(kMaxWork / work));
    w = std::max(1.0, std::floor(w * shrink));
    h = std::max(1.0, std::floor(h * shrink));
  }
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  // Taken from the final whole sizes rather than from scale, so the image spans the area exactly
  // even after shrinking.
  const double sx = iw / static_cast<double>(area.Width), sy = ih / static_cast<double>(area.Height);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
  unsigned char* data = cairo_image_surface_get_data(s);  // null for a surface that failed
  if (!data) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  const int stride = cairo_image_surface_get_stride(s);
  for (int j = 0; j < ih; ++j) std::fill_n(reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(j) * stride), iw, 0u);
  auto channel = [](double c) { return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
  // Later patches paint over earlier ones, as in GdipMeshColorAt.
  for (size_t n = 0; n < patches.size(); ++n) {
    const Box& b = boxes[n];
    // Pixel centres (i + 0.5) / sx + area.X inside [x0, x1].
    const double fi0 = std::ceil((b.x0 - area.X) * sx - 0.5), fi1 = std::floor((b.x1 - area.X) * sx - 0.5);
    const double fj0 = std::ceil((b.y0 - area.Y) * sy - 0.5), fj1 = std::floor((b.y1 - area.Y) * sy - 0.5);
    // Also drops NaN and far-off ranges before the casts below, where a double that does not fit
    // an int is undefined.
    if (!(fi0 <= fi1 && fj0 <= fj1 && fi1 >= 0 && fj1 >= 0 && fi0 < iw && fj0 < ih)) continue;
    // One pixel wider on each side in case rounding cut an edge pixel; the exact tests on y and x
    // below decide.
    const int i0 = static_cast<int>(std::max(fi0 - 1, 0.0)), i1 = static_cast<int>(std::min(fi1 + 1, iw - 1.0));
    const int j0 = static_cast<int>(std::max(fj0 - 1, 0.0)), j1 = static_cast<int>(std::min(fj1 + 1, ih - 1.0));
    const GdipMeshPatch& p = patches[n];
    for (int j = j0; j <= j1; ++j) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(j) * stride);
      const double y = area.Y + (j + 0.5) / sy;
      if (!(y >= b.y0 && y <= b.y1)) continue;
      for (int i = i0; i <= i1; ++i) {
        const double x = area.X + (i + 0.5) / sx;
        if (!(x >= b.x0 && x <= b.x1)) continue;
        GdipMeshCorner c;
        if (!PatchColorAt(p, x, y, &c)) continue;
        const double a = std::clamp(c.a, 0.0, 1.0);
        // ARGB32 wants colours multiplied by alpha: full red at alpha 0.5 stores 128 in both. The
        // pixel is replaced, not blended, so a translucent patch hides earlier ones.
        row[i] = channel(a) << 24 | channel(c.r * a) << 16 | channel(c.g * a) << 8 | channel(c.b * a);
      }
    }
  }
  cairo_surface_mark_dirty(s);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  // The pattern holds its own reference, so the image lives as long as the pattern.
  cairo_surface_destroy(s);
  cairo_matrix_t m;
  // A pattern matrix maps user space to image pixels: with area.X 10 and sx 2, x = 15 reads at 10.
  cairo_matrix_init(&m, sx, 0, 0, sy, -area.X * sx, -area.Y * sy);
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
  return p;
}

}  // namespace Gdiplus
