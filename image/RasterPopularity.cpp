/*
 * Reduces 24-bit rows to a palette of frequent colours and converts palettes to and from hue,
 * saturation and value. The reduction runs in a fixed order: count every row, collect the used
 * keys, build the palette, turn the histogram into the inverse table, then map the rows through
 * that table. Up to the inverse step the palette holds 5-bit values; that step ends by scaling
 * them to 8 bits. The histogram memory is reused for the table, so the counts are gone afterwards.
 * The hue conversions stand apart and share no state with the rest.
 */
#include "image/RasterPopularity.h"

#include "image/RasterQuantize.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The bytes are in blue, green, red order. Blue 8, green 16 and red 255 give 1, 2 and 31, hence
// key 31 * 1024 + 2 * 32 + 1 = 31809.
inline int Key(const BYTE* p) { return ((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3); }
inline long Dist(const RGBQUAD& a, const RGBQUAD& b) {
  const long r = a.rgbRed - b.rgbRed, g = a.rgbGreen - b.rgbGreen, bl = a.rgbBlue - b.rgbBlue;
  return r * r + g * g + bl * bl;
}
// The channels stay in 0..31, so distances and thresholds in this file are in squared 5-bit units.
inline RGBQUAD FromKey(int key) {
  return RGBQUAD{static_cast<BYTE>(key & 31), static_cast<BYTE>((key >> 5) & 31), static_cast<BYTE>(key >> 10), 0};
}

// The threshold walks these values; others are passed over.
bool Skipped(int t) { return t == 7 || t == 15 || t == 23 || t == 28 || t == 31 || t == 47; }
int NextUp(int t) {
  // From 6 the next value is 8, because 7 is passed over. The range test lets the walk run on
  // beyond 47 and below 0.
  do ++t;
  while (t >= 0 && t <= 47 && Skipped(t));
  return t;
}
int NextDown(int t) {
  do --t;
  while (t >= 0 && t <= 47 && Skipped(t));
  return t;
}

// One scan at a threshold: how many entries it fills (stops when full).
int Scan(RGBQUAD* palette, const int* used, int usedCount, int size, int threshold, bool* full) {
  // The most used colour is taken unconditionally, so usedCount must be at least 1. Each later
  // colour joins only if it is farther than the threshold from all those already taken.
  int n = 1;
  palette[0] = FromKey(used[0]);
  *full = false;
  for (int i = 1; i < usedCount; ++i) {
    const RGBQUAD c = FromKey(used[i]);
    bool apart = true;
    for (int k = 0; k < n && apart; ++k) apart = Dist(c, palette[k]) > threshold;
    if (!apart) continue;
    // One more colour would have fitted the distance rule, so the palette is full with colours to
    // spare.
    if (n == size) {
      *full = true;
      return n;
    }
    palette[n++] = c;
  }
  *full = n == size && usedCount > n;
  return n;
}

}  // namespace

void HistogramAddRow(uint16_t* histogram, const BYTE* bgr, int count) {
  for (int i = 0; i < count; ++i, bgr += 3) {
    uint16_t& h = histogram[Key(bgr)];
    // Counting stops at 65534; wrapping round to 0 would make a very common colour look unused.
    if (h < 65534) ++h;
  }
}

void MapRowByTable(const BYTE* inverse, BYTE* out, const BYTE* bgr, int count) {
  // BuildInverseMap sets entries only for keys with a count, so the rows mapped here must be ones
  // that went into the histogram.
  for (int i = 0; i < count; ++i, bgr += 3) out[i] = inverse[Key(bgr)];
}

// The keys array needs room for count entries, since every key may be in use.
int CollectUsedColours(const uint16_t* histogram, int* keys, int count) {
  int n = 0;
  for (int k = 0; k < count; ++k)
    if (histogram[k]) keys[n++] = k;
  ShellSortDescending(keys, n, [histogram](int k) { return histogram[k]; });
  return n;
}

