/*
 * Stores pixel rows of 1 to 32 bits a pixel and converts them to and from 0x00RRGGBB colours. Make
 * and View set up the layout, Encode and Decode translate between a colour and a stored value
 * through the colour table or the channel masks, and the pixel, span and row calls work on top of
 * these, with shortcuts for plain layouts. The encode cache and the green-sorted index derive from
 * the colour table and must be rebuilt when it changes, as SetPalette does. LockSurface lends
 * cairo the pixels themselves or a copy that UnlockSurface writes back, so the two calls go in
 * pairs.
 */
#include "platform/gdi/GdiBitmap.h"

#include <cairo.h>
#include <emmintrin.h>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi/GdiColor.h"
#include "platform/gdi/GdiPalette.h"
#include "platform/win/WinBlockPool.h"

namespace {

constexpr size_t kMaxPixelBytes = size_t(1) << 30;

// Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
// words, 32 bytes. The product is 64-bit because a wide row's bit count can exceed an int.
int RowBytes(int nWidth, int nBpp) { return static_cast<int>(((int64_t(nWidth) * nBpp + 31) / 32) * 4); }

std::vector<uint32_t> DefaultTable(int nBpp) {
  std::vector<uint32_t> t;
  if (nBpp == 1) return {0x000000, 0xFFFFFF};
  static const uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  t.assign(vga, vga + 16);
  if (nBpp == 4) return t;
  // Eight bits: the 16 above, a 6x6x6 colour cube and a grey ramp.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) t.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
  // The 16 colours and the cube's 216 leave 24 entries, so the ramp runs from 8 to 238 and stays
  // within a byte.
  for (int i = 0; t.size() < 256; ++i) {
    const uint32_t v = static_cast<uint32_t>(8 + i * 10);
    t.push_back(v << 16 | v << 8 | v);
  }
  return t;
}

// Finds where a channel sits in a stored pixel: 0x03E0 gives shift 5 and 5 bits. Only the lowest
// run of set bits counts. A zero mask returns early, as the first loop would never end on it.
void MaskShape(DWORD mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  if (!mask) return;
  while (!(mask & 1)) { mask >>= 1; ++shift; }
  while (mask & 1) { mask >>= 1; ++bits; }
}

uint32_t Expand(uint32_t v, int bits) {
  if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
  if (bits <= 0) return 0;
  const uint32_t top = (1u << bits) - 1;
  // Scales to the full 0..255 range with rounding, so the highest value becomes 255: of five bits,
  // 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
  return (v * 255 + top / 2) / top;
}

#if defined(__x86_64__)
bool HaveSsse3() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return have;
}

// Four pixels a step, sixteen bytes stored of which the last four are
// written over by the next step: it stops six pixels short of the end, so
// that no store reaches past the n pixels (the next stored row, or the
// row's padding, may lie there). Answers the pixels done.
__attribute__((target("ssse3"))) int PackXrgbSsse3(const uint32_t* in, int n, uint8_t* out) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int k = 0;
  // With n = 10 the loop runs at k = 0 and k = 4 and answers 8. The second store covers bytes 12
  // to 27 of the 30, and the caller packs the last two pixels.
  for (; k + 6 <= n; k += 4, out += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)), order));
  return k;
}
#endif

// n words 0x00RRGGBB as blue, green, red bytes, as WriteRow stores them.
void PackXrgbRow(const uint32_t* in, int n, uint8_t* out) {
  int k = 0;
#if defined(__x86_64__)
  if (HaveSsse3()) {
    k = PackXrgbSsse3(in, n, out);
    out += 3 * k;
  }
#endif
  // Packs what the vector loop left, or the whole row where that loop is not available.
  for (; k < n; ++k, out += 3) {
    out[0] = uint8_t(in[k]);
    out[1] = uint8_t(in[k] >> 8);
    out[2] = uint8_t(in[k] >> 16);
  }
}

}  // namespace

std::vector<uint32_t> GdiDefaultColorTable(int nBpp) { return DefaultTable(nBpp); }

