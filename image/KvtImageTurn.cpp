// Quarter turns, mirroring and crops of an image; the frame follows the pixels.
#include <memory>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geom/PolyMask.h"
#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/RasterDibDraw.h"
#include "util/HxProgress.h"

namespace {

// Makes turned, mirrored and cropped copies of an image, and crops or erases in place. A copy is
// allocated by NewShapedLike, or by CropResampled around a bitmap the sampler made, then gets its
// pixels and, where the operation needs them, a mask and an adjusted frame. Polygon operations
// find their box with PolygonBounds and their mask with PolygonMask. Pixel rows count from the top
// while frame fractions count from the bottom, so crops flip y before calling CropFrame. The
// caller owns a returned image.
constexpr int kErrNoMemory = 90;
constexpr int kErrStopped = 9;

void SetTurnError(int* error, int code) {
  if (error) *error = code;
}

// Bits of the mask rectangle (x0, y0) w x h of a width x height mask; bits
// outside the old mask are 0. Null when there is no mask.
BYTE* CropMaskBits(const BYTE* mask, int width, int height, int x0, int y0, int w, int h) {
  if (!mask) return nullptr;
  const size_t bytes = KvtImage::MaskBytes(w, h);
  BYTE* out = static_cast<BYTE*>(std::calloc(bytes ? bytes : 1, 1));
  if (!out) return nullptr;
  // Mask rows are padded to whole 16-bit words: a width of 20 gives 2 words, so 4 bytes per row.
  const size_t srow = static_cast<size_t>((width + 15) / 16) * 2, drow = static_cast<size_t>((w + 15) / 16) * 2;
  for (int y = 0; y < h; ++y) {
    if (y0 + y < 0 || y0 + y >= height) continue;
    for (int x = 0; x < w; ++x)
      if (x0 + x >= 0 && x0 + x < width && DibGetBit(mask + srow * (y0 + y), x0 + x))
        DibSetBit(out + drow * y, x, 1);
  }
  return out;
}

// Finds the smallest box around the vertices, with both corners inside it. Fails on a null or
// empty polygon and on one without width or height, such as (2, 3), (2, 9), so callers can rely on
// x1 < x2 and y1 < y2.
bool PolygonBounds(const std::vector<_LPOINT>* polygon, _LRECT& box) {
  if (!polygon || polygon->empty()) return false;
  box = _LRECT((*polygon)[0].x, (*polygon)[0].y, (*polygon)[0].x, (*polygon)[0].y);
  for (const _LPOINT& p : *polygon) {
    box.x1 = std::min(box.x1, p.x);
    box.y1 = std::min(box.y1, p.y);
    box.x2 = std::max(box.x2, p.x);
    box.y2 = std::max(box.y2, p.y);
  }
  return box.x1 < box.x2 && box.y1 < box.y2;
}

// The polygon's inside as a mask of w x h pixels placed at (left, top).
BYTE* PolygonMask(const std::vector<_LPOINT>& polygon, int left, int top, int w, int h) {
  const size_t bytes = KvtImage::MaskBytes(w, h);
  BYTE* mask = static_cast<BYTE*>(std::calloc(bytes ? bytes : 1, 1));
  if (!mask) return nullptr;
  std::vector<int> xy;
  xy.reserve(polygon.size() * 2);
  for (const _LPOINT& p : polygon) {
    xy.push_back(p.x - left);
    xy.push_back(p.y - top);
  }
  std::vector<unsigned char> types(polygon.size(), 0);
  PolyMask converter;
  converter.FillMask(xy.data(), types.data(), static_cast<int>(polygon.size()), w, h, mask, nullptr, nullptr);
  return mask;
}

// The 8 x 8 bit block of bytes rows[0..7] (row 0 in the top byte, column 0
// in each byte's high bit) transposed: column k becomes byte k.
uint64_t TransposeBits8(uint64_t x) {
  // Three rounds of swaps across the diagonal: single bits, then 2 x 2 blocks, then 4 x 4 blocks.
  // Row 0 column 1, 0x4000000000000000, moves in the first round to row 1 column 0,
  // 0x0080000000000000, and stays there.
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

// Quarter turn of a 1-bit w x h picture, 8 source columns by 8 source rows
// at a time. Clockwise: source (x, y) goes to (h - 1 - y, x); otherwise to
// (y, w - 1 - x). Destination bits with no source pixel keep their value.
int TurnBilevelQuarter(const BYTE* sb, const BITMAPINFOHEADER* sh, BYTE* db, const BITMAPINFOHEADER* dh, int w,
                       int h, bool clockwise, HxProgress* progress) {
  const int columns = (w + 7) / 8, groups = (h + 7) / 8;
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(columns)) : 0;
  std::vector<const BYTE*> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = DibTopDownRow(sb, sh, y);
  for (int bc = 0; bc < columns; ++bc) {
    if (progress && (static_cast<unsigned>(bc) & mask) == 1 && progress->Step(bc, columns)) return 0;
    // The last source byte may hold padding: with w 10, byte 1 has 2 real columns, and writing the
    // other 6 would address destination rows that do not exist.
    const int valid = std::min(8, w - 8 * bc);
    for (int j = 0; j < groups; ++j) {
      // Destination byte j holds destination columns 8j..8j+7; gather the
      // source rows that land there, in destination column order.
      uint64_t block = 0;
      int have = 0;
      for (int i = 0; i < 8; ++i) {
        const int y = clockwise ? h - 1 - (8 * j + i) : 8 * j + i;
        if (y < 0 || y >= h) break;
        block |= static_cast<uint64_t>(rows[static_cast<size_t>(y)][bc]) << (56 - 8 * i);
        ++have;
      }
      const uint64_t turned = TransposeBits8(block);
      // Protects the low bits that got no source row: with h 10, group 1 gathers 2 rows, keep is
      // 0x3F and just the top 2 bits of the byte are replaced.
      const BYTE keep = static_cast<BYTE>(0xFFu >> have);
      for (int k = 0; k < valid; ++k) {
        const int x = 8 * bc + k;
        BYTE* drow = DibTopDownRow(db, dh, clockwise ? x : w - 1 - x);
        const BYTE bits = static_cast<BYTE>(turned >> (56 - 8 * k));
        drow[j] = static_cast<BYTE>((drow[j] & keep) | (bits & ~keep));
      }
    }
  }
  return 1;
}

}  // namespace

