#include <cairo.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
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

constexpr double kMiterLimit = 10.0;

double StrokeWidth(const GdiPen& pen, double scale) {
  const double w = pen.GetWidth() * scale;
  return std::isfinite(w) ? std::clamp(w, 1.0, kGdiMaxStrokeWidth) : 1.0;
}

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
  GdiStrokeGeometric(dc, *pen, figs, GdiTransformScale(dc));
}

double GdiTransformScale(const GdiDc& dc) {
  const XFORM& x = dc.State().xform;
  return std::sqrt(std::fabs(double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21));
}

std::vector<GdiStrokeRun> GdiClipFiguresForStroke(const GdiFigures& figs, const GdiBox& box, double margin) {
  const double l = box.left - margin, t = box.top - margin, r = box.right + margin, b = box.bottom + margin;
  auto inside = [&](const GdiPointF& p) { return p.x >= l && p.x <= r && p.y >= t && p.y <= b; };
  std::vector<GdiStrokeRun> runs;
  for (const auto& f : figs) {
    if (f.pts.empty()) continue;
    if (std::all_of(f.pts.begin(), f.pts.end(), inside)) {
      runs.push_back(GdiStrokeRun{f.pts, f.closed, 0.0});
      continue;
    }
    const size_t n = f.pts.size();
    const size_t segs = f.closed ? n : n - 1;
    double along = 0.0;
    bool open = false;  // the last run goes on at the next segment's start
    for (size_t i = 0; i < segs; ++i) {
      const GdiPointF a = f.pts[i], c = f.pts[(i + 1) % n];
      const double dx = c.x - a.x, dy = c.y - a.y;
      const double len = std::hypot(dx, dy);
      // Liang-Barsky: the part of the segment inside the grown box.
      double t0 = 0.0, t1 = 1.0;
      bool visible = std::isfinite(len);
      const double pq[4][2] = {{-dx, a.x - l}, {dx, r - a.x}, {-dy, a.y - t}, {dy, b - a.y}};
      for (int k = 0; k < 4 && visible; ++k) {
        const double pk = pq[k][0], qk = pq[k][1];
        if (pk == 0) {
          if (qk < 0) visible = false;
        } else {
          const double u = qk / pk;
          if (pk < 0) {
            if (u > t1) visible = false; else t0 = std::max(t0, u);
          } else {
            if (u < t0) visible = false; else t1 = std::min(t1, u);
          }
        }
      }
      if (visible) {
        const GdiPointF p0{a.x + t0 * dx, a.y + t0 * dy}, p1{a.x + t1 * dx, a.y + t1 * dy};
        if (!open || t0 > 0) {
          runs.push_back(GdiStrokeRun{{p0}, false, along + t0 * len});
        }
        runs.back().pts.push_back(p1);
        open = t1 >= 1.0;
      } else {
        open = false;
      }
      if (std::isfinite(len)) along += len;
    }
  }
  return runs;
}

double GdiStrokeReach(const GdiFigures& figs, bool bMiter, double miterLimit) {
  constexpr double kCapReach = 1.5;  // a square cap's corner lies sqrt(2) half widths out
  if (!bMiter || !(miterLimit > kCapReach)) return kCapReach;
  // A miter at a turn by phi is 1 / cos(phi / 2) half widths long; past the
  // limit (a little slack for rounding) the corner is bevelled instead.
  const double limit = miterLimit * 1.01;
  double reach = kCapReach;
  for (const auto& f : figs) {
    const size_t n = f.pts.size();
    const size_t corners = f.closed ? n + 1 : n;
    double ux = 0, uy = 0;  // the last direction, 0 before the first segment
    for (size_t i = 1; i < corners && reach < limit; ++i) {
      const GdiPointF& a = f.pts[(i - 1) % n];
      const GdiPointF& b = f.pts[i % n];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double len = std::hypot(dx, dy);
      if (!(len > 0) || !std::isfinite(len)) continue;
      const double vx = dx / len, vy = dy / len;
      if (ux != 0 || uy != 0) {
        const double half = (1 + ux * vx + uy * vy) / 2;  // cos(phi / 2) squared
        const double miter = half > 0 ? 1 / std::sqrt(half) : HUGE_VAL;
        if (miter <= limit) reach = std::max(reach, miter);
      }
      ux = vx, uy = vy;
    }
    if (f.closed && n > 2 && reach < limit) {
      // The closing corner: the last direction into the first one.
      for (size_t i = 1; i < n; ++i) {
        const double dx = f.pts[i].x - f.pts[0].x, dy = f.pts[i].y - f.pts[0].y;
        const double len = std::hypot(dx, dy);
        if (!(len > 0) || !std::isfinite(len)) continue;
        const double half = (1 + (ux * dx + uy * dy) / len) / 2;
        const double miter = half > 0 ? 1 / std::sqrt(half) : HUGE_VAL;
        if (miter <= limit) reach = std::max(reach, miter);
        break;
      }
    }
  }
  return std::min(reach, limit);
}