bool GdiDibFormat::Parse(const BITMAPINFO* pbmi, UINT usage) {
  if (!pbmi) return false;
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  // A negative height means rows stored top first. INT32_MIN is refused because it has no positive
  // counterpart in an int.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (h.biPlanes != 1) return false;
  nBpp = h.biBitCount;
  if (nBpp != 1 && nBpp != 4 && nBpp != 8 && nBpp != 16 && nBpp != 24 && nBpp != 32) return false;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (nBpp == 16 || nBpp == 32))) return false;
  nWidth = h.biWidth;
  bBottomUp = h.biHeight > 0;
  nHeight = bBottomUp ? h.biHeight : -h.biHeight;
  nStride = RowBytes(nWidth, nBpp);
  if (int64_t(nStride) * nHeight > int64_t(kMaxPixelBytes)) return false;
  nImageBytes = size_t(nStride) * size_t(nHeight);
  const auto* base = reinterpret_cast<const BYTE*>(pbmi);
  const BYTE* table = base + h.biSize;
  masks[0] = masks[1] = masks[2] = 0;
  if (h.biCompression == BI_BITFIELDS) {
    // Headers of 52 bytes or more carry the masks inside, at offset 40. After a shorter header
    // they follow it, and the colour table then starts 12 bytes later.
    const BYTE* m = h.biSize >= 52 ? base + 40 : table;
    std::memcpy(masks, m, sizeof masks);
    if (h.biSize < 52) table += sizeof masks;
  } else if (nBpp == 16) {
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
  } else if (nBpp == 32) {
    masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
  }
  palette.clear();
  if (nBpp <= 8) {
    const DWORD nMax = 1u << nBpp;
    // Zero or an excessive count means the full table: at eight bits, 0 and 300 both give 256,
    // while 20 gives 20. The palette can thus be shorter than the range of stored values, which
    // Decode allows for.
    const DWORD n = h.biClrUsed == 0 || h.biClrUsed > nMax ? nMax : h.biClrUsed;
    // Here the table holds 16-bit indexes instead of colours. They are looked up in the default
    // palette, wrapping round at its size.
    if (usage == DIB_PAL_COLORS) {
      const auto defaults = GdiPalette::DefaultEntries();
      const auto* idx = reinterpret_cast<const WORD*>(table);
      for (DWORD i = 0; i < n; ++i) {
        const PALETTEENTRY& e = defaults[idx[i] % defaults.size()];
        palette.push_back(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue);
      }
    } else {
      const auto* q = reinterpret_cast<const RGBQUAD*>(table);
      for (DWORD i = 0; i < n; ++i) palette.push_back(GdiXrgb(q[i]));
    }
  }
  return true;
}

GdiBitmap* GdiBitmap::Create(int nWidth, int nHeight, int nBpp, bool bBottomUp, bool bDibSection) {
  return Make(nWidth, nHeight, nBpp, bBottomUp, bDibSection, true);
}

GdiBitmap* GdiBitmap::CreateFilled(int nWidth, int nHeight, int nBpp, bool bBottomUp, bool bDibSection,
                                   uint32_t xrgb) {
  GdiBitmap* bm = Make(nWidth, nHeight, nBpp, bBottomUp, bDibSection, false);
  if (!bm) return nullptr;
  const uint32_t stored = bm->Encode(xrgb);
  if (nBpp == 32 || nBpp == 24 || nBpp == 8) {
    // Every byte of a row is written: the colour, then the row's padding cleared.
    const int used = nWidth * nBpp / 8;
    for (int y = 0; y < nHeight; ++y) {
      bm->FillSpan(y, 0, nWidth, stored);
      // The block was not zeroed, so the padding would keep old bytes: 10 pixels at 24 bits use 30
      // of the 32 bytes in a row.
      std::memset(bm->Row(y) + used, 0, size_t(bm->m_nStride - used));
    }
  } else {
    // At 1 and 4 bits PutPixel merges into the byte already there, and FillSpan leaves the padding
    // alone, so the block is cleared first.
    std::memset(bm->m_pBits, 0, size_t(bm->m_nStride) * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y) bm->FillSpan(y, 0, nWidth, stored);
  }
  return bm;
}

