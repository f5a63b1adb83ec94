#include "platform/gdi/GdiBlit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "platform/gdi/GdiColor.h"
#include "platform/gdi/GdiRaster.h"

namespace {

enum class BlendKind { Rop, Key, Alpha };

struct BlitJob {
  GdiDc* dst = nullptr;
  const GdiBitmap* src = nullptr;
  const GdiDc* srcDc = nullptr;
  // Destination parallelogram: P0 and the images of the source's x and y extents.
  GdiPointF p0{}, ex{}, ey{};
  // Source rectangle (left, top, signed width and height).
  int xs = 0, ys = 0, ws = 0, hs = 0;
  DWORD rop = SRCCOPY;
  const GdiBitmap* mask = nullptr;
  int xm = 0, ym = 0;
  BlendKind kind = BlendKind::Rop;
  uint32_t key = 0;
  BLENDFUNCTION bf{};
  bool halftone = false;
};

// A placement that is not a number (or infinite), as a world transform that
// is not one gives, places nothing: it is refused before any of it becomes a
// pixel position.
bool FinitePlacement(const BlitJob& j) {
  return std::isfinite(j.p0.x) && std::isfinite(j.p0.y) && std::isfinite(j.p0.x + j.ex.x + j.ey.x) &&
         std::isfinite(j.p0.y + j.ex.y + j.ey.y) && std::isfinite(j.ex.x - j.ey.x) && std::isfinite(j.ex.y - j.ey.y);
}

uint8_t RopByte(DWORD rop) { return static_cast<uint8_t>(rop >> 16); }
bool UsesSource(uint8_t r) { return ((r >> 2) ^ r) & 0x33; }

class Blitter {
 public:
  explicit Blitter(const BlitJob& j) : m_j(j), m_dbm(*j.dst->Bitmap()) {
    const GdiDcState& ds = j.dst->State();
    m_text = GdiXrgb(ds.textColor);
    m_bk = GdiXrgb(ds.bkColor);
    m_srcBk = j.srcDc ? GdiXrgb(j.srcDc->State().bkColor) : 0xFFFFFF;
    m_paint = GdiPaint::FromBrush(*j.dst, ds.brush.get(), m_dbm);
  }

  bool Run() {
    const double det = m_j.ex.x * m_j.ey.y - m_j.ex.y * m_j.ey.x;
    if (!FinitePlacement(m_j) || !std::isfinite(det)) return false;
    if (det == 0 || m_j.ws == 0 || m_j.hs == 0) return false;
    // Destination (x, y) to the fractions (a, b) of the source extents.
    m_ia = m_j.ey.y / det;
    m_ib = -m_j.ey.x / det;
    m_ic = -m_j.ex.y / det;
    m_id = m_j.ex.x / det;
    const GdiPointF c[4] = {m_j.p0, {m_j.p0.x + m_j.ex.x, m_j.p0.y + m_j.ex.y}, {m_j.p0.x + m_j.ey.x, m_j.p0.y + m_j.ey.y},
                            {m_j.p0.x + m_j.ex.x + m_j.ey.x, m_j.p0.y + m_j.ex.y + m_j.ey.y}};
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& p : c) {
      x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    const GdiArea& area = m_j.dst->DrawArea();
    const GdiBox box = area.Extents();
    const int bx0 = std::max(box.left, static_cast<int>(std::floor(std::max(x0, -1e9))));
    const int bx1 = std::min(box.right, static_cast<int>(std::ceil(std::min(x1, 1e9))));
    const int by0 = std::max(box.top, static_cast<int>(std::floor(std::max(y0, -1e9))));
    const int by1 = std::min(box.bottom, static_cast<int>(std::ceil(std::min(y1, 1e9))));
    if (bx0 >= bx1 || by0 >= by1) return true;
    std::vector<std::pair<int, int>> spans;
    std::vector<uint32_t> row(size_t(bx1 - bx0));
    if (IsPlainCopy()) {
      CopyRows(area, bx0, bx1, by0, by1);
      return true;
    }
    if (IsOneToOneBlend()) {
      BlendRows(area, bx0, bx1, by0, by1);
      return true;
    }
    uint32_t fill = 0;
    if (IsConstantFill(fill)) {
      FillRows(area, bx0, bx1, by0, by1, m_dbm.Encode(fill));
      return true;
    }
    for (int y = by0; y < by1; ++y) {
      GdiClipIntervals(area, y, bx0, bx1, spans);
      for (auto [a, b] : spans) {
        uint32_t* d = row.data();
        m_dbm.ReadRow(y, a, b - a, d);
        for (int x = a; x < b; ++x) Pixel(x, y, d[x - a]);
        m_dbm.WriteRow(y, a, b - a, d);
      }
    }
    return true;
  }

