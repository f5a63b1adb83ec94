// Median cut on the 15-bit histogram, nearest-colour mapping through an
// octree or a sorted palette, and the fixed-palette dithers.
#include "image/RasterQuantize.h"

#include "image/RasterCopy.h"
#include "image/RasterPalette.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Red is in the top five bits and blue in the lowest, the layout Component5 takes apart.
inline int Key15(int r, int g, int b) { return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); }

// Axis of the largest range: 0 blue, 1 green, 2 red; on equal ranges blue
// goes before red and both before green.
int LargestAxis(const int range[3]) {
  int axis = 0;
  if (range[2] > range[axis]) axis = 2;
  if (range[1] > range[axis]) axis = 1;
  return axis;
}

// ---- median cut ----

struct Box {
  uint32_t total;
  // Both positions are inclusive and index the shared key list. The boxes cover separate stretches
  // of it, and total is the sum of the counts in the stretch.
  int first, last;
};

inline int Component5(int key, int axis) { return axis == 0 ? key & 31 : axis == 1 ? (key >> 5) & 31 : key >> 10; }

// The box must hold at least two keys. It keeps the part with the larger values on its longest
// axis, and the remainder is appended as a new box.
void SplitBox(std::vector<int>& keys, const std::vector<uint16_t>& hist, std::vector<Box>& boxes, size_t which) {
  Box& box = boxes[which];
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  for (int i = box.first; i <= box.last; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], Component5(keys[i], a));
      hi[a] = std::max(hi[a], Component5(keys[i], a));
    }
  const int range[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const int axis = LargestAxis(range);
  // Only this box's stretch is sorted, so the positions held by the other boxes remain valid.
  ShellSortDescending(&keys[box.first], box.last - box.first + 1, [axis](int k) { return Component5(k, axis); });
  // Keys are taken until half the weight is reached, with at least one left over. Counts 5, 1, 1,
  // 1 have total 8: the first key already passes 4, so the split is 5 against 3. Both parts end up
  // with a weight above 0, which RasterMedianCut divides by.
  uint32_t sum = 0;
  int i = box.first;
  while (sum < box.total / 2 && box.last - i + 1 > 1) sum += hist[keys[i++]];
  // Built first, because it needs the old total and last position that the next two lines
  // overwrite.
  const Box rest{box.total - sum, i, box.last};
  box.total = sum;
  box.last = i - 1;
  // Appending may move the vector's storage and end the life of the box reference, so it comes
  // last.
  boxes.push_back(rest);
}

// ---- nearest-colour searches ----

struct Octree {
  struct Node {
    BYTE b, g, r;
    int index = 0;
    bool leaf = false;
    // Nodes refer to each other by position in the vector, which stays right when the vector
    // grows. -1 means none.
    int parent = -1;
    int child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  };
  std::vector<Node> nodes;

  static int ChildIndex(int r, int g, int b, int level) {
    // Level 0 looks at the top bit of each channel. Red 200, green 100, blue 50 give child 4 at
    // level 0, and child 6 at level 1, where red and green both have bit 64.
    const int mask = 128 >> level;
    return ((b & mask) ? 1 : 0) | ((g & mask) ? 2 : 0) | ((r & mask) ? 4 : 0);
  }
  void Build(const RGBQUAD* pal, int n) {
    nodes.assign(1, Node{});
    nodes.reserve(587);
    for (int i = 0; i < n; ++i) {
      const RGBQUAD& q = pal[i];
      int node = 0;
      // Four levels use the upper four bits of each channel, so entries alike in those bits share
      // a leaf.
      for (int level = 0; level < 4; ++level) {
        const int c = ChildIndex(q.rgbRed, q.rgbGreen, q.rgbBlue, level);
        if (nodes[node].child[c] < 0) {
          Node fresh;
          fresh.parent = node;
          if (level == 3) {
            fresh.leaf = true;
            fresh.b = q.rgbBlue;
            fresh.g = q.rgbGreen;
            fresh.r = q.rgbRed;
          }
          nodes.push_back(fresh);
          // The parent is reached by index again after the push, since the push may have moved the
          // nodes.
          nodes[node].child[c] = static_cast<int>(nodes.size()) - 1;
        }
        node = nodes[node].child[c];
      }
      nodes[node].index = i;  // the last entry to reach a leaf names it
    }
  }
  // Follows the colour down as far as branches exist, then compares all leaves it visits below
  // that point. The answer is the nearest in that part of the tree, which need not be the nearest
  // in the whole palette.
  int Find(int r, int g, int b) const {
    int node = 0;
    for (int level = 0; level < 4; ++level) {
      const int c = nodes[node].child[ChildIndex(r, g, b, level)];
      if (c < 0) break;
      node = c;
    }
    // One step back up, so that the sibling leaves are compared as well.
    if (nodes[node].leaf) node = nodes[node].parent;
    int stack[27];
    int sp = 0;
    stack[sp++] = node;
    int best = -1, bestIndex = 0;
    int leaves = 0, onlyIndex = 0;
    // Larger than the greatest possible squared distance, 3 * 255 * 255 = 195075, so the first
    // leaf visited is accepted.
    long bestDist = 196608;
    while (sp > 0) {
      const Node& n = nodes[stack[--sp]];
      if (n.leaf) {
        ++leaves;
        onlyIndex = n.index;
        const long d = long(n.r - r) * (n.r - r) + long(n.g - g) * (n.g - g) + long(n.b - b) * (n.b - b);
        if (d < bestDist) {
          bestDist = d;
          best = n.index;
        }
        continue;
      }
      for (int c = 0; c < 8; ++c)
        if (n.child[c] >= 0 && sp < 27) stack[sp++] = n.child[c];  // pushes onto a full stack are dropped
    }
    if (leaves == 1) return onlyIndex;
    if (best >= 0) bestIndex = best;
    return bestIndex;
  }
};

