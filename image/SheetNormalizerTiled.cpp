// The tiled road of the rectification job: a new tiled store filled tile by
// tile, every output pixel asking a mapping callback where it comes from in
// the source store.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "image/KvtWImage.h"
#include "image/SheetNormalizer.h"
#include "util/HxProgress.h"

// The counterpart of ImageFrameMapCallback for tiled stores: the target position comes from the
// new store's own PixelToWorld instead of m_dCoef, so m_pDstStore must be set while the warp runs.
// Positions without a source become -1 and keep the fill value.
int TiledFrameMapCallback(double x, double y, double* sx, double* sy, SheetNormalizer* job) {
  _FPOINT world, out;
  if (!job->m_pDstStore || !job->m_pSrcStore || !job->m_pDstStore->PixelToWorld(_FPOINT(x, y), world)) {
    *sx = *sy = -1;
    return 1;
  }
  ConvertFramePoint(job->m_nConvertMode, *job->m_pDstStore, *job->m_pSrcStore, world);
  if (!job->m_pSrcStore->WorldToPixel(world, out)) {
    *sx = *sy = -1;
    return 1;
  }
  *sx = out.x;
  *sy = out.y;
  return 1;
}

namespace {

uint32_t TileRowBytes(int width, int bits) {
  // Rows are padded to 32 bits: 100 pixels of 1 bit take 16 bytes, as do 5 pixels of 24 bits. The
  // 64-bit product keeps wide rows from overflowing.
  return static_cast<uint32_t>(((static_cast<uint64_t>(width) * bits + 31) / 32) * 4);
}

// Writes one pixel with the highest byte first, so the 24-bit value 0x123456 is stored as 12 34
// 56. Below 8 bits the leftmost pixel takes the high bits and the neighbours sharing the byte are
// preserved. At 1 bit, a value other than 1 clears the pixel.
void PutTilePixel(uint8_t* row, int c, int bits, uint32_t v) {
  switch (bits) {
    case 1:
      if (v == 1)
        row[c / 8] |= static_cast<uint8_t>(0x80 >> (c & 7));
      else
        row[c / 8] &= static_cast<uint8_t>(~(0x80 >> (c & 7)));
      break;
    case 4:
      if (c % 2 == 0)
        row[c / 2] = static_cast<uint8_t>((row[c / 2] & 0x0F) | ((v & 15) << 4));
      else
        row[c / 2] = static_cast<uint8_t>((row[c / 2] & 0xF0) | (v & 15));
      break;
    case 8:
      row[c] = static_cast<uint8_t>(v);
      break;
    case 16:
      row[2 * c] = static_cast<uint8_t>((v >> 8) & 255);
      row[2 * c + 1] = static_cast<uint8_t>(v & 255);
      break;
    case 24:
      row[3 * c] = static_cast<uint8_t>(v >> 16);
      row[3 * c + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * c + 2] = static_cast<uint8_t>(v);
      break;
    case 32:
      row[4 * c] = static_cast<uint8_t>(v >> 24);
      row[4 * c + 1] = static_cast<uint8_t>(v >> 16);
      row[4 * c + 2] = static_cast<uint8_t>(v >> 8);
      row[4 * c + 3] = static_cast<uint8_t>(v);
      break;
    default:
      break;
  }
}

// The bilinear mix of four 24-bit values, channel by channel, truncated.
uint32_t Bilinear24(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, double fx, double fy) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = (p00 >> shift) & 255, b = (p10 >> shift) & 255, c = (p01 >> shift) & 255,
                 d = (p11 >> shift) & 255;
    const double top = a * (1 - fx) + b * fx, bottom = c * (1 - fx) + d * fx;
    // The clamp keeps rounding errors from pushing a channel into its neighbour's bits. Halfway
    // between 10 and 13 the result is 11.
    const double v = std::clamp(top * (1 - fy) + bottom * fy, 0.0, 255.0);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

}  // namespace

