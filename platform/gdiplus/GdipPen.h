// Pens of the GDI+ layer: a colour or a brush, a width in world units, dash
// styles (custom dash arrays in pen widths), caps and joins.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdiplus/GdipBrush.h"

namespace Gdiplus {

class Pen {
 public:
  explicit Pen(const Color& color, REAL width = 1.0f);
  explicit Pen(const Brush* brush, REAL width = 1.0f);
  Pen(const Pen& o);
  Pen& operator=(const Pen&) = delete;
  Pen* Clone() const { return new Pen(*this); }
  Status GetLastStatus() const { return m_last; }

  Status SetWidth(REAL width);
  REAL GetWidth() const { return m_width; }
  Status SetColor(const Color& color);
  Status GetColor(Color* color) const;
  Status SetBrush(const Brush* brush);
  Status SetDashStyle(DashStyle style);
  DashStyle GetDashStyle() const { return m_dash; }
  // Dash and gap lengths in pen widths; makes the style custom.
  Status SetDashPattern(const REAL* pattern, INT count);
  INT GetDashPatternCount() const { return INT(Dashes().size()); }
  Status SetDashOffset(REAL offset) { m_dashOffset = offset; return Ok; }
  Status SetDashCap(DashCap cap) { m_dashCap = cap; return Ok; }
  Status SetStartCap(LineCap cap) { m_startCap = cap; return Ok; }
  Status SetEndCap(LineCap cap) { m_endCap = cap; return Ok; }
  Status SetLineCap(LineCap start, LineCap end, DashCap dash);
  LineCap GetStartCap() const { return m_startCap; }
  LineCap GetEndCap() const { return m_endCap; }
  Status SetLineJoin(LineJoin join) { m_join = join; return Ok; }
  LineJoin GetLineJoin() const { return m_join; }
  Status SetMiterLimit(REAL limit) { m_miter = limit; return Ok; }
  REAL GetMiterLimit() const { return m_miter; }
  Status SetAlignment(PenAlignment a) { m_align = a; return Ok; }

  // The dash and gap lengths in pen widths (empty for a solid pen).
  std::vector<REAL> Dashes() const;
  // Sets a cairo context's line width, dashes, cap and join for stroking.
  void ApplyStroke(cairo_t* cr) const;
  // The line width ApplyStroke sets where one user unit is scale device pixels.
  double StrokeWidth(double scale) const;
  // The pattern the pen paints with; null when it cannot paint.
  cairo_pattern_t* MakePattern() const;
  const Brush* GetBrush() const { return m_brush.get(); }

 private:
  Color m_color;
  std::unique_ptr<Brush> m_brush;  // when made from a brush
  REAL m_width;
  DashStyle m_dash = DashStyleSolid;
  std::vector<REAL> m_custom;
  REAL m_dashOffset = 0;
  DashCap m_dashCap = DashCapFlat;
  LineCap m_startCap = LineCapFlat, m_endCap = LineCapFlat;
  LineJoin m_join = LineJoinMiter;
  REAL m_miter = 10;
  PenAlignment m_align = PenAlignmentCenter;
  Status m_last = Ok;
};

}  // namespace Gdiplus