struct SortedPalette {
  // Borrowed, not copied: the palette must outlive this object and keep its colours, since Find
  // reads them through order.
  const RGBQUAD* pal = nullptr;
  int n = 0, axis = 0;
  std::vector<int> order;
  int table[256] = {};

  static int Comp(const RGBQUAD& q, int axis) { return axis == 0 ? q.rgbBlue : axis == 1 ? q.rgbGreen : q.rgbRed; }

  void Build(const RGBQUAD* p, int count, int shift) {
    pal = p;
    n = count;
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], Comp(p[i], a) >> shift);
        hi[a] = std::max(hi[a], Comp(p[i], a) >> shift);
      }
    const int range[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    axis = LargestAxis(range);
    order.resize(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    const int ax = axis;
    // The palette itself stays in place; only the positions in order are sorted, so Find can
    // return original palette indices.
    ShellSortDescending(order.data(), n, [&, ax](int i) { return Comp(pal[i], ax) >> shift; });
    FillTable(shift);
  }
  int Value(int pos, int shift) const { return Comp(pal[order[pos]], axis) >> shift; }
  void FillTable(int shift) {
    std::vector<int> values(n);
    for (int pos = 0; pos < n; ++pos) values[pos] = Value(pos, shift);
    FillAxisTable(values.data(), n, table);
  }
  static long Dist(const RGBQUAD& q, int r, int g, int b, int shift) {
    // Only the palette side is shifted here; r, g and b must already be in the shifted units.
    const long dr = (q.rgbRed >> shift) - r, dg = (q.rgbGreen >> shift) - g, db = (q.rgbBlue >> shift) - b;
    return dr * dr + dg * dg + db * db;
  }
  // Finds the nearest entry of the whole palette, which must have at least one. It starts at the
  // table's position and goes first towards larger axis values, then towards smaller ones.
  int Find(int r, int g, int b, int shift) const {
    const int v = axis == 0 ? b : axis == 1 ? g : r;
    const int start = table[std::clamp(v, 0, 255)];
    int best = order[start];
    long bestDist = Dist(pal[best], r, g, b, shift);
    for (int dir = -1; dir <= 1 && bestDist > 0; dir += 2) {
      for (int pos = start + dir; pos >= 0 && pos < n && bestDist > 0; pos += dir) {
        const long da = Value(pos, shift) - v;
        // Entries farther along differ at least as much on this axis, so none of them can be
        // strictly nearer. With a best of 25, an axis difference of 5 already ends this direction.
        if (da * da >= bestDist) break;
        const long d = Dist(pal[order[pos]], r, g, b, shift);
        if (d < bestDist) {
          bestDist = d;
          best = order[pos];
        }
      }
    }
    return best;
  }
};

// ---- the row passes shared by the mapping and the diffusion dither ----