 private:
  // Source pixels map one to one onto destination pixels (no stretch,
  // mirroring or fractional placement).
  bool IsOneToOne() const {
    return m_j.src && m_j.ex.y == 0 && m_j.ey.x == 0 && m_j.ex.x == m_j.ws && m_j.ey.y == m_j.hs && m_j.ws > 0 &&
           m_j.hs > 0 && m_j.p0.x == std::floor(m_j.p0.x) && m_j.p0.y == std::floor(m_j.p0.y);
  }

  // A one-to-one copy without mask, mirroring or monochrome conversion: rows
  // move through the row reader and writer.
  bool IsPlainCopy() const {
    return IsOneToOne() && m_j.kind == BlendKind::Rop && !m_j.mask && RopByte(m_j.rop) == 0xCC &&
           m_j.src->IsMono() == m_dbm.IsMono();
  }

  // A one-to-one alpha blend between colour bitmaps: whole rows at a time,
  // pixel for pixel what Pixel computes.
  bool IsOneToOneBlend() const {
    return IsOneToOne() && m_j.kind == BlendKind::Alpha && !m_j.mask && !m_j.halftone && !m_j.src->IsMono() &&
           !m_dbm.IsMono();
  }

  void BlendRows(const GdiArea& area, int bx0, int bx1, int by0, int by1) {
    const int dx = m_j.xs - static_cast<int>(m_j.p0.x), dy = m_j.ys - static_cast<int>(m_j.p0.y);
    std::vector<std::pair<int, int>> spans;
    std::vector<uint32_t> row, from;
    for (int y = by0; y < by1; ++y) {
      const int sy = y + dy;
      GdiClipIntervals(area, y, bx0, bx1, spans);
      for (auto [a, b] : spans) {
        row.resize(size_t(b - a));
        m_dbm.ReadRow(y, a, b - a, row.data());
        // Pixels whose source is outside the source bitmap go back as read.
        const int ia = std::max(a, -dx), ib = std::min(b, m_j.src->Width() - dx);
        if (sy >= 0 && sy < m_j.src->Height() && ia < ib) {
          from.resize(size_t(ib - ia));
          m_j.src->ReadRow(sy, ia + dx, ib - ia, from.data());
          for (int x = ia; x < ib; ++x) {
            uint32_t alpha = 255;
            if (m_j.src->Bpp() == 32) alpha = m_j.src->GetPixel(x + dx, sy) >> 24;
            row[size_t(x - a)] = Blend(from[size_t(x - ia)], alpha, row[size_t(x - a)]);
          }
        }
        m_dbm.WriteRow(y, a, b - a, row.data());
      }
    }
  }

  // The alpha blend of a source colour (and its alpha byte) over a destination colour.
  uint32_t Blend(uint32_t s, uint32_t alpha, uint32_t d) const {
    const uint32_t ca = m_j.bf.SourceConstantAlpha;
    const bool perPixel = (m_j.bf.AlphaFormat & AC_SRC_ALPHA) && m_j.src->Bpp() == 32;
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
      const uint32_t sc = (s >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
      uint32_t v;
      if (perPixel) {
        const uint32_t sa = (alpha * ca + 127) / 255;
        v = (sc * ca + 127) / 255 + (dc * (255 - sa) + 127) / 255;
      } else {
        v = (sc * ca + dc * (255 - ca) + 127) / 255;
      }
      out |= std::min<uint32_t>(v, 255) << sh;
    }
    return out;
  }