// The one place that allocates pixels; null for an unsupported shape, a size over kMaxPixelBytes
// or a failed allocation. Unless bZeroed is set, the pixels hold whatever the block held, and the
// caller must write them all.
GdiBitmap* GdiBitmap::Make(int nWidth, int nHeight, int nBpp, bool bBottomUp, bool bDibSection, bool bZeroed) {
  if (nWidth <= 0 || nHeight <= 0) return nullptr;
  if (nBpp != 1 && nBpp != 4 && nBpp != 8 && nBpp != 16 && nBpp != 24 && nBpp != 32) return nullptr;
  const int nStride = RowBytes(nWidth, nBpp);
  if (int64_t(nStride) * nHeight > int64_t(kMaxPixelBytes)) return nullptr;
  // Canvas-sized pixels come from the thread's kept blocks (WinBlockPool.h).
  size_t capacity = 0;
  const size_t bytes = size_t(nStride) * size_t(nHeight);
  auto* pBits = static_cast<uint8_t*>(bZeroed ? WinTakeZeroedBlock(bytes, &capacity) : WinTakeBlock(bytes, &capacity));
  if (!pBits) return nullptr;
  auto* bm = new GdiBitmap();
  bm->m_nWidth = nWidth;
  bm->m_nHeight = nHeight;
  bm->m_nBpp = nBpp;
  bm->m_nStride = nStride;
  bm->m_bBottomUp = bBottomUp;
  bm->m_bDibSection = bDibSection;
  bm->m_pBits = pBits;
  bm->m_nCapacity = capacity;
  // m_nBpp has to be set before this, because SetPalette makes the encode cache only for eight
  // bits. The masks set below are the default layouts, which View and Clone replace with their
  // own.
  if (nBpp <= 8) bm->SetPalette(DefaultTable(nBpp));
  const DWORD m16[3] = {0x7C00, 0x03E0, 0x001F};
  const DWORD m32[3] = {0xFF0000, 0xFF00, 0xFF};
  if (nBpp == 16) bm->SetMasks(m16);
  if (nBpp == 32) bm->SetMasks(m32);
  return bm;
}

// Wraps pixels that stay the caller's: they must outlive the bitmap, and the destructor does not
// give them back. Writes through the view land in the caller's buffer in spite of the const
// parameter.
GdiBitmap* GdiBitmap::View(const GdiDibFormat& fmt, const void* pBits) {
  if (!pBits || fmt.nWidth <= 0 || fmt.nHeight <= 0) return nullptr;
  auto* bm = new GdiBitmap();
  bm->m_nWidth = fmt.nWidth;
  bm->m_nHeight = fmt.nHeight;
  bm->m_nBpp = fmt.nBpp;
  bm->m_nStride = fmt.nStride;
  bm->m_bBottomUp = fmt.bBottomUp;
  bm->m_bDibSection = true;
  bm->m_bOwned = false;
  bm->m_pBits = static_cast<uint8_t*>(const_cast<void*>(pBits));
  bm->SetPalette(fmt.nBpp <= 8 && fmt.palette.empty() ? DefaultTable(fmt.nBpp) : fmt.palette);
  if (fmt.nBpp == 16 || fmt.nBpp == 32) bm->SetMasks(fmt.masks);
  return bm;
}

// The copy owns its pixels even when this bitmap is a view, and it is marked as a DIB section
// whatever the source was. Create has put in default colours and masks, so both are copied over
// them.
GdiBitmap* GdiBitmap::Clone() const {
  GdiBitmap* bm = Create(m_nWidth, m_nHeight, m_nBpp, m_bBottomUp, true);
  if (!bm) return nullptr;
  std::memcpy(bm->m_pBits, m_pBits, size_t(m_nStride) * size_t(m_nHeight));
  bm->SetPalette(m_palette);
  bm->SetMasks(m_masks);
  return bm;
}

GdiBitmap::~GdiBitmap() {
  // Finished while its pixels are still here: a graphics object may hold
  // the surface a while longer (its kept context), never to draw on it.
  if (m_pSurface) {
    cairo_surface_finish(m_pSurface);
    cairo_surface_destroy(m_pSurface);
  }
  // The capacity that came with the block goes back with it, since it need not equal the image's
  // size.
  if (m_bOwned) WinGiveBlock(m_pBits, m_nCapacity);
}

void GdiBitmap::SetPalette(std::vector<uint32_t> palette) {
  m_palette = std::move(palette);
  ForgetEncodedColours();
}