// Needs out already created with width and height swapped. Gives 1 when done and 0 when progress
// asked to stop.
int KvtImage::TurnBilevelCw(KvtImage* out, HxProgress* progress) const {
  return TurnBilevelQuarter(GetBits(this), m_pDib, GetBits(out), out->m_pDib, GetWidth(), GetHeight(this), true,
                            progress);
}

int KvtImage::TurnBilevelCcw(KvtImage* out, HxProgress* progress) const {
  return TurnBilevelQuarter(GetBits(this), m_pDib, GetBits(out), out->m_pDib, GetWidth(), GetHeight(this), false,
                            progress);
}

// Creates a picture of the given size with this image's depth, palette and properties. The mask is
// cleared because one made for the old size would not fit. A missing picture also reports
// kErrNoMemory, so callers test m_pDib first.
KvtImage* KvtImage::NewShapedLike(int width, int height, int fill, COLORREF colour, int* error) const {
  auto out = std::make_unique<KvtImage>();
  out->CopyPropertiesFrom(*this);
  SetMask(out.get(), nullptr);
  if (!m_pDib || !CreateEx(out.get(), width, height, GetBitCount(), GetColorCount(), GetPalette(), fill, colour)) {
    SetTurnError(error, kErrNoMemory);
    return nullptr;
  }
  return out.release();
}

void KvtImage::CropFrame(double left, double bottom, double right, double top) {
  const bool paper = IsType(3);
  if (paper) ConvertToRect(0);
  CropFraction(left, bottom, right, top);
  if (paper) ConvertToPaper();
}

