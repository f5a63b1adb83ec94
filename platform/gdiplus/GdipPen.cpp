#include "platform/gdiplus/GdipPen.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace Gdiplus {

Pen::Pen(const Color& color, REAL width) : m_color(color), m_width(width) {
  if (!(width >= 0)) m_last = InvalidParameter;
}

Pen::Pen(const Brush* brush, REAL width) : m_width(width) {
  if (!brush) m_last = InvalidParameter;
  else m_brush.reset(brush->Clone());
}

Pen::Pen(const Pen& o)
    : m_color(o.m_color), m_brush(o.m_brush ? o.m_brush->Clone() : nullptr), m_width(o.m_width), m_dash(o.m_dash),
      m_custom(o.m_custom), m_dashOffset(o.m_dashOffset), m_dashCap(o.m_dashCap), m_startCap(o.m_startCap),
      m_endCap(o.m_endCap), m_join(o.m_join), m_miter(o.m_miter), m_align(o.m_align), m_last(o.m_last) {}

Status Pen::SetWidth(REAL width) {
  if (!(width >= 0)) return InvalidParameter;
  m_width = width;
  return Ok;
}

Status Pen::SetColor(const Color& color) {
  m_color = color;
  m_brush.reset();
  return Ok;
}

Status Pen::GetColor(Color* color) const {
  if (!color) return InvalidParameter;
  *color = m_color;
  return m_brush ? WrongState : Ok;
}

Status Pen::SetBrush(const Brush* brush) {
  if (!brush) return InvalidParameter;
  m_brush.reset(brush->Clone());
  return Ok;
}

Status Pen::SetDashStyle(DashStyle style) {
  if (style < DashStyleSolid || style > DashStyleCustom) return InvalidParameter;
  m_dash = style;
  return Ok;
}

Status Pen::SetDashPattern(const REAL* pattern, INT count) {
  if (!pattern || count <= 0 || count > 1024) return InvalidParameter;
  for (INT i = 0; i < count; ++i)
    if (!(pattern[i] > 0) || !std::isfinite(pattern[i])) return InvalidParameter;
  m_custom.assign(pattern, pattern + count);
  m_dash = DashStyleCustom;
  return Ok;
}

Status Pen::SetLineCap(LineCap start, LineCap end, DashCap dash) {
  m_startCap = start;
  m_endCap = end;
  m_dashCap = dash;
  return Ok;
}

std::vector<REAL> Pen::Dashes() const {
  switch (m_dash) {
    case DashStyleDash: return {3, 1};
    case DashStyleDot: return {1, 1};
    case DashStyleDashDot: return {3, 1, 1, 1};
    case DashStyleDashDotDot: return {3, 1, 1, 1, 1, 1};
    case DashStyleCustom: return m_custom;
    default: return {};
  }
}

double Pen::StrokeWidth(double scale) const {
  // A pen thinner than a pixel still draws one pixel wide.
  double w = m_width;
  if (scale > 0 && w * scale < 1) w = 1 / scale;
  // Pens wider than 65,536 device pixels (only damaged styles make them)
  // are drawn that wide: it covers any picture and costs no more than it.
  constexpr double kMaxDeviceWidth = 65536.0;
  if (scale > 0 && w * scale > kMaxDeviceWidth) w = kMaxDeviceWidth / scale;
  if (!std::isfinite(w)) w = scale > 0 ? 1 / scale : 1;
  return w;
}

void Pen::ApplyStroke(cairo_t* cr) const {
  double ux = 1, uy = 0;
  cairo_user_to_device_distance(cr, &ux, &uy);
  const double scale = std::hypot(ux, uy);
  const double w = StrokeWidth(scale);
  cairo_set_line_width(cr, w);
  // Curves and round joins of a pen over 819 pixels wide are flattened to
  // within 1/8,192 of its width, not 0.1 pixel: a 65,536-pixel pen round a
  // circle would otherwise have millions of points.
  constexpr double kToleranceWidths = 8192.0;
  if (w * scale / kToleranceWidths > cairo_get_tolerance(cr)) cairo_set_tolerance(cr, w * scale / kToleranceWidths);
  const std::vector<REAL> d = Dashes();
  if (!d.empty()) {
    std::vector<double> px;
    for (REAL v : d) px.push_back(v * w);
    // Round dash caps stretch each dash by half a width at both ends: take it from the dash.
    if (m_dashCap == DashCapRound)
      for (size_t i = 0; i < px.size(); i += 2) {
        const double cut = std::min(px[i] - 1e-3, w);
        px[i] -= cut;
        if (i + 1 < px.size()) px[i + 1] += cut;
      }
    cairo_set_dash(cr, px.data(), int(px.size()), m_dashOffset * w);
  }
  // Caps: cairo has one for both ends; the start cap decides, triangle caps
  // are added by the graphics as their own triangles.
  const LineCap cap = d.empty() ? m_startCap : (m_dashCap == DashCapRound ? LineCapRound : LineCapFlat);
  switch (cap) {
    case LineCapSquare: case LineCapSquareAnchor: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
    case LineCapRound: case LineCapRoundAnchor: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
    default: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
  }
  switch (m_join) {
    case LineJoinBevel: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    case LineJoinRound: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    default:
      // Miter-clipped joins become bevels past the limit, as plain miters do here.
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, std::max(1.0, double(m_miter)));
      break;
  }
}

cairo_pattern_t* Pen::MakePattern() const {
  if (m_brush) return m_brush->MakePattern();
  return GdipColorPattern(m_color);
}

}  // namespace Gdiplus