// Replaces the cached answers with empty slots and rebuilds the search index: m_byGreen lists
// table positions in order of their green value, and m_greens holds those values in the same order
// for the binary search. NearestEntry relies on both having the colour table's length.
void GdiBitmap::ForgetEncodedColours() {
  if (m_nBpp == 8) m_encodeSlots = std::make_unique<EncodeSlot[]>(size_t{1} << kEncodeSlotBits);
  else m_encodeSlots.reset();
  const size_t n = m_palette.size();
  m_byGreen.resize(n);
  for (size_t i = 0; i < n; ++i) m_byGreen[i] = static_cast<uint32_t>(i);
  const auto green = [this](uint32_t i) { return (m_palette[i] >> 8) & 0xFF; };
  std::stable_sort(m_byGreen.begin(), m_byGreen.end(), [&](uint32_t a, uint32_t b) { return green(a) < green(b); });
  m_greens.resize(n);
  for (size_t k = 0; k < n; ++k) m_greens[k] = static_cast<uint8_t>(green(m_byGreen[k]));
}

// The first entry of the colour table (by position) at the least squared
// distance from the colour; 0 for an empty table.
uint32_t GdiBitmap::NearestEntry(uint32_t xrgb) const {
  const int r = int((xrgb >> 16) & 0xFF), g = int((xrgb >> 8) & 0xFF), b = int(xrgb & 0xFF);
  const size_t n = m_byGreen.size();
  uint32_t best = 0;
  int bestD = INT32_MAX;
  const auto consider = [&](size_t k) {
    const uint32_t i = m_byGreen[k];
    const uint32_t p = m_palette[i];
    const int dr = int((p >> 16) & 0xFF) - r, dg = int((p >> 8) & 0xFF) - g, db = int(p & 0xFF) - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestD || (d == bestD && i < best)) {
      bestD = d;
      best = i;
    }
  };
  // The search starts at the first entry whose green is not below the wanted one and walks
  // outwards both ways. With greens 0, 128 and 255 and a wanted 120 it starts at 128. If red and
  // blue match there, the distance is 64, and the others, 120 and 135 away in green alone, are
  // never measured.
  size_t up = static_cast<size_t>(std::lower_bound(m_greens.begin(), m_greens.end(), g) - m_greens.begin());
  size_t down = up;  // the next one down is down - 1
  while (up < n || down > 0) {
    if (up < n) {
      const int dg = int(m_greens[up]) - g;
      // The green difference alone is a lower bound for the distance, and it only grows in this
      // direction, so the walk can end here. The comparison is strict because an entry at an equal
      // distance may stand earlier in the table and must still be considered.
      if (dg * dg > bestD) up = n;
      else consider(up++);
    }
    if (down > 0) {
      const int dg = g - int(m_greens[down - 1]);
      if (dg * dg > bestD) down = 0;
      else consider(--down);
    }
  }
  return best;
}

// Shift and width are derived here, so the masks must not be changed without them: Encode and
// Decode use all three together.
void GdiBitmap::SetMasks(const DWORD masks[3]) {
  for (int i = 0; i < 3; ++i) {
    m_masks[i] = masks[i];
    MaskShape(masks[i], m_shift[i], m_bits[i]);
  }
}

uint32_t GdiBitmap::Encode(uint32_t xrgb) const {
  xrgb &= 0xFFFFFF;
  switch (m_nBpp) {
    case 24: return xrgb;
    case 32:
      if (m_masks[0] == 0xFF0000 && m_masks[1] == 0xFF00 && m_masks[2] == 0xFF) return xrgb;
      [[fallthrough]];
    case 16: {
      uint32_t v = 0;
      for (int c = 0; c < 3; ++c) {
        const uint32_t comp = (xrgb >> (16 - 8 * c)) & 0xFF;
        // Narrow channels lose their low bits: in the 5-5-5 layout 0xFF8040 becomes 31, 16 and 8,
        // stored as 0x7E08. A channel without a mask has zero bits and comes out as 0.
        const uint32_t q = m_bits[c] >= 8 ? comp << (m_bits[c] - 8) : comp >> (8 - m_bits[c]);
        v |= (q << m_shift[c]) & m_masks[c];
      }
      return v;
    }
    default: {
      // Only eight-bit bitmaps have slots; 1 and 4 bits search every time. The top bits of the
      // product pick the slot, and a different colour falling on it replaces the entry, so a
      // collision costs a new search but never gives a wrong index.
      EncodeSlot* slot = m_encodeSlots ? &m_encodeSlots[(xrgb * 2654435761u) >> (32 - kEncodeSlotBits)] : nullptr;
      // Keys are kept plus one, so a slot with key 0 is not taken for black.
      if (slot && slot->key == xrgb + 1) return slot->index;
      const uint32_t best = NearestEntry(xrgb);
      if (slot) *slot = EncodeSlot{xrgb + 1, best};
      return best;
    }
  }
}

