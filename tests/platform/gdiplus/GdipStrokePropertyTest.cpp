// Strokes through the graphics object against cairo driven directly: the
// same figures, pen and view on a plain cairo context must give the same
// pixels as the graphics object on a 32-bit picture, whatever it measures
// or leaves out on its way. (A picture of other depths is drawn through a
// copy of the pixels a stroke reaches, which cairo blends a little
// differently: those are held to their pixels by the picture tests.)
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/gdiplus/GdipStrokeCases.h"

using namespace Gdiplus;
using namespace stroke_cases;

namespace {

// A stroke the plain context draws as the graphics object should: near the
// picture (farther ones are cut to it) and without triangle caps (drawn as
// triangles of their own).
bool Plain(const Case& c, const Stroke& k) {
  if (k.pen->GetStartCap() == LineCapTriangle || k.pen->GetEndCap() == LineCapTriangle) return false;
  const double* e = c.view.Elements();
  for (const Polyline& f : k.figures)
    for (const PointF& p : f.pts) {
      const double x = e[0] * p.X + e[2] * p.Y + e[4], y = e[1] * p.X + e[3] * p.Y + e[5];
      if (std::fabs(x) > 1500 || std::fabs(y) > 1500) return false;
    }
  return true;
}

// The case's strokes on a plain cairo context: the picture's clip, the move
// to pixel centres, the view, the pen's colour and stroke settings, and the
// figures put point by point.
std::vector<uint32_t> DrawPlain(const Case& c) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.width, c.height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, (c.fill >> 16 & 0xFF) / 255.0, (c.fill >> 8 & 0xFF) / 255.0, (c.fill & 0xFF) / 255.0);
  cairo_paint(cr);
  for (const Stroke& k : c.strokes) {
    cairo_save(cr);
    if (c.clip) {
      cairo_rectangle(cr, c.clipRect.X, c.clipRect.Y, c.clipRect.Width, c.clipRect.Height);
      cairo_clip(cr);
    }
    if (!c.halfOffset) cairo_translate(cr, 0.5, 0.5);
    const double* e = c.view.Elements();
    const cairo_matrix_t m{e[0], e[1], e[2], e[3], e[4], e[5]};
    cairo_transform(cr, &m);
    cairo_set_antialias(cr, c.smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_tolerance(cr, 0.1);
    Color col;
    k.pen->GetColor(&col);
    cairo_set_source_rgba(cr, col.GetR() / 255.0, col.GetG() / 255.0, col.GetB() / 255.0, col.GetA() / 255.0);
    k.pen->ApplyStroke(cr);
    // A lone figure is closed only as a polygon (of three points or more).
    const bool single = !k.curves && k.figures.size() == 1;
    for (const Polyline& f : k.figures) {
      cairo_move_to(cr, f.pts[0].X, f.pts[0].Y);
      for (size_t i = 1; i < f.pts.size(); ++i) cairo_line_to(cr, f.pts[i].X, f.pts[i].Y);
      if (f.closed && (f.pts.size() >= 3 || !single)) cairo_close_path(cr);
    }
    if (k.curves) {
      GraphicsPath more;
      more.AddEllipse(REAL(c.width / 4), REAL(c.height / 4), REAL(c.width / 2), REAL(c.height / 3));
      more.AddBezier(PointF(0, 0), PointF(REAL(c.width), 0), PointF(0, REAL(c.height)),
                     PointF(REAL(c.width), REAL(c.height)));
      more.Emit(cr);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  std::vector<uint32_t> px;
  const unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      px.push_back(reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] & 0xFFFFFF);
  cairo_surface_destroy(s);
  return px;
}

}  // namespace

TEST(GdipStrokeProperty, StrokesPaintWhatCairoPaintsForTheSameFigures) {
  int compared = 0;
  for (uint32_t i = 0; i < 3000; ++i) {
    Case c = MakeCase(i);
    c.bpp = 32;
    std::erase_if(c.strokes, [&](const Stroke& k) { return !Plain(c, k); });
    if (c.strokes.empty()) continue;
    ++compared;
    const auto mine = DrawCase(c);
    const std::vector<uint32_t> plain = DrawPlain(c);
    int differ = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (mine->At(x, y) != plain[size_t(y) * c.width + x] && differ++ == 0) firstX = x, firstY = y;
    ASSERT_EQ(differ, 0) << "case " << i << " (" << c.width << "x" << c.height << ", " << c.bpp << " bits): first at "
                         << firstX << "," << firstY;
  }
  // Most cases draw something near the picture.
  EXPECT_GT(compared, 2200);
}