int BuildPopularityPalette(RGBQUAD* palette, const int* used, int usedCount, int size) {
  if (size <= 0) return RASTER_OK;
  if (usedCount <= 0) {
    std::fill(palette, palette + size, RGBQUAD{0, 0, 0, 0});
    return RASTER_OK;
  }
  std::vector<RGBQUAD> remembered;
  try {
    remembered.resize(size);
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  // A larger palette starts from the number of used colours: 7570 of them give threshold 10, fewer
  // than 757 give 0.
  int threshold = size <= 16 ? 100 : usedCount / 757;
  int direction = 0;  // +1 rising, -1 falling
  bool haveRemembered = false;
  // No two 5-bit colours lie farther apart than this: above it no scan fills
  // a palette of two or more, so the walk ends there at the latest.
  constexpr int kWidest = 3 * 31 * 31;
  int n = 0;
  for (;;) {
    bool full = false;
    n = Scan(palette, used, usedCount, size, threshold, &full);
    if (full || n == size) {
      // A palette of one entry is full at every threshold, so only the kWidest test ends its rise.
      if (direction < 0 || threshold > kWidest) break;  // falling: the first full palette is kept
      std::copy(palette, palette + size, remembered.begin());
      haveRemembered = true;
      direction = 1;
      threshold = NextUp(threshold);
      continue;
    }
    // The rise went one step too far: the last full palette, with the widest spacing found, is put
    // back.
    if (direction > 0 && haveRemembered && threshold > 0) {
      std::copy(remembered.begin(), remembered.end(), palette);
      n = size;
      break;
    }
    direction = -1;
    threshold = NextDown(threshold);
    // At threshold 0 all distinct keys are accepted, so getting here means there are fewer used
    // colours than entries.
    if (threshold < 0) break;
  }
  for (int i = n; i < size; ++i) palette[i] = palette[0];
  return RASTER_OK;
}

int BuildInverseMap(RGBQUAD* palette, uint16_t* histogram, int size) {
  if (size <= 0) return RASTER_OK;
  // Sorted along the axis of largest range, as the palette mapping does.
  auto comp = [&](int i, int a) { return a == 0 ? palette[i].rgbBlue : a == 1 ? palette[i].rgbGreen : palette[i].rgbRed; };
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int i = 0; i < size; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min<int>(lo[a], comp(i, a));
      hi[a] = std::max<int>(hi[a], comp(i, a));
    }
  int axis = 0;
  if (hi[2] - lo[2] > hi[axis] - lo[axis]) axis = 2;
  if (hi[1] - lo[1] > hi[axis] - lo[axis]) axis = 1;
  std::vector<int> order(size);
  for (int i = 0; i < size; ++i) order[i] = i;
  ShellSortDescending(order.data(), size, [&](int i) { return comp(i, axis); });
  int table[256];
  std::vector<int> axisValues(size);
  for (int pos = 0; pos < size; ++pos) axisValues[pos] = comp(order[pos], axis);
  FillAxisTable(axisValues.data(), size, table);
  auto* bytes = reinterpret_cast<BYTE*>(histogram);
  // Keys must be taken in ascending order. Key 10 writes byte 10, which belongs to the count of
  // key 5, already read.
  for (int key = 0; key < 32768; ++key) {
    if (histogram[key] == 0) continue;
    // The byte for key k lands at byte k, below the counts still to be read.
    const RGBQUAD c = FromKey(key);
    const int v = axis == 0 ? c.rgbBlue : axis == 1 ? c.rgbGreen : c.rgbRed;
    const int start = table[v];
    int best = order[start];
    long bestDist = Dist(c, palette[best]);
    int down = start - 1, up = start + 1;
    bool downOn = true, upOn = true;
    // Both sides are searched in turn, outward from the start. A side ends when the axis
    // difference alone is too large: with a best squared distance of 9, an entry 4 away on the
    // axis gives 16 and closes that side.
    while (bestDist > 0 && (downOn || upOn)) {
      if (downOn) {
        if (down < 0) downOn = false;
        else {
          const long da = comp(order[down], axis) - v;
          if (da * da > bestDist) downOn = false;
          else {
            const long d = Dist(c, palette[order[down]]);
            if (d < bestDist) bestDist = d, best = order[down];
            --down;
          }
        }
      }
      if (upOn) {
        if (up >= size) upOn = false;
        else {
          const long da = comp(order[up], axis) - v;
          if (da * da > bestDist) upOn = false;
          else {
            const long d = Dist(c, palette[order[up]]);
            if (d < bestDist) bestDist = d, best = order[up];
            ++up;
          }
        }
      }
    }
    bytes[key] = static_cast<BYTE>(best);
  }
  // This comes after the search, which compares 5-bit values. The largest, 31, becomes 248.
  for (int i = 0; i < size; ++i) {
    palette[i].rgbRed = static_cast<BYTE>(palette[i].rgbRed << 3);
    palette[i].rgbGreen = static_cast<BYTE>(palette[i].rgbGreen << 3);
    palette[i].rgbBlue = static_cast<BYTE>(palette[i].rgbBlue << 3);
  }
  return RASTER_OK;
}