// Reads source row y of the block as blue, green, red into buf (after a margin pixel).
void LoadRow(const RASTERDESC* src, const RGBQUAD* table, int y, int cols, BYTE* buf) {
  const BYTE* s = RasterRow(src, y);
  if (RasterBits(src) == 24) {
    std::memcpy(buf, s + 3 * static_cast<size_t>(src->nLeft), 3 * static_cast<size_t>(cols));
    return;
  }
  if (RasterBits(src) == 16) {  // grey and alpha pairs: the grey level
    for (int x = 0; x < cols; ++x) buf[3 * x] = buf[3 * x + 1] = buf[3 * x + 2] = s[2 * (src->nLeft + x)];
    return;
  }
  // Anything not 24 or 16 bits is read as one index per byte, so 1-bit sources must be refused
  // earlier. The indices are expanded within the same buffer, which has room for three bytes per
  // pixel.
  std::memcpy(buf, s + src->nLeft, cols);
  PaletteExpandRow(buf, cols, table);
}

inline BYTE Clamp(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// Maps each pixel of the block through quantize(b, g, r, err) -> index; with
// diffusion, errors go 7/16 right and 3/16, 5/16, 1/16 into the row below.
template <class Quantize>
int RowPasses(RASTERDESC* src, RASTERDESC* dst, bool diffuse, Quantize quantize) {
  int cols = 0, rows = 0;
  RasterCommonSize(src, dst, &cols, &rows);
  RGBQUAD table[256] = {};
  // Copied into a zeroed table of 256, so an index beyond the source's palette reads as black
  // instead of past its end.
  if (src->lpPalette) std::memcpy(table, src->lpPalette, sizeof(RGBQUAD) * std::clamp(DibColorCount(src->lpHeader), 0, 256));
  // Each row has a margin of one pixel on both sides. Errors spread from the first and last
  // columns land there and need no edge test.
  std::vector<BYTE> a(3 * static_cast<size_t>(cols) + 6), b(a.size());
  BYTE* cur = b.data() + 3;   // the row being mapped
  BYTE* next = a.data() + 3;  // the row below it
  // Mapping lags one row behind loading: a pass loads row pass and then maps row pass - 1, because
  // the row below must be in memory before errors are added to it. This takes rows + 1 passes.
  for (int pass = 0; pass <= rows; ++pass) {
    int y = src->nTop + pass;
    // The last pass only needs something to spread errors into. It takes the image row beyond the
    // block, or the last row of the image: with top 0, 10 rows and height 10, row 9.
    if (pass == rows) y = std::min(src->nTop + rows, src->lpHeader->biHeight - 1);
    LoadRow(src, table, y, cols, next);
    if (pass > 0) {
      BYTE* out = RasterRow(dst, dst->nTop + pass - 1) + dst->nLeft;
      for (int x = 0; x < cols; ++x) {
        BYTE* p = cur + 3 * x;
        int err[3];
        out[x] = static_cast<BYTE>(quantize(p[0], p[1], p[2], err));
        if (!diffuse) continue;
        for (int c = 0; c < 3; ++c) {
          const int e = err[c];
          // An error of 20 sends 8 to the right, 3 below left, 6 below and 1 below right; the
          // shifts drop the other 2. Every sum is clamped at once, so the working rows remain
          // bytes.
          p[3 + c] = Clamp(p[3 + c] + ((e * 7) >> 4));
          BYTE* q = next + 3 * x + c;
          q[-3] = Clamp(q[-3] + ((e * 3) >> 4));
          q[0] = Clamp(q[0] + ((e * 5) >> 4));
          q[3] = Clamp(q[3] + (e >> 4));
        }
      }
    }
    // The row below becomes the current one together with the errors it has collected. On the
    // first pass this just brings in row 0.
    std::memcpy(cur - 3, next - 3, 3 * static_cast<size_t>(cols) + 6);
  }
  return RASTER_OK;
}

// Mapping onto a set palette with the 15-bit colour cache.
struct PaletteMapper {
  const RGBQUAD* pal;
  int type;
  Octree octree;
  SortedPalette sorted;
  std::vector<BYTE> cache = std::vector<BYTE>(32768);
  // One bit per cache key, 32768 / 8 bytes. Key 13 is bit 128 >> 5 = 4 of byte 1. The separate
  // mark is needed because 0 is a valid cached index.
  std::vector<BYTE> filled = std::vector<BYTE>(4096);

  int operator()(int b, int g, int r, int err[3]) {
    const int key = Key15(r, g, b);
    const BYTE bit = static_cast<BYTE>(128 >> (key & 7));
    if (!(filled[key >> 3] & bit)) {
      // For the octree, the first pixel seen with a key settles the index for all later ones. The
      // sorted search gets the colour with its low three bits cleared, so its answer does not
      // depend on pixel order.
      cache[key] = static_cast<BYTE>(type < 2 ? octree.Find(r, g, b) : sorted.Find(r & ~7, g & ~7, b & ~7, 0));
      filled[key >> 3] |= bit;
    }
    const RGBQUAD& q = pal[cache[key]];
    // The error is taken from the real pixel, not the reduced key, so pixels sharing a cached
    // index still spread their own errors.
    err[0] = b - q.rgbBlue;
    err[1] = g - q.rgbGreen;
    err[2] = r - q.rgbRed;
    return cache[key];
  }
};

// Checks shared by the dithers and the mapping: an 8- or 24-bit source (16 passes
// the check too) and an 8-bit destination with a palette.
int CheckPair(RASTERDESC* src, RASTERDESC* dst) {
  if (const int rc = RasterCheckDesc(src)) return rc;
  if (const int rc = RasterCheckDesc(dst)) return rc;
  if (RasterBits(dst) != 8) return RASTER_EDEPTH;
  return RASTER_OK;
}

// The thresholds lie in 0..50, the range of a remainder by 51, and are multiplied by 5 when
// compared with a whole channel value.
const int kDither[8][8] = {
    {0, 38, 9, 47, 2, 40, 11, 50},   {25, 12, 35, 22, 27, 15, 37, 24}, {6, 44, 3, 41, 8, 47, 5, 43},
    {31, 19, 28, 15, 34, 21, 31, 18}, {1, 39, 11, 49, 0, 39, 10, 48},  {27, 14, 36, 23, 26, 13, 35, 23},
    {7, 46, 4, 43, 7, 45, 3, 42},    {33, 20, 30, 17, 32, 19, 29, 16},
};
// Indexed by blue as 1, green as 2 and red as 4. The results are entries of the palette that
// RasterSetPalette16 installs.
const int kEightColours[8] = {0, 12, 10, 14, 9, 13, 11, 15};

// The mode must be the one the pixels were mapped with, since the indices mean nothing under the
// other palette.
void FinishFixedPalette(RASTERDESC* dst, int mode) {
  if (mode) RasterSetPalette256(dst);
  else RasterSetPalette16(dst);
  dst->nFlags &= ~RASTER_FLAG_GREY;
  RasterSyncSectionColors(dst);
}

}  // namespace

