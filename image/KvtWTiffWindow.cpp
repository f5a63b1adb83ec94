// KvtWTiff: windows of level-0 pixels at a scale, read from the pyramid level
// that serves them and sampled by nearest rows and columns.
#include "image/KvtWTiff.h"

#include "image/KvtImage.h"
#include "image/KvtWTiffRows.h"
#include "image/RasterDesc.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The level index for a scale: the first level whose width ratio to level 0
// is at most 1.5 x scale, the last when none is; 0 above half scale.
size_t LevelForScale(const std::vector<KvtWTiff::Level>& levels, double scale) {
  // Written as a negation so that a NaN scale also ends at level 0.
  if (!(scale <= 0.5) || levels.size() < 2 || levels[0].width == 0) return 0;
  // Scale 0.25 gives a threshold of 0.375, so of the ratios 1, 0.5 and 0.25 the third level is
  // taken. At scale 0.33 the threshold is 0.495 and the same level serves, although it is coarser
  // than asked.
  const double threshold = 1.5 * scale, w0 = levels[0].width;
  for (size_t i = 0; i < levels.size(); ++i)
    if (levels[i].width / w0 <= threshold) return i;
  return levels.size() - 1;
}

// Clamped before the cast, because converting a double outside the range of the integer is
// undefined.
LONG Trunc(double v) { return static_cast<LONG>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); }

// Output pixel j of a sampled row from the converted source row.
void PutPixel(BYTE* out, int j, const uint8_t* line, int col, int depth) {
  // Below 8 bits pixels are ORed in, so the caller must clear the output row first; deeper pixels
  // overwrite.
  if (depth == 1) {
    if ((line[col >> 3] >> (7 - (col & 7))) & 1) out[j >> 3] |= static_cast<BYTE>(0x80 >> (j & 7));
  } else if (depth == 4) {
    const int v = (line[col >> 1] >> ((col & 1) ? 0 : 4)) & 15;
    out[j >> 1] |= static_cast<BYTE>((j & 1) ? v : v << 4);
  } else {
    const int n = depth / 8;
    std::memcpy(out + size_t(j) * n, line + size_t(col) * n, static_cast<size_t>(n));
  }
}

}  // namespace

// Picks a level, maps the window into it and lets ReadRegion sample it. The window is in level-0
// pixels with right and bottom exclusive, and may reach outside the image. Gives null for bad
// arguments, an empty or oversized result, or a directory that cannot be selected.
BITMAPINFOHEADER* KvtWTiff::ReadWindow(const RECT* window, double scale, int /*reserved*/) {
  if (!m_pTiff || m_bWriting || m_Levels.empty() || !window || !std::isfinite(scale)) return nullptr;
  const size_t index = LevelForScale(m_Levels, scale);
  RECT region = *window;
  if (index > 0) {
    const double w0 = m_Levels[0].width, h0 = m_Levels[0].height;
    const double lw = m_Levels[index].width, lh = m_Levels[index].height;
    if (w0 <= 0 || h0 <= 0) return nullptr;
    // Near edges round down and far edges to the nearest: at half size, 101 to 203 becomes 50 to
    // 102.
    region.left = Trunc(window->left / w0 * lw);
    region.right = Trunc(window->right / w0 * lw + 0.5);
    region.top = Trunc(window->top / h0 * lh);
    region.bottom = Trunc(window->bottom / h0 * lh + 0.5);
  }
  const double width = double(window->right) - window->left, height = double(window->bottom) - window->top;
  const double regionWidth = double(region.right) - region.left, regionHeight = double(region.bottom) - region.top;
  // The output never exceeds the level's own pixels: 300 columns at scale 0.33 would be 99, but a
  // quarter-size level has only 75, so 75 are returned. ReadRegion refuses to enlarge.
  const double outWidth = std::min(std::trunc(width * scale + 0.5), regionWidth);
  const double outHeight = std::min(std::trunc(height * scale + 0.5), regionHeight);
  if (!(outWidth >= 1 && outHeight >= 1) || outWidth > kKvtImageMaxSide || outHeight > kKvtImageMaxSide) return nullptr;
  if (!TIFFSetDirectory(m_pTiff, static_cast<tdir_t>(index))) return nullptr;
  return ReadRegion(m_pTiff, &region, static_cast<int>(outWidth), static_cast<int>(outHeight));
}