// Codes 0 and 1 are the clockwise and counterclockwise quarter turns, 2 the half turn, 3 the
// top-bottom mirror and 4 the left-right mirror. An unknown code or a missing picture gives null
// with error 0.
KvtImage* KvtImage::TurnFlip(int code, int* error, HxProgress* progress) const {
  SetTurnError(error, 0);
  if (code < 0 || code > 4 || !m_pDib) return nullptr;
  const int w = GetWidth(), h = GetHeight(this), bits = GetBitCount();
  const bool swap = code <= 1;
  std::unique_ptr<KvtImage> out(NewShapedLike(swap ? h : w, swap ? w : h, 0, 0xFFFFFFFFu, error));
  if (!out) return nullptr;
  const BITMAPINFOHEADER* sh = m_pDib;
  const BITMAPINFOHEADER* dh = out->m_pDib;
  const BYTE* sb = GetBits(this);
  BYTE* db = GetBits(out.get());
  // One-bit quarter turns try the 8 x 8 block route first. If that was stopped, control falls to
  // the pixel loop, which polls progress again and is where kErrStopped gets set.
  if (bits == 1 && swap &&
      (code == 0 ? TurnBilevelCw(out.get(), progress) : TurnBilevelCcw(out.get(), progress))) {
    out->Rotate90(code == 0 ? 0 : 1);
    UpdateDib(out.get(), 1, 0);
    return out.release();
  }
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(h)) : 0;
  for (int y = 0; y < h; ++y) {
    if (progress && (static_cast<unsigned>(y) & mask) == 1 && progress->Step(y, h)) {
      SetTurnError(error, kErrStopped);
      return nullptr;
    }
    const BYTE* srow = DibTopDownRow(sb, sh, y);
    for (int x = 0; x < w; ++x) {
      int dx, dy;
      // For a 3 x 2 source, pixel (0, 0) goes to (1, 0) with code 0, to (0, 2) with code 1 and to
      // (2, 1) with code 2.
      switch (code) {
        case 0: dx = h - 1 - y; dy = x; break;
        case 1: dx = y; dy = w - 1 - x; break;
        case 2: dx = w - 1 - x; dy = h - 1 - y; break;
        case 3: dx = x; dy = h - 1 - y; break;
        default: dx = w - 1 - x; dy = y; break;
      }
      DibCopyPixel(DibTopDownRow(db, dh, dy), dx, srow, x, bits);
    }
  }
  if (swap) out->Rotate90(code == 0 ? 0 : 1);
  UpdateDib(out.get(), 1, 0);
  return out.release();
}

// Both corners are inclusive, and the rectangle is not clamped to the picture as it is in
// CropInPlace. A rectangle one pixel wide or high is refused here.
KvtImage* KvtImage::Crop(int x0, int y0, int x1, int y1) const {
  if (!m_pDib || !(x0 < x1) || !(y0 < y1)) return nullptr;
  const int64_t w = int64_t(x1) - x0 + 1, h = int64_t(y1) - y0 + 1;
  if (w > kKvtImageMaxSide || h > kKvtImageMaxSide) return nullptr;
  KvtImage* out = NewShapedLike(static_cast<int>(w), static_cast<int>(h), 1, 0xFFFFFFu, nullptr);
  if (!out) return nullptr;
  out->CopyRect(0, 0, static_cast<int>(w), static_cast<int>(h), this, x0, y0);
  SetMask(out, CropMaskBits(m_pMask, GetWidth(), GetHeight(this), x0, y0, static_cast<int>(w), static_cast<int>(h)));
  const double W = GetWidth(), H = GetHeight(this);
  // The inclusive corners need the + 1, and y is flipped: with H 100, rows 10 to 59 become the
  // fractions 0.4 to 0.9 from the bottom.
  out->CropFrame(x0 / W, 1.0 - (y1 + 1.0) / H, (x1 + 1.0) / W, 1.0 - y0 / H);
  return out;
}

int KvtImage::CropInPlace(int x0, int y0, int x1, int y1) {
  if (!m_pDib) return 0;
  const int W = GetWidth(), H = GetHeight(this);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, W - 1);
  y1 = std::min(y1, H - 1);
  if (x1 < x0 || y1 < y0) return 0;
  // The copy below must find the source rows by the former width and height, and the header is
  // about to be overwritten. Source and destination pixels share one buffer.
  const BITMAPINFOHEADER old = *m_pDib;
  BYTE* bits = GetBits(this);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  m_pDib->biWidth = w;
  m_pDib->biHeight = h;
  m_pDib->biSizeImage = static_cast<DWORD>(DibPixelRowBytes(m_pDib) * static_cast<size_t>(h));
  CopyRectFromDib(0, 0, w, h, &old, bits, x0, y0);
  // Read with the saved W and H, as the header now holds the new size, and before SetMask replaces
  // the old mask.
  BYTE* mask = CropMaskBits(m_pMask, W, H, x0, y0, w, h);
  SetMask(this, mask);
  CropFrame(x0 / double(W), 1.0 - (y1 + 1.0) / H, (x1 + 1.0) / W, 1.0 - y0 / double(H));
  return 1;
}