  // A fill of whole pixels with one colour: no source or mask, an upright
  // rectangle of whole-pixel corners, and an operation whose result is one
  // value (pattern copy of a solid or null brush, whiteness, blackness).
  // `fill` is what Pixel would give every covered pixel.
  bool IsConstantFill(uint32_t& fill) const {
    if (m_j.src || m_j.mask || m_j.kind != BlendKind::Rop || m_j.ex.y != 0 || m_j.ey.x != 0 || !(m_j.ex.x > 0) ||
        !(m_j.ey.y > 0))
      return false;
    for (double v : {m_j.p0.x, m_j.p0.y, m_j.ex.x, m_j.ey.y})
      if (v != std::floor(v)) return false;
    switch (RopByte(m_j.rop)) {
      case 0xF0:
        if (!m_paint.bNone && !m_paint.bSolid) return false;
        fill = m_paint.bSolid ? m_paint.xrgb : 0;
        return true;
      case 0xFF: fill = 0xFFFFFF; return true;
      case 0x00: fill = 0; return true;
      default: return false;
    }
  }

  // The covered pixels of whole-pixel corners are the box's own.
  void FillRows(const GdiArea& area, int bx0, int bx1, int by0, int by1, uint32_t stored) {
    std::vector<std::pair<int, int>> spans;
    for (int y = by0; y < by1; ++y) {
      GdiClipIntervals(area, y, bx0, bx1, spans);
      for (auto [a, b] : spans) m_dbm.FillSpan(y, a, b, stored);
    }
  }

  void CopyRows(const GdiArea& area, int bx0, int bx1, int by0, int by1) {
    const int dx = m_j.xs - static_cast<int>(m_j.p0.x), dy = m_j.ys - static_cast<int>(m_j.p0.y);
    std::vector<std::pair<int, int>> spans;
    std::vector<uint32_t> row;
    for (int y = by0; y < by1; ++y) {
      const int sy = y + dy;
      if (sy < 0 || sy >= m_j.src->Height()) continue;
      GdiClipIntervals(area, y, bx0, bx1, spans);
      for (auto [a, b] : spans) {
        a = std::max(a, -dx);
        b = std::min(b, m_j.src->Width() - dx);
        if (a >= b) continue;
        if (m_dbm.CopyRowFrom(*m_j.src, sy, a + dx, y, a, b - a)) continue;
        row.resize(size_t(b - a));
        m_j.src->ReadRow(sy, a + dx, b - a, row.data());
        m_dbm.WriteRow(y, a, b - a, row.data());
      }
    }
  }

  // Source column and row of a destination pixel, false when it falls outside.
  bool SourceAt(double fx, double fy, int& sx, int& sy) const {
    const double dx = fx - m_j.p0.x, dy = fy - m_j.p0.y;
    const double a = m_ia * dx + m_ib * dy, b = m_ic * dx + m_id * dy;
    if (a < 0 || a >= 1 || b < 0 || b >= 1) return false;
    const int aw = std::abs(m_j.ws), ah = std::abs(m_j.hs);
    const int i = std::min(aw - 1, static_cast<int>(a * aw)), k = std::min(ah - 1, static_cast<int>(b * ah));
    sx = m_j.ws > 0 ? m_j.xs + i : m_j.xs - i;
    sy = m_j.hs > 0 ? m_j.ys + k : m_j.ys - k;
    return true;
  }

  bool InSource(int sx, int sy) const {
    return sx >= 0 && sy >= 0 && sx < m_j.src->Width() && sy < m_j.src->Height();
  }

