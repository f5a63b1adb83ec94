/*
 * Turns line segments into bitmap pixels. Segment works out which steps of a line can fall inside
 * the clip box, Draw picks the loop that suits the pixel depth, clip and dashing, and Run walks
 * the pixels. The dash position is kept in the object and runs on between segments, so steps that
 * are cut away must still go through Advance. The bitmap and the clip area are held by reference
 * and must outlive the rasteriser.
 */
#include "platform/gdi/GdiLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

GdiLineRaster::GdiLineRaster(GdiBitmap& bm, const GdiArea& area, uint32_t fg, const std::vector<int>& dashes,
                             bool bOpaqueGaps, uint32_t bg)
    : m_bm(bm), m_area(area), m_fg(bm.Encode(fg)), m_bg(bm.Encode(bg)), m_bOpaqueGaps(bOpaqueGaps) {
  m_box = area.Extents();
  m_bSingleRect = area.Kind() == SIMPLEREGION;
  for (int d : dashes) {
    m_dashes.push_back(std::max(d, 0));
    m_nPattern += std::max(d, 0);
  }
  // Lengths that add up to zero count as a solid line. This also guarantees that the loops which
  // skip zero-length entries come to an end.
  if (m_nPattern == 0) m_dashes.clear();
  ResetDash();
}

void GdiLineRaster::ResetDash() {
  m_nDash = 0;
  m_nLeft = m_dashes.empty() ? 0 : m_dashes[0];
  // Whenever there is a pattern, m_nLeft stays above zero between calls: Run lowers it before
  // testing for zero and would otherwise step past the end of the entry.
  while (!m_dashes.empty() && m_nLeft == 0) {
    m_nDash = (m_nDash + 1) % m_dashes.size();
    m_nLeft = m_dashes[m_nDash];
  }
}

// Whole patterns change nothing, so only the remainder is walked. With dashes 3, 1 at their start,
// n = 7 leaves 3, which uses up the dash and stops at the gap with 1 left.
void GdiLineRaster::Advance(int64_t n) {
  if (m_dashes.empty() || n <= 0) return;
  n %= m_nPattern;
  while (n >= m_nLeft) {
    n -= m_nLeft;
    do {
      m_nDash = (m_nDash + 1) % m_dashes.size();
      m_nLeft = m_dashes[m_nDash];
    } while (m_nLeft == 0);
  }
  m_nLeft -= static_cast<int>(n);
}

void GdiLineRaster::Plot(int x, int y, uint32_t v) { m_bm.PutPixel(x, y, v); }

namespace {

inline void Put32(uint8_t* row, int x, uint32_t v) { reinterpret_cast<uint32_t*>(row)[x] = v; }
inline void Put24(uint8_t* row, int x, uint32_t v) {
  uint8_t* p = row + 3 * x;
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}

}  // namespace

// Pixels i in [iFrom, iTo) of the line from (x0, y0) to (x1, y1): pixel i is
// i steps along the major axis, with the minor offset i * minor / major
// rounded to nearest, halves toward the start.
template <int Bpp, int Clip, bool Dashed>
void GdiLineRaster::Run(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t iFrom, int64_t iTo) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const int sMaj = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int sMin = (xMajor ? dy : dx) < 0 ? -1 : 1;
  // Minor offset m and error term e of pixel iFrom: (2 iFrom minor + major - 1)
  // divided by 2 major. Pixel 0 needs no division; coordinates span 33 bits,
  // so a far start may need a 128-bit product.
  int64_t m = 0, e = major - 1;
  if (iFrom > 0) {
    // Within these limits the product stays below 2^62, so 64 bits hold it.
    if (iFrom < (int64_t(1) << 30) && minor < (int64_t(1) << 31)) {
      const int64_t num = 2 * iFrom * minor + major - 1;
      m = num / (2 * major);
      e = num % (2 * major);
    } else {
      const __int128 num = __int128(2) * iFrom * minor + major - 1;
      m = static_cast<int64_t>(num / (2 * major));
      e = static_cast<int64_t>(num % (2 * major));
    }
  }
  const int64_t twoMajor = 2 * major, twoMinor = 2 * minor;
  int64_t a = (xMajor ? x0 : y0) + sMaj * iFrom;
  const int64_t b0 = xMajor ? y0 : x0;
  // Rows of a bottom-up bitmap run backwards in memory, so going from y to y + 1 is a negative
  // step from row 0.
  const int stride = m_bm.IsBottomUp() ? -m_bm.Stride() : m_bm.Stride();
  uint8_t* row0 = m_bm.Row(0);
  for (int64_t i = iFrom; i < iTo; ++i) {
    bool on = true;
    if constexpr (Dashed) {
      // Even entries draw, odd ones are gaps. The count moves on for clipped pixels too, which
      // keeps the dashes in place along the line.
      on = (m_nDash & 1) == 0;
      if (--m_nLeft == 0) {
        do {
          m_nDash = m_nDash + 1 == m_dashes.size() ? 0 : m_nDash + 1;
          m_nLeft = m_dashes[m_nDash];
        } while (m_nLeft == 0);
      }
    }
    if (on || m_bOpaqueGaps) {
      const int64_t bmin = b0 + sMin * m;
      const int x = static_cast<int>(xMajor ? a : bmin), y = static_cast<int>(xMajor ? bmin : a);
      bool inside = true;
      if constexpr (Clip >= 1) inside = x >= m_box.left && x < m_box.right && y >= m_box.top && y < m_box.bottom;
      // The box is tested first, so the region is searched only for pixels within its extents.
      if constexpr (Clip == 2) inside = inside && m_area.Contains(x, y);
      if (inside) {
        const uint32_t v = on ? m_fg : m_bg;
        if constexpr (Bpp == 32)
          Put32(row0 + ptrdiff_t(y) * stride, x, v);
        else if constexpr (Bpp == 24)
          Put24(row0 + ptrdiff_t(y) * stride, x, v);
        else
          Plot(x, y, v);
      }
    }
    a += sMaj;
    // From (0, 0) to (4, 2), e starts at 3 and grows by 4 against a limit of 8: the pixels get m =
    // 0, 0, 1, 1, so the halfway steps 1 and 3 stay on the side of the start.
    e += twoMinor;
    if (e >= twoMajor) {
      ++m;
      e -= twoMajor;
    }
  }
}

