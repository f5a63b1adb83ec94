// Scan-line seed fill: one seed per run of open pixels, spans filled whole.
// A bitmap of filled pixels drops seeds of runs already filled, so every
// pixel is filled once and the stack never holds more than twice the clip
// rectangle's pixels.
#include "elev/HxFloodFill.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// The largest clip rectangle a fill works on: its bitmap of filled pixels
// stays within 512 MiB.
constexpr int64_t kMaxFillPixels = int64_t(1) << 32;

// A pixel to start a span from, with the span and row that pushed it.
struct FillSeed {
  int x, y;
  int parentLeft, parentRight, parentRow;
};

// One bit per pixel of the clip rectangle.
class FilledPixels {
public:
  FilledPixels(const RECT& clip, int64_t area)
      : m_nLeft(clip.left), m_nTop(clip.top), m_nWidth(int64_t(clip.right) - clip.left + 1),
        m_bits(static_cast<size_t>((area + 7) / 8), 0) {}
  bool Test(int x, int y) const {
    const int64_t i = Index(x, y);
    return (m_bits[static_cast<size_t>(i >> 3)] >> (i & 7)) & 1;
  }
  void Set(int x, int y) {
    const int64_t i = Index(x, y);
    m_bits[static_cast<size_t>(i >> 3)] |= static_cast<uint8_t>(1u << (i & 7));
  }

private:
  // Computed in 64 bits, since the area may reach 2^32 pixels. With left 10, top 20 and width 5,
  // pixel (12, 21) is bit 1 * 5 + 2 = 7.
  int64_t Index(int x, int y) const { return (int64_t(y) - m_nTop) * m_nWidth + (int64_t(x) - m_nLeft); }
  int m_nLeft, m_nTop;
  int64_t m_nWidth;
  std::vector<uint8_t> m_bits;
};

}  // namespace

// ---- packed DIB access ------------------------------------------------------------

bool HxFloodFill::Raster::Attach(const BITMAPINFOHEADER* dib) {
  *this = Raster();
  // The raster was reset first, so a refused bitmap leaves pixels null, and GetPixel and SetPixel
  // test for that.
  if (!dib || dib->biWidth <= 0 || dib->biHeight == 0) return false;
  width = dib->biWidth;
  height = std::abs(dib->biHeight);
  bottomUp = dib->biHeight > 0;
  bits = dib->biBitCount;
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, 32
  // bytes.
  const uint64_t row = (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4;
  if (row > 0x7FFFFFFFu) return false;
  rowBytes = static_cast<int>(row);
  paletteCount = static_cast<int>(dib->biClrUsed);
  palette = reinterpret_cast<const RGBQUAD*>(dib + 1);
  pixels = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(palette + paletteCount));
  return true;
}

// y counts from the top; in a bottom-up bitmap of height 100, row 0 is stored as row 99.
uint8_t* HxFloodFill::Raster::Row(int y) const {
  return pixels + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * rowBytes;
}

int HxFloodFill::Raster::PaletteValue(int colour) const {
  if (bits > 8) return colour;
  for (int i = 0; i < paletteCount; ++i) {
    const RGBQUAD& q = palette[i];
    if (q.rgbBlue == (colour & 0xFF) && q.rgbGreen == ((colour >> 8) & 0xFF) && q.rgbRed == ((colour >> 16) & 0xFF))
      return i;
  }
  // Without a matching entry the colour comes back as it is and is then used as a pixel value.
  return colour;
}

void HxFloodFill::SetSource(const BITMAPINFOHEADER* dib, int colour) {
  m_Source.Attach(dib);
  // Needs the palette of the bitmap just attached, so Attach has to come first.
  m_nBorderValue = m_Source.PaletteValue(colour);
}

void HxFloodFill::SetTarget(BITMAPINFOHEADER* dib, int colour, int xOffset, int yOffset) {
  m_Target.Attach(dib);
  m_nFillValue = m_Target.PaletteValue(colour);
  m_nTargetX = xOffset;
  m_nTargetY = yOffset;
}

int HxFloodFill::GetPixel(int x, int y) {
  const Raster& r = m_Source;
  // No pixel inside has the value -1, so with any other border value the ground outside the source
  // is open and only the clip rectangle holds the fill there.
  if (!r.pixels || x < 0 || y < 0 || x >= r.width || y >= r.height) return -1;
  const uint8_t* row = r.Row(y);
  switch (r.bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 ? row[x / 2] >> 4 : row[x / 2] & 0xF;
    case 8: return row[x];
    case 24: {
      // Blue, green, red bytes; the value has blue in its low byte.
      const uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x);
      return p[0] | p[1] << 8 | p[2] << 16;
    }
    default: return 0;
  }
}

void HxFloodFill::SetPixel(int x, int y, int value) {
  const Raster& r = m_Target;
  // The offsets are the fill coordinates of the target's top left pixel: with an x offset of 100,
  // x = 130 lands in column 30.
  x -= m_nTargetX;
  y -= m_nTargetY;
  if (!r.pixels || x < 0 || y < 0 || x >= r.width || y >= r.height) return;
  uint8_t* row = r.Row(y);
  switch (r.bits) {
    case 1: {
      // The leftmost pixel is the high bit: x = 10 is byte 1, bit 0x20. Any value but 0 sets it.
      const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
      row[x / 8] = static_cast<uint8_t>(value ? row[x / 8] | bit : row[x / 8] & ~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x / 2];
      b = static_cast<uint8_t>(x % 2 ? (b & 0x0F) | (value & 0xF) << 4 : (b & 0xF0) | (value & 0xF));
      break;
    }
    case 8: row[x] = static_cast<uint8_t>(value); break;
    case 24: {
      uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x);
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
      break;
    }
    default: break;
  }
}

