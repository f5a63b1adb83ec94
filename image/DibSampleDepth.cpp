/*
 * Converts 16-bit samples to 8 bits inside the DIB's own block, so no second image is allocated.
 * With stretching on, a first pass finds the largest colour sample; the main pass then reduces
 * each row and writes it towards the front of the block. Grey rows are afterwards moved to make
 * room for their palette. The header changes only after the pixels are done, because the loops
 * depend on the old layout.
 */
#include "image/DibSampleDepth.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/DibColour.h"
#include "util/HxProgress.h"

namespace {

// Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, rounded up to 96, so 12
// bytes.
size_t RowBytesOf(int64_t width, int bits) { return static_cast<size_t>(((width * bits + 31) & ~int64_t(31)) / 8); }

inline unsigned Sample(const BYTE* p) { return p[0] | (p[1] << 8); }

// Reports row r of the pass through the progress object when r AND mask is 1.
struct SampleProgress {
  HxProgress* progress;
  unsigned mask;
  void Row(int r, int done, int total) const {
    if (progress && (static_cast<unsigned>(r) & mask) == 1) progress->Step(done, total);
  }
};

}  // namespace

BITMAPINFOHEADER* ReduceDibSampleDepth(BITMAPINFOHEADER* dib, int significantBits, int flags, HxProgress* progress,
                                       int* converted) {
  if (converted) *converted = 0;
  if (!dib || dib->biSize != sizeof(BITMAPINFOHEADER)) return dib;
  const int bits = dib->biBitCount;
  if (bits != 16 && bits != 48 && bits != 64) return dib;
  // Widened to 64 bits before negating, so the lowest int height cannot overflow. The header keeps
  // its sign, as rows stay in stored order.
  const int64_t w = dib->biWidth, h = dib->biHeight < 0 ? -int64_t(dib->biHeight) : dib->biHeight;
  const bool stretch = flags & 1;
  const int outBits = bits == 16 ? 8 : bits / 2;
  const DWORD outColours = bits == 16 ? 256 : 0;
  const size_t inRow = RowBytesOf(w, bits), outRow = RowBytesOf(w, outBits);
  const size_t inPixels = sizeof(BITMAPINFOHEADER) + 4u * dib->biClrUsed;
  const size_t outPixels = sizeof(BITMAPINFOHEADER) + 4u * outColours;
  const size_t inSize = inPixels + inRow * static_cast<size_t>(h);
  const size_t outSize = outPixels + outRow * static_cast<size_t>(h);
  // Grow first when the result is larger, so that nothing is written past the block.
  if (outSize > inSize) {
    auto* grown = static_cast<BITMAPINFOHEADER*>(std::realloc(dib, outSize));
    if (!grown) return dib;
    dib = grown;
  }
  // Taken only after the realloc, which may have moved the block.
  BYTE* base = reinterpret_cast<BYTE*>(dib);
  const SampleProgress report{progress, progress ? HxProgress::GetStepMask(static_cast<unsigned>(h)) : 0u};
  // The display option back to its default before the rows are reported.
  if (progress) progress->SetOption(0);
  const int total = static_cast<int>(stretch ? 2 * h : h);
  const int channels = bits / 16;
  const int colourChannels = bits == 16 ? 1 : 3;
  // Starting at 1 keeps the division in reduce valid for an all-black image.
  unsigned maxSample = 1;
  if (stretch) {
    for (int64_t r = 0; r < h; ++r) {
      report.Row(static_cast<int>(r), static_cast<int>(r), total);
      const BYTE* row = base + inPixels + inRow * r;
      for (int64_t x = 0; x < w; ++x)
        for (int c = 0; c < colourChannels; ++c) maxSample = std::max(maxSample, Sample(row + 2 * (x * channels + c)));
    }
  }
  auto reduce = [&](unsigned s) -> BYTE {
    // With a largest sample of 4095, 4095 becomes 255 and 2048 becomes 127.
    if (stretch) return static_cast<BYTE>(s * 255u / maxSample);
    if (bits == 16) {
      // 12 significant bits shift right by 4 (4095 gives 255); 6 bits shift left by 2 (63 gives
      // 252).
      const int shift = significantBits - 8;
      return static_cast<BYTE>(shift >= 0 ? s >> std::min(shift, 16) : s << std::min(-shift, 16));
    }
    return static_cast<BYTE>(s >> 8);
  };
  // Results are written from the first stored row on, each no longer than
  // the source row it comes from, so no source row is overwritten unread.
  const size_t outStart = bits == 16 ? inPixels : sizeof(BITMAPINFOHEADER);
  for (int64_t r = 0; r < h; ++r) {
    report.Row(static_cast<int>(r), static_cast<int>(stretch ? h + r : r), total);
    const BYTE* src = base + inPixels + inRow * r;
    BYTE* dst = base + outStart + outRow * r;
    for (int64_t x = 0; x < w; ++x) {
      const BYTE* s = src + 2 * x * channels;
      if (bits == 16) {
        dst[x] = reduce(Sample(s));
        continue;
      }
      // Gathered here first because dst can overlap s: writing blue directly could destroy a red
      // sample not yet read.
      BYTE px[4];
      px[0] = reduce(Sample(s + 4));  // blue
      px[1] = reduce(Sample(s + 2));  // green
      px[2] = reduce(Sample(s));      // red
      // Alpha keeps its high byte even when the colours are stretched.
      if (channels == 4) px[3] = static_cast<BYTE>(Sample(s + 6) >> 8);
      std::memcpy(dst + x * channels, px, static_cast<size_t>(channels));
    }
    const size_t used = static_cast<size_t>(w) * (bits == 16 ? 1 : channels);
    std::memset(dst + used, 0, outRow - used);
  }
  if (bits == 16) {
    // Must precede the palette write, which would otherwise overwrite pixels; the ranges may
    // overlap, hence memmove.
    std::memmove(base + outPixels, base + inPixels, outRow * static_cast<size_t>(h));
    RGBQUAD* pal = reinterpret_cast<RGBQUAD*>(base + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  dib->biBitCount = static_cast<WORD>(outBits);
  dib->biClrUsed = outColours;
  dib->biClrImportant = 0;
  dib->biSizeImage = static_cast<DWORD>(outRow * static_cast<size_t>(h));
  if (outSize < inSize) {
    // If shrinking fails, the larger block is still valid and is returned.
    if (auto* shrunk = static_cast<BITMAPINFOHEADER*>(std::realloc(dib, outSize))) dib = shrunk;
  }
  if (flags & 2) EqualizeDib(dib);
  if (progress) progress->IsCancelled();
  if (converted) *converted = 1;
  return dib;
}