void GdiLineRaster::Segment(POINT pa, POINT pb) {
  const int64_t x0 = pa.x, y0 = pa.y, x1 = pb.x, y1 = pb.y;
  const int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
  const int64_t n = std::max(adx, ady);
  // With an empty clip box nothing is drawn, but the pattern still moves on by the length of the
  // segment.
  if (n == 0 || m_box.right <= m_box.left) {
    Advance(n);
    return;
  }
  // 0 stands for the other depths, whose pixels are written one by one through Plot.
  const int bpp = m_bm.Bpp() == 32 ? 32 : m_bm.Bpp() == 24 ? 24 : 0;
  // Whether every pixel is inside a single clip rectangle (the usual case).
  const int64_t ex0 = std::min(x0, x1), ex1 = std::max(x0, x1), ey0 = std::min(y0, y1), ey1 = std::max(y0, y1);
  if (m_bSingleRect && ex0 >= m_box.left && ex1 < m_box.right && ey0 >= m_box.top && ey1 < m_box.bottom) {
    Draw(bpp, 0, x0, y0, x1, y1, 0, n);
    return;
  }
  // Keep only the steps whose major coordinate lies within the clip box (a
  // pixel of margin on the minor axis is left to the per-pixel test).
  const bool xMajor = adx >= ady;
  const int64_t a0 = xMajor ? x0 : y0, a1 = xMajor ? x1 : y1;
  const int64_t lo = xMajor ? m_box.left : m_box.top, hi = (xMajor ? m_box.right : m_box.bottom) - 1;
  int64_t iFrom, iTo;
  if (a1 > a0) {
    iFrom = std::max<int64_t>(0, lo - a0);
    iTo = std::min<int64_t>(n, hi - a0 + 1);
  } else {
    // Running left from x = 10 to 0 in a box covering 2 to 7, iFrom is 3 (x = 7) and iTo is 9, so
    // the last step drawn is 8 (x = 2).
    iFrom = std::max<int64_t>(0, a0 - hi);
    iTo = std::min<int64_t>(n, a0 - lo + 1);
  }
  // And those whose minor coordinate can fall inside.
  const int64_t b0 = xMajor ? y0 : x0, b1 = xMajor ? y1 : x1;
  const int64_t blo = xMajor ? m_box.top : m_box.left, bhi = (xMajor ? m_box.bottom : m_box.right) - 1;
  if (b1 != b0) {
    // The window is one minor unit wider on both sides, so rounding can't lose a visible pixel.
    // For (0, 0) to (100, 10) and rows 4 to 5, per is 10 and steps 30 to 60 are kept, while rows 4
    // and 5 really take steps 36 to 55.
    const double per = double(n) / double(b1 - b0);  // steps per minor unit, signed
    double t0 = (double(blo) - 1 - double(b0)) * per, t1 = (double(bhi) + 1 - double(b0)) * per;
    if (t0 > t1) std::swap(t0, t1);
    iFrom = std::max<int64_t>(iFrom, static_cast<int64_t>(std::max(std::floor(t0), -1.0)));
    iTo = std::min<int64_t>(iTo, static_cast<int64_t>(std::min(std::ceil(t1), double(n))) + 1);
  } else if (b0 < blo || b0 > bhi) {
    iTo = iFrom;
  }
  iFrom = std::max<int64_t>(iFrom, 0);
  iTo = std::min<int64_t>(iTo, n);
  if (iTo <= iFrom) {
    Advance(n);
    return;
  }
  // Run uses up the pattern for the steps it walks, so these three calls together move it on by
  // exactly n, as if the segment had been drawn whole.
  Advance(iFrom);
  Draw(bpp, m_bSingleRect ? 1 : 2, x0, y0, x1, y1, iFrom, iTo);
  Advance(n - iTo);
}

// Depth, clip kind and dashing are settled once per call instead of once per pixel. A depth or
// clip value without a KVT_RUN entry draws nothing.
void GdiLineRaster::Draw(int bpp, int clip, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t iFrom,
                         int64_t iTo) {
  const bool dashed = !m_dashes.empty();
#define KVT_RUN(B, C)                                \
  if (bpp == B && clip == C) {                       \
    if (dashed)                                      \
      Run<B, C, true>(x0, y0, x1, y1, iFrom, iTo);   \
    else                                             \
      Run<B, C, false>(x0, y0, x1, y1, iFrom, iTo);  \
    return;                                          \
  }
  KVT_RUN(32, 0) KVT_RUN(32, 1) KVT_RUN(32, 2) KVT_RUN(24, 0) KVT_RUN(24, 1) KVT_RUN(24, 2)
  KVT_RUN(0, 0) KVT_RUN(0, 1) KVT_RUN(0, 2)
#undef KVT_RUN
}

// Each segment leaves out its end point, which the next one draws as its start, so a corner isn't
// plotted twice by its two segments. The dash pattern goes on from where it stands; ResetDash
// starts it afresh.
void GdiLineRaster::Polyline(const POINT* p, size_t n, bool bClose) {
  if (!p || n < 2) return;
  for (size_t i = 0; i + 1 < n; ++i) Segment(p[i], p[i + 1]);
  if (bClose) Segment(p[n - 1], p[0]);
}
