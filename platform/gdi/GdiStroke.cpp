#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gdi/GdiColor.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/GdiLine.h"
#include "platform/gdi/GdiRaster.h"

void GdiFillPolygons(GdiDc& dc, const GdiPolygonSet& set, bool bWinding, const GdiBrush* brush) {
  GdiBitmap* bm = dc.Bitmap();
  if (!bm || !brush || brush->IsNull() || set.IsEmpty()) return;
  const GdiArea& area = dc.DrawArea();
  const GdiPaint paint = GdiPaint::FromBrush(dc, brush, *bm);
  GdiSpanWriter w(*bm, area, paint);
  set.Scan(bWinding, w.Top(), w.Bottom(), GdiSpanWriter::Callback, &w);
}

namespace {

LONG RoundCoord(double v) { return static_cast<LONG>(std::clamp(std::floor(v + 0.5), -1.0e9, 1.0e9)); }

void StrokeCosmetic(GdiDc& dc, const GdiPen& pen, const GdiFigures& figs) {
  GdiBitmap* bm = dc.Bitmap();
  const GdiDcState& s = dc.State();
  const COLORREF clr = &pen == GetStockObject(DC_PEN) ? s.dcPenColor : pen.GetColor();
  GdiLineRaster r(*bm, dc.DrawArea(), GdiXrgb(clr), pen.CosmeticDashes(), s.bkMode == OPAQUE, GdiXrgb(s.bkColor));
  std::vector<POINT> pts;
  for (const auto& f : figs) {
    pts.clear();
    for (const GdiPointF& p : f.pts) pts.push_back(POINT{RoundCoord(p.x), RoundCoord(p.y)});
    r.ResetDash();
    r.Polyline(pts.data(), pts.size(), f.closed);
  }
}

}  // namespace

bool GdiQuickPolyline(GdiDc& dc, const POINT* pts, size_t n, bool bClose) {
  const GdiPen* pen = dc.State().pen.get();
  if (dc.HasTransform() || dc.Path().recording || !pen || !pen->IsCosmetic()) return false;
  if (!dc.Bitmap() || pen->IsNull()) return true;
  const GdiDcState& s = dc.State();
  const COLORREF clr = pen == GetStockObject(DC_PEN) ? s.dcPenColor : pen->GetColor();
  GdiLineRaster r(*dc.Bitmap(), dc.DrawArea(), GdiXrgb(clr), pen->CosmeticDashes(), s.bkMode == OPAQUE,
                  GdiXrgb(s.bkColor));
  r.Polyline(pts, n, bClose);
  return true;
}

void GdiStrokeFigures(GdiDc& dc, const GdiFigures& figs) {
  const GdiPen* pen = dc.State().pen.get();
  if (!dc.Bitmap() || !pen || pen->IsNull() || figs.empty()) return;
  if (pen->IsCosmetic()) {
    StrokeCosmetic(dc, *pen, figs);
    return;
  }
  const XFORM& x = dc.State().xform;
  const double scale = std::sqrt(std::fabs(double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21));
  GdiStrokeGeometric(dc, *pen, figs, scale);
}

namespace {

// Sets the pen's stroke parameters and the figures' path on a cairo context.
void SetUpStroke(cairo_t* cr, const GdiPen& pen, const GdiFigures& figs, double scale) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, std::max(1.0, pen.GetWidth() * scale));
  const DWORD style = pen.GetStyle();
  const bool ext = pen.GetType() == OBJ_EXTPEN;
  switch (ext ? style & PS_ENDCAP_MASK : PS_ENDCAP_ROUND) {
    case PS_ENDCAP_SQUARE: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
    case PS_ENDCAP_FLAT: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
    default: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
  }
  switch (ext ? style & PS_JOIN_MASK : PS_JOIN_ROUND) {
    case PS_JOIN_BEVEL: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    case PS_JOIN_MITER: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
    default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
  }
  cairo_set_miter_limit(cr, 10.0);
  std::vector<double> dashes = pen.GeometricDashes();
  bool anyDash = false;
  for (double& d : dashes) {
    d *= scale;
    anyDash = anyDash || d > 0;
  }
  if (anyDash) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  const double lim = 1.0e7;
  for (const auto& f : figs) {
    if (f.pts.empty()) continue;
    cairo_new_sub_path(cr);
    for (const GdiPointF& p : f.pts) cairo_line_to(cr, std::clamp(p.x, -lim, lim), std::clamp(p.y, -lim, lim));
    if (f.closed) cairo_close_path(cr);
  }
}

}  // namespace