// Coordinates of every size (past cairo's fixed-point range too) become
// the fixed-point values cairo itself keeps for them.
TEST(GdipStrokeProperty, FixedPointIsCairos) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(s);
  Dice d(7);
  for (int i = 0; i < 20000; ++i) {
    const double scale = std::pow(10.0, d.Int(-3, 8));
    double x = d.Real(-1, 1) * scale;
    if (i % 7 == 0) x = std::round(x * 512) / 512;  // ties between two fixed values
    cairo_new_path(cr);
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, 0, 1);
    cairo_path_t* p = cairo_copy_path(cr);
    ASSERT_EQ(p->num_data, 4);
    EXPECT_EQ(GdipCairoFixedToDouble(GdipCairoFixed(x)), p->data[1].point.x) << x;
    cairo_path_destroy(p);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// The bounds of polylines are the bounds of the path cairo flattens.
TEST(GdipStrokeProperty, PolylineBoundsAreThoseOfTheFlattenedPath) {
  for (uint32_t i = 0; i < 1500; ++i) {
    const Case c = MakeCase(i);
    for (const Stroke& k : c.strokes) {
      GraphicsPath path;
      for (const Polyline& f : k.figures) {
        path.StartFigure();
        path.AddLines(f.pts.data(), INT(f.pts.size()));
        if (f.closed) path.CloseFigure();
      }
      ASSERT_TRUE(path.IsPolylines());
      RectF b;
      path.GetBounds(&b);
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      bool any = false;
      for (const auto& poly : path.Flatten())
        for (const PointF& p : poly) {
          if (!any) x0 = x1 = p.X, y0 = y1 = p.Y, any = true;
          x0 = std::min<double>(x0, p.X), x1 = std::max<double>(x1, p.X);
          y0 = std::min<double>(y0, p.Y), y1 = std::max<double>(y1, p.Y);
        }
      ASSERT_EQ(b.X, REAL(x0)) << i;
      ASSERT_EQ(b.Y, REAL(y0)) << i;
      ASSERT_EQ(b.Width, REAL(x1 - x0)) << i;
      ASSERT_EQ(b.Height, REAL(y1 - y0)) << i;
    }
  }
}

// A polyline drawn as lines paints what the path of that one figure paints,
// whatever the picture, view, clip and pen (far figures and triangle caps
// too), as whole pixels and as reals, two points as a line.
TEST(GdipStrokeProperty, LinesPaintWhatTheirPathPaints) {
  for (uint32_t i = 0; i < 3000; ++i) {
    const Case c = MakeCase(i);
    auto draw = [&](bool asPath) {
      return DrawOnCase(c, [&](Graphics& g) {
        for (const Stroke& k : c.strokes)
          for (const Polyline& f : k.figures) {
            const INT n = INT(f.pts.size());
            const std::vector<Point> ints = IntegerPoints(f);
            if (asPath) {
              GraphicsPath path;
              if (f.integers) path.AddLines(ints.data(), n);
              else path.AddLines(f.pts.data(), n);
              g.DrawPath(k.pen.get(), &path);
            } else if (n == 2) {
              g.DrawLine(k.pen.get(), f.pts[0].X, f.pts[0].Y, f.pts[1].X, f.pts[1].Y);
            } else if (f.integers) {
              g.DrawLines(k.pen.get(), ints.data(), n);
            } else {
              g.DrawLines(k.pen.get(), f.pts.data(), n);
            }
          }
      });
    };
    const auto lines = draw(false), path = draw(true);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(lines->At(x, y), path->At(x, y))
            << "case " << i << " (" << c.width << "x" << c.height << ", " << c.bpp << " bits) at " << x << "," << y;
  }
}