uint32_t GdiBitmap::Decode(uint32_t stored) const {
  switch (m_nBpp) {
    case 24: return stored & 0xFFFFFF;
    case 32:
      if (m_masks[0] == 0xFF0000 && m_masks[1] == 0xFF00 && m_masks[2] == 0xFF) return stored & 0xFFFFFF;
      [[fallthrough]];
    case 16: {
      uint32_t v = 0;
      // Does not always undo Encode: 0x7E08 in the 5-5-5 layout comes back as 0xFF8442, not the
      // 0xFF8040 it was made from.
      for (int c = 0; c < 3; ++c) v |= Expand((stored & m_masks[c]) >> m_shift[c], m_bits[c]) << (16 - 8 * c);
      return v;
    }
    // An index beyond a short colour table reads as black.
    default: return stored < m_palette.size() ? m_palette[stored] : 0;
  }
}

// Answers the stored value, which needs Decode to become a colour. Coordinates are not checked, so
// the caller must keep them inside the bitmap.
uint32_t GdiBitmap::GetPixel(int x, int y) const {
  const uint8_t* r = Row(y);
  switch (m_nBpp) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? r[x >> 1] & 0xF : r[x >> 1] >> 4;
    case 8: return r[x];
    case 16: return uint32_t(r[2 * x]) | uint32_t(r[2 * x + 1]) << 8;
    case 24: return uint32_t(r[3 * x]) | uint32_t(r[3 * x + 1]) << 8 | uint32_t(r[3 * x + 2]) << 16;
    default: {
      uint32_t v;
      std::memcpy(&v, r + 4 * x, 4);
      return v;
    }
  }
}

void GdiBitmap::PutPixel(int x, int y, uint32_t v) {
  uint8_t* r = Row(y);
  switch (m_nBpp) {
    case 1: {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      r[x >> 3] = v & 1 ? r[x >> 3] | bit : r[x >> 3] & ~bit;
      break;
    }
    case 4:
      // An odd x is the low half of its byte: x = 3 changes the low four bits of byte 1 and keeps
      // its neighbour x = 2.
      r[x >> 1] = (x & 1) ? uint8_t((r[x >> 1] & 0xF0) | (v & 0xF)) : uint8_t((r[x >> 1] & 0x0F) | (v & 0xF) << 4);
      break;
    case 8: r[x] = uint8_t(v); break;
    case 16: r[2 * x] = uint8_t(v); r[2 * x + 1] = uint8_t(v >> 8); break;
    case 24: r[3 * x] = uint8_t(v); r[3 * x + 1] = uint8_t(v >> 8); r[3 * x + 2] = uint8_t(v >> 16); break;
    default: std::memcpy(r + 4 * x, &v, 4); break;
  }
}

// Fills x0 up to but not including x1 with a value already in stored form, as Encode gives it. An
// empty or reversed span does nothing.
void GdiBitmap::FillSpan(int y, int x0, int x1, uint32_t v) {
  if (x1 <= x0) return;
  uint8_t* r = Row(y);
  switch (m_nBpp) {
    case 32: std::fill_n(reinterpret_cast<uint32_t*>(r) + x0, x1 - x0, v); break;
    case 24: {
      // Sixteen pixels are three 16-byte words of the pattern; the last
      // piece of a span is one word ending at the span's end, which starts
      // on the pattern's third byte (the span is whole pixels), overlapping
      // what is written already with the same bytes.
      const uint32_t c = v & 0xFFFFFF;
      uint8_t* p = r + 3 * x0;
      uint8_t* const e = r + 3 * x1;
      if (e - p >= 16) {
        // Three words hold four pixels, each word starting one byte further into the colour. For
        // 0x112233 they are 0x33112233, 0x22331122 and 0x11223311, in memory 33 22 11 33, 22 11 33
        // 22 and 11 33 22 11.
        const int i0 = int(c | c << 24), i1 = int(c >> 8 | c << 16), i2 = int(c >> 16 | c << 8);
        const __m128i v0 = _mm_setr_epi32(i0, i1, i2, i0);
        const __m128i v1 = _mm_setr_epi32(i1, i2, i0, i1);
        const __m128i v2 = _mm_setr_epi32(i2, i0, i1, i2);
        for (; p + 48 <= e; p += 48) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v0);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), v1);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), v2);
        }
        // For 10 pixels, 30 bytes, this stores bytes 0 to 15, the next line is passed over and the
        // closing store covers bytes 14 to 29.
        if (p + 16 <= e) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v0);
        if (p + 32 <= e) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), v1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e - 16), v2);
        break;
      }
      // Reached by spans of up to five pixels, which are shorter than one 16-byte store.
      const uint8_t b0 = uint8_t(c), b1 = uint8_t(c >> 8), b2 = uint8_t(c >> 16);
      for (; p < e; p += 3) { p[0] = b0; p[1] = b1; p[2] = b2; }
      break;
    }
    case 8: std::memset(r + x0, int(v & 0xFF), size_t(x1 - x0)); break;
    default:
      for (int x = x0; x < x1; ++x) PutPixel(x, y, v);
      break;
  }
}