namespace {

// Sets the pen's stroke parameters on a cairo context; answers whether the
// pen is dashed.
bool SetUpPen(cairo_t* cr, const GdiPen& pen, double scale, std::vector<double>& dashes) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, StrokeWidth(pen, scale));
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
  cairo_set_miter_limit(cr, kMiterLimit);
  dashes = pen.GeometricDashes();
  bool anyDash = false;
  for (double& d : dashes) {
    d *= scale;
    anyDash = anyDash || d > 0;
  }
  if (!anyDash) dashes.clear();
  return anyDash;
}

void AddRun(cairo_t* cr, const GdiStrokeRun& run) {
  cairo_new_sub_path(cr);
  for (const GdiPointF& p : run.pts) cairo_line_to(cr, p.x, p.y);
  if (run.closed) cairo_close_path(cr);
}

// Strokes the runs: undashed all in one path, dashed one by one, each with
// the dash phase of its start.
void StrokeRuns(cairo_t* cr, const std::vector<GdiStrokeRun>& runs, const std::vector<double>& dashes) {
  if (dashes.empty()) {
    for (const GdiStrokeRun& run : runs) AddRun(cr, run);
    cairo_stroke(cr);
    return;
  }
  for (const GdiStrokeRun& run : runs) {
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), run.offset);
    AddRun(cr, run);
    cairo_stroke(cr);
  }
}

}  // namespace

void GdiStrokeGeometric(GdiDc& dc, const GdiPen& pen, const GdiFigures& figs, double scale) {
  GdiBitmap* bm = dc.Bitmap();
  if (!bm) return;
  GdiBox box = dc.DrawArea().Extents();
  if (box.right <= box.left || box.bottom <= box.top) return;
  // Only what can reach the drawing area is stroked: as far as the pen's
  // caps and the joins of these figures reach.
  const bool bMiter = pen.GetType() == OBJ_EXTPEN && (pen.GetStyle() & PS_JOIN_MASK) == PS_JOIN_MITER;
  const double margin = StrokeWidth(pen, scale) * GdiStrokeReach(figs, bMiter, kMiterLimit) / 2 + 2.0;
  const std::vector<GdiStrokeRun> runs = GdiClipFiguresForStroke(figs, box, margin);
  if (runs.empty()) return;
  // The mask covers the runs grown by what the stroke reaches beyond them.
  // Measuring the stroke itself would cost as much as drawing it without the
  // picture's bounds: millions of dashes for a fine dash on a wide pen.
  double ex0 = HUGE_VAL, ey0 = HUGE_VAL, ex1 = -HUGE_VAL, ey1 = -HUGE_VAL;
  for (const GdiStrokeRun& run : runs)
    for (const GdiPointF& p : run.pts) {
      ex0 = std::min(ex0, p.x), ey0 = std::min(ey0, p.y);
      ex1 = std::max(ex1, p.x), ey1 = std::max(ey1, p.y);
    }
  if (!(ex1 >= ex0 && ey1 >= ey0)) return;
  box.left = std::max(box.left, static_cast<int>(std::floor(std::max(ex0 - margin, -1.0e9))) - 1);
  box.top = std::max(box.top, static_cast<int>(std::floor(std::max(ey0 - margin, -1.0e9))) - 1);
  box.right = std::min(box.right, static_cast<int>(std::ceil(std::min(ex1 + margin, 1.0e9))) + 1);
  box.bottom = std::min(box.bottom, static_cast<int>(std::ceil(std::min(ey1 + margin, 1.0e9))) + 1);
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
  std::vector<double> dashes;
  SetUpPen(cr, pen, scale, dashes);
  StrokeRuns(cr, runs, dashes);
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

namespace {

// One channel of colour c over d by coverage k: (c k + d (255 - k) + 127) / 255.
uint32_t BlendPixel(uint32_t c, uint32_t d, uint32_t k) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8)
    out |= ((((c >> sh) & 0xFF) * k + ((d >> sh) & 0xFF) * (255 - k) + 127) / 255) << sh;
  return out;
}