void GdiStrokeGeometric(GdiDc& dc, const GdiPen& pen, const GdiFigures& figs, double scale) {
  GdiBitmap* bm = dc.Bitmap();
  if (!bm) return;
  GdiBox box = dc.DrawArea().Extents();
  if (box.right <= box.left || box.bottom <= box.top) return;
  // Measure the stroke first so that the mask covers only what it touches.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* pc = cairo_create(probe);
  cairo_translate(pc, 0.5, 0.5);
  SetUpStroke(pc, pen, figs, scale);
  double ex0, ey0, ex1, ey1;
  cairo_stroke_extents(pc, &ex0, &ey0, &ex1, &ey1);
  cairo_destroy(pc);
  cairo_surface_destroy(probe);
  box.left = std::max(box.left, static_cast<int>(std::floor(std::max(ex0, -1.0e9))) - 1);
  box.top = std::max(box.top, static_cast<int>(std::floor(std::max(ey0, -1.0e9))) - 1);
  box.right = std::min(box.right, static_cast<int>(std::ceil(std::min(ex1, 1.0e9))) + 1);
  box.bottom = std::min(box.bottom, static_cast<int>(std::ceil(std::min(ey1, 1.0e9))) + 1);
  if (box.right <= box.left || box.bottom <= box.top) return;
  // Points are pixel centres: GDI's (x, y) is cairo's (x + 0.5, y + 0.5).
  const int w = box.right - box.left, h = box.bottom - box.top;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(surf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surf);
    return;
  }
  cairo_t* cr = cairo_create(surf);
  cairo_translate(cr, 0.5 - box.left, 0.5 - box.top);
  SetUpStroke(cr, pen, figs, scale);
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surf);
  GdiDrawMask(dc, cairo_image_surface_get_data(surf), cairo_image_surface_get_stride(surf), box.left, box.top, w, h,
              pen.GetBrush(), pen.GetColor());
  cairo_surface_destroy(surf);
}

void GdiDrawMask(GdiDc& dc, const uint8_t* mask, int stride, int x, int y, int w, int h, const GdiBrush* brush,
                 COLORREF solid) {
  GdiBitmap* bm = dc.Bitmap();
  if (!bm || !mask) return;
  const GdiPaint paint = brush ? GdiPaint::FromBrush(dc, brush, *bm) : GdiPaint::Solid(*bm, GdiXrgb(solid));
  GdiSpanWriter wr(*bm, dc.DrawArea(), paint);
  for (int j = 0; j < h; ++j) {
    const uint8_t* row = mask + ptrdiff_t(j) * stride;
    int i = 0;
    while (i < w) {
      while (i < w && row[i] < 128) ++i;
      const int start = i;
      while (i < w && row[i] >= 128) ++i;
      if (i > start) wr.Span(y + j, x + start, x + i);
    }
  }
}

void GdiBlendCoverage(GdiDc& dc, const uint8_t* mask, int stride, int x, int y, int w, int h, COLORREF color) {
  GdiBitmap* bm = dc.Bitmap();
  if (!bm || !mask || w <= 0 || h <= 0) return;
  const GdiArea& area = dc.DrawArea();
  const uint32_t c = GdiXrgb(color);
  std::vector<std::pair<int, int>> spans;
  std::vector<uint32_t> row;
  for (int j = 0; j < h; ++j) {
    const uint8_t* m = mask + ptrdiff_t(j) * stride;
    GdiClipIntervals(area, y + j, x, x + w, spans);
    for (auto [a, b] : spans) {
      row.resize(size_t(b - a));
      bm->ReadRow(y + j, a, b - a, row.data());
      for (int px = a; px < b; ++px) {
        const uint32_t k = m[px - x];
        if (!k) continue;
        uint32_t& d = row[size_t(px - a)];
        uint32_t out = 0;
        for (int sh = 0; sh <= 16; sh += 8)
          out |= ((((c >> sh) & 0xFF) * k + ((d >> sh) & 0xFF) * (255 - k) + 127) / 255) << sh;
        d = out;
      }
      bm->WriteRow(y + j, a, b - a, row.data());
    }
  }
}