void GdiBitmap::ReadRow(int y, int x0, int n, uint32_t* out) const {
  const uint8_t* r = Row(y);
  if (m_nBpp == 24) {
    for (const uint8_t *p = r + 3 * x0, *e = p + 3 * n; p < e; p += 3) *out++ = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return;
  }
  if (m_nBpp == 32 && m_masks[0] == 0xFF0000 && m_masks[1] == 0xFF00 && m_masks[2] == 0xFF) {
    const auto* p = reinterpret_cast<const uint32_t*>(r) + x0;
    // The fourth byte is masked off so that callers get 0x00RRGGBB whatever the pixel held there.
    for (int i = 0; i < n; ++i) out[i] = p[i] & 0xFFFFFF;
    return;
  }
  for (int i = 0; i < n; ++i) out[i] = Decode(GetPixel(x0 + i, y));
}

void GdiBitmap::WriteRow(int y, int x0, int n, const uint32_t* in) {
  uint8_t* r = Row(y);
  if (m_nBpp == 24) {
    for (uint8_t *p = r + 3 * x0, *e = p + 3 * n; p < e; p += 3, ++in) {
      p[0] = uint8_t(*in); p[1] = uint8_t(*in >> 8); p[2] = uint8_t(*in >> 16);
    }
    return;
  }
  if (m_nBpp == 32 && m_masks[0] == 0xFF0000 && m_masks[1] == 0xFF00 && m_masks[2] == 0xFF) {
    // Encode of the plain 32-bit layout keeps the colour and clears the top byte.
    auto* p = reinterpret_cast<uint32_t*>(r) + x0;
    for (int i = 0; i < n; ++i) p[i] = in[i] & 0xFFFFFF;
    return;
  }
  for (int i = 0; i < n; ++i) PutPixel(x0 + i, y, Encode(in[i]));
}

// Copies a row piece without going through colours where the two layouts allow it. On false
// nothing has been written, and the caller has to take another way, such as ReadRow and WriteRow.
bool GdiBitmap::CopyRowFrom(const GdiBitmap& src, int sy, int sx, int y, int x, int n) {
  if (n <= 0) return false;
  auto standard = [](const GdiBitmap& b) {
    return b.m_masks[0] == 0xFF0000 && b.m_masks[1] == 0xFF00 && b.m_masks[2] == 0xFF;
  };
  if (m_nBpp == 24 && src.m_nBpp == 32 && standard(src)) {
    // Two bitmaps of different forms never share their pixels.
    PackXrgbRow(reinterpret_cast<const uint32_t*>(src.Row(sy)) + sx, n, Row(y) + 3 * ptrdiff_t(x));
    return true;
  }
  if (src.m_nBpp != m_nBpp) return false;
  if (m_nBpp == 24) {
    // Source and target may be the same row of one bitmap, so the ranges can overlap and memcpy
    // would not do.
    std::memmove(Row(y) + 3 * ptrdiff_t(x), src.Row(sy) + 3 * ptrdiff_t(sx), 3 * size_t(n));
    return true;
  }
  if (m_nBpp != 32 || !standard(*this) || !standard(src)) return false;
  // The fourth byte is not colour: it comes back zero, as WriteRow leaves it.
  const auto* in = reinterpret_cast<const uint32_t*>(src.Row(sy)) + sx;
  auto* out = reinterpret_cast<uint32_t*>(Row(y)) + x;
  // The loop runs forwards, so a shifted overlap is refused: copying five pixels from x = 0 to x =
  // 2 in one row would overwrite pixel 2 before reading it.
  if (in == out || in + n <= out || out + n <= in) {
    for (int i = 0; i < n; ++i) out[i] = in[i] & 0xFFFFFF;
    return true;
  }
  return false;
}

