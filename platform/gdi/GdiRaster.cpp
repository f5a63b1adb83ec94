/*
 * Turns brushes into paints and writes them through a clip, row by row. GdiFillArea shows the
 * usual path: clip the area, build a GdiPaint for the target bitmap, then feed spans to a
 * GdiSpanWriter. The paint holds each colour both as XRGB, for raster operations, and already
 * encoded for the bitmap, for plain copies. Rows are cut against the banded rectangles of the
 * area, which both the writer and GdiClipIntervals find by binary search.
 */
#include "platform/gdi/GdiRaster.h"

#include <algorithm>

#include "platform/gdi/GdiColor.h"

namespace {

// The remainder is moved into 0..m-1 so tiles repeat unbroken left of and above their origin: -3 %
// 8 is -3, which becomes 5.
int Mod(int v, int m) {
  const int r = v % m;
  return r < 0 ? r + m : r;
}

}  // namespace

GdiPaint GdiPaint::Solid(const GdiBitmap& bm, uint32_t xrgb) {
  GdiPaint p;
  p.bNone = false;
  p.bSolid = true;
  p.xrgb = xrgb & 0xFFFFFF;
  p.stored = bm.Encode(p.xrgb);
  return p;
}

GdiPaint GdiPaint::FromBrush(const GdiDc& dc, const GdiBrush* brush, const GdiBitmap& bm) {
  GdiPaint p;
  if (!brush || brush->IsNull()) return p;
  const GdiDcState& s = dc.State();
  // This brush takes its colour from the device context, so it is tested before the style can lead
  // to the brush's own colour.
  if (brush == GetStockObject(DC_BRUSH)) return Solid(bm, GdiXrgb(s.dcBrushColor));
  if (brush->GetStyle() == BS_SOLID) return Solid(bm, GdiXrgb(brush->GetColor()));
  p.bNone = false;
  p.ox = s.brushOrg.x;
  p.oy = s.brushOrg.y;
  if (brush->GetStyle() == BS_HATCHED) {
    const uint8_t* rows = GdiBrush::HatchRows(brush->GetHatch());
    const uint32_t fg = GdiXrgb(brush->GetColor()), bg = GdiXrgb(s.bkColor);
    const bool opaque = s.bkMode == OPAQUE;
    p.tw = p.th = 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Bit 7 is the leftmost pixel of the row.
        const bool on = (rows[y] >> (7 - x)) & 1;
        p.tileXrgb.push_back(on ? fg : bg);
        p.tileOn.push_back(on || opaque ? 1 : 0);
      }
  } else {
    p.tw = brush->PatternWidth();
    p.th = brush->PatternHeight();
    if (p.tw <= 0 || p.th <= 0) return GdiPaint();
    const uint32_t fg = GdiXrgb(s.textColor), bg = GdiXrgb(s.bkColor);
    // In a mono pattern a zero takes the text colour and a nonzero value the background colour.
    for (uint32_t v : brush->Pattern()) p.tileXrgb.push_back(brush->IsMonoPattern() ? (v ? bg : fg) : v);
    p.tileOn.assign(p.tileXrgb.size(), 1);
  }
  for (uint32_t v : p.tileXrgb) p.tileStored.push_back(bm.Encode(v));
  return p;
}

bool GdiPaint::At(int x, int y, uint32_t& out) const {
  if (bNone) return false;
  if (bSolid) {
    out = xrgb;
    return true;
  }
  const size_t i = size_t(Mod(y - oy, th)) * size_t(tw) + size_t(Mod(x - ox, tw));
  out = tileXrgb[i];
  return tileOn[i] != 0;
}