// For each level 0..255 this gives the position where a search starts. The values must be in
// descending order and within 0..255. For 200, 100, 100, 40, levels 0 to 70 start at position 3,
// 71 to 100 at 2, 101 to 150 at 1 and higher ones at 0.
void FillAxisTable(const int* values, int n, int table[256]) {
  std::fill(table, table + 256, 0);
  if (n == 0) return;
  // Distinct values in ascending order with their lowest and highest positions.
  std::vector<std::pair<int, std::pair<int, int>>> runs;
  for (int pos = n - 1; pos >= 0; --pos) {
    const int v = values[pos];
    if (!runs.empty() && runs.back().first == v) runs.back().second.first = pos;
    else runs.push_back({v, {pos, pos}});
  }
  int from = 0;
  for (size_t k = 0; k + 1 < runs.size(); ++k) {
    const int lo = runs[k].first, hi = runs[k + 1].first;
    const int mid = lo + (hi - lo) / 2;
    for (int v = from; v <= mid; ++v) table[v] = runs[k].second.first;
    // From below, a run of equal values is entered at its highest position; from above, at its
    // lowest. The search therefore starts at the end of the run facing the level.
    for (int v = mid + 1; v <= hi; ++v) table[v] = runs[k + 1].second.second;
    from = hi + 1;
  }
  if (runs.size() == 1)
    for (int v = 0; v <= runs[0].first; ++v) table[v] = runs[0].second.first;
  // Values above the largest point to position 0.
}

