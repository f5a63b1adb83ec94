/*
 * Thins and thickens the dark strokes of 1-bit images. Thinning streams the rows through a ring:
 * each new row lets pass 1 work one row back, pass 2 two rows back and so on, and the oldest row
 * is then written over the image, well behind the reading position. Dilation reads the source and
 * writes to a copy, so grown pixels do not grow again.
 */
#include "image/BilevelMorph.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "util/HxProgress.h"

namespace {

// Pass numbers are stored as -p in signed bytes.
constexpr int kMaxRing = 129;

// Yokoi's 8-connectivity number over x[1..9] (x9 = x1), values 0 or 1.
int Connectivity(const int x[10]) {
  // Each background edge neighbour (odd k) counts 1 when either of the next two cells round the
  // ring is set; k = 7 reads x[9], hence the wrapped copy. With only x[1] set, just k = 7 counts
  // and the result is 1. A result of 1 means that removing the centre neither splits nor joins its
  // surroundings.
  int n = 0;
  for (int k = 1; k <= 7; k += 2) n += (1 - x[k]) * std::max(x[k + 1], x[k + 2]);
  return n;
}

// Holds the rows in work. A cell is 1 for stroke, 0 for background and -p when pass p deleted it.
// Slots run from 1 to the ring size, and pixel x sits at x + 2, so the neighbours of the first and
// last pixel fall on zero cells.
class ThinningRing {
public:
  ThinningRing(int ringSize, int width) : m_nRing(ringSize), m_nWidth(width) {}

