// The scan-line fill of a four-cornered facet and its three pixel steps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "elev/HMeshBirdsEye.h"

// The two edges are made afresh each time the scan reaches a corner, with x starting at that
// corner. The slope comes out the same from either end, since both differences change sign
// together.
void MakeQuadEdges(int count, const HQuadCorner* corners, int index, HQuadEdge out[2]) {
  const int ends[2] = {index > 0 ? index - 1 : count - 1, index < count - 1 ? index + 1 : 0};
  const HQuadCorner& v = corners[index];
  for (int k = 0; k < 2; ++k) {
    const HQuadCorner& w = corners[ends[k]];
    HQuadEdge& e = out[k];
    e.from = index, e.to = ends[k];
    e.x = v.x, e.fraction = 0;
    // A level edge gets slope 0 instead of a division by zero. The product is taken in 64 bits
    // because the x difference times 256 can pass the int range. From (10, 0) to (13, 2) the slope
    // is 3 x 256 / 2 = 384, one and a half pixels a row.
    const int dy = w.y - v.y;
    e.slope = dy == 0 ? 0 : static_cast<int>(static_cast<long long>(w.x - v.x) * 256 / dy);
  }
}

// Each side of the outline is made twice, once from each of its corners and with from and to
// swapped, so the match has to accept both directions. A hit tells the scan that the side has
// reached its lower end.
int FindActiveEdge(int count, const HQuadEdge* active, const HQuadEdge& edge) {
  for (int k = 0; k < count; ++k)
    if ((active[k].from == edge.from && active[k].to == edge.to) ||
        (active[k].from == edge.to && active[k].to == edge.from))
      return k;
  return -1;
}

// The later entries move down one place and keep their order, which matters because the scan takes
// its span from the first two entries. An index outside the list, such as the -1 of a failed
// search, changes nothing.
void RemoveActiveEdge(int* count, HQuadEdge* active, int index) {
  if (index < 0 || index >= *count) return;
  for (int k = index; k + 1 < *count; ++k) active[k] = active[k + 1];
  --*count;
  active[*count].from = active[*count].to = -1;
}

namespace {

// The shared scan: `span(row, x1, x2)` for every drawn row, both ends
// inside the bitmap.
template <class Span>
void ScanQuad(int width, int height, const HQuadCorner corners[4], Span span) {
  // The caller's bitmap must really have this size, as the rows and columns passed to `span` are
  // clipped against nothing else.
  if (width <= 0 || height <= 0) return;
  int order[4] = {0, 1, 2, 3};
  // Corners are visited from the top down. The sort is stable, so corners on the same row keep
  // their outline order and the result is repeatable.
  std::stable_sort(order, order + 4, [&](int a, int b) { return corners[a].y < corners[b].y; });
  HQuadEdge active[4];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    HQuadEdge made[2];
    MakeQuadEdges(4, corners, order[k], made);
    for (const HQuadEdge& e : made) {
      // A side not yet listed starts at this corner, and one already listed ends here. A level
      // side is added at one corner and removed at the other with no row between them, so it never
      // steps.
      const int at = FindActiveEdge(count, active, e);
      if (at >= 0) RemoveActiveEdge(&count, active, at);
      else if (count < 4) active[count++] = e;
    }
    const int yEnd = corners[order[k + 1]].y;
    // The rows run up to but not including the next corner's row. The lowest corner's own row is
    // therefore not drawn, and a facet with all corners on one row draws nothing.
    for (int y = corners[order[k]].y; y < yEnd; ++y) {
      if (y >= height) return;
      int xs[4];
      for (int a = 0; a < count; ++a) {
        HQuadEdge& e = active[a];
        xs[a] = e.x;
        // Division and remainder both truncate towards zero, so the whole and fractional parts of
        // a slope have the same sign: 384 gives 1 and 128, -384 gives -1 and -128. That is why the
        // carry below is tested in both directions.
        e.x += e.slope / 256;
        e.fraction += e.slope % 256;
        if (e.fraction > 256) ++e.x, e.fraction -= 256;
        else if (e.fraction < -256) --e.x, e.fraction += 256;
      }
      // Rows above the picture are skipped only after the edges have been stepped. Skipping them
      // earlier would leave x behind when the facet enters the picture.
      if (y < 0 || count < 2) continue;
      // The edges may be listed in either order, so the smaller x is the left end. The right end
      // is one pixel further and inclusive: edges at 5 and 8 give 5 to 9, before clipping.
      int x1 = std::min(xs[0], xs[1]), x2 = std::max(xs[0], xs[1]) + 1;
      x1 = std::max(x1, 0), x2 = std::min(x2, width - 1);
      // A span wholly to the left or right of the picture has its ends crossed after clipping and
      // is dropped here.
      if (x1 <= x2) span(y, x1, x2);
    }
  }
}