// Creates the store at path, fills it tile by tile, builds its zoom levels and closes it before
// handing it to the caller, who owns it. Once Create has been tried, each failure or stop discards
// the store and returns nullptr. m_nConvertMode must be set beforehand, since the code is checked
// here and not for each pixel.
KvtWImage* SheetNormalizer::WarpTiledImage(KvtWImage* source, int width, int height, const std::u16string& path,
                                           SheetMapCallback map, int* err, HxProgress* progress) {
  if (!source || !source->IsOpen() || !map || width < 1 || height < 1) return nullptr;
  if (m_nConvertMode < 0 || m_nConvertMode > 8) return nullptr;
  m_pSrcStore = source;
  const int64_t fullW = int64_t{width} + m_nMarginLeft + m_nMarginRight;
  const int64_t fullH = int64_t{height} + m_nMarginTop + m_nMarginBottom;
  if (fullW < 2 || fullH < 2) return nullptr;
  const int W = static_cast<int>(std::min<int64_t>(fullW, INT32_MAX)), H = static_cast<int>(std::min<int64_t>(fullH, INT32_MAX));
  auto store = std::make_unique<KvtWImage>();
  const int bits = source->GetBitCount();
  // Tiles are compressed as they are written; nothing is preallocated.
  store->SetDirectWrite(1);
  if (!store->Create(path, m_Frame.GetCoordInfo(), W, H, bits, source->GetPaletteCount(), source->GetPalette(),
                     source->GetCompression(), 0, nullptr, progress)) {
    if (err) *err = kSheetErrNoMemory;
    store->Discard();
    return nullptr;
  }
  if (progress) progress->SetPos(0);
  store->SetFillIndex(source->GetFillIndex());
  store->SetLevelCount(std::clamp(source->GetLevelCount(), 0, 15));
  // The callback reads this pointer for each pixel. The store belongs to a local unique_ptr, so
  // the pointer is cleared on the ways out below to keep the job from holding a dead address.
  m_pDstStore = store.get();
  // The new store's own tiles: a source of another tile size still fills
  // whole tiles of the store.
  const int tw = store->GetTileWidth(), th = store->GetTileHeight();
  // Division rounded up: W = 1000 with tiles of 256 gives 4 across, and so does W = 1024.
  const int across = (W - 1) / tw + 1, down = (H - 1) / th + 1;
  const uint32_t rowBytes = TileRowBytes(tw, bits);
  std::vector<uint8_t> tile(static_cast<size_t>(rowBytes) * th);
  const int sw = source->GetWidth(), sh = source->GetHeight();
  const bool bilinear = bits == 24 && m_bInterpolate;
  const double total = static_cast<double>(across) * down * th;
  if (progress) progress->SetPos(0);
  int done = 0;
  bool stopped = false;
  for (int ty = 0; ty < down && !stopped; ++ty) {
    for (int tx = 0; tx < across && !stopped; ++tx) {
      // The buffer is reused, so it is refilled for each tile; otherwise skipped pixels and the
      // parts beyond W and H would show the previous tile.
      std::fill(tile.begin(), tile.end(), static_cast<uint8_t>(source->GetFillIndex()));
      for (int r = 0; r < th && !stopped; ++r) {
        const int Y = ty * th + r;
        uint8_t* row = tile.data() + static_cast<size_t>(r) * rowBytes;
        for (int c = 0; c < tw && Y < H; ++c) {
          const int X = tx * tw + c;
          if (X >= W) break;
          double sx = 0, sy = 0;
          // Pixel centres, as the in-memory resampler asks.
          if (!map(X + 0.5, Y + 0.5, &sx, &sy, this)) continue;
          if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
          // floor sends -0.3 to -1, which is refused, where a plain cast would give 0. The limits
          // are tested as doubles because a cast of a huge value is undefined.
          const double fxs = std::floor(sx), fys = std::floor(sy);
          if (fxs < 0 || fys < 0 || fxs >= sw || fys >= sh) continue;
          const int ix = static_cast<int>(fxs), iy = static_cast<int>(fys);
          const int32_t v = source->GetPixel(ix, iy);
          // -1 is treated as no pixel, except at 32 bits, where it can be a pixel's own value.
          if (v == -1 && bits != 32) continue;
          if (bilinear) {
            // Pixel values sit at pixel centres: the four around the position
            // half a pixel up and left, the last row and column reused.
            const double cx = std::max(sx - 0.5, 0.0), cy = std::max(sy - 0.5, 0.0);
            const int bx = static_cast<int>(cx), by = static_cast<int>(cy);
            const int bx1 = bx + 1 < sw ? bx + 1 : bx, by1 = by + 1 < sh ? by + 1 : by;
            const uint32_t p00 = static_cast<uint32_t>(source->GetPixel(bx, by));
            const uint32_t p01 = static_cast<uint32_t>(source->GetPixel(bx, by1));
            const uint32_t p11 = static_cast<uint32_t>(source->GetPixel(bx1, by1));
            const uint32_t p10 = static_cast<uint32_t>(source->GetPixel(bx1, by));
            PutTilePixel(row, c, bits, Bilinear24(p00, p10, p01, p11, cx - bx, cy - by));
          } else {
            PutTilePixel(row, c, bits, static_cast<uint32_t>(v));
          }
        }
        if (progress) {
          // Counts rows of tiles: with 4 by 2 tiles of 256 rows, row 128 of the fourth tile is 896
          // of 2048, reported as 44 percent.
          const int percent = static_cast<int>(std::lround((static_cast<double>(done) * th + r) / total * 100));
          if (progress->Step(percent, 100)) stopped = true;
        }
      }
      // Leaves before WriteTile, so a half-filled tile is not written.
      if (stopped) break;
      if (!store->WriteTile(ty * across + tx, tile.data())) {
        if (err) *err = kSheetErrNoMemory;
        store->Discard();
        m_pDstStore = nullptr;
        return nullptr;
      }
      ++done;
      // A stop answered after the last tile still counts, and the finished tiles are discarded.
      if (progress && progress->Step(done, across * down)) stopped = true;
    }
  }
  if (stopped) {
    if (err) *err = kSheetErrStopped;
    store->Discard();
    m_pDstStore = nullptr;
    return nullptr;
  }
  if (progress) {
    progress->SetPos(0);
    progress->Step(0, 100);
  }
  m_pDstStore = nullptr;
  // The zoom-out levels of the source's count, built from the new tiles;
  // averaged where the source's own levels are (their depth differs from the
  // first level's, or the samples are colours).
  const int levels = std::clamp(source->GetLevelCount(), 1, 15);
  // The test on levels comes first so that level 1 is asked for only when the source has one. A
  // 1-bit source with 8-bit zoom levels is averaged; an 8-bit source with 8-bit levels is not.
  const int smooth = bits > 8 || (levels > 1 && source->GetLevelBitCount(1) != source->GetLevelBitCount(0)) ? 1 : 0;
  if (levels > 1 && !store->BuildPyramid(levels, smooth, nullptr)) {
    if (err) *err = kSheetErrNoMemory;
    store->Discard();
    return nullptr;
  }
  if (!store->FinishWrite()) {
    if (err) *err = kSheetErrNoMemory;
    store->Discard();
    return nullptr;
  }
  store->Close();
  return store.release();
}

int SheetNormalizer::FitTiledOutputToResolution(KvtWImage* source, const _FPOINT& request) {
  m_pSrcStore = source;
  if (!source || !source->IsValid()) return 0;
  return FitSizeFrom(*source, source->GetWidth(), source->GetHeight(), request);
}

// Runs the fit before the warp, because the fit settles both the output size and the frame the new
// store is created with. Unlike in Reproject, a request.z of 2 has no meaning of its own here and
// aligns the frame like other positive values.
KvtWImage* SheetNormalizer::ReprojectTiled(KvtWImage* source, const _FPOINT& request, const std::u16string& path,
                                           int* err, HxProgress* progress) {
  m_pSrcStore = source;
  if (m_nMethod < 0 || m_nMethod > 8) return nullptr;
  if (!FitTiledOutputToResolution(source, request)) return nullptr;
  m_nConvertMode = m_nMethod;
  return WarpTiledImage(source, m_nWidth, m_nHeight, path, TiledFrameMapCallback, err, progress);
}