cairo_surface_t* GdiBitmap::LockSurface() {
  if (m_nBpp == 32 && m_masks[0] == 0xFF0000 && m_masks[1] == 0xFF00 && m_masks[2] == 0xFF) {
    if (!m_pSurface) {
      // Row(0) is the top row, which a bottom-up bitmap stores last, so cairo gets that address
      // and a negative stride. The surface is made once and kept until the destructor.
      m_pSurface = cairo_image_surface_create_for_data(Row(0), CAIRO_FORMAT_RGB24, m_nWidth, m_nHeight,
                                                       m_bBottomUp ? -m_nStride : m_nStride);
      if (cairo_surface_status(m_pSurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_pSurface);
        m_pSurface = nullptr;
      }
    }
    if (m_pSurface) {
      // The pixels may have been changed directly since the last lock, and cairo has to be told.
      // The extra reference is the one UnlockSurface drops.
      cairo_surface_mark_dirty(m_pSurface);
      return cairo_surface_reference(m_pSurface);
    }
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_nWidth, m_nHeight);
  // A failed surface is handed out in its error state rather than as null; UnlockSurface tests for
  // it and writes nothing back.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < m_nHeight; ++y) ReadRow(y, 0, m_nWidth, reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride));
  cairo_surface_mark_dirty(s);
  return s;
}

void GdiBitmap::UnlockSurface(cairo_surface_t* s) {
  if (!s) return;
  cairo_surface_flush(s);
  // Only the copy needs writing back, as drawing on the kept surface went straight into the
  // pixels. Each pixel is encoded again, so in a bitmap with a colour table an index whose colour
  // also occurs earlier comes back as the earlier index.
  if (s != m_pSurface && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint32_t> row(static_cast<size_t>(m_nWidth));
    for (int y = 0; y < m_nHeight; ++y) {
      const auto* src = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y) * stride);
      for (int x = 0; x < m_nWidth; ++x) row[size_t(x)] = src[x] & 0xFFFFFF;
      WriteRow(y, 0, m_nWidth, row.data());
    }
  }
  cairo_surface_destroy(s);
}

int GdiBitmap::Describe(int cb, void* pv) const {
  // The larger structure is filled only for a DIB section and a buffer that can hold it. Without a
  // buffer the size is the answer, and a buffer too small for BITMAP gets 0.
  const int need = m_bDibSection && cb >= static_cast<int>(sizeof(DIBSECTION)) ? sizeof(DIBSECTION) : sizeof(BITMAP);
  if (!pv) return need;
  if (cb < static_cast<int>(sizeof(BITMAP))) return 0;
  DIBSECTION ds{};
  ds.dsBm.bmWidth = m_nWidth;
  ds.dsBm.bmHeight = m_nHeight;
  ds.dsBm.bmWidthBytes = m_nStride;
  ds.dsBm.bmPlanes = 1;
  ds.dsBm.bmBitsPixel = static_cast<WORD>(m_nBpp);
  ds.dsBm.bmBits = m_bDibSection ? m_pBits : nullptr;
  ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
  ds.dsBmih.biWidth = m_nWidth;
  ds.dsBmih.biHeight = m_bBottomUp ? m_nHeight : -m_nHeight;
  ds.dsBmih.biPlanes = 1;
  ds.dsBmih.biBitCount = static_cast<WORD>(m_nBpp);
  // Among 16-bit layouts the green mask decides: 5-5-5 with 0x03E0 is reported as BI_RGB, 5-6-5
  // with 0x07E0 as bit fields.
  ds.dsBmih.biCompression = m_nBpp == 16 && m_masks[1] != 0x03E0 ? BI_BITFIELDS : BI_RGB;
  ds.dsBmih.biSizeImage = static_cast<DWORD>(m_nStride) * static_cast<DWORD>(m_nHeight);
  ds.dsBmih.biClrUsed = m_nBpp <= 8 ? static_cast<DWORD>(m_palette.size()) : 0;
  std::memcpy(ds.dsBitfields, m_masks, sizeof m_masks);
  // BITMAP is the first member of DIBSECTION, so copying the first `need` bytes serves both
  // answers.
  std::memcpy(pv, &ds, size_t(need));
  return need;
}