BITMAPINFOHEADER* KvtWTiff::ReadRegion(TIFF* tif, const RECT* region, int outWidth, int outHeight) {
  if (!tif || !region || outWidth <= 0 || outHeight <= 0) return nullptr;
  const int64_t left = region->left, top = region->top, right = region->right, bottom = region->bottom;
  const int64_t regionWidth = right - left, regionHeight = bottom - top;
  if (regionWidth < outWidth || regionHeight < outHeight) return nullptr;
  const TiffLayout l = TiffLayoutOf(tif, true);
  KvtImage temp;
  if (!KvtImage::CreateEx(&temp, outWidth, outHeight, l.depth, 0, nullptr, 1, 0xFFFFFF)) return nullptr;
  if (l.depth <= 8) TiffLayoutPalette(tif, l, temp.GetPalette(), temp.GetColorCount());

  TiffBandReader reader;
  if (l.kind != TiffRowKind::kNone && reader.Init(tif, l)) {
    // Column map: output column j takes source column cols[j] (-1 outside
    // the level), in integers so that equal sizes map column to column.
    std::vector<int> cols(static_cast<size_t>(outWidth));
    for (int j = 0; j < outWidth; ++j) {
      // With 100 columns from 10 on reduced to 40, output column 3 takes 10 + 300 / 40 = 17.
      const int64_t c = left + int64_t(j) * regionWidth / outWidth;
      cols[j] = c >= 0 && c < l.width ? static_cast<int>(c) : -1;
    }
    // Conversion starts at column 0 even if the region does not, so that cols can index the line
    // directly; columns beyond the right edge are not converted.
    const int convertCount = static_cast<int>(std::clamp<int64_t>(right + 1, 0, l.width));
    std::vector<uint8_t> line(DibRowBytes(uint64_t(l.depth) * l.width) + 256, 0xFF);
    BYTE* bits = KvtImage::GetBits(&temp);
    const size_t stride = static_cast<size_t>(KvtImage::GetRowBytes(&temp));
    const int band = reader.BandHeight();
    const uint32_t x0 = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, l.width));
    const uint32_t x1 = static_cast<uint32_t>(std::clamp<int64_t>(right + 1, 0, l.width));
    bool below = false;
    // Steps by whole bands from row 0, because strips and tiles can only be decoded from their own
    // start.
    for (int64_t y = 0; y < l.height && y <= bottom && !below; y += band) {
      const int rows = static_cast<int>(std::min<int64_t>(band, l.height - y));
      if (y + band <= top) continue;
      // A failed strip ends the reading and leaves the remaining rows white, while a failed tile
      // costs only its own area.
      if (!reader.ReadBand(static_cast<uint32_t>(y), rows, x0, x1) && !reader.Tiled()) break;
      for (int m = 0; m < rows; ++m) {
        const int64_t sy = y + m;
        if (sy < top) continue;
        if (sy >= bottom) {
          below = true;
          break;
        }
        // The nearest output row, (sy - top) x outHeight / regionHeight rounded half up.
        const int64_t c = ((sy - top) * 2 * outHeight + regionHeight) / (2 * regionHeight);
        // Rounding can reach one row too far: with 100 rows reduced to 40, row 99 gives 40 and is
        // dropped.
        if (c < 0 || c >= outHeight) continue;
        ConvertTiffRow(l, reader.Row(m), line.data(), convertCount);
        BYTE* out = bits + size_t(outHeight - 1 - c) * stride;
        // Several source rows can land on one output row, here rows 4, 5 and 6 on row 2. The last
        // one wins, and at low depths the earlier bits must be cleared first.
        if (l.depth < 8) std::memset(out, 0, stride);
        for (int j = 0; j < outWidth; ++j)
          if (cols[j] >= 0) PutPixel(out, j, line.data(), cols[j], l.depth);
      }
    }
  }
  if (m_nReduceMode != 0) {
    BITMAPINFOHEADER* dib = KvtImage::DetachDib(&temp);
    // The DIB is passed by address and the pointer read again afterwards, so the reduction may
    // replace the block.
    TiffReduceDibDepth(&dib, m_nReduceMode == 2);
    return dib;
  }
  return KvtImage::DetachDib(&temp);
}