// Reads the source as 24-bit pixels without checking, so the caller must have done so, and the
// destination palette needs room for the requested colours.
int RasterMedianCut(RASTERDESC* src, RASTERDESC* dst, int colours) {
  std::vector<uint16_t> hist(32768, 0);
  int cols = 0, rows = 0;
  RasterCommonSize(src, dst, &cols, &rows);
  for (int y = 0; y < rows; ++y) {
    const BYTE* p = RasterRow(src, src->nTop + y) + 3 * static_cast<size_t>(src->nLeft);
    for (int x = 0; x < cols; ++x, p += 3) {
      uint16_t& h = hist[Key15(p[2], p[1], p[0])];
      if (h < 65534) ++h;
    }
  }
  std::vector<int> keys;
  uint32_t total = 0;
  for (int k = 0; k < 32768; ++k)
    if (hist[k]) {
      keys.push_back(k);
      total += hist[k];
    }
  std::vector<Box> boxes;
  if (!keys.empty()) boxes.push_back(Box{total, 0, static_cast<int>(keys.size()) - 1});
  while (static_cast<int>(boxes.size()) < colours) {
    int pick = -1;
    // The heaviest box that still has two or more keys is split, the earliest one on a tie. When
    // only single-colour boxes remain the loop ends with fewer boxes than asked for.
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].last > boxes[i].first && (pick < 0 || boxes[i].total > boxes[pick].total)) pick = static_cast<int>(i);
    if (pick < 0) break;
    SplitBox(keys, hist, boxes, static_cast<size_t>(pick));
  }
  for (size_t k = 0; k < boxes.size(); ++k) {
    uint64_t sum[3] = {0, 0, 0}, weight = 0;
    for (int i = boxes[k].first; i <= boxes[k].last; ++i) {
      const int key = keys[i];
      for (int a = 0; a < 3; ++a) sum[a] += uint64_t(Component5(key, a)) * hist[key];
      weight += hist[key];
    }
    RGBQUAD& q = dst->lpPalette[k];
    // The mean is weighted by the counts and formed in 5-bit units. Blue 10 counted 3 times and
    // blue 20 once give 50 / 4 = 12, stored as 96.
    q.rgbBlue = static_cast<BYTE>((sum[0] / weight) << 3);
    q.rgbGreen = static_cast<BYTE>((sum[1] / weight) << 3);
    q.rgbRed = static_cast<BYTE>((sum[2] / weight) << 3);
  }
  for (int k = static_cast<int>(boxes.size()); k < colours; ++k) dst->lpPalette[k] = dst->lpPalette[0];
  // RasterMapToPalette reads this count, so it must be set before the mapping.
  dst->nColors = colours;
  return RASTER_OK;
}