void PaletteRgbToHsv(const RGBQUAD* palette, HsvTriple* out, int count) {
  for (int i = 0; i < count; ++i) {
    const int R = palette[i].rgbRed, G = palette[i].rgbGreen, B = palette[i].rgbBlue;
    const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
    HsvTriple& t = out[i];
    t.v = static_cast<BYTE>(mx);
    if (mx == mn) {
      t.h = t.s = 0;
      continue;
    }
    t.s = static_cast<BYTE>(((mx - mn) * 255 + mx / 2) / mx);
    int base, x, y;
    if (B == mn) base = 0, x = G, y = R;
    else if (R == mn) base = 120, x = B, y = G;
    else base = 240, x = R, y = B;
    // The hue is placed within a 120-degree sector opposite the smallest channel, in 1/256 degree.
    // Yellow has x = y = 255: 15360 + 180 over 360 gives 43. A result of 256 wraps to 0, which is
    // red again.
    t.h = static_cast<BYTE>(((x - mn) * 30720 / (x + y - 2 * mn) + base * 256 + 180) / 360);
  }
}

void PaletteHsvToRgb(const HsvTriple* hsv, RGBQUAD* palette, int count) {
  for (int i = 0; i < count; ++i) {
    const int H = hsv[i].h, S = hsv[i].s, V = hsv[i].v;
    RGBQUAD& q = palette[i];
    if (S == 0) {
      q.rgbRed = q.rgbGreen = q.rgbBlue = static_cast<BYTE>(V);
      continue;
    }
    // m is the smallest channel, c the spread above it and f the hue in degrees: hue byte 43 gives
    // 60.
    const int m = (V * (255 - S) + 127) / 255, c = V - m, f = (H * 360 + 128) >> 8;
    int r, g, b;
    // Each branch divides by a distance from the sector's edge that is never 0 inside it.
    auto ramp = [](int m0, int c0, int num, int den) { return den == 0 ? m0 + c0 : m0 + (c0 * num + den / 2) / den; };
    // The limits 43, 85, 171 and 213 are 60, 120, 240 and 300 degrees. One channel is V and one is
    // m in each branch, and the ramp supplies the third by inverting the ratio used in
    // PaletteRgbToHsv.
    if (H <= 43) r = V, g = ramp(m, c, f, 120 - f), b = m;
    else if (H <= 85) r = ramp(m, c, 120 - f, f), g = V, b = m;
    else if (H <= 171 && f <= 180) r = m, g = V, b = ramp(m, c, f - 120, 240 - f);
    else if (H <= 171) r = m, g = ramp(m, c, 240 - f, f - 120), b = V;
    else if (H <= 213) r = ramp(m, c, f - 240, 360 - f), g = m, b = V;
    else r = V, g = m, b = ramp(m, c, 360 - f, f - 240);
    q.rgbRed = static_cast<BYTE>(std::clamp(r, 0, 255));
    q.rgbGreen = static_cast<BYTE>(std::clamp(g, 0, 255));
    q.rgbBlue = static_cast<BYTE>(std::clamp(b, 0, 255));
  }
}