  uint32_t SourceColour(int sx, int sy, uint32_t& alpha) const {
    const uint32_t stored = m_j.src->GetPixel(sx, sy);
    alpha = m_j.src->Bpp() == 32 ? stored >> 24 : 255;
    uint32_t v = m_j.src->Decode(stored);
    if (m_j.src->IsMono() && !m_dbm.IsMono()) v = v ? m_bk : m_text;
    if (m_dbm.IsMono() && !m_j.src->IsMono()) v = v == m_srcBk ? 0xFFFFFF : 0;
    return v;
  }

  // Halftone: the mean of the source pixels under the destination pixel.
  uint32_t Averaged(int x, int y, int sx, int sy) const {
    // The source columns under the pixel's left and right edges, and the rows under its top and bottom.
    int sx1 = sx, sy1 = sy, unused = 0;
    SourceAt(x + 1e-9, y + 0.5, sx, unused);
    SourceAt(x + 1 - 1e-9, y + 0.5, sx1, unused);
    SourceAt(x + 0.5, y + 1e-9, unused, sy);
    SourceAt(x + 0.5, y + 1 - 1e-9, unused, sy1);
    const int xa = std::max(0, std::min(sx, sx1)), xb = std::min(m_j.src->Width() - 1, std::max(sx, sx1));
    const int ya = std::max(0, std::min(sy, sy1)), yb = std::min(m_j.src->Height() - 1, std::max(sy, sy1));
    uint32_t r = 0, g = 0, b = 0, n = 0, al;
    for (int v = ya; v <= yb; ++v)
      for (int u = xa; u <= xb; ++u) {
        if (!InSource(u, v)) continue;
        const uint32_t c = SourceColour(u, v, al);
        r += (c >> 16) & 0xFF; g += (c >> 8) & 0xFF; b += c & 0xFF; ++n;
      }
    if (!n) return 0;
    return ((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n);
  }

  void Pixel(int x, int y, uint32_t& d) {
    uint8_t rop = RopByte(m_j.rop);
    int sx = 0, sy = 0;
    if (!SourceAt(x + 0.5, y + 0.5, sx, sy)) return;
    uint32_t s = 0, alpha = 255;
    if (m_j.src) {
      if (!InSource(sx, sy)) return;
      s = m_j.halftone ? Averaged(x, y, sx, sy) : SourceColour(sx, sy, alpha);
    }
    switch (m_j.kind) {
      case BlendKind::Key:
        if (s != m_j.key) d = s;
        return;
      case BlendKind::Alpha:
        d = Blend(s, alpha, d);
        return;
      case BlendKind::Rop: break;
    }
    if (m_j.mask) {
      const int mx = m_j.xm + (sx - (m_j.ws > 0 ? m_j.xs : m_j.xs + m_j.ws + 1));
      const int my = m_j.ym + (sy - (m_j.hs > 0 ? m_j.ys : m_j.ys + m_j.hs + 1));
      const bool bit = mx >= 0 && my >= 0 && mx < m_j.mask->Width() && my < m_j.mask->Height() &&
                       m_j.mask->Decode(m_j.mask->GetPixel(mx, my)) != 0;
      if (!bit) rop = static_cast<uint8_t>(m_j.rop >> 24);
    }
    uint32_t p = 0;
    m_paint.At(x, y, p);
    d = GdiRop3(rop, p, s, d);
  }

  const BlitJob& m_j;
  GdiBitmap& m_dbm;
  GdiPaint m_paint;
  uint32_t m_text, m_bk, m_srcBk;
  double m_ia = 0, m_ib = 0, m_ic = 0, m_id = 0;
};

// Places the destination rectangle through the world transform.
void PlaceDest(const GdiDc& dc, BlitJob& j, int x, int y, int w, int h) {
  const GdiPointF first = dc.Map(x, y), last = dc.Map(x + w, y + h);
  if (!std::isfinite(first.x) || !std::isfinite(first.y) || !std::isfinite(last.x) || !std::isfinite(last.y)) {
    // Kept as it is, for the blitter to refuse.
    j.p0 = first;
    j.ex = GdiPointF{last.x - first.x, 0};
    j.ey = GdiPointF{0, last.y - first.y};
    return;
  }
  if (dc.IsAxisAligned()) {
    const POINT a = dc.MapRounded(x, y), b = dc.MapRounded(x + w, y + h);
    // A negative extent mirrors: x + w + 1 .. x, so that (w - 1, -w) covers 0 .. w - 1.
    j.p0 = GdiPointF{double(a.x + (b.x < a.x)), double(a.y + (b.y < a.y))};
    j.ex = GdiPointF{double(b.x - a.x), 0};
    j.ey = GdiPointF{0, double(b.y - a.y)};
    return;
  }
  j.p0 = dc.Map(x, y);
  const GdiPointF px = dc.Map(x + w, y), py = dc.Map(x, y + h);
  j.ex = GdiPointF{px.x - j.p0.x, px.y - j.p0.y};
  j.ey = GdiPointF{py.x - j.p0.x, py.y - j.p0.y};
}

// Places the source rectangle through the source context's transform (scale and offset only).
void PlaceSource(const GdiDc& src, BlitJob& j, int x, int y, int w, int h) {
  const GdiPointF first = src.Map(x, y), last = src.Map(x + w, y + h);
  if (!std::isfinite(first.x) || !std::isfinite(first.y) || !std::isfinite(last.x) || !std::isfinite(last.y)) {
    // An empty source, which the blitter refuses.
    j.xs = j.ys = j.ws = j.hs = 0;
    return;
  }
  if (src.HasTransform() && src.IsAxisAligned()) {
    const POINT a = src.MapRounded(x, y), b = src.MapRounded(x + w, y + h);
    x = a.x; y = a.y; w = b.x - a.x; h = b.y - a.y;
  }
  // A negative extent counts back from x: the rectangle is x + w + 1 .. x, mirrored.
  j.xs = x;
  j.ys = y;
  j.ws = w;
  j.hs = h;
}

bool Drawable(HDC hdc) { return hdc && hdc->Bitmap(); }

std::atomic<GdiBlitTestHook> g_blitHook{nullptr};
std::atomic<void*> g_blitHookUser{nullptr};

// The test hook's answer for a job (true without a hook).
bool HookAllows(const BlitJob& j) {
  GdiBlitTestHook hook = g_blitHook.load(std::memory_order_acquire);
  if (!hook) return true;
  if (!FinitePlacement(j)) return false;
  const double w = std::abs(j.ex.x) + std::abs(j.ey.x), h = std::abs(j.ex.y) + std::abs(j.ey.y);
  const GdiBlitCall call{j.dst, const_cast<HDC>(j.srcDc), static_cast<int>(std::lround(w)),
                         static_cast<int>(std::lround(h))};
  return hook(call, g_blitHookUser.load(std::memory_order_acquire));
}

bool RunJob(BlitJob& j) {
  if (!Drawable(j.dst) || !HookAllows(j)) return false;
  // A blit within one picture reads from a copy, so that overlapping
  // rectangles move as a whole.
  std::unique_ptr<GdiBitmap> copy;
  if (j.src && j.src == j.dst->Bitmap()) {
    copy.reset(j.src->Clone());
    if (!copy) return false;
    j.src = copy.get();
  }
  return Blitter(j).Run();
}

}  // namespace

void GdiSetBlitTestHook(GdiBlitTestHook hook, void* user) {
  g_blitHookUser.store(user, std::memory_order_release);
  g_blitHook.store(hook, std::memory_order_release);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  if (!hdc) return FALSE;
  if (!hdc->Bitmap()) return TRUE;
  const uint8_t r = RopByte(rop);
  if (UsesSource(r)) return FALSE;
  BlitJob j;
  j.dst = hdc;
  j.rop = rop;
  PlaceDest(*hdc, j, x, y, w, h);
  j.ws = w ? w : 1;
  j.hs = h ? h : 1;
  return RunJob(j);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
  if (!hdcDest) return FALSE;
  if (!UsesSource(RopByte(rop))) return PatBlt(hdcDest, xDest, yDest, wDest, hDest, rop);
  if (!Drawable(hdcSrc)) return FALSE;
  if (!hdcDest->Bitmap()) return TRUE;
  BlitJob j;
  j.dst = hdcDest;
  j.src = hdcSrc->Bitmap();
  j.srcDc = hdcSrc;
  j.rop = rop & ~NOMIRRORBITMAP;
  j.halftone = hdcDest->State().stretchMode == HALFTONE;
  PlaceDest(*hdcDest, j, xDest, yDest, wDest, hDest);
  PlaceSource(*hdcSrc, j, xSrc, ySrc, wSrc, hSrc);
  return RunJob(j);
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL MaskBlt(HDC hdcDest, int xDest, int yDest, int width, int height, HDC hdcSrc, int xSrc, int ySrc, HBITMAP hbmMask,
             int xMask, int yMask, DWORD rop) {
  if (!hbmMask) return BitBlt(hdcDest, xDest, yDest, width, height, hdcSrc, xSrc, ySrc, rop & 0xFFFFFF);
  if (!hdcDest || hbmMask->Bpp() != 1) return FALSE;
  if (!hdcDest->Bitmap()) return TRUE;
  BlitJob j;
  j.dst = hdcDest;
  j.src = hdcSrc ? hdcSrc->Bitmap() : nullptr;
  j.srcDc = hdcSrc;
  if (!j.src && (UsesSource(RopByte(rop)) || UsesSource(static_cast<uint8_t>(rop >> 24)))) return FALSE;
  j.rop = rop;
  j.mask = hbmMask;
  j.xm = xMask;
  j.ym = yMask;
  PlaceDest(*hdcDest, j, xDest, yDest, width, height);
  if (hdcSrc) PlaceSource(*hdcSrc, j, xSrc, ySrc, width, height);
  else { j.xs = xSrc; j.ys = ySrc; j.ws = width; j.hs = height; }
  return RunJob(j);
}

BOOL PlgBlt(HDC hdcDest, const POINT* lpPoint, HDC hdcSrc, int xSrc, int ySrc, int width, int height, HBITMAP hbmMask,
            int xMask, int yMask) {
  if (!hdcDest || !lpPoint || !Drawable(hdcSrc)) return FALSE;
  if (!hdcDest->Bitmap()) return TRUE;
  if (hbmMask && hbmMask->Bpp() != 1) return FALSE;
  BlitJob j;
  j.dst = hdcDest;
  j.src = hdcSrc->Bitmap();
  j.srcDc = hdcSrc;
  j.rop = hbmMask ? MAKEROP4(SRCCOPY, 0x00AA0029) : SRCCOPY;
  j.mask = hbmMask;
  j.xm = xMask;
  j.ym = yMask;
  const GdiPointF a = hdcDest->Map(lpPoint[0].x, lpPoint[0].y), b = hdcDest->Map(lpPoint[1].x, lpPoint[1].y),
                  c = hdcDest->Map(lpPoint[2].x, lpPoint[2].y);
  j.p0 = a;
  j.ex = GdiPointF{b.x - a.x, b.y - a.y};
  j.ey = GdiPointF{c.x - a.x, c.y - a.y};
  PlaceSource(*hdcSrc, j, xSrc, ySrc, width, height);
  return RunJob(j);
}

BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                    int hSrc, UINT crTransparent) {
  if (!hdcDest || !Drawable(hdcSrc) || wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
  if (!hdcDest->Bitmap()) return TRUE;
  BlitJob j;
  j.dst = hdcDest;
  j.src = hdcSrc->Bitmap();
  j.srcDc = hdcSrc;
  j.kind = BlendKind::Key;
  j.key = GdiXrgb(crTransparent);
  PlaceDest(*hdcDest, j, xDest, yDest, wDest, hDest);
  PlaceSource(*hdcSrc, j, xSrc, ySrc, wSrc, hSrc);
  return RunJob(j);
}

BOOL AlphaBlend(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, BLENDFUNCTION ftn) {
  if (!hdcDest || !Drawable(hdcSrc) || ftn.BlendOp != AC_SRC_OVER) return FALSE;
  if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
  const GdiBitmap* s = hdcSrc->Bitmap();
  if (xSrc < 0 || ySrc < 0 || xSrc + wSrc > s->Width() || ySrc + hSrc > s->Height()) return FALSE;
  if (!hdcDest->Bitmap()) return TRUE;
  BlitJob j;
  j.dst = hdcDest;
  j.src = s;
  j.srcDc = hdcSrc;
  j.kind = BlendKind::Alpha;
  j.bf = ftn;
  PlaceDest(*hdcDest, j, xDest, yDest, wDest, hDest);
  PlaceSource(*hdcSrc, j, xSrc, ySrc, wSrc, hSrc);
  return RunJob(j);
}

namespace {

// The pixels of a packed DIB as a bitmap that does not own them.
std::unique_ptr<GdiBitmap> DibView(const void* bits, const BITMAPINFO* bmi, UINT usage) {
  GdiDibFormat fmt;
  if (!bits || !fmt.Parse(bmi, usage)) return nullptr;
  return std::unique_ptr<GdiBitmap>(GdiBitmap::View(fmt, bits));
}

}  // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
  if (!hdc) return 0;
  auto view = DibView(lpBits, lpbmi, iUsage);
  if (!view) return 0;
  if (!hdc->Bitmap()) return SrcHeight;
  BlitJob j;
  j.dst = hdc;
  j.src = view.get();
  j.rop = rop;
  j.halftone = hdc->State().stretchMode == HALFTONE;
  PlaceDest(*hdc, j, xDest, yDest, DestWidth, DestHeight);
  // Source rows count from the first stored row; turn them into rows from the top.
  j.xs = xSrc;
  j.ws = SrcWidth;
  j.hs = SrcHeight;
  j.ys = view->IsBottomUp() ? view->Height() - ySrc - SrcHeight : ySrc;
  if (view->IsBottomUp() && SrcHeight < 0) j.ys = view->Height() - ySrc;
  if (!HookAllows(j) || !Blitter(j).Run()) return 0;
  return std::abs(SrcHeight);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan, UINT cLines,
                      const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  if (!hdc || !lpbmi || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return 0;
  // The pixels hold a band of cLines stored rows starting at StartScan.
  GdiDibFormat fmt;
  if (!fmt.Parse(lpbmi, ColorUse)) return 0;
  if (StartScan >= UINT(fmt.nHeight)) return 0;
  cLines = std::min<UINT>(cLines, UINT(fmt.nHeight) - StartScan);
  fmt.nHeight = static_cast<int>(cLines);
  std::unique_ptr<GdiBitmap> view(GdiBitmap::View(fmt, lpvBits));
  if (!view) return 0;
  if (!hdc->Bitmap()) return static_cast<int>(cLines);
  BlitJob j;
  j.dst = hdc;
  j.src = view.get();
  const int sw = static_cast<int>(w), sh = static_cast<int>(h);
  PlaceDest(*hdc, j, xDest, yDest, sw, sh);
  j.xs = xSrc;
  j.ws = sw;
  j.hs = sh;
  // Rows of the band: stored row r of the whole DIB is band row r - StartScan.
  const int firstStored = ySrc - static_cast<int>(StartScan);
  j.ys = view->IsBottomUp() ? view->Height() - firstStored - sh : firstStored;
  if (!HookAllows(j) || !Blitter(j).Run()) return 0;
  return static_cast<int>(cLines);
}
