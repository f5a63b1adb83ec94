#include "platform/gdiplus/GdipPolygonCover.h"

#include <algorithm>
#include <bit>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Gdiplus {

namespace {

constexpr int kGridX = 256;  // samples across a pixel: cairo's fixed point
constexpr int kGridY = 15;   // sample rows down a pixel

// An area of the grid (2 * 256 * 15 a pixel) as 8-bit coverage.
inline uint8_t Alpha(int16_t c) { return uint8_t((int(c) * 17 + 256) >> 9); }

// Pixels [d, e) over which src is laid by a coverage, each channel rounded
// as pixman rounds it.
inline void LerpRun(uint32_t* d, uint32_t* e, uint32_t src, uint8_t a) {
#if defined(__SSE2__)
  // Each channel in 16 bits: src's share the same for every pixel.
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x7f);
  auto share = [&](__m128i v, __m128i by) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(v, by), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  const __m128i srcShare = share(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(src)), zero), _mm_set1_epi16(a));
  const __m128i na = _mm_set1_epi16(uint8_t(~a));
  for (; d < e; ++d) {
    const __m128i t = _mm_add_epi16(share(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(*d)), zero), na), srcShare);
    *d = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(t, t)));
  }
#else
  auto mul8x2 = [](uint32_t v, uint8_t b) {
    const uint32_t t = (v & 0x00ff00ff) * b + 0x007f007f;
    return ((t + ((t >> 8) & 0x00ff00ff)) >> 8) & 0x00ff00ff;
  };
  auto add8x2 = [](uint32_t v, uint32_t w) {
    uint32_t t = v + w;
    t |= 0x01000100 - ((t >> 8) & 0x00ff00ff);
    return t & 0x00ff00ff;
  };
  const uint8_t na = uint8_t(~a);
  for (; d < e; ++d)
    *d = add8x2(mul8x2(src, a), mul8x2(*d, na)) | (add8x2(mul8x2(src >> 8, a), mul8x2(*d >> 8, na)) << 8);
#endif
}