// The blend of a span in place on 32-bit pixels of the plain layout, as
// reading the row, blending and writing it back gives: the fourth byte of
// every pixel of the span comes back zero, covered or not. Coverage 0 gives
// the pixel and 255 the colour by the same rounding, so four pixels a step
// take one formula; x / 255 for x below 65280 is (x + 1 + (x >> 8)) >> 8.
void BlendSpan32(uint32_t* d, const uint8_t* m, int n, uint32_t c) {
  int i = 0;
#if defined(__x86_64__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(c)), zero);
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 4 <= n; i += 4) {
    uint32_t k4;
    std::memcpy(&k4, m + i, 4);
    if (!k4) {
      for (int q = 0; q < 4; ++q) d[i + q] &= 0x00FFFFFF;
      continue;
    }
    __m128i kb = _mm_cvtsi32_si128(int(k4));
    kb = _mm_unpacklo_epi8(kb, kb);
    kb = _mm_unpacklo_epi16(kb, kb);  // each coverage four times
    const __m128i klo = _mm_unpacklo_epi8(kb, zero), khi = _mm_unpackhi_epi8(kb, zero);
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i dlo = _mm_unpacklo_epi8(px, zero), dhi = _mm_unpackhi_epi8(px, zero);
    auto blend = [&](__m128i dd, __m128i k) {
      __m128i v = _mm_add_epi16(_mm_mullo_epi16(c16, k), _mm_mullo_epi16(dd, _mm_sub_epi16(full, k)));
      v = _mm_add_epi16(v, half);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
    };
    const __m128i out = _mm_and_si128(_mm_packus_epi16(blend(dlo, klo), blend(dhi, khi)), colour);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
#endif
  for (; i < n; ++i) d[i] = m[i] ? BlendPixel(c, d[i] & 0x00FFFFFF, m[i]) : d[i] & 0x00FFFFFF;
}

}  // namespace

void GdiBlendCoverage(GdiDc& dc, const uint8_t* mask, int stride, int x, int y, int w, int h, COLORREF color) {
  GdiBitmap* bm = dc.Bitmap();
  if (!bm || !mask || w <= 0 || h <= 0) return;
  const GdiArea& area = dc.DrawArea();
  const uint32_t c = GdiXrgb(color);
  const DWORD* masks = bm->Masks();
  const bool plain32 = bm->Bpp() == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
  std::vector<std::pair<int, int>> spans;
  std::vector<uint32_t> row;
  for (int j = 0; j < h; ++j) {
    const uint8_t* m = mask + ptrdiff_t(j) * stride;
    // Only the part of the row between its first and last covered pixel is read and written.
    int first = 0, last = w;
    // Glyph masks are mostly empty: eight bytes are looked at a step.
    uint64_t word = 0;
    while (first + 8 <= w && (std::memcpy(&word, m + first, 8), word == 0)) first += 8;
    while (first < w && !m[first]) ++first;
    if (first == w) continue;
    while (last - 8 > first && (std::memcpy(&word, m + last - 8, 8), word == 0)) last -= 8;
    while (!m[last - 1]) --last;
    GdiClipIntervals(area, y + j, x + first, x + last, spans);
    for (auto [a, b] : spans) {
      if (plain32) {
        BlendSpan32(reinterpret_cast<uint32_t*>(bm->Row(y + j)) + a, m + (a - x), b - a, c);
        continue;
      }
      row.resize(size_t(b - a));
      bm->ReadRow(y + j, a, b - a, row.data());
      for (int px = a; px < b; ++px) {
        const uint32_t k = m[px - x];
        if (!k) continue;
        uint32_t& d = row[size_t(px - a)];
        if (k == 255) {
          d = c;  // (255 c + 127) / 255 is c
          continue;
        }
        d = BlendPixel(c, d, k);
      }
      bm->WriteRow(y + j, a, b - a, row.data());
    }
  }
}