// Takes over dib and wraps it in a new image; a null dib gives null. SetDib returns the block it
// replaces, which is freed here.
KvtImage* KvtImage::CropResampled(BITMAPINFOHEADER* dib, double sx, double sy, double sw, double sh) const {
  if (!dib) return nullptr;
  auto* out = new KvtImage;
  out->CopyPropertiesFrom(*this);
  SetMask(out, nullptr);
  std::free(SetDib(out, dib));
  const double W = GetWidth(), H = GetHeight(this);
  out->CropFrame(sx / W, 1.0 - (sy + sh) / H, (sx + sw) / W, 1.0 - sy / H);
  return out;
}

KvtImage* KvtImage::CropResample(int width, int height, int sx, int sy, int sw, int sh) const {
  if (!m_pDib || sw <= 0 || sh <= 0) return nullptr;
  // Rows count from the top here; the sampler counts stored rows from the bottom.
  const int storedY = GetHeight(this) - sy - sh;
  return CropResampled(ResampleDib(width, height, sx, storedY, sw, sh, m_pDib, GetBits(this)), sx, sy, sw, sh);
}

KvtImage* KvtImage::CropResampleF(int width, int height, double sx, double sy, double sw, double sh) const {
  if (!m_pDib || !(sw > 0) || !(sh > 0)) return nullptr;
  // With a height of 100, sy 10 and sh 30 the area starts at stored row 60.
  const double storedY = GetHeight(this) - sy - sh;
  return CropResampled(ResampleDibF(width, height, sx, storedY, sw, sh, m_pDib, GetBits(this)), sx, sy, sw, sh);
}

KvtImage* KvtImage::CropToPolygon(const std::vector<_LPOINT>* polygon) const {
  _LRECT box;
  if (!PolygonBounds(polygon, box)) return nullptr;
  std::unique_ptr<KvtImage> out(Crop(box.x1, box.y1, box.x2, box.y2));
  if (!out) return nullptr;
  BYTE* mask = PolygonMask(*polygon, box.x1, box.y1, out->GetWidth(), GetHeight(out.get()));
  if (!mask) return nullptr;
  // Replaces the mask that Crop cut from the source.
  SetMask(out.get(), mask);
  return out.release();
}

KvtImage* KvtImage::CropToPolygonBilevel(const std::vector<_LPOINT>* polygon) const {
  if (GetBitCount() != 1) return nullptr;
  KvtImage* out = CropToPolygon(polygon);
  if (!out) return nullptr;
  const RGBQUAD* pal = out->GetPalette();
  // Index of the lighter of the two colours, by the sum of the channels: white then black gives 0.
  // Equal sums or a short palette give 1.
  const int light = out->GetColorCount() >= 2 && pal[1].rgbBlue + pal[1].rgbGreen + pal[1].rgbRed <
                                                        pal[0].rgbBlue + pal[0].rgbGreen + pal[0].rgbRed
                        ? 0
                        : 1;
  const int w = out->GetWidth(), h = GetHeight(out);
  const size_t mrow = static_cast<size_t>((w + 15) / 16) * 2;
  for (int y = 0; y < h; ++y) {
    BYTE* row = DibTopDownRow(GetBits(out), out->m_pDib, y);
    for (int x = 0; x < w; ++x)
      if (!DibGetBit(out->m_pMask + mrow * y, x)) DibSetBit(row, x, light);
  }
  SetMask(out, nullptr);
  return out;
}

// Copies a white picture the size of the polygon's box over this one, with the polygon as its mask
// to limit the copy. The box corners are inclusive, hence the + 1 in the sizes.
int KvtImage::ErasePolygon(const std::vector<_LPOINT>* polygon) {
  _LRECT box;
  if (!m_pDib || !PolygonBounds(polygon, box)) return 0;
  const int w = box.x2 - box.x1 + 1, h = box.y2 - box.y1 + 1;
  KvtImage white;
  if (!CreateEx(&white, w, h, GetBitCount(), GetColorCount(), GetPalette(), 1, 0xFFFFFFu)) return 0;
  BYTE* mask = PolygonMask(*polygon, box.x1, box.y1, w, h);
  if (!mask) return 0;
  SetMask(&white, mask);
  CopyRectMasked(box.x1, box.y1, w, h, &white, 0, 0);
  return 1;
}