// Types 0 and 1 search the octree, 2 and 3 the sorted palette; the odd ones also diffuse the
// error.
int RasterMapToPalette(RASTERDESC* src, RASTERDESC* dst, int type) {
  if (const int rc = CheckPair(src, dst)) return rc;
  if (RasterBits(src) == 1) return RASTER_EDEPTH;
  if (RasterBits(src) == 8 && (!src->lpPalette || src->nColors <= 0)) return RASTER_EBADDESC;
  if (!dst->lpPalette || dst->nColors <= 0) return RASTER_EBADDESC;
  if (type < 0 || type > 3) return RASTER_ERANGE;
  try {
    auto mapper = std::make_unique<PaletteMapper>();
    mapper->pal = dst->lpPalette;
    mapper->type = type;
    // The smaller of the two counts, so no entry beyond what the header provides for is read.
    const int n = std::min(dst->nColors, DibColorCount(dst->lpHeader));
    if (type < 2) mapper->octree.Build(dst->lpPalette, n);
    else mapper->sorted.Build(dst->lpPalette, n, 0);
    const int rc = RowPasses(src, dst, type == 1 || type == 3,
                             [&](int b, int g, int r, int err[3]) { return (*mapper)(b, g, r, err); });
    RasterSyncSectionColors(dst);
    return rc;
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
}

int RasterMapToPaletteDithered(RASTERDESC* src, RASTERDESC* dst) { return RasterMapToPalette(src, dst, 1); }

int RasterQuantize(int colours, RASTERDESC* src, RASTERDESC* dst, int type) {
  if (const int rc = RasterCheckDesc(src)) return rc;
  if (const int rc = RasterCheckDesc(dst)) return rc;
  if (RasterBits(src) != 24 || RasterBits(dst) != 8) return RASTER_EDEPTH;
  if (!dst->lpPalette) return RASTER_EBADDESC;
  if (colours < 2 || colours > 256 || type < 0 || type > 3) return RASTER_ERANGE;
  int rc;
  try {
    rc = RasterMedianCut(src, dst, colours);
  } catch (const std::bad_alloc&) {
    rc = RASTER_ENOMEM;
  }
  // Mapping needs the palette and count just made, so it runs only after a successful cut. The
  // flag and the section colours are brought up to date either way.
  if (rc == RASTER_OK) rc = RasterMapToPalette(src, dst, type);
  dst->nFlags &= ~RASTER_FLAG_GREY;
  RasterSyncSectionColors(dst);
  return rc;
}

int RasterQuantize256(int colours, RASTERDESC* src, RASTERDESC* dst) { return RasterQuantize(colours, src, dst, 2); }

int RasterOrderedDither(RASTERDESC* src, RASTERDESC* dst, int mode) {
  if (const int rc = CheckPair(src, dst)) return rc;
  if (RasterBits(src) != 8 && RasterBits(src) != 24) return RASTER_EDEPTH;
  if (!dst->lpPalette) return RASTER_EBADDESC;
  int cols = 0, rows = 0;
  RasterCommonSize(src, dst, &cols, &rows);
  RGBQUAD table[256] = {};
  if (src->lpPalette) std::memcpy(table, src->lpPalette, sizeof(RGBQUAD) * std::clamp(DibColorCount(src->lpHeader), 0, 256));
  std::vector<BYTE> row(3 * static_cast<size_t>(cols) + 6);
  for (int j = 0; j < rows; ++j) {
    LoadRow(src, table, src->nTop + j, cols, row.data());
    BYTE* out = RasterRow(dst, dst->nTop + j) + dst->nLeft;
    for (int x = 0; x < cols; ++x) {
      // The pattern is anchored to the block's right edge and first row, not to the image.
      const int m = kDither[j % 8][(cols - 1 - x) % 8];
      const BYTE* p = &row[3 * x];
      if (mode) {
        int level[3];
        // Each channel gets one of six levels. Value 130 is level 2 with remainder 28: threshold
        // 20 raises it to 3, threshold 30 does not. Value 255 is level 5 with remainder 0 and
        // cannot go higher.
        for (int c = 0; c < 3; ++c) level[c] = p[c] / 51 + (m < p[c] % 51 ? 1 : 0);
        out[x] = static_cast<BYTE>(CubeIndex(level[2], level[1], level[0]));
      } else {
        const int t = 5 * m;
        // Value 0 is not above even the smallest threshold, and 255 is above the largest, 250, so
        // pure black and white come out without a pattern.
        const int bits = (t < p[0] ? 1 : 0) | (t < p[1] ? 2 : 0) | (t < p[2] ? 4 : 0);
        out[x] = static_cast<BYTE>(kEightColours[bits]);
      }
    }
  }
  FinishFixedPalette(dst, mode);
  return RASTER_OK;
}

int RasterDiffuseDither(RASTERDESC* src, RASTERDESC* dst, int mode) {
  if (const int rc = CheckPair(src, dst)) return rc;
  if (RasterBits(src) != 8 && RasterBits(src) != 24) return RASTER_EDEPTH;
  if (!dst->lpPalette) return RASTER_EBADDESC;
  try {
    RowPasses(src, dst, true, [mode](int b, int g, int r, int err[3]) {
      const int v[3] = {b, g, r};
      int level[3];
      for (int c = 0; c < 3; ++c) {
        if (mode) {
          const int rem = v[c] % 51;
          // Rounds to the nearer level and keeps the signed difference. Value 130 becomes level 3,
          // which stands for 153, with error -23.
          level[c] = v[c] / 51 + (rem >= 25 ? 1 : 0);
          err[c] = rem >= 25 ? rem - 51 : rem;
        } else {
          level[c] = v[c] >= 128 ? 1 : 0;
          // Value 128 turns on with error -127, value 127 stays off with error 127.
          err[c] = v[c] >= 128 ? v[c] - 255 : v[c];
        }
      }
      if (mode) return CubeIndex(level[2], level[1], level[0]);
      return kEightColours[level[0] | (level[1] << 1) | (level[2] << 2)];
    });
  } catch (const std::bad_alloc&) {
    return RASTER_ENOMEM;
  }
  FinishFixedPalette(dst, mode);
  return RASTER_OK;
}
