/*
 * Paints and copies bitmaps for mesh drawing, and works out the visible part and the shades that
 * the painting needs. A drawing starts with HMeshVisiblePart, gets a 32-bit working picture from
 * HMeshNewDib, fills it span by span, lets DrawTerraceEdges paint over the finished cells and
 * hands it to BlitMasked32To24. The span functions take inclusive ends, clip them to the bitmap
 * and count rows in memory order, while BlitMasked32To24 counts rows from the top. Nothing is
 * shared between calls beyond the buffers passed in.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "elev/HMeshRelief.h"

#include "elev/H3DCamera.h"
#include "elev/KvtHMeshRender.h"
#include "util/HxProgress.h"

// Both ends are inclusive and clipped, so -3..4 on a picture 10 wide fills pixels 0 to 4, and x2
// below x1 fills nothing. The fourth byte matters later: BlitMasked32To24 copies only pixels where
// it is 0.
void FillSpan32(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row, uint8_t red, uint8_t green,
                uint8_t blue, uint8_t fourth) {
  if (!bits || row < 0 || row >= height || x2 < 0 || x1 >= width) return;
  if (x1 < 0) x1 = 0;
  if (x2 >= width) x2 = width - 1;
  uint8_t* p = bits + static_cast<size_t>(stride) * row + static_cast<size_t>(x1) * 4;
  for (int x = x1; x <= x2; ++x, p += 4) p[0] = blue, p[1] = green, p[2] = red, p[3] = fourth;
}

namespace {

// The part x1..x2 of a span that lies on a bitmap of that width and height;
// false when nothing does.
bool ClipSpan(int width, int height, int row, int* x1, int* x2) {
  if (row < 0 || row >= height || *x2 < 0 || *x1 >= width) return false;
  if (*x1 < 0) *x1 = 0;
  if (*x2 >= width) *x2 = width - 1;
  // An inverted span can pass the tests above and is refused here.
  return *x1 <= *x2;
}

}  // namespace

void FillSpan24(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row, uint8_t red, uint8_t green,
                uint8_t blue) {
  if (!bits || !ClipSpan(width, height, row, &x1, &x2)) return;
  uint8_t* p = bits + static_cast<size_t>(stride) * row + static_cast<size_t>(x1) * 3;
  for (int x = x1; x <= x2; ++x, p += 3) p[0] = blue, p[1] = green, p[2] = red;
}

// Bits are only set, so successive spans add up. The leftmost pixel is the highest bit of its
// byte: x = 10 sets 0x20 in byte 1.
void FillSpan1(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row) {
  if (!bits || !ClipSpan(width, height, row, &x1, &x2)) return;
  uint8_t* p = bits + static_cast<size_t>(stride) * row;
  for (int x = x1; x <= x2; ++x) p[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// With four bytes a pixel the fourth is left as it was, so a line over a pixel marked as not
// copied stays out of the final picture.
void DrawHSpan(uint8_t* bits, int stride, int width, int height, int x1, int x2, int row, COLORREF colour,
               int bytes) {
  if (!bits || bytes < 3 || !ClipSpan(width, height, row, &x1, &x2)) return;
  uint8_t* p = bits + static_cast<size_t>(stride) * row + static_cast<size_t>(x1) * bytes;
  for (int x = x1; x <= x2; ++x, p += bytes)
    p[0] = (colour >> 16) & 0xFF, p[1] = (colour >> 8) & 0xFF, p[2] = colour & 0xFF;
}

void DrawVSpan(uint8_t* bits, int stride, int width, int height, int x, int y1, int y2, COLORREF colour, int bytes) {
  if (!bits || bytes < 3 || x < 0 || x >= width || y2 < 0 || y1 >= height) return;
  y1 = std::max(y1, 0), y2 = std::min(y2, height - 1);
  for (int y = y1; y <= y2; ++y) {
    uint8_t* p = bits + static_cast<size_t>(stride) * y + static_cast<size_t>(x) * bytes;
    p[0] = (colour >> 16) & 0xFF, p[1] = (colour >> 8) & 0xFF, p[2] = colour & 0xFF;
  }
}

// Works in two passes: the first compares each sample with its right and next-row neighbours and
// notes the steps as bits, the second draws them. For a negative interval the heights are floored
// in place first, so the caller's array changes; for a positive one they are used as passed.
void DrawTerraceEdges(int interval, int nx, int ny, int pictureWidth, int pictureHeight, double* heights,
                      const uint8_t* valid, double angle, COLORREF first, COLORREF second, BITMAPINFOHEADER* target,
                      int fitX, int fitY, int originX, int originY, const _FRECT& window) {
  if (interval == 0 || !heights || !valid || !target || nx < 2 || ny < 2) return;
  if (target->biBitCount != 24 && target->biBitCount != 32) return;
  const size_t n = static_cast<size_t>(nx) * ny;
  if (interval < 0) {
    // With interval -5 the step is 5: a height of 12.7 becomes 10 and -3 becomes -5, since floor
    // goes down on both sides of zero.
    const double step = -static_cast<double>(interval);
    for (size_t k = 0; k < n; ++k)
      if (valid[k] == 1) heights[k] = std::floor(heights[k] / step) * step;
  }
  // Scales first: a grid or a window that leaves none draws nothing.
  const int W = target->biWidth, H = std::abs(target->biHeight);
  double fx, ox, fy, oy;
  if (fitX) {
    if (nx <= 2) return;
    // One border sample on each side lies off the picture, so nx - 2 samples share its width: 12
    // samples on 100 pixels give 10 pixels each.
    fx = static_cast<double>(W) / (nx - 2), ox = 0;
  } else {
    if (!(window.x2 - window.x1 != 0)) return;
    // The scale is pixels per grid unit, and ox is how far the window starts inside its first
    // cell. A window from 10.4 with origin 10 gives 0.4, so the first cell begins left of the
    // picture and is clipped.
    fx = W / (window.x2 - window.x1), ox = window.x1 - originX;
  }
  if (fitY) {
    if (ny <= 2) return;
    fy = static_cast<double>(H) / (ny - 2), oy = 0;
  } else {
    if (!(window.y2 - window.y1 != 0)) return;
    fy = H / (window.y2 - window.y1), oy = window.y1 - originY;
  }
  // fmod keeps the sign of its argument, so -45 has to be lifted to 315 before the range tests
  // below.
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360;
  auto near = [a](double to) { return std::fabs(a - to) < 5; };
  // The signs say which way a step must fall to take the first colour; 0 turns that direction off
  // when the light runs almost along it. For 135 degrees both are -1, so a neighbour that is
  // higher gives the first colour and a lower one the second.
  const int sx = near(0) || near(180) ? 0 : a > 180 ? 1 : -1;
  const int sy = near(90) || near(270) ? 0 : a < 90 || a > 270 ? 1 : -1;

  std::vector<uint8_t> edges(n, 0);
  auto at = [nx](int i, int j) { return static_cast<size_t>(j) * nx + i; };
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      // A step is noted only where the whole block of four samples has heights, so no edge is
      // drawn against a gap.
      if (valid[at(i, j)] != 1 || valid[at(i + 1, j)] != 1 || valid[at(i, j + 1)] != 1 ||
          valid[at(i + 1, j + 1)] != 1)
        continue;
      const int v = static_cast<int>(heights[at(i, j)]);
      uint8_t& e = edges[at(i, j)];
      if (sx != 0) {
        const int d = sx * (static_cast<int>(heights[at(i + 1, j)]) - v);
        // Bits 4 and 8 mark the right-hand side, bits 1 and 2 the side towards the next row; the
        // lower bit of each pair means the first colour.
        if (d < 0) e |= 4;
        else if (d > 0) e |= 8;
      }
      if (sy != 0) {
        const int d = sy * (static_cast<int>(heights[at(i, j + 1)]) - v);
        if (d < 0) e |= 1;
        else if (d > 0) e |= 2;
      }
    }

  const int bytes = target->biBitCount / 8;
  const int stride = static_cast<int>(HMeshDibStride(W, target->biBitCount));
  uint8_t* bits = HMeshDibBits(target);
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const uint8_t e = edges[at(i, j)];
      if (!e) continue;
      // Sample i covers grid columns i - 1 to i, because sample 0 is border. At 10 pixels a
      // sample, i = 3 spans pixels 20 to 29, its right edge is drawn in column 29, and its other
      // edge in the first row of the next sample.
      const int x0 = static_cast<int>((i - 1 - ox) * fx);
      // The last sample is stretched to the picture's end, so rounding leaves no strip over.
      const int x1 = std::min(i == nx - 2 ? pictureWidth : static_cast<int>((i - ox) * fx), pictureWidth);
      const int y0 = static_cast<int>((j - 1 - oy) * fy);
      const int y1 = std::min(j == ny - 2 ? pictureHeight : static_cast<int>((j - oy) * fy), pictureHeight);
      if (e & 1) DrawHSpan(bits, stride, W, H, x0, x1 - 1, y1, first, bytes);
      else if (e & 2) DrawHSpan(bits, stride, W, H, x0, x1 - 1, y1, second, bytes);
      if (e & 4) DrawVSpan(bits, stride, W, H, x1 - 1, y0, y1 - 1, first, bytes);
      else if (e & 8) DrawVSpan(bits, stride, W, H, x1 - 1, y0, y1 - 1, second, bytes);
    }
}

// Crops in the same memory block, which keeps its size; only the header and the rows change. A
// colour table is refused, as are sizes larger than the picture.
int CropDibCentre(BITMAPINFOHEADER* dib, int width, int height) {
  if (!dib || dib->biSize != sizeof(BITMAPINFOHEADER) || dib->biClrUsed != 0 || dib->biBitCount < 8) return 0;
  const int W = dib->biWidth, H = std::abs(dib->biHeight), b = dib->biBitCount;
  if (width <= 0 || height <= 0 || width > W || height > H) return 0;
  const size_t oldStride = HMeshDibStride(W, b), newStride = HMeshDibStride(width, b);
  uint8_t* bits = HMeshDibBits(dib);
  // An odd remainder goes to the far side: cutting 101 columns to 50 drops 25 on the left and 26
  // on the right.
  const size_t column = static_cast<size_t>((W - width) / 2) * (b / 8);
  const int firstRow = (H - height) / 2;
  const size_t used = static_cast<size_t>(width) * (b / 8);
  // Rows must go in ascending order. The new stride is no larger than the old, so a written row
  // ends before the next row still to be read; within one row source and target can overlap, hence
  // memmove.
  for (int i = 0; i < height; ++i) {
    uint8_t* to = bits + newStride * i;
    std::memmove(to, bits + oldStride * (firstRow + i) + column, used);
    if (newStride > used) std::memset(to + used, 0, newStride - used);
  }
  dib->biWidth = width;
  // The sign of the height tells the row order, which the crop leaves unchanged.
  dib->biHeight = dib->biHeight < 0 ? -height : height;
  dib->biSizeImage = static_cast<DWORD>(newStride * height);
  return 1;
}

void HMeshPaintGradient(BITMAPINFOHEADER* dib, COLORREF top, COLORREF bottom, bool rounded) {
  if (!dib || dib->biBitCount != 24) return;
  const int DW = dib->biWidth, DH = std::abs(dib->biHeight);
  const uint32_t stride = HMeshDibStride(DW, 24);
  uint8_t* bits = HMeshDibBits(dib);
  for (int row = 0; row < DH; ++row) {
    // Memory row 0 gets the bottom colour and the last row the top one; a picture of a single row
    // gets the bottom colour.
    const double t = DH > 1 ? static_cast<double>(row) / (DH - 1) : 0.0;
    uint8_t c[3];
    for (int k = 0; k < 3; ++k) {
      const int tc = (top >> (8 * k)) & 0xFF, bc = (bottom >> (8 * k)) & 0xFF;
      // Between 10 at the top and 5 at the bottom, halfway gives 7.5, which is 7 here and 8 in the
      // rounded branch.
      if (!rounded) c[k] = static_cast<uint8_t>(std::trunc(t * tc + (1 - t) * bc));
      else c[k] = static_cast<uint8_t>(tc == bc ? tc : static_cast<int>(std::trunc(t * tc + (1 - t) * bc + 0.5)));
    }
    uint8_t* p = bits + static_cast<size_t>(stride) * row;
    for (int x = 0; x < DW; ++x, p += 3) p[0] = c[2], p[1] = c[1], p[2] = c[0];
  }
}

// Gives each sample the shade of the triangle it forms with the next row. The last row and last
// column have no such triangle and keep kNoShade, so readers must expect that value. When progress
// is given, counter must point to the caller's running count, which continues from here.
std::vector<uint16_t> HMeshShadeMap(const H3DCamera& camera, const double* h, const uint8_t* flags, int cols,
                                    int rows, double Xa, double Xb, double Ya, double Yb, int firstRowFrom,
                                    HxProgress* progress, int* counter, int total) {
  constexpr uint16_t kNoShade = 0xFFFF;
  std::vector<uint16_t> shade(static_cast<size_t>(cols) * rows, kNoShade);
  std::vector<double> x(static_cast<size_t>(cols) + 1), y(static_cast<size_t>(rows) + 1);
  for (int j = 0; j <= cols; ++j) x[j] = static_cast<double>(j) / cols * (Xb - Xa) + Xa;
  for (int i = 0; i <= rows; ++i) y[i] = static_cast<double>(i) / rows * (Yb - Ya) + Ya;
  auto at = [cols](int i, int j) { return static_cast<size_t>(i) * cols + j; };
  // The normals of a row are worked out first, side by side in arrays (the
  // square roots and divisions then run several at a time), with the very
  // operations of H3DCamera::Normal3, so every shade stays as it was.
  const size_t span = cols >= 2 ? static_cast<size_t>(cols) - 1 : 0;
  std::vector<double> nx(span), ny(span), nz(span);
  const double s = camera.HeightScale * camera.NormalScale;
  for (int i = 0; i <= rows - 2; ++i) {
    if (progress) progress->Step(++*counter, total);
    const double* h0 = h + at(i, 0);
    const double* h1 = h + at(i + 1, 0);
    const double uy = y[i + 1] - y[i], vy = y[i + 1] - y[i + 1];
    size_t j0 = 0;
#ifdef __SSE2__
    // Two columns at a time; the same operations in the same order as below.
    const __m128d UY = _mm_set1_pd(uy), VY = _mm_set1_pd(vy), S = _mm_set1_pd(s), zero = _mm_setzero_pd();
    // Loads reach column j + 2, which is at most cols - 1, so they stay within the row. An odd
    // span leaves its last column to the loop below.
    for (; j0 + 2 <= span; j0 += 2) {
      const size_t j = j0;
      const __m128d X0 = _mm_loadu_pd(x.data() + j), X1 = _mm_loadu_pd(x.data() + j + 1);
      const __m128d A0 = _mm_loadu_pd(h0 + j), B0 = _mm_loadu_pd(h1 + j), B1 = _mm_loadu_pd(h1 + j + 1);
      const __m128d ux = _mm_sub_pd(X0, X0), uz = _mm_sub_pd(B0, A0);
      const __m128d vx = _mm_sub_pd(X1, X0), vz = _mm_sub_pd(B1, B0);
      const __m128d a = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(UY, vz), _mm_mul_pd(uz, VY)), S);
      const __m128d b = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(uz, vx), _mm_mul_pd(ux, vz)), S);
      const __m128d c = _mm_sub_pd(_mm_mul_pd(ux, VY), _mm_mul_pd(UY, vx));
      const __m128d len =
          _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b)), _mm_mul_pd(c, c)));
      // A zero length makes the divisions yield NaN; the mask turns those into a zero normal, as
      // the plain loop does with its test.
      const __m128d some = _mm_cmpgt_pd(len, zero);
      _mm_storeu_pd(nx.data() + j, _mm_and_pd(some, _mm_div_pd(a, len)));
      _mm_storeu_pd(ny.data() + j, _mm_and_pd(some, _mm_div_pd(b, len)));
      _mm_storeu_pd(nz.data() + j, _mm_and_pd(some, _mm_div_pd(c, len)));
    }
#endif
    for (size_t j = j0; j < span; ++j) {
      // The triangle (x_j, y_i), (x_j, y_i+1), (x_j+1, y_i+1) and its edges u, v.
      const double ux = x[j] - x[j], uz = h1[j] - h0[j];
      const double vx = x[j + 1] - x[j], vz = h1[j + 1] - h1[j];
      // The height scale multiplies only a and b, because c contains no height difference.
      const double a = (uy * vz - uz * vy) * s, b = (uz * vx - ux * vz) * s, c = ux * vy - uy * vx;
      const double len = std::sqrt(a * a + b * b + c * c);
      const double qa = a / len, qb = b / len, qc = c / len;
      const bool some = len > 0;
      nx[j] = some ? qa : 0, ny[j] = some ? qb : 0, nz[j] = some ? qc : 0;
    }
    const uint8_t* f0 = flags + at(i, 0);
    const uint8_t* f1 = flags + at(i + 1, 0);
    uint16_t* out = shade.data() + at(i, 0);
    for (size_t j = 0; j < span; ++j) {
      // Normals were computed for all columns, including samples without a height; this test keeps
      // the meaningless ones from being shaded.
      if (f0[j] != kHMeshFlagHeight || f1[j] != kHMeshFlagHeight || f1[j + 1] != kHMeshFlagHeight) continue;
      out[j] = static_cast<uint16_t>(camera.Shade(_FPOINT(nx[j], ny[j], nz[j])));
    }
  }
  auto fill = [&](int i, int j, int fi, int fj) {
    if (fi < 0 || fj < 0 || fi >= rows || fj >= cols) return;
    if (shade[at(i, j)] == kNoShade) shade[at(i, j)] = shade[at(fi, fj)];
  };
  // Unshaded samples at the rim borrow from further inside. Rows go first, so the column pass can
  // pick up values the row pass has just filled in. A source that is off the grid or itself
  // unshaded changes nothing.
  for (int j = 0; j <= cols - 2; ++j) fill(0, j, firstRowFrom, j), fill(rows - 2, j, rows - 3, j);
  for (int i = 0; i <= rows - 2; ++i) fill(i, 0, i, 2), fill(i, cols - 2, i, cols - 4);
  return shade;
}

void BlitMasked32To24(BITMAPINFOHEADER* target, int x, int y, int columns, int rows, const BITMAPINFOHEADER* source,
                      int sourceX, int sourceY) {
  if (!target || !source || target->biBitCount != 24 || source->biBitCount != 32) return;
  const int TW = target->biWidth, TH = std::abs(target->biHeight);
  const int SW = source->biWidth, SH = std::abs(source->biHeight);
  const uint32_t ts = HMeshDibStride(TW, 24), ss = HMeshDibStride(SW, 32);
  uint8_t* tb = HMeshDibBits(target);
  const uint8_t* sb = HMeshDibBits(source);
  for (int k = 0; k < rows; ++k) {
    const int ty = y + k, sy = sourceY + k;
    if (ty < 0 || sy < 0) continue;
    if (ty >= TH || sy >= SH) break;
    // Both pictures are stored bottom row first, so row 0 from the top of a picture 100 high is
    // memory row 99.
    uint8_t* trow = tb + static_cast<size_t>(ts) * (TH - 1 - ty);
    const uint8_t* srow = sb + static_cast<size_t>(ss) * (SH - 1 - sy);
    for (int m = 0; m < columns && x + m < TW && sourceX + m < SW; ++m) {
      // Pixels off the left are skipped, not shifted, so source and target stay aligned.
      if (x + m < 0 || sourceX + m < 0) continue;
      const uint8_t* s = srow + static_cast<size_t>(sourceX + m) * 4;
      if (s[3] != 0) continue;
      std::memcpy(trow + static_cast<size_t>(x + m) * 3, s, 3);
    }
  }
}

// Picks one source pixel for each target pixel, without blending. The result comes from
// HMeshNewDib, so the caller releases it with free; null means a refused format or size, or no
// memory.
BITMAPINFOHEADER* HMeshStretchDib(const BITMAPINFOHEADER* source, int width, int height) {
  if (!source || (source->biBitCount != 24 && source->biBitCount != 32)) return nullptr;
  const int W = source->biWidth, H = std::abs(source->biHeight), bits = source->biBitCount, bytes = bits / 8;
  BITMAPINFOHEADER* out = HMeshNewDib(width, height, bits, 0xFF);
  if (!out || W <= 0 || H <= 0) return out;
  const size_t from = HMeshDibStride(W, bits), to = HMeshDibStride(width, bits);
  const uint8_t* src = HMeshDibBits(source);
  uint8_t* dst = HMeshDibBits(out);
  std::vector<size_t> columns(static_cast<size_t>(width));
  // Byte offsets are worked out once for all rows, in 64 bits so that W * j cannot overflow. With
  // W = 100 and width = 40, column 3 reads source pixel 7.
  for (int j = 0; j < width; ++j) columns[j] = static_cast<size_t>(static_cast<int64_t>(W) * j / width) * bytes;
  for (int i = 0; i < height; ++i) {
    // The minimum guards against a floating-point product that rounds up to H.
    const int row = std::min(static_cast<int>(static_cast<double>(H) / height * i), H - 1);
    const uint8_t* s = src + from * row;
    uint8_t* d = dst + to * i;
    for (int j = 0; j < width; ++j, d += bytes) std::memcpy(d, s + columns[j], bytes);
  }
  return out;
}

// The header and pixels are one malloc block, to be released with free. The fill goes into every
// byte, so 0xFF leaves a 32-bit picture whose unpainted pixels are not copied by BlitMasked32To24.
BITMAPINFOHEADER* HMeshNewDib(int width, int height, int bits, uint8_t fill) {
  if (width <= 0 || height <= 0 || (bits != 24 && bits != 32)) return nullptr;
  const uint64_t size = static_cast<uint64_t>(HMeshDibStride(width, bits)) * static_cast<uint64_t>(height);
  // The size must fit the 32-bit biSizeImage, with room for the header.
  if (size > 0xFFFFFFFFull - sizeof(BITMAPINFOHEADER)) return nullptr;
  auto* dib = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER) + size));
  if (!dib) return nullptr;
  std::memset(dib, 0, sizeof(BITMAPINFOHEADER));
  dib->biSize = sizeof(BITMAPINFOHEADER);
  dib->biWidth = width;
  dib->biHeight = height;
  dib->biPlanes = 1;
  dib->biBitCount = static_cast<WORD>(bits);
  dib->biSizeImage = static_cast<DWORD>(size);
  std::memset(dib + 1, fill, size);
  return dib;
}

// The box is in fractions of the view, and the mx and my results are fractions of the box. A box
// from -0.5 to 1.5 shows view 0 to 1 and mesh 0.25 to 0.75. A box wholly outside still returns
// true, with its ends reversed, so callers must check the size they derive.
bool HMeshVisiblePart(const _FRECT& box, int DW, int DH, HMeshViewPart* out) {
  const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;
  if (!(bw > 0) || !(bh > 0) || DW <= 0 || DH <= 0) return false;
  HMeshViewPart& v = *out;
  v.vx1 = std::max(box.x1, 0.0), v.vy1 = std::max(box.y1, 0.0);
  v.vx2 = std::min(box.x2, 1.0), v.vy2 = std::min(box.y2, 1.0);
  v.mx1 = (v.vx1 - box.x1) / bw, v.mx2 = (v.vx2 - box.x1) / bw;
  v.my1 = (v.vy1 - box.y1) / bh, v.my2 = (v.vy2 - box.y1) / bh;
  v.px1 = static_cast<int>(std::floor(v.vx1 * DW)), v.py1 = static_cast<int>(std::floor(v.vy1 * DH));
  return true;
}
