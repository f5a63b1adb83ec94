/*
 * Checks a packed bitmap's header, alters its colour table in a private copy and hands the image
 * out for drawing. The class computes the pixel address from the header at construction, so
 * PaintImageHeaderOk belongs before it. Effects go into m_table, which Head then prefers to the
 * borrowed header. ApplyTableEffects must precede Whole, whose joined copy is made once and kept.
 */
#include "render/paint/KvtPaintImageDib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "doc/Block180Record.h"

namespace {

constexpr int32_t kMaxSide = 1000000;
constexpr uint32_t kMaxTable = 256;

// Rows are padded to 4 bytes: 10 pixels of 24 bits need 30 bytes and take 32.
uint64_t RowBytes(const BITMAPINFOHEADER* h) { return ((uint64_t(h->biWidth) * h->biBitCount + 31) / 32) * 4; }
uint64_t TableBytes(const BITMAPINFOHEADER* h) { return sizeof(BITMAPINFOHEADER) + 4ull * h->biClrUsed; }

void SetEntry(BYTE* e, COLORREF c) {
  e[0] = GetBValue(c), e[1] = GetGValue(c), e[2] = GetRValue(c);
}

}  // namespace

int PaintImageHeaderOk(const BITMAPINFOHEADER* h) {
  if (!h || h->biSize != sizeof(BITMAPINFOHEADER)) return 0;
  if (h->biWidth < 1 || h->biWidth > kMaxSide || h->biHeight < 1 || h->biHeight > kMaxSide) return 0;
  const int b = h->biBitCount;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return 0;
  if (h->biCompression != 0 || h->biClrUsed > kMaxTable) return 0;
  // At most 1,000,000 x 1,000,000 x 4 bytes: within 64 bits, and within what memory can hold.
  return RowBytes(h) * uint64_t(h->biHeight) < (uint64_t(1) << 40) ? 1 : 0;
}

_FRECT PaintImageSnapSource(const _FRECT& s, int width, int height, int ultraFine) {
  if (ultraFine & 2) return s;
  return _FRECT(std::floor(s.x1), std::floor(s.y1), std::min(std::ceil(s.x2), double(width - 1)),
                std::min(std::ceil(s.y2), double(height - 1)));
}

double PaintImageUnitMagnification(double g) { return g > 0.999 && g < 1.001 ? 1.0 : g; }

PaintImageDib::PaintImageDib(const BITMAPINFOHEADER* image)
    : m_image(image), m_bits(reinterpret_cast<const BYTE*>(image) + TableBytes(image)) {}

PaintImageDib::~PaintImageDib() { std::free(m_whole); }

const BITMAPINFOHEADER* PaintImageDib::Head() const {
  return m_table.empty() ? m_image : reinterpret_cast<const BITMAPINFOHEADER*>(m_table.data());
}

void PaintImageDib::ApplyTableEffects(const Block180Record* block, int grey) {
  const uint32_t n = m_image->biClrUsed;
  if (m_image->biBitCount > 8 || n == 0) return;
  const bool mask = block && block->BitMask, planes = block && block->BitMaskC;
  if (!mask && !planes && !grey) return;
  const BYTE* src = reinterpret_cast<const BYTE*>(m_image);
  m_table.assign(src, src + TableBytes(m_image));
  BYTE* t = m_table.data() + sizeof(BITMAPINFOHEADER);
  if (mask) {
    const uint32_t m = block->BitMask;
    // With mask 2, entries 2 and 3 take the colours of 0 and 1. The source index has no masked
    // bit, so it is never itself replaced.
    for (uint32_t i = 0; i < n; ++i)
      if (i & m) std::memcpy(t + 4 * i, t + 4 * (i & ~m), 4);
  }
  if (planes) {
    for (int j = 0; j < 8; ++j) {
      if (!(block->BitMaskC & (1 << j))) continue;
      // Plane j owns the entries whose highest set bit is j: plane 2 covers 4 to 7, cut off at the
      // table's end.
      for (uint32_t i = 1u << j; i < (2u << j) && i < n; ++i) SetEntry(t + 4 * i, COLORREF(block->Colors[j]));
    }
  }
  if (grey) {
    for (uint32_t i = 0; i < n; ++i) {
      BYTE* e = t + 4 * i;
      // Entries are stored blue, green, red. The weights add up to 100, so the result fits a byte;
      // pure red 255 becomes 76.
      const BYTE v = static_cast<BYTE>((11u * e[0] + 59u * e[1] + 30u * e[2]) / 100u);
      e[0] = e[1] = e[2] = v;
    }
  }
}

const BITMAPINFOHEADER* PaintImageDib::Whole() {
  const uint64_t pixels = RowBytes(m_image) * uint64_t(m_image->biHeight);
  const uint64_t total = TableBytes(m_image) + pixels;
  // An unchanged image already is one block, so it is lent out without a copy.
  if (m_table.empty()) {
    m_wholeBytes = total;
    return m_image;
  }
  if (!m_whole) {
    // Copies above 4 GiB are refused before any allocation, and m_wholeBytes is then left unset.
    if (total > (uint64_t(1) << 32)) return nullptr;
    m_whole = static_cast<BITMAPINFOHEADER*>(std::malloc(total));
    if (!m_whole) return nullptr;
    std::memcpy(m_whole, m_table.data(), m_table.size());
    std::memcpy(reinterpret_cast<BYTE*>(m_whole) + m_table.size(), m_bits, pixels);
    m_wholeBytes = total;
  }
  return m_whole;
}