uint8_t* RowOf(uint8_t* bits, int stride, int height, int y) {
  // The widening comes before the multiplication, so a large bitmap cannot overflow int.
  return bits + static_cast<ptrdiff_t>(stride) * (height - 1 - y);
}

// The root of K s^2 + A s + B = 0 in the parameter square, by the
// cancellation-free form.
double SolveParameter(double K, double A, double B) {
  // With K = 0, as for a parallelogram, the same form yields the linear root -B / A, so no
  // separate case is needed.
  const double disc = A * A - 4 * K * B;
  // Without a real root the answer is the middle of the square, which the caller counts as inside.
  if (disc < 0) return 0.5;
  const double root = std::sqrt(disc);
  const double q1 = -A + root, q2 = -A - root;
  const bool firstLarger = std::fabs(q1) >= std::fabs(q2);
  const double q = firstLarger ? q1 : q2, other = firstLarger ? q2 : q1;
  // Both denominators are practically zero here, so dividing would give no usable value.
  if (std::fabs(q) <= 1e-13) return 0.5;
  // The larger denominator gives the root nearer zero; the other is tried only when this one is
  // outside 0..1. For K = 8, A = -2, B = -1 the denominators are 8 and -4: the first root is
  // -0.25, so the second, 0.5, is returned.
  const double s = 2 * B / q;
  if ((s < 0 || s > 1) && std::fabs(other) > 1e-13) {
    const double s2 = 2 * B / other;
    if (s2 >= 0 && s2 <= 1) return s2;
  }
  return s;
}

}  // namespace

void SetQuadTexture(HQuadTexture* map, const HQuadCorner corners[4], int lastColumn, int lastRow) {
  for (int k = 0; k < 4; ++k) map->X[k] = corners[k].x, map->Y[k] = corners[k].y;
  const double* X = map->X;
  const double* Y = map->Y;
  // K1 and K2 are the quadratic terms for the column and the row parameter. They depend only on
  // the corners, so they are worked out once per facet and not per pixel.
  map->K1 = -(X[2] - X[1]) * (Y[3] - Y[0]) + (X[3] - X[0]) * (Y[2] - Y[1]);
  map->K2 = -(X[2] - X[3]) * (Y[1] - Y[0]) + (X[1] - X[0]) * (Y[2] - Y[3]);
  map->gx = X[0] - X[1] + X[2] - X[3];
  map->gy = Y[0] - Y[1] + Y[2] - Y[3];
  map->c1 = (X[1] - X[0]) * (Y[3] - Y[0]);
  map->c2 = (X[3] - X[0]) * (Y[1] - Y[0]);
  map->lastColumn = lastColumn, map->lastRow = lastRow;
}

int QuadTexel(const HQuadTexture& m, int px, int py, int* column, int* row) {
  const double* X = m.X;
  const double* Y = m.Y;
  // For corners (0, 0), (0, 10), (20, 10), (20, 0) and pixel (5, 2), A = 200 and B = -50 give s =
  // 0.25, while A2 = -200 and B2 = 40 give t = 0.2. With last column 20 and last row 10 that is
  // texel (5, 2).
  const double dx = px - X[0], dy = py - Y[0];
  const double A = m.gx * dy - m.c1 - dx * m.gy + m.c2;
  const double B = (X[1] - X[0]) * dy - dx * (Y[1] - Y[0]);
  const double s = SolveParameter(m.K1, A, B);
  const double A2 = m.gx * dy - m.c2 - dx * m.gy + m.c1;
  const double B2 = (X[3] - X[0]) * dy - dx * (Y[3] - Y[0]);
  const double t = SolveParameter(m.K2, A2, B2);
  const bool inside = s >= 0 && s <= 1 && t >= 0 && t <= 1;
  // Outside the square the texel is clamped as well, so it never leaves the block.
  const double sc = std::clamp(s, 0.0, 1.0), tc = std::clamp(t, 0.0, 1.0);
  *column = std::min(m.lastColumn, static_cast<int>(m.lastColumn * sc + 0.5));
  *row = std::min(m.lastRow, static_cast<int>(m.lastRow * tc + 0.5));
  return inside ? 1 : 0;
}

void FillQuadColor(uint8_t* bits, int stride, int width, int height, const HQuadCorner corners[4], COLORREF colour) {
  // A COLORREF holds red in its low byte, while the picture stores blue first.
  const uint8_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  ScanQuad(width, height, corners, [&](int y, int x1, int x2) {
    uint8_t* p = RowOf(bits, stride, height, y) + static_cast<ptrdiff_t>(x1) * 3;
    for (int x = x1; x <= x2; ++x, p += 3) p[0] = blue, p[1] = green, p[2] = red;
  });
}