  bool Allocate() {
    try {
      m_Rows.assign(static_cast<size_t>(m_nRing) + 1, std::vector<int8_t>(static_cast<size_t>(m_nWidth) + 10, 0));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  int8_t* Row(int slot) { return m_Rows[static_cast<size_t>(slot)].data(); }
  // The second modulo brings negative values back into range: with 64 slots, slot 0 becomes 64 and
  // slot 65 becomes 1.
  int Wrap(int slot) const { return ((slot - 1) % m_nRing + m_nRing) % m_nRing + 1; }

  // Runs passes 1..passes for the newest slot; the highest pass that deleted, or 0.
  int RunPasses(int newest, int passes) {
    int deleted = 0;
    for (int p = 1; p <= passes; ++p) {
      // Pass p trails pass p - 1 by one row, so the row after this one has just been through the
      // earlier pass.
      const int s = Wrap(newest - p);
      int8_t* row = Row(s);
      const int8_t* prev = Row(Wrap(s - 1));
      const int8_t* next = Row(Wrap(s + 1));
      for (int x = 0; x < m_nWidth; ++x) {
        const int b = x + 2;
        if (row[b] != 1) continue;
        const int raw[9] = {0, row[b + 1], prev[b + 1], prev[b], prev[b - 1], row[b - 1], next[b - 1], next[b], next[b + 1]};
        int v[10];
        bool thisPass[9] = {};
        int c = 0, sum = 0;
        for (int k = 1; k <= 8; ++k) {
          // A neighbour deleted in this same pass still counts as set, while one deleted earlier
          // counts as background. This keeps the outcome of a pass from depending on the scan
          // order.
          if (raw[k] == -p) {
            v[k] = 1;
            thisPass[k] = true;
          } else {
            v[k] = raw[k] < 0 ? 0 : raw[k];
          }
          if (raw[k] == 1) ++c;
          sum += v[k];
        }
        v[9] = v[1];
        v[0] = 0;
        // The pixel stays if no neighbour is an untouched stroke pixel, if all four edge
        // neighbours are set (interior), or if it has at most one neighbour (line end).
        if (c == 0) continue;
        if (v[1] + v[3] + v[5] + v[7] == 4) continue;
        if (sum <= 1) continue;
        if (Connectivity(v) != 1) continue;
        bool keep = false;
        // Neighbours 3 and 5, above and to the left in scan order, may already be gone in this
        // pass. The test is repeated without each, or a stroke two pixels wide could lose both
        // sides.
        for (int k : {3, 5}) {
          if (!thisPass[k]) continue;
          int w[10];
          std::copy(v, v + 10, w);
          w[k] = 0;
          w[9] = w[1];
          if (Connectivity(w) != 1) keep = true;
        }
        if (keep) continue;
        row[b] = static_cast<int8_t>(-p);
        deleted = p;
      }
    }
    return deleted;
  }

private:
  int m_nRing;
  int m_nWidth;
  std::vector<std::vector<int8_t>> m_Rows;
};

}  // namespace

int ThinBilevelImage(KvtImage* image, int ringSize, HxProgress* progress) {
  const int R = std::clamp(ringSize, 64, kMaxRing);
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(image);
  if (!dib || image->GetBitCount() != 1 || image->GetColorCount() != 2) return 0;
  const RGBQUAD* pal = image->GetPalette();
  const bool fgOne = pal[1].rgbRed + pal[1].rgbGreen + pal[1].rgbBlue < pal[0].rgbRed + pal[0].rgbGreen + pal[0].rgbBlue;
  const int width = image->GetWidth(), height = KvtImage::GetHeight(image);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(height)) : 0;
  ThinningRing ring(R, width);
  if (!ring.Allocate()) return 0;
  BYTE* bits = KvtImage::GetBits(image);
  const size_t rowBytes = DibPixelRowBytes(dib);
  int head = R - 1, passes = 1, j = 0, k = 0, f = 0;
  while (f < R) {
    const int slot = head % R + 1;
    int8_t* row = ring.Row(slot);
    if (f == 0 && k < height) {
      const BYTE* src = bits + rowBytes * static_cast<size_t>(k);  // stored rows, bottom first
      for (int x = 0; x < width; ++x) row[x + 2] = static_cast<int8_t>(DibGetBit(src, x) == (fgOne ? 1 : 0) ? 1 : 0);
      ++k;
    } else {
      // Once the image is used up, R - 1 blank rows push the remaining rows through the ring.
      if (f == 0) f = 1;
      std::fill(row + 2, row + 2 + width, int8_t{0});
      ++f;
    }
    const int deleted = ring.RunPasses(slot, passes);
    // One pass more than last deleted is tried next time. The limit R - 2 keeps the row before the
    // deepest pass inside the ring and, with at most 129 slots, -p within a signed byte.
    passes = deleted + 1 > R - 2 ? deleted : deleted + 1;
    // Output starts with the R-th row fed in: for R = 64, head runs from 63 to 126 first. With the
    // blank rows, exactly height rows come out.
    if (head > 2 * R - 3) {
      const int8_t* out = ring.Row(slot % R + 1);
      BYTE* dst = bits + rowBytes * static_cast<size_t>(j);
      for (int x = 0; x < width; ++x) DibSetBit(dst, x, fgOne ? out[x + 2] == 1 : out[x + 2] != 1);
      ++j;
    }
    if (progress && (static_cast<unsigned>(j) & mask) == 1 && progress->Step(j, height)) return 0;
    ++head;
  }
  image->SetModified(1);
  return 1;
}

KvtImage* DilateDarkBilevel(KvtImage* image, HxProgress* progress) {
  if (!KvtImage::GetDib(image) || image->GetBitCount() != 1) return nullptr;
  std::unique_ptr<KvtImage> copy(KvtImage::Dup(image, 1));
  if (!copy || !KvtImage::GetDib(copy.get())) return nullptr;
  copy->SetPathName(std::u16string());
  const RGBQUAD* pal = image->GetPalette();
  const int colours = std::max(image->GetColorCount(), 1);
  // On equal brightness the lower palette index counts as dark.
  int dark = 0, best = 1 << 30;
  for (int i = 0; i < colours && i < 2; ++i) {
    const int v = 11 * pal[i].rgbBlue + 59 * pal[i].rgbGreen + 30 * pal[i].rgbRed;
    if (v < best) best = v, dark = i;
  }
  const int width = image->GetWidth(), height = KvtImage::GetHeight(image);
  const BYTE* src = KvtImage::GetBits(image);
  BYTE* dst = KvtImage::GetBits(copy.get());
  const size_t rowBytes = DibPixelRowBytes(KvtImage::GetDib(image));
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(height)) : 0;
  for (int j = 1; j < height - 1; ++j) {
    // Stopping still returns the copy, with the later rows as in the source.
    if (progress && (static_cast<unsigned>(j) & mask) == 1 && progress->Step(j, height)) break;
    const BYTE* rows[3] = {src + rowBytes * (j - 1), src + rowBytes * j, src + rowBytes * (j + 1)};
    BYTE* out = dst + rowBytes * j;
    for (int x = 1; x < width - 1; ++x) {
      bool hit = false;
      for (const BYTE* r : rows)
        for (int dx = -1; dx <= 1 && !hit; ++dx) hit = DibGetBit(r, x + dx) == dark;
      if (hit) DibSetBit(out, x, dark);
    }
  }
  return copy.release();
}