// Fill asks about borders only through this virtual call, so an override changes what stops it.
// The answer for a pixel should not change while a fill runs, because runs are found again from
// neighbouring rows.
int HxFloodFill::IsBorder(int x, int y, int value) { return GetPixel(x, y) == value ? 1 : 0; }

// ---- the fill ---------------------------------------------------------------------

int HxFloodFill::Fill(int x, int y, const RECT& clip, RECT* bounds, int flags) {
  // Set before any refusal, so the caller gets the seed point as bounds even when 0 is returned.
  if (bounds) *bounds = RECT{x, y, x, y};
  if (clip.right < clip.left || clip.bottom < clip.top || x < clip.left || x > clip.right || y < clip.top ||
      y > clip.bottom)
    return 0;
  const int64_t clipWidth = int64_t(clip.right) - clip.left + 1, clipHeight = int64_t(clip.bottom) - clip.top + 1;
  // Dividing the limit avoids forming a product that could overflow 64 bits, as each side may be
  // close to 2^32.
  if (clipWidth > kMaxFillPixels / clipHeight) return 0;
  const int64_t area = clipWidth * clipHeight;
  const size_t maxSeeds = static_cast<size_t>(2 * area + 1);
  std::vector<FillSeed> stack;
  std::unique_ptr<FilledPixels> filled;
  try {
    filled = std::make_unique<FilledPixels>(clip, area);
    // Only a starting capacity: a size of 0 or less becomes 1, and the vector grows as seeds are
    // pushed.
    stack.reserve(static_cast<size_t>(std::clamp<int64_t>(m_nStackSize, 1, 2 * area + 1)));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  RECT box{x, y, x, y};
  int64_t count = 0;
  const int level = m_nBorderValue;
  // The seed has no parent span: every run next to its span gets a seed.
  stack.push_back(FillSeed{x, y, 0, -1, INT_MIN});

  // Pushes one seed per open, unfilled run of row ny touching s..e; false when out of room.
  auto pushRuns = [&](int ny, int s, int e, int y0, int py, int pl, int pr) -> bool {
    // l finds the start of an open run and h its end. For s..e = 2..9 with a border at 5, seeds go
    // to 2 and 6.
    for (int h = s; h <= e;) {
      int l = h;
      while (l <= e && IsBorder(l, ny, level)) ++l;
      if (l > e) break;
      // Testing the first pixel is enough: spans are filled from border to border, so a run is
      // either filled whole or not at all.
      if (!filled->Test(l, ny) && !(ny == py && pl <= l && l <= pr)) {
        if (stack.size() >= maxSeeds) return false;
        try {
          stack.push_back(FillSeed{l, ny, s, e, y0});
        } catch (const std::bad_alloc&) {
          return false;
        }
      }
      h = l;
      while (h <= e && !IsBorder(h, ny, level)) ++h;
    }
    return true;
  };

  while (!stack.empty()) {
    const FillSeed seed = stack.back();
    stack.pop_back();
    const int sy = seed.y;
    // Several seeds may reach the same run by different ways round a border; the later ones are
    // dropped here, so no pixel is counted twice.
    if (filled->Test(seed.x, sy)) continue;
    // The search starts beside the seed, which is not tested itself: a fill begun on a border
    // pixel still takes that pixel.
    int g = seed.x - 1;
    while (g >= clip.left && !IsBorder(g, sy, level)) --g;
    int h = seed.x + 1;
    while (h <= clip.right && !IsBorder(h, sy, level)) ++h;
    const int left = g + 1, right = h - 1;
    box.left = std::min<LONG>(box.left, left);
    box.right = std::max<LONG>(box.right, right);
    box.top = std::min<LONG>(box.top, sy);
    box.bottom = std::max<LONG>(box.bottom, sy);
    if (flags & 1)
      for (int i = left; i <= right; ++i) SetPixel(i, sy, m_nFillValue);
    // Checked after the box has grown, so the span that touches the edge is in the bounds and,
    // with bit 0, in the target, but it is not added to the count.
    if ((flags & 2) &&
        (box.left <= clip.left || box.right >= clip.right || box.top <= clip.top || box.bottom >= clip.bottom))
      break;
    // Marked before the neighbouring rows are seeded, so that spans found there do not push this
    // one again.
    for (int i = left; i <= right; ++i) filled->Set(i, sy);
    count += right - left + 1;
    bool room = true;
    // The stack is last in, first out, so the row above, pushed second, is worked on first.
    if (sy < clip.bottom) room = pushRuns(sy + 1, left, right, sy, seed.parentRow, seed.parentLeft, seed.parentRight);
    if (room && sy > clip.top)
      room = pushRuns(sy - 1, left, right, sy, seed.parentRow, seed.parentLeft, seed.parentRight);
    // Out of room, the fill ends and returns the count and bounds reached so far.
    if (!room) break;
  }
  if (bounds) *bounds = box;
  // The count is kept in 64 bits and capped at the largest int.
  return static_cast<int>(std::min<int64_t>(count, 0x7FFFFFFF));
}