// 64-bit products and sums that wrap (as cairo's own do on the edges far
// outside the picture) rather than overflow.
inline int64_t MulW(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int64_t AddW(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t SubW(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }

inline int16_t Add16(int16_t v, int d) { return int16_t(uint16_t(uint16_t(v) + uint16_t(d))); }

// A quotient and remainder against dy brought back to a remainder in [0, dy)
// (from within one dy of it).
inline void Normalise(int32_t& q, int64_t& r, int64_t dy) {
  if (r < 0) {
    --q;
    r += dy;
  } else if (r >= dy) {
    ++q;
    r -= dy;
  }
}

}  // namespace

namespace {

using Edge = GdipPolygonCover::Edge;
using Active = GdipPolygonCover::Active;

// Merges two runs sorted by cell as cairo merges them: ties go to the run
// being taken from. put(e): into the result.
template <class Put>
void MergeRuns(const Active* a, size_t na, const Active* b, size_t nb, Put put) {
  size_t i = 0, j = 0;
  if (na == 0 || nb == 0) {
    for (; i < na; ++i) put(a[i]);
    for (; j < nb; ++j) put(b[j]);
    return;
  }
  bool bFromA = a[0].cell <= b[0].cell;
  while (true) {
    if (bFromA) {
      const int x = b[j].cell;
      while (i < na && a[i].cell <= x) put(a[i++]);
      if (i == na) {
        for (; j < nb; ++j) put(b[j]);
        return;
      }
    } else {
      const int x = a[i].cell;
      while (j < nb && b[j].cell <= x) put(b[j++]);
      if (j == nb) {
        for (; i < na; ++i) put(a[i]);
        return;
      }
    }
    bFromA = !bFromA;
  }
}

// Sorts by cell with runs doubling from one edge, merged left into right,
// the order cairo's list sort leaves equal cells in. tmp holds n edges.
Active* SortEdges(Active* v, size_t n, Active* tmp) {
  if (n == 2) {
    if (v[1].cell < v[0].cell) std::swap(v[0], v[1]);
    return v;
  }
  for (size_t w = 1; w < n; w *= 2) {
    Active* out = tmp;
    for (size_t s = 0; s < n; s += 2 * w) {
      const size_t mid = std::min(s + w, n), end = std::min(s + 2 * w, n);
      MergeRuns(v + s, mid - s, v + mid, end - mid, [&](const Active& e) { *out++ = e; });
    }
    std::swap(v, tmp);
  }
  return v;
}

// Two edges that step, end and are covered alike: all but their direction
// the same. Where only such edges share a cell, any order of them counts as
// cairo's (the windings' sums at a cell, a full row's pairs and its order
// come out the same whichever of them comes first).
bool Alike(const Edge& e, const Edge& f) {
  return e.cell == f.cell && e.heightLeft == f.heightLeft && e.rem == f.rem && e.stepQ == f.stepQ &&
         e.stepR == f.stepR && e.dy == f.dy && e.vertical == f.vertical;
}

// A small bucket sorted one edge after another into out, each after those
// not right of it: cairo's order where no cells tie, or where only edges
// alike do. False (for cairo's own sort) where edges not alike tie, or the
// bucket is not small.
bool SortTiesAlike(const Active* in, size_t nb, const Edge* edges, Active* out) {
  constexpr size_t kMost = 32;
  if (nb > kMost) return false;
  out[0] = in[0];
  for (size_t k = 1; k < nb; ++k) {
    const Active x = in[k];
    size_t p = k;
    while (p > 0 && x.cell < out[p - 1].cell) {
      out[p] = out[p - 1];
      --p;
    }
    if (p > 0 && out[p - 1].cell == x.cell && !Alike(edges[out[p - 1].edge], edges[x.edge])) return false;
    out[p] = x;
  }
  return true;
}

}  // namespace

[[gnu::always_inline]] inline void GdipPolygonCover::AddEdge(const GdipCairoEdge& in, int ymin, int ymax,
                                                             int* subStart) {
  auto toGridY = [](int v) { return int((int64_t(kGridY) * v + 128) >> 8); };
  int ytop = toGridY(in.top), ybot = toGridY(in.bottom);
  ytop = std::max(ytop, ymin);
  ybot = std::min(ybot, ymax);
  if (ybot <= ytop) return;
  Edge e;
  e.heightLeft = ybot - ytop;
  const GdipCairoPoint *p1 = &in.p1, *p2 = &in.p2;
  if (in.p2.y > in.p1.y) {
    e.dir = int16_t(in.dir);
  } else {
    e.dir = int16_t(-in.dir);
    std::swap(p1, p2);
  }
  if (p2->x == p1->x) {
    // Upright: half a cell right of a whole grid unit for ever (against a
    // dy of 2).
    e.vertical = true;
    e.cell = p1->x;
    e.dy = 2, e.rem = -1;
    e.stepQ = 0, e.stepR = 0;
  } else {
    e.vertical = false;
    const int64_t ex = int64_t(p2->x - p1->x) * kGridX;
    const int64_t ey = int64_t(p2->y - p1->y) * kGridY * (2 << 8);
    e.dy = ey;
    e.stepQ = int32_t(ex * (2 << 8) / ey), e.stepR = ex * (2 << 8) % ey;
    if (e.stepR < 0) --e.stepQ, e.stepR += ey;
    int64_t tmp = int64_t(2 * ytop + 1) << 8;
    tmp -= int64_t(p1->y) * kGridY * 2;
    tmp = MulW(tmp, ex);
    int32_t xq = int32_t(tmp / ey);
    int64_t xr = tmp % ey;
    xq += p1->x;
    Normalise(xq, xr, ey);
    // x + 1/2 = cell + (rem + dy) / dy.
    e.cell = xq + (xr >= ey / 2);
    e.rem = xr + ey / 2 - int64_t(e.cell - xq) * ey - ey;
  }
  ++subStart[size_t(ytop - ymin) + 1];
  m_edges.push_back(e);
  m_edgeSub.push_back(ytop - ymin);
}

void GdipPolygonCover::MergeInto(uint32_t first, size_t nb, bool bNonZero) {
  const size_t n = m_active.size();
  const uint32_t* bucket = m_bySub.data() + first;
  const Edge* edges = m_edges.data();
  if (nb == 1) {
    // One edge: after the edges not right of it (the list is in order of
    // cell at every sample row).
    const Active e{edges[bucket[0]].cell, bucket[0]};
    size_t at = 0;
    if (n <= 16) {
      while (at < n && m_active[at].cell <= e.cell) ++at;
    } else {
      at = size_t(std::upper_bound(m_active.begin(), m_active.end(), e.cell,
                                   [](int cell, const Active& x) { return cell < x.cell; }) -
                  m_active.begin());
    }
    // Those right of it moved on by one, one by one: a few as a rule,
    // where the vector's insert calls memmove.
    m_active.emplace_back();
    Active* a = m_active.data();
    for (size_t k = n; k > at; --k) a[k] = a[k - 1];
    a[at] = e;
  } else {
    if (m_scratch.size() < 3 * nb) m_scratch.resize(3 * nb);
    Active* v = m_scratch.data();
    for (size_t k = 0; k < nb; ++k) v[k] = Active{edges[bucket[k]].cell, bucket[k]};
    // A bucket in order already comes out of the sort as it is (each merge
    // then takes its left run whole first), one in falling order reversed
    // (each takes its right run whole first).
    bool bRising = true, bFalling = true;
    for (size_t k = 1; k < nb; ++k) {
      bRising = bRising && v[k - 1].cell <= v[k].cell;
      bFalling = bFalling && v[k - 1].cell > v[k].cell;
    }
    Active* sorted = v;
    if (bFalling) {
      std::reverse(v, v + nb);
    } else if (!bRising) {
      sorted = v + nb;
      if (!SortTiesAlike(v, nb, edges, v + nb)) sorted = SortEdges(v, nb, v + nb);
    }
    if (bNonZero && !bFalling) {
      // Edges alike side by side, winding the same way, as one that winds
      // by them all: under the nonzero rule a run of them opens, closes and
      // pairs in a full row as that one edge does, and they stay side by
      // side (stepped alike, no other edge comes between them).
      Edge* all = m_edges.data();
      size_t w = 1;
      for (size_t k = 1; k < nb; ++k) {
        const Active x = sorted[k];
        if (x.cell == sorted[w - 1].cell) {
          Edge& last = all[sorted[w - 1].edge];
          const Edge& e = all[x.edge];
          if ((last.dir > 0) == (e.dir > 0) && last.dir > -16384 && last.dir < 16384 && Alike(last, e)) {
            last.dir = int16_t(last.dir + e.dir);
            continue;
          }
        }
        sorted[w++] = x;
      }
      nb = w;
    }
    if (n == 0) {
      m_active.assign(sorted, sorted + nb);
    } else if (m_active[n - 1].cell <= sorted[0].cell) {
      // Wholly after the run (taken whole, before the bucket's first edge).
      m_active.insert(m_active.end(), sorted, sorted + nb);
    } else {
      m_merged.resize(n + nb);
      Active* out = m_merged.data();
      MergeRuns(m_active.data(), n, sorted, nb, [&](const Active& e) { *out++ = e; });
      m_active.swap(m_merged);
    }
  }
}

bool GdipPolygonCover::CanDoFullRow() {
  const Edge* edges = m_edges.data();
  if (m_minHeight <= 0) {
    int minHeight = INT_MAX;
    bool bVertical = true;
    for (const Active& a : m_active) {
      const Edge& e = edges[a.edge];
      minHeight = std::min(minHeight, e.heightLeft);
      bVertical = bVertical && e.vertical;
    }
    m_bVertical = bVertical;
    m_minHeight = minHeight;
  }
  if (m_minHeight < kGridY) return false;
  int prev = INT_MIN;
  for (const Active& a : m_active) {
    Edge next = edges[a.edge];
    next.cell = a.cell;
    next.FullStep<kGridY>();
    if (next.cell < prev) return false;
    prev = next.cell;
  }
  return true;
}

int GdipPolygonCover::SubRows(int sub, int end, unsigned mask) {
  // The rule's mask a constant of the loop: one register fewer in it.
  return mask == 1u ? SubRowsOf<1u>(sub, end) : SubRowsOf<~0u>(sub, end);
}

template <unsigned mask>
int GdipPolygonCover::SubRowsOf(int sub, int end) {
  Active* a = m_active.data();
  Edge* edges = m_edges.data();
  RowSums sums = m_sums;
  size_t n = m_active.size();
  bool bStepped = false;
  while (true) {
    // In place: the edges before w are the row so far, stepped.
    int xstart = INT_MIN, prev = INT_MIN, winding = 0;
    size_t w = 0;
    for (size_t k = 0; k < n; ++k) {
      const Active ak = a[k];
      Edge& e = edges[ak.edge];
      const int dir = e.dir;
      // Stepped whether it goes on or ends here (an edge that ended is not
      // looked at again), so that its end takes no branch.
      const bool bKeep = e.heightLeft > 1;
      --e.heightLeft;
      int32_t cell = ak.cell + e.stepQ;
      int64_t rem = e.rem + e.stepR;
      // Past the next whole unit: on by one (without a branch, as the
      // carries come unforeseen).
      const int64_t carry = ~(rem >> 63);
      cell += int32_t(carry & 1);
      rem -= e.dy & carry;
      e.rem = rem;
      if (bool(int(bKeep) & int(cell < prev))) [[unlikely]] {
        // Back among the edges already stepped, after the last one not
        // right of it (moved one by one: a few at most, and no call in
        // the loop to take its registers).
        size_t q = w;
        do {
          a[q] = a[q - 1];
          --q;
        } while (q > 0 && cell < a[q - 1].cell);
        a[q] = Active{cell, ak.edge};
      } else {
        a[w] = Active{cell, ak.edge};  // closer where edges ended; past the row where this one ends
        prev = bKeep ? cell : prev;
      }
      w += size_t(bKeep);
      winding += dir;
      if ((unsigned(winding) & mask) == 0) {
        sums.Span(xstart, ak.cell);
        xstart = INT_MIN;
      } else if (xstart == INT_MIN) {
        xstart = ak.cell;
      }
    }
    // Stepped where some edge goes on past this sample row.
    bStepped = bStepped || w != 0;
    n = w;
    ++sub;
    // On while the next sample row is one the caller would give this
    // loop too: no edge starting there, some edges left, and not two
    // alone that open and close (those go by two at a time).
    if (sub >= end || n == 0) break;
    if (n == 2 && (unsigned(edges[a[0].edge].dir) & mask) && (unsigned(edges[a[1].edge].dir) & mask)) break;
  }
  m_sums = sums;
  m_bStepped = m_bStepped || bStepped;
  m_active.resize(n);
  return sub;
}

// The sample rows [sub, end) of a row crossed by two edges alone (no edge
// starts in them): on until one of the two ends. Returns the sample row
// after the last one done.
int GdipPolygonCover::TwoEdgeSubRows(int sub, int end, unsigned mask) {
  Edge* edges = m_edges.data();
  const uint32_t ia = m_active[0].edge, ib = m_active[1].edge;
  Edge a = edges[ia], b = edges[ib];
  a.cell = m_active[0].cell, b.cell = m_active[1].cell;
  RowSums sums = m_sums;
  // In cairo's order a is not right of b at first: a span from the left
  // one to the right one where the winding closes after both. Where they
  // cross, cairo's order swaps them (bSwapped: b is the left one); the
  // edges stay where they are, so that they keep to registers.
  const bool bSpan = (unsigned(a.dir + b.dir) & mask) == 0;
  bool bSwapped = false;
  // The sample rows done here: to the end, or to the last one of the
  // first of the two to end.
  const int least = std::min(a.heightLeft, b.heightLeft);
  const int rows = std::min(end - sub, least);
  const bool bEnds = rows == least;
  if (rows <= 0) return sub;
  for (int r = 0;; ++r) {
    if (bSpan) sums.Span(std::min(a.cell, b.cell), std::max(a.cell, b.cell));
    if (r + 1 == rows) break;
    a.Step();
    b.Step();
    bSwapped = bSwapped ? a.cell >= b.cell : b.cell < a.cell;  // the right one passed the left: swapped
  }
  a.heightLeft -= rows;
  b.heightLeft -= rows;
  m_sums = sums;
  if (bEnds) {
    // The one or two left go on, stepped, in cairo's order.
    m_active.clear();
    Edge& left = bSwapped ? b : a;
    Edge& right = bSwapped ? a : b;
    const uint32_t il = bSwapped ? ib : ia, ir = bSwapped ? ia : ib;
    if (left.heightLeft) left.Step(), edges[il] = left, m_active.push_back(Active{left.cell, il});
    if (right.heightLeft) right.Step(), edges[ir] = right, m_active.push_back(Active{right.cell, ir});
    m_bStepped = m_bStepped || !m_active.empty();
    return sub + rows;
  }
  a.Step();
  b.Step();
  bSwapped = bSwapped ? a.cell >= b.cell : b.cell < a.cell;
  edges[ia] = a, edges[ib] = b;
  m_active[0] = bSwapped ? Active{b.cell, ib} : Active{a.cell, ia};
  m_active[1] = bSwapped ? Active{a.cell, ia} : Active{b.cell, ib};
  m_bStepped = true;
  return sub + rows;
}

void GdipPolygonCover::RenderEdge(Edge& e, int sign) {
  int32_t q1, q2;
  int64_t r1, r2;
  e.Exact(q1, r1);
  e.FullStep<kGridY>();
  e.Exact(q2, r2);
  if (!e.vertical) {
    // From the sample (half a sample row down) back to the pixel's top, by
    // half the step's quotient and half its remainder, each rounded to
    // nought as cairo halves them.
    int32_t hq = e.stepQ;
    int64_t hr = e.stepR;
    if (hq < 0 && hr != 0) ++hq, hr -= e.dy;
    hq /= 2, hr /= 2;
    q1 -= hq;
    r1 -= hr;
    Normalise(q1, r1, e.dy);
    q2 -= hq;
    r2 -= hr;
    Normalise(q2, r2, e.dy);
  }
  int ix1 = q1 >> 8, fx1 = q1 & 255, ix2 = q2 >> 8, fx2 = q2 & 255;
  if (ix1 == ix2) {
    Cell(ix1, sign * (fx1 + fx2) * kGridY, sign * kGridY);
    return;
  }
  if (ix2 < ix1) {
    std::swap(ix1, ix2);
    std::swap(fx1, fx2);
    std::swap(q1, q2);
    std::swap(r1, r2);
  }
  // Far beyond the picture these products leave 64 bits as cairo's do:
  // they wrap as cairo's wrap.
  const int64_t dx = AddW(MulW(int32_t(uint32_t(q2) - uint32_t(q1)), e.dy), r2 - r1);
  int64_t tmp = MulW(int32_t(uint32_t(ix1 + 1) * uint32_t(kGridX)), e.dy);
  tmp = SubW(tmp, AddW(MulW(q1, e.dy), r1));
  tmp = MulW(tmp, kGridY);
  int32_t yq = int32_t(tmp / dx);
  int64_t yr = tmp % dx;
  Cell(ix1, sign * yq * (kGridX + fx1), sign * yq);
  int yLast = yq;
  if (ix1 + 1 < ix2) {
    const int64_t full = int64_t(kGridY) * kGridX * e.dy;
    const int32_t stepQ = int32_t(full / dx);
    const int64_t stepR = full % dx;
    ++ix1;
    do {
      yq += stepQ;
      yr += stepR;
      if (yr >= dx) {
        ++yq;
        yr -= dx;
      }
      Cell(ix1, sign * (yq - yLast) * kGridX, sign * (yq - yLast));
      yLast = yq;
      ++ix1;
    } while (ix1 != ix2);
  }
  Cell(ix2, sign * (kGridY - yLast) * fx2, sign * (kGridY - yLast));
}

void GdipPolygonCover::FullRow(unsigned mask) {
  const size_t n = m_active.size();
  Active* act = m_active.data();
  Edge* edges = m_edges.data();
  // The edges with their cells, stepped a whole row here, then their cells
  // back into the run.
  for (size_t k = 0; k < n; ++k) edges[act[k].edge].cell = act[k].cell;
  auto at = [&](size_t k) -> Edge& { return edges[act[k].edge]; };
  bool bGone = false;
  auto dec = [&](Edge& e) {
    e.heightLeft -= kGridY;
    if (e.heightLeft == 0) bGone = true;
  };
  size_t k = 0;
  while (k < n) {
    Edge& left = at(k);
    dec(left);
    int winding = left.dir;
    size_t r = k + 1;
    while (r < n) {
      Edge& right = at(r);
      dec(right);
      winding += right.dir;
      const int nextCell = r + 1 < n ? at(r + 1).cell : INT_MAX;
      if ((unsigned(winding) & mask) == 0 && nextCell != right.cell) break;
      right.FullStep<kGridY>();
      ++r;
    }
    if (r >= n) break;  // a winding that never closes: no polygon of cairo's
    RenderEdge(left, +1);
    RenderEdge(at(r), -1);
    k = r + 1;
  }
  for (size_t i = 0; i < n; ++i) act[i].cell = edges[act[i].edge].cell;
  if (bGone) {
    std::erase_if(m_active, [edges](const Active& a) { return edges[a.edge].heightLeft == 0; });
    m_minHeight = -1;
  }
}

void GdipPolygonCover::Blit(uint32_t pixel, const GdipPixelBox& box, int y, int h) {
  const int xmin = m_xminPx, xmax = m_xminPx + m_widthPx;
  int16_t cover = int16_t(uint16_t(uint16_t(int16_t(m_sums.leftHeight)) * 512u));
  auto paint = [&](int x0, int x1, uint8_t a) {
    if (m_bBroken && a != 0 && a != 255) a ^= 1;
    if (a == 0 || x0 >= x1) return;
    for (int yy = y; yy < y + h; ++yy) {
      uint32_t* d = reinterpret_cast<uint32_t*>(box.data + ptrdiff_t(yy) * box.stride) + x0;
      uint32_t* e = d + (x1 - x0);
      if (a == 255)
        std::fill(d, e, pixel);
      else
        LerpRun(d, e, pixel, a);
    }
  };
  // The cells touched, left to right, and between them runs of one
  // coverage.
  int run0 = xmin;
  uint8_t runA = Alpha(cover);
  CellSum* cells = m_cells.data();
  uint64_t* touched = m_touched.data();
  const int words = int(m_sums.width + 63) / 64;
  for (int word = 0; word < words; ++word) {
    for (uint64_t bits = touched[word]; bits; bits &= bits - 1) {
      const int i = word * 64 + std::countr_zero(bits);
      const CellSum c = cells[i];
      if (c.height == 0 && c.area == 0) continue;
      cells[i] = CellSum{0, 0};
      const int x = xmin + i;
      const uint8_t before = Alpha(cover);
      cover = Add16(cover, int(c.height) * 512);
      const uint8_t a = Alpha(Add16(cover, -int(c.area))), after = Alpha(cover);
      if (x > run0 && before != runA) paint(run0, x, runA), run0 = x, runA = before;
      if (a != runA) paint(run0, x, runA), run0 = x, runA = a;
      if (after != runA) paint(run0, x + 1, runA), run0 = x + 1, runA = after;
    }
    touched[word] = 0;
  }
  paint(run0, xmax, runA);
}

namespace {
thread_local std::vector<GdipPolygonCover::Recorded>* t_recording = nullptr;
}  // namespace

void GdipPolygonCover::RecordForBench(std::vector<Recorded>* into) { t_recording = into; }

void GdipPolygonCover::Paint(const GdipCairoEdge* edges, int count, bool bNonZero, uint32_t pixel,
                             const GdipPixelBox& box) {
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
  if (t_recording) [[unlikely]]
    t_recording->push_back(Recorded{std::vector<GdipCairoEdge>(edges, edges + count), bNonZero, pixel, box});
  m_xmin = box.x0 * kGridX, m_xmax = box.x1 * kGridX;
  m_ymin = box.y0 * kGridY, m_ymax = box.y1 * kGridY;
  m_xminPx = box.x0, m_widthPx = box.x1 - box.x0;
  const int h = box.y1 - box.y0, w = box.x1 - box.x0;
  m_edges.clear();
  m_edgeSub.clear();
  const size_t subRows = size_t(h) * kGridY;
  m_subStart.assign(subRows + 1, 0);
  m_edges.reserve(size_t(count));
  m_edgeSub.reserve(size_t(count));
  {
    // The limits in locals: the edges' stores could be theirs.
    const int ymin = m_ymin, ymax = m_ymax;
    int* subStart = m_subStart.data();
    for (int i = 0; i < count; ++i) AddEdge(edges[i], ymin, ymax, subStart);
  }
  // The edges by the sample row they start in, each one's in the order added.
  for (size_t r = 1; r <= subRows; ++r) m_subStart[r] += m_subStart[r - 1];
  m_bySub.resize(m_edges.size());
  {
    m_fill.assign(m_subStart.begin(), m_subStart.end() - 1);
    for (size_t k = 0; k < m_edges.size(); ++k) m_bySub[size_t(m_fill[size_t(m_edgeSub[k])]++)] = uint32_t(k);
  }
  const int* subStart = m_subStart.data();
  auto rowEmpty = [&](int r) { return subStart[r * kGridY] == subStart[(r + 1) * kGridY]; };
  auto bucketOf = [&](int i, int sub) { return uint32_t(subStart[i * kGridY + sub]); };
  auto bucketSize = [&](int i, int sub) {
    return size_t(subStart[i * kGridY + sub + 1] - subStart[i * kGridY + sub]);
  };
  // The cells are left at nought by every row's blit.
  if (m_cells.size() < size_t(w)) m_cells.resize(size_t(w), CellSum{0, 0});
  if (m_touched.size() < size_t(w + 63) / 64) m_touched.resize(size_t(w + 63) / 64, 0);
  m_sums = RowSums{};
  m_sums.cells = m_cells.data(), m_sums.touched = m_touched.data(), m_sums.x0 = box.x0, m_sums.width = unsigned(w);
  m_active.clear();
  m_minHeight = 0;
  m_bVertical = true;
  const unsigned mask = bNonZero ? ~0u : 1u;
  const int rowLines = (w + 15) / 16;  // cache lines of a row's pixels, about
  for (int i = 0, j = 0; i < h; i = j) {
    j = i + 1;
    bool bFull = false;
    // The sample rows where the row's new edges start.
    unsigned buckets = 0;
    const int first = subStart[i * kGridY], last = subStart[(i + 1) * kGridY];
    if (first != last) {
      for (int sub = 0; sub < kGridY; ++sub)
        buckets |= unsigned(subStart[i * kGridY + sub] != subStart[i * kGridY + sub + 1]) << sub;
      int minHeight = m_minHeight;
      bool bVertical = m_bVertical;
      for (int k = first; k < last; ++k) {
        const Edge& e = m_edges[m_bySub[size_t(k)]];
        minHeight = std::min(minHeight, e.heightLeft);
        bVertical = bVertical && e.vertical;
      }
      m_minHeight = minHeight, m_bVertical = bVertical;
    }
    if (buckets <= 1) {
      if (buckets) MergeInto(bucketOf(i, 0), bucketSize(i, 0), bNonZero);
      if (m_active.empty()) {
        m_minHeight = INT_MAX;
        m_bVertical = true;
        while (j < h && rowEmpty(j)) ++j;
        continue;
      }
      bFull = CanDoFullRow();
    }
    m_sums.leftHeight = 0;
    if (rowLines <= 16) {
      // The row's pixels on their way in while its cells are summed.
      const uint8_t* row = box.data + ptrdiff_t(i + box.y0) * box.stride + ptrdiff_t(box.x0) * 4;
      for (int k = 0; k < rowLines; ++k) __builtin_prefetch(row + k * 64, 1);
      __builtin_prefetch(row + ptrdiff_t(w) * 4 - 1, 1);
    }
    if (bFull) {
      FullRow(mask);
      if (m_bVertical) {
        while (j < h && rowEmpty(j) && m_minHeight >= 2 * kGridY) {
          m_minHeight -= kGridY;
          ++j;
        }
        if (j != i + 1) {
          const int by = (j - (i + 1)) * kGridY;
          bool bGone = false;
          Edge* edges = m_edges.data();
          for (const Active& a : m_active) bGone = (edges[a.edge].heightLeft -= by) == 0 || bGone;
          if (bGone) {
            std::erase_if(m_active, [edges](const Active& a) { return edges[a.edge].heightLeft == 0; });
            m_minHeight = -1;
          }
        }
      }
    } else {
      // The bucket of sample row 0 is merged already where it was the only one.
      if (buckets > 1 && (buckets & 1)) MergeInto(bucketOf(i, 0), bucketSize(i, 0), bNonZero);
      m_bStepped = false;
      for (int sub = 0; sub < kGridY;) {
        if (sub && (buckets >> sub & 1)) MergeInto(bucketOf(i, sub), bucketSize(i, sub), bNonZero);
        if (m_active.size() == 2 && (unsigned(m_edges[m_active[0].edge].dir) & mask) &&
            (unsigned(m_edges[m_active[1].edge].dir) & mask)) {
          // On to the next sample row where edges start.
          const unsigned later = buckets >> (sub + 1) << (sub + 1);
          const int end = later ? std::countr_zero(later) : kGridY;
          sub = TwoEdgeSubRows(sub, end, mask);
        } else if (m_active.empty()) {
          // Nothing to step until the next sample row where edges start.
          const unsigned later = buckets >> (sub + 1) << (sub + 1);
          if (!later) break;
          sub = std::countr_zero(later);
        } else {
          const unsigned later = buckets >> (sub + 1) << (sub + 1);
          sub = SubRows(sub, later ? std::countr_zero(later) : kGridY, mask);
        }
      }
      if (m_bStepped) m_minHeight = -1;
    }
    Blit(pixel, box, i + box.y0, j - i);
    m_minHeight -= kGridY;
  }
}

}  // namespace Gdiplus