uint32_t GdiRop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x5A: return p ^ d;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x33: return ~s & 0xFFFFFF;
    default: break;
  }
  // Bit i of the operation byte is the result for pattern, source and
  // destination bits (i >> 2, (i >> 1) & 1, i & 1).
  uint32_t r = 0;
  // For 0xC0 only bits 6 and 7 are set, giving (p & s & ~d) | (p & s & d), which is p & s. The
  // complements also set the top byte, hence the final mask.
  for (int i = 0; i < 8; ++i) {
    if (!((rop >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

// The area and the paint are kept by reference and m_rects points into the area, so both must
// outlive the writer and the area must not change meanwhile.
GdiSpanWriter::GdiSpanWriter(GdiBitmap& bm, const GdiArea& area, const GdiPaint& paint, uint8_t rop3)
    : m_bm(bm), m_area(area), m_paint(paint), m_rop(rop3) {
  m_box = area.Extents();
  m_rects = area.Rects(m_nRects);
}

void GdiSpanWriter::Span(int y, int x0, int x1) {
  if (y < m_box.top || y >= m_box.bottom) return;
  x0 = std::max(x0, m_box.left);
  x1 = std::min(x1, m_box.right);
  if (x0 >= x1) return;
  // A single rectangle equals the bounding box, so the span is already fully clipped.
  if (m_nRects == 1) {
    if (m_rop == 0xF0 && m_paint.bSolid) m_bm.FillSpan(y, x0, x1, m_paint.stored);
    else Write(y, x0, x1);
    return;
  }
  // Find the band holding row y, then cut the span by its rectangles.
  const pixman_box32_t* first = std::partition_point(m_rects, m_rects + m_nRects, [y](const pixman_box32_t& b) { return b.y2 <= y; });
  for (const pixman_box32_t* b = first; b < m_rects + m_nRects && b->y1 <= y; ++b) {
    if (b->x2 <= x0) continue;
    // Rectangles within a band run left to right, so none after this one can touch the span.
    if (b->x1 >= x1) break;
    Write(y, std::max<int>(x0, b->x1), std::min<int>(x1, b->x2));
  }
}

void GdiSpanWriter::Write(int y, int x0, int x1) {
  if (m_paint.bNone && m_rop == 0xF0) return;
  if (m_rop == 0xF0) {
    if (m_paint.bSolid) {
      m_bm.FillSpan(y, x0, x1, m_paint.stored);
      return;
    }
    const int ty = Mod(y - m_paint.oy, m_paint.th);
    const size_t rowAt = size_t(ty) * size_t(m_paint.tw);
    int tx = Mod(x0 - m_paint.ox, m_paint.tw);
    for (int x = x0; x < x1; ++x) {
      if (m_paint.tileOn[rowAt + size_t(tx)]) m_bm.PutPixel(x, y, m_paint.tileStored[rowAt + size_t(tx)]);
      if (++tx == m_paint.tw) tx = 0;
    }
    return;
  }
  const int n = x1 - x0;
  m_row.resize(size_t(n));
  m_bm.ReadRow(y, x0, n, m_row.data());
  for (int i = 0; i < n; ++i) {
    uint32_t p = 0;
    // A transparent hatch gap keeps its pixel, but a paint of none still runs the operation with p
    // as 0, so 0x55 inverts the target even without a brush.
    if (!m_paint.At(x0 + i, y, p) && !m_paint.bNone) continue;
    m_row[size_t(i)] = GdiRop3(m_rop, p, 0, m_row[size_t(i)]);
  }
  m_bm.WriteRow(y, x0, n, m_row.data());
}

void GdiClipIntervals(const GdiArea& area, int y, int x0, int x1, std::vector<std::pair<int, int>>& out) {
  out.clear();
  int n = 0;
  const pixman_box32_t* r = area.Rects(n);
  const pixman_box32_t* first = std::partition_point(r, r + n, [y](const pixman_box32_t& b) { return b.y2 <= y; });
  for (const pixman_box32_t* b = first; b < r + n && b->y1 <= y; ++b) {
    const int a = std::max<int>(x0, b->x1), c = std::min<int>(x1, b->x2);
    if (a < c) out.emplace_back(a, c);
  }
}

void GdiFillArea(GdiDc& dc, const GdiArea& area, const GdiBrush* brush) {
  GdiBitmap* bm = dc.Bitmap();
  if (!bm || !brush || brush->IsNull()) return;
  GdiArea clipped = area;
  clipped.Intersect(dc.DrawArea());
  // The paint needs a name because the writer only refers to it.
  const GdiPaint paint = GdiPaint::FromBrush(dc, brush, *bm);
  GdiSpanWriter w(*bm, clipped, paint);
  int n = 0;
  const pixman_box32_t* r = clipped.Rects(n);
  for (int i = 0; i < n; ++i)
    for (int y = r[i].y1; y < r[i].y2; ++y) w.Span(y, r[i].x1, r[i].x2);
}