void FillQuadTexture(uint8_t* bits, int stride, int width, int height, const HQuadCorner corners[4],
                     const uint8_t* texture, int TW, int TH) {
  if (!texture || TW <= 0 || TH <= 0) return;
  HQuadTexture map;
  // The map takes the last indexes, not the sizes. A texture one texel wide has last column 0, so
  // its single column serves the whole facet.
  SetQuadTexture(&map, corners, TW - 1, TH - 1);
  ScanQuad(width, height, corners, [&](int y, int x1, int x2) {
    uint8_t* p = RowOf(bits, stride, height, y) + static_cast<ptrdiff_t>(x1) * 3;
    for (int x = x1; x <= x2; ++x, p += 3) {
      int column, row;
      // The span is wider than the exact outline because of its extra right pixel and the
      // truncated edge steps, so each pixel is tested again.
      if (!QuadTexel(map, x, y, &column, &row)) continue;
      const uint8_t* t = texture + (static_cast<size_t>(TW) * row + column) * 3;
      p[0] = t[0], p[1] = t[1], p[2] = t[2];
    }
  });
}

void FillQuadValue(int32_t* buffer, int stride, int width, int height, const HQuadCorner corners[4], int32_t value) {
  uint8_t* bits = reinterpret_cast<uint8_t*>(buffer);
  ScanQuad(width, height, corners, [&](int y, int x1, int x2) {
    // The row is found in bytes, since the stride is in bytes, and only then is x1 added in units
    // of int32_t.
    int32_t* p = reinterpret_cast<int32_t*>(RowOf(bits, stride, height, y)) + x1;
    std::fill(p, p + (x2 - x1 + 1), value);
  });
}

const uint8_t* GetTextureBlock(const BITMAPINFOHEADER* dib, int i, int j, int n, int m, int* blockWidth,
                               int* blockHeight, HTextureBlockBuffer* buffer) {
  if (!dib || !buffer || n <= 0 || m <= 0 || i < 0 || j < 0 || i >= n || j >= m) return nullptr;
  const int bpp = dib->biBitCount;
  const long long W = dib->biWidth, H = std::llabs(static_cast<long long>(dib->biHeight));
  if ((bpp != 24 && bpp != 8) || W <= 0 || H <= 0) return nullptr;
  // With W = 101 and n = 4, block 0 takes columns 0 to 25 and block 1 columns 25 to 50, each 26
  // wide. Column 25 is in both, so neighbouring blocks meet on the same texels.
  const long long x0 = i * (W - 1) / n, x1 = (W - 1) * (i + 1) / n;
  const long long y0 = j * (H - 1) / m, y1 = (H - 1) * (j + 1) / m;
  const long long bw = x1 - x0 + 1, bh = y1 - y0 + 1;
  *blockWidth = static_cast<int>(bw), *blockHeight = static_cast<int>(bh);
  const size_t need = static_cast<size_t>(bw * bh * 3);
  // The buffer only grows, with some room to spare so that slightly larger blocks need no new
  // allocation. The returned pointer leads into it and holds until the buffer is next used or
  // destroyed.
  if (need >= buffer->bytes.size()) {
    try {
      buffer->bytes.resize(need + 4096);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  // DIB rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes and take 16.
  const size_t stride = static_cast<size_t>(((W * bpp + 31) / 32) * 4);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
  const uint8_t* palette = base;
  // In an 8-bit DIB a count of 0 means the full table of 256 colours.
  const unsigned colours = bpp == 8 ? (dib->biClrUsed ? std::min<unsigned>(dib->biClrUsed, 256) : 256) : 0;
  // A 24-bit DIB may carry a colour table too; it is not used, but must be stepped over to reach
  // the pixels.
  base += static_cast<size_t>(bpp == 8 ? colours : dib->biClrUsed) * 4;
  uint8_t* out = buffer->bytes.data();
  for (long long y = y0; y <= y1; ++y) {
    const uint8_t* row = base + stride * static_cast<size_t>(y);
    for (long long x = x0; x <= x1; ++x, out += 3) {
      // An index beyond a short colour table takes its last entry.
      const uint8_t* p = bpp == 24 ? row + x * 3 : palette + static_cast<size_t>(std::min<unsigned>(row[x], colours - 1)) * 4;
      // Table entries begin with blue, green, red like the pixels, so one copy serves both depths.
      out[0] = p[0], out[1] = p[1], out[2] = p[2];
    }
  }
  return buffer->bytes.data();
}

int CompareDepth(const int64_t* a, const int64_t* b, const double* depth) {
  const double da = depth[*a], db = depth[*b];
  if (da > db) return 1;
  if (da < db) return -1;
  // Equal depths end here, and so does a NaN, for which both comparisons are false.
  return 0;
}
