// Transparent, blended, multiplied and CMYK drawing of packed DIBs through
// memory device contexts and DIB sections.
#include "image/DibTransparent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/DibBlend.h"
#include "image/RasterDesc.h"
#include "image/RasterDibDraw.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiBlit.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPalette.h"
#include "util/HxRecords.h"

namespace {

constexpr uint32_t kKeyBit = 0x80000000u;
constexpr uint32_t kMaxTable = 256;

bool HeaderUsable(const BITMAPINFOHEADER* h) {
  return h && h->biSize >= sizeof(BITMAPINFOHEADER) && h->biWidth > 0 && h->biHeight > 0 && h->biClrUsed <= kMaxTable;
}

const BYTE* PixelsOf(const BITMAPINFOHEADER* h, const void* bits) {
  return bits ? static_cast<const BYTE*>(bits) : DibBits(h);
}

COLORREF EntryColour(const BYTE* e) { return RGB(e[2], e[1], e[0]); }

// The header and colour table of a DIB, copied so that a two-colour table
// can take the line colour without writing the caller's image.
struct TableCopy {
  std::vector<BYTE> bytes;
  const BITMAPINFOHEADER* head = nullptr;
  int recoloured = 0;

  TableCopy(const BITMAPINFOHEADER* dib, COLORREF lineColour) : head(dib) {
    if (dib->biBitCount != 1 || dib->biClrUsed != 2) return;
    const size_t n = sizeof(BITMAPINFOHEADER) + 8;
    bytes.assign(reinterpret_cast<const BYTE*>(dib), reinterpret_cast<const BYTE*>(dib) + n);
    BYTE* table = bytes.data() + sizeof(BITMAPINFOHEADER);
    const int darker = table[4] + table[5] + table[6] < table[0] + table[1] + table[2] ? 1 : 0;
    BYTE* e = table + 4 * darker;
    if (EntryColour(e) == (lineColour & 0xFFFFFF)) return;
    e[0] = GetBValue(lineColour), e[1] = GetGValue(lineColour), e[2] = GetRValue(lineColour), e[3] = 0;
    reinterpret_cast<BITMAPINFOHEADER*>(bytes.data())->biSize = sizeof(BITMAPINFOHEADER);
    head = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data());
    recoloured = 1;
  }
};

// Working sections kept per thread between drawings. A drawing repeated at
// one size takes back the section it used last time instead of a fresh block
// whose pages the system must hand out and zero again; every user covers the
// whole section before reading it. Sections above the cap are freed at once.
constexpr uint64_t kKeptSectionBytes = uint64_t(16) << 20;
constexpr int kKeptSections = 2;

struct KeptSection {
  HBITMAP bitmap = nullptr;
  BITMAPINFO head{};
  void* bits = nullptr;
};

struct KeptSections {
  KeptSection slot[kKeptSections];
  int next = 0;
  ~KeptSections() {
    for (KeptSection& k : slot)
      if (k.bitmap) DeleteObject(k.bitmap);
  }
};

thread_local KeptSections tKept;

uint64_t SectionBytes(const BITMAPINFO& head) {
  const BITMAPINFOHEADER& h = head.bmiHeader;
  return uint64_t(DibRowBytes(uint64_t(h.biWidth) * h.biBitCount)) * uint64_t(std::abs(h.biHeight));
}

int SectionBitCount(int depth) { return depth < 2 ? depth : (depth <= 24 ? 24 : 32); }

// A section of that size and depth: a kept one when there is one, else new.
HBITMAP TakeSection(HDC on, int width, int height, int depth, BITMAPINFO* head, void** bits) {
  for (KeptSection& k : tKept.slot) {
    const BITMAPINFOHEADER& h = k.head.bmiHeader;
    if (!k.bitmap || h.biWidth != width || h.biHeight != height || h.biBitCount != SectionBitCount(depth)) continue;
    HBITMAP found = k.bitmap;
    *head = k.head;
    *bits = k.bits;
    k = KeptSection{};
    return found;
  }
  return CreateDibSectionBits(on, width, height, depth, head, bits);
}

// Keeps a section no longer selected anywhere for the next drawing, or frees it.
void GiveBackSection(HBITMAP bitmap, const BITMAPINFO& head, void* bits) {
  if (!bitmap) return;
  if (!bits || SectionBytes(head) > kKeptSectionBytes) {
    DeleteObject(bitmap);
    return;
  }
  KeptSection* k = nullptr;
  for (KeptSection& free : tKept.slot)
    if (!free.bitmap) k = &free;
  if (!k) {
    k = &tKept.slot[tKept.next];
    tKept.next = (tKept.next + 1) % kKeptSections;
    DeleteObject(k->bitmap);
  }
  *k = KeptSection{bitmap, head, bits};
}

// A DIB section selected into a memory device context, released together.
struct SectionDc {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  BITMAPINFO head{};
  void* bits = nullptr;

  SectionDc(HDC compatibleWith, HDC sectionOn, int width, int height, int depth) {
    bitmap = TakeSection(sectionOn, width, height, depth, &head, &bits);
    if (!bitmap || !bits) return;
    dc = CreateCompatibleDC(compatibleWith);
    if (dc) old = SelectObject(dc, bitmap);
  }
  ~SectionDc() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    GiveBackSection(bitmap, head, bits);
  }
  bool Ok() const { return dc && bits; }
  SectionDc(const SectionDc&) = delete;
  SectionDc& operator=(const SectionDc&) = delete;
};

BYTE* SectionRow(const SectionDc& s, int r) {
  const BITMAPINFOHEADER& h = s.head.bmiHeader;
  return static_cast<BYTE*>(s.bits) + static_cast<size_t>(DibRowBytes(uint64_t(h.biWidth) * h.biBitCount)) * r;
}

struct ScreenDc {
  HDC dc = GetDC(nullptr);
  ~ScreenDc() { ReleaseDC(nullptr, dc); }
};

int DeviceDepth(HDC dc) {
  const int bits = GetDeviceCaps(dc, BITSPIXEL);
  return bits > 0 ? bits : 32;
}

// Selects the DIB's palette (when it has one) into a context for one stretch.
struct PaletteScope {
  HDC dc;
  HPALETTE palette;
  HPALETTE old = nullptr;
  PaletteScope(HDC d, const BITMAPINFOHEADER* dib) : dc(d), palette(CreatePaletteFromDib(dib)) {
    if (!palette) return;
    old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  ~PaletteScope() {
    if (!palette) return;
    SelectPalette(dc, old, FALSE);
    DeleteObject(palette);
  }
};

// Multiply and tolerance: the destination area is copied into a section,
// combined with a sample of the source pixel by pixel, and copied back.
int DrawComposite(HDC dc, int x1, int y1, int w, int h, const BITMAPINFOHEADER* dib, const BYTE* bits, double sx1,
                  double sy1, double sx2, double sy2, int alpha, uint32_t word, int flags) {
  ScreenDc screen;
  SectionDc area(screen.dc, screen.dc, w, h, DeviceDepth(dc));
  if (!area.Ok()) return 0;
  if (!BitBlt(area.dc, 0, 0, w, h, dc, x1, y1, SRCCOPY)) return 0;
  BITMAPINFOHEADER* sample = ResampleDibF(w, h, sx1, sy1, sx2 - sx1, sy2 - sy1, dib, bits);
  if (sample) {
    CompositeDib(&area.head.bmiHeader, static_cast<BYTE*>(area.bits), 0, 0, w, h, sample, nullptr, 0, 0, word, alpha,
                 flags);
    std::free(sample);
  }
  BitBlt(dc, x1, y1, w, h, area.dc, 0, 0, SRCCOPY);
  return 1;
}

// The pixels of one section whose colour is not the key copied onto another
// of the same size and depth (24 or 32 bits), as a key mask and a masked
// blit would copy them; false, nothing done, for other depths.
bool CopyUnkeyed(void* to, const BITMAPINFOHEADER& toHead, const void* from, const BITMAPINFOHEADER& fromHead,
                 COLORREF key) {
  const int bits = toHead.biBitCount;
  if (!to || !from || (bits != 24 && bits != 32) || fromHead.biBitCount != bits ||
      fromHead.biWidth != toHead.biWidth || fromHead.biHeight != toHead.biHeight)
    return false;
  const uint32_t xrgb = GetRValue(key) << 16 | GetGValue(key) << 8 | GetBValue(key);
  const size_t stride = DibRowBytes(uint64_t(toHead.biWidth) * bits);
  const size_t rows = static_cast<size_t>(std::abs(toHead.biHeight));
  const int w = toHead.biWidth;
  for (size_t r = 0; r < rows; ++r) {
    const BYTE* s = static_cast<const BYTE*>(from) + stride * r;
    BYTE* d = static_cast<BYTE*>(to) + stride * r;
    if (bits == 24) {
      for (int x = 0; x < w; ++x, s += 3, d += 3)
        if ((uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16) != xrgb) d[0] = s[0], d[1] = s[1], d[2] = s[2];
    } else {
      const auto* in = reinterpret_cast<const uint32_t*>(s);
      auto* out = reinterpret_cast<uint32_t*>(d);
      for (int x = 0; x < w; ++x)
        if ((in[x] & 0xFFFFFF) != xrgb) out[x] = in[x] & 0xFFFFFF;
    }
  }
  return true;
}

// The stretch, key copy and constant alpha blend of a 24-bit picture in one
// pass over a copy of the area, when the stretch would sample the picture at
// the area's size first: pixel for pixel what the three steps give (a keyed
// pixel blends the area with itself, which leaves it as it was). 0, nothing
// drawn, when the drawing does not take this way.
int BlendSampledArea(HDC dc, int x1, int y1, int w, int h, const BITMAPINFOHEADER* dib, const BYTE* bits, double sx1,
                     double sy1, double sx2, double sy2, int alpha, uint32_t word) {
  const double sw = sx2 - sx1, sh = sy2 - sy1;
  const int depth = DeviceDepth(dc);
  if (dib->biBitCount != 24 || (depth != 24 && depth != 32) || !(sw > 0) || !(sh > 0)) return 0;
  // Near one-to-one the stretch draws straight from the picture.
  const bool wide = 2 * sw > w && 2 * sh > h;
  if (wide && sw < 2.0 * w && sh < 2.0 * h) return 0;
  BITMAPINFOHEADER* sample =
      wide ? ResampleDibLimited(w, h, HxRound(sx1), HxRound(sy1), HxRound(sw), HxRound(sh), dib, bits)
           : ResampleDibFLimited(w, h, sx1, sy1, sw, sh, dib, bits);
  if (!sample) return 0;
  int result = 0;
  if (sample->biWidth == w && sample->biHeight == h) {
    SectionDc area(dc, dc, w, h, depth);
    if (area.Ok() && BitBlt(area.dc, 0, 0, w, h, dc, x1, y1, SRCCOPY)) {
      const bool keyed = (word & kKeyBit) != 0;
      const uint32_t key = GetRValue(word) << 16 | GetGValue(word) << 8 | GetBValue(word);
      // The blend's terms by byte value: (s x alpha + d x (255 - alpha) + 127) / 255.
      uint32_t fromSource[256], fromArea[256];
      for (uint32_t v = 0; v < 256; ++v) {
        fromSource[v] = v * static_cast<uint32_t>(alpha);
        fromArea[v] = v * (255 - static_cast<uint32_t>(alpha)) + 127;
      }
      const size_t stride = DibRowBytes(uint64_t(w) * 24);
      const int step = depth / 8;
      const BYTE* from = DibBits(sample);
      for (int r = 0; r < h; ++r) {
        const BYTE* s = from + stride * r;
        BYTE* d = SectionRow(area, r);
        for (int j = 0; j < w; ++j, s += 3, d += step) {
          if (keyed && (uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16) == key) continue;
          for (int k = 0; k < 3; ++k) {
            // x / 255 without a division (exact for x below 65,535).
            const uint32_t x = fromSource[s[k]] + fromArea[d[k]];
            d[k] = static_cast<BYTE>((x + 1 + (x >> 8)) >> 8);
          }
        }
      }
      result = BitBlt(dc, x1, y1, w, h, area.dc, 0, 0, SRCCOPY) ? 1 : 0;
    }
  }
  std::free(sample);
  return result;
}

// 32-bit images, keys and partial alpha: the source stretched onto a white
// image bitmap, then blended or drawn with its key.
int DrawThroughImageBitmap(HDC dc, int x1, int y1, int w, int h, const TableCopy& t, const BYTE* bits, double sx1,
                           double sy1, double sx2, double sy2, int alpha, uint32_t word) {
  const BITMAPINFOHEADER* dib = t.head;
  if (alpha != 255 && BlendSampledArea(dc, x1, y1, w, h, dib, bits, sx1, sy1, sx2, sy2, alpha, word)) return 1;
  ScreenDc screen;
  HDC mem = CreateCompatibleDC(screen.dc);
  if (!mem) return 0;
  const bool section = dib->biBitCount != 1 || t.recoloured;
  BITMAPINFO imageHead{};
  void* imageBits = nullptr;
  HBITMAP image = section ? TakeSection(dc, w, h, DeviceDepth(dc), &imageHead, &imageBits)
                          : CreateBitmap(w, h, 1, 1, nullptr);
  if (!image) {
    DeleteDC(mem);
    return 0;
  }
  HGDIOBJ old = SelectObject(mem, image);
  PatBlt(mem, 0, 0, w, h, WHITENESS);
  {
    PaletteScope palette(mem, dib);
    SetStretchBltMode(mem, COLORONCOLOR);
    DibStretchBltF(mem, 0, 0, w, h, sx1, sy1, sx2 - sx1, sy2 - sy1, bits, dib, DIB_RGB_COLORS);
  }
  const int keyMode = static_cast<int>(word | kKeyBit);
  int result = 1;
  if (dib->biBitCount != 1 && alpha != 255) {
    const int perPixel = dib->biBitCount == 32;
    if (word & kKeyBit) {
      SelectObject(mem, old);
      SectionDc back(screen.dc, dc, w, h, DeviceDepth(dc));
      if (back.Ok()) {
        if (!BitBlt(back.dc, 0, 0, w, h, dc, x1, y1, SRCCOPY)) PatBlt(back.dc, 0, 0, w, h, WHITENESS);
        if (CopyUnkeyed(back.bits, back.head.bmiHeader, imageBits, imageHead.bmiHeader, word & 0xFFFFFF) ||
            DrawBitmapTiled(back.dc, image, 0, 0, w, h, keyMode))
          AlphaBlendDc(dc, x1, y1, w, h, back.dc, 0, 0, alpha, perPixel);
      }
      old = SelectObject(mem, image);
    } else {
      result = AlphaBlendDc(dc, x1, y1, w, h, mem, 0, 0, alpha, perPixel) ? 1 : 0;
    }
    SelectObject(mem, old);
  } else {
    SelectObject(mem, old);
    result = DrawBitmapTiled(dc, image, x1, y1, w, h, keyMode);
  }
  DeleteDC(mem);
  if (section) GiveBackSection(image, imageHead, imageBits);
  else DeleteObject(image);
  return result;
}

// Source column and row of destination pixel (j, r) for the direct and CMYK drawings.
struct SampleAxes {
  double sx1, sy1, stepX, stepY;
  int Row(int r) const { return static_cast<int>(sy1 + stepY * r); }
};

// Byte offsets into a source row of the pixels the destination columns
// take, -1 for a column outside the image: worked out once a drawing instead
// of once a pixel. The 24-bit drawing rounds the column down, the 32-bit one
// towards zero.
std::vector<int> SampleColumns(int w, int imageWidth, const SampleAxes& a, int pixelBytes) {
  std::vector<int> columns(static_cast<size_t>(w));
  for (int j = 0; j < w; ++j) {
    const int c = pixelBytes == 3 ? static_cast<int>(std::floor(j * a.stepX + a.sx1))
                                  : static_cast<int>(a.sx1 + a.stepX * j);
    columns[static_cast<size_t>(j)] = c < 0 || c >= imageWidth ? -1 : pixelBytes * c;
  }
  return columns;
}

// `d`: a row of the section the area was copied into, `step` bytes a pixel
// (blue, green, red, and on 32 bits a byte the drawing leaves alone).
void BlendDirect24(BYTE* d, int step, const BYTE* row, const std::vector<int>& columns, int alpha, uint32_t word,
                   int tolerance) {
  const COLORREF key = word & 0xFFFFFF;
  const bool keyed = (word & kKeyBit) != 0;
  // The key as the three stored bytes read as one number (blue lowest).
  const uint32_t storedKey = GetBValue(key) | GetGValue(key) << 8 | GetRValue(key) << 16;
  const int w = static_cast<int>(columns.size());
  for (int j = 0; j < w; ++j, d += step) {
    const int offset = columns[static_cast<size_t>(j)];
    if (offset < 0) continue;
    const BYTE* s = row + offset;
    if (tolerance) {
      if (IsNearColour(RGB(s[2], s[1], s[0]), key, tolerance)) continue;
    } else if (keyed && (s[0] | s[1] << 8 | s[2] << 16) == static_cast<int>(storedKey)) {
      continue;
    }
    // An opaque pixel is the source's own colour (the blend below would
    // take 1 off a bright one).
    if (alpha >= 255) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
      continue;
    }
    d[0] = static_cast<BYTE>(d[0] + ((alpha * (s[0] - d[0])) >> 8));
    d[1] = static_cast<BYTE>(d[1] + ((alpha * (s[1] - d[1])) >> 8));
    d[2] = static_cast<BYTE>(d[2] + ((alpha * (s[2] - d[2])) >> 8));
  }
}

void BlendDirect32(BYTE* d, const BYTE* row, const std::vector<int>& columns, int alpha, uint32_t word) {
  const COLORREF key = word & 0xFFFFFF;
  const int w = static_cast<int>(columns.size());
  for (int j = 0; j < w; ++j, d += 4) {
    const int offset = columns[static_cast<size_t>(j)];
    if (offset < 0) continue;
    const BYTE* s = row + offset;
    if ((word & kKeyBit) && RGB(s[2], s[1], s[0]) == key) continue;
    int l = s[3];
    if (alpha >= 1 && alpha <= 254) l = (l * alpha) >> 8;
    if (l == 0) continue;
    if (l == 255) {
      std::memcpy(d, s, 4);
      continue;
    }
    for (int k = 0; k < 3; ++k) d[k] = static_cast<BYTE>(d[k] + (((s[k] - d[k]) * l) >> 8));
    d[3] = static_cast<BYTE>((((255 - l) * d[3]) >> 8) + l);
  }
}

}  // namespace

int DibKeyTolerance(uint32_t word) {
  return (word & 0xC0000000u) == 0xC0000000u ? static_cast<int>((word >> 24) & 0x3F) * 10 : 0;
}

int IsNearColour(COLORREF a, COLORREF b, int tolerance) {
  const int db = std::abs(int(GetBValue(a)) - int(GetBValue(b)));
  const int dg = std::abs(int(GetGValue(a)) - int(GetGValue(b)));
  const int dr = std::abs(int(GetRValue(a)) - int(GetRValue(b)));
  return 3 * db + 4 * dg + 3 * dr <= tolerance ? 1 : 0;
}

int DrawDibTransparent(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* dib, double sx1, double sy1,
                       double sx2, double sy2, int alpha, uint32_t word, COLORREF lineColour, int flags,
                       const void* bitsIn) {
  if (!dc || !HeaderUsable(dib)) return 0;
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w <= 0 || h <= 0) return 1;
  const BYTE* bits = PixelsOf(dib, bitsIn);
  const TableCopy table(dib, lineColour);
  const int a = alpha & 0xFF;
  if ((flags & 1) || DibKeyTolerance(word))
    return DrawComposite(dc, x1, y1, w, h, table.head, bits, sx1, sy1, sx2, sy2, a, word, flags);
  if (dib->biBitCount == 32 || (word & kKeyBit) || (a != 0 && a != 255))
    return DrawThroughImageBitmap(dc, x1, y1, w, h, table, bits, sx1, sy1, sx2, sy2, a, word);
  PaletteScope palette(dc, table.head);
  SetStretchBltMode(dc, COLORONCOLOR);
  DibStretchBltF(dc, x1, y1, w, h, sx1, sy1, sx2 - sx1, sy2 - sy1, bits, table.head, DIB_RGB_COLORS);
  return 1;
}

int DrawDibTransparentDirect(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* dib, double sx1,
                             double sy1, double sx2, double sy2, int alpha, uint32_t word, COLORREF lineColour,
                             int flags, const void* bitsIn) {
  if (!dc || !HeaderUsable(dib)) return 0;
  const int a = alpha & 0xFF;
  const int bpp = dib->biBitCount;
  const bool applies =
      !(flags & 1) && (bpp == 24 || bpp == 32) && (bpp == 32 || (word & kKeyBit) || (a >= 1 && a <= 254));
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (!applies || w <= 0 || h <= 0)
    return DrawDibTransparent(dc, x1, y1, x2, y2, dib, sx1, sy1, sx2, sy2, alpha, word, lineColour, flags, bitsIn);
  // A 24-bit picture blends in a copy of the area of the device's own depth
  // when that is 24 bits (the copies are then plain row copies), else of 32:
  // the device's pixels go in and come back unchanged but for the blended
  // colour bytes.
  const int areaDepth = bpp == 24 && DeviceDepth(dc) == 24 ? 24 : 32;
  SectionDc area(dc, dc, w, h, areaDepth);
  if (!area.Ok()) return 0;
  if (!BitBlt(area.dc, 0, 0, w, h, dc, x1, y1, SRCCOPY))
    return DrawDibTransparent(dc, x1, y1, x2, y2, dib, sx1, sy1, sx2, sy2, alpha, word, lineColour, flags, bitsIn);
  const BYTE* bits = PixelsOf(dib, bitsIn);
  const size_t stride = DibRowBytes(uint64_t(dib->biWidth) * bpp);
  const SampleAxes axes{sx1, sy1, (sx2 - sx1) / w, (sy2 - sy1) / h};
  const int tolerance = DibKeyTolerance(word);
  const std::vector<int> columns = SampleColumns(w, dib->biWidth, axes, bpp / 8);
  for (int r = 0; r < h; ++r) {
    const int sr = axes.Row(r);
    if (sr < 0) continue;
    if (sr >= dib->biHeight) break;
    const BYTE* row = bits + stride * sr;
    if (bpp == 24) BlendDirect24(SectionRow(area, r), areaDepth / 8, row, columns, a, word, tolerance);
    else BlendDirect32(SectionRow(area, r), row, columns, a, word);
  }
  BitBlt(dc, x1, y1, w, h, area.dc, 0, 0, SRCCOPY);
  return 1;
}

void CmykToRgbBytes(BYTE c, BYTE m, BYTE y, BYTE k, BYTE* red, BYTE* green, BYTE* blue) {
  const double kk = k / 255.0;
  auto channel = [kk](BYTE v) {
    const double u = std::max(0.0, 1.0 - (v / 255.0) * (1.0 - kk) - kk);
    return static_cast<BYTE>(u * 255.0 + 0.5);
  };
  *red = channel(c);
  *green = channel(m);
  *blue = channel(y);
}

int DrawCmykDib(HDC dc, int x1, int y1, int x2, int y2, const BITMAPINFOHEADER* dib, double sx1, double sy1,
                double sx2, double sy2, int flags, const void* bitsIn) {
  if (!dc || !HeaderUsable(dib)) return 0;
  if (dib->biBitCount != 32)
    return DrawDibTransparent(dc, x1, y1, x2, y2, dib, sx1, sy1, sx2, sy2, 0, 0, 0, flags, bitsIn);
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  if (w <= 0 || h <= 0) return 1;
  SectionDc area(dc, dc, w, h, 24);
  if (!area.Ok()) return 0;
  PatBlt(area.dc, 0, 0, w, h, WHITENESS);
  const BYTE* bits = PixelsOf(dib, bitsIn);
  const size_t stride = DibRowBytes(uint64_t(dib->biWidth) * 32);
  const SampleAxes axes{sx1, sy1, (sx2 - sx1) / w, (sy2 - sy1) / h};
  for (int r = 0; r < h; ++r) {
    const int sr = axes.Row(r);
    if (sr < 0) continue;
    if (sr >= dib->biHeight) break;
    const BYTE* row = bits + stride * sr;
    BYTE* d = SectionRow(area, r);
    for (int j = 0; j < w; ++j, d += 3) {
      const int c = static_cast<int>(sx1 + axes.stepX * j);
      if (c < 0 || c >= dib->biWidth) continue;
      const BYTE* s = row + 4 * c;
      CmykToRgbBytes(s[2], s[1], s[0], s[3], &d[2], &d[1], &d[0]);
    }
  }
  BitBlt(dc, x1, y1, w, h, area.dc, 0, 0, SRCCOPY);
  return 1;
}

namespace {

int MultiplyChannel(int d, int s, int alpha) {
  return std::min(255, d * (65025 - alpha * (255 - s)) / 65025);
}

// One pixel of CompositeDib onto a 24-bit side (either side 24 bits).
void CompositeOpaque(BYTE* d, const BYTE* s, int coverage, bool multiply) {
  for (int k = 0; k < 3; ++k) {
    if (multiply) d[k] = static_cast<BYTE>(MultiplyChannel(d[k], s[k], coverage));
    else if (coverage == 255) d[k] = s[k];
    else d[k] = static_cast<BYTE>(std::clamp((d[k] * (255 - coverage) + s[k] * coverage) / 255, 0, 255));
  }
}

// Both sides 32 bits: straight alpha over straight alpha.
void CompositeAlpha(BYTE* d, const BYTE* s, int alpha, bool multiply) {
  const int f = s[3] * alpha / 255, e = d[3];
  const int g = f + (255 - f) * e / 255;
  for (int k = 0; k < 3; ++k) {
    if (multiply) d[k] = static_cast<BYTE>(MultiplyChannel(d[k], s[k], f));
    else if (g != 0) d[k] = static_cast<BYTE>(std::min(255, (s[k] * f + d[k] * e * (255 - f) / 255) / g));
  }
  d[3] = static_cast<BYTE>(g);
}

}  // namespace

int CompositeDib(const BITMAPINFOHEADER* dst, BYTE* dstBits, int x, int y, int width, int height,
                 const BITMAPINFOHEADER* src, const BYTE* srcBits, int sx, int sy, uint32_t word, int alpha,
                 int flags) {
  if (!HeaderUsable(dst) || !HeaderUsable(src) || width <= 0 || height <= 0) return 0;
  BITMAPINFOHEADER* expanded = nullptr;
  const BYTE* sp = srcBits;
  if (src->biBitCount <= 8) {
    expanded = ExpandDibTo24(src, srcBits);
    if (!expanded) return 0;
    src = expanded;
    sp = reinterpret_cast<const BYTE*>(expanded + 1);
  }
  if (!sp) sp = reinterpret_cast<const BYTE*>(src) + sizeof(BITMAPINFOHEADER);
  BYTE* dp = dstBits ? dstBits : reinterpret_cast<BYTE*>(const_cast<BITMAPINFOHEADER*>(dst)) + sizeof(BITMAPINFOHEADER);
  const int sb = src->biBitCount / 8, db = dst->biBitCount / 8;
  if ((sb != 3 && sb != 4) || (db != 3 && db != 4) || src->biBitCount % 8 || dst->biBitCount % 8) {
    std::free(expanded);
    return 0;
  }
  const size_t sStride = DibRowBytes(uint64_t(src->biWidth) * src->biBitCount);
  const size_t dStride = DibRowBytes(uint64_t(dst->biWidth) * dst->biBitCount);
  const int tolerance = DibKeyTolerance(word);
  const COLORREF key = word & 0xFFFFFF;
  const bool multiply = flags & 1;
  alpha &= 0xFF;
  for (int i = 0; i < height; ++i) {
    const int dr = y + i, sr = sy + i;
    if (dr < 0 || sr < 0) continue;
    if (dr >= dst->biHeight || sr >= src->biHeight) break;
    BYTE* drow = dp + dStride * (dst->biHeight - 1 - dr);
    const BYTE* srow = sp + sStride * (src->biHeight - 1 - sr);
    for (int j = 0; j < width; ++j) {
      const int dc = x + j, sc = sx + j;
      if (dc < 0 || sc < 0) continue;
      if (dc >= dst->biWidth || sc >= src->biWidth) break;
      const BYTE* s = srow + sb * sc;
      BYTE* d = drow + db * dc;
      const COLORREF colour = RGB(s[2], s[1], s[0]);
      if ((word & kKeyBit) && (tolerance ? IsNearColour(colour, key, tolerance) : colour == key)) continue;
      if (sb == 4 && s[3] == 0) continue;
      if (sb == 4 && db == 4) {
        CompositeAlpha(d, s, alpha, multiply);
        continue;
      }
      const int coverage = (sb == 3 ? 255 : s[3]) * alpha / 255;
      if (coverage == 0) continue;
      CompositeOpaque(d, s, coverage, multiply);
    }
  }
  std::free(expanded);
  return 1;
}

HPALETTE CreatePaletteFromDib(const BITMAPINFOHEADER* dib) {
  if (!dib || dib->biClrUsed == 0 || dib->biClrUsed > kMaxTable) return nullptr;
  const UINT n = dib->biClrUsed;
  std::vector<BYTE> block(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  auto* pal = reinterpret_cast<LOGPALETTE*>(block.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = static_cast<WORD>(n);
  const BYTE* table = reinterpret_cast<const BYTE*>(dib) + dib->biSize;
  for (UINT i = 0; i < n; ++i) {
    const BYTE* e = table + 4 * i;
    pal->palPalEntry[i] = PALETTEENTRY{e[2], e[1], e[0], 0};
  }
  return CreatePalette(pal);
}

BITMAPINFOHEADER* ExpandDibTo24(const BITMAPINFOHEADER* dib, const BYTE* bits) {
  if (!HeaderUsable(dib)) return nullptr;
  if (dib->biBitCount >= 9) return const_cast<BITMAPINFOHEADER*>(dib);
  const int w = dib->biWidth, h = dib->biHeight, bpp = dib->biBitCount;
  const size_t outStride = DibRowBytes(uint64_t(w) * 24), inStride = DibRowBytes(uint64_t(w) * bpp);
  if (uint64_t(outStride) * h > (uint64_t(1) << 31)) return nullptr;
  auto* out = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER) + outStride * h));
  if (!out) return nullptr;
  DibInitHeader(out, w, h, 24, 0);
  const BYTE* table = reinterpret_cast<const BYTE*>(dib) + dib->biSize;
  const BYTE* in = PixelsOf(dib, bits);
  const UINT entries = dib->biClrUsed;
  BYTE* o = reinterpret_cast<BYTE*>(out + 1);
  for (int r = 0; r < h; ++r) {
    const BYTE* row = in + inStride * r;
    BYTE* d = o + outStride * r;
    for (int c = 0; c < w; ++c, d += 3) {
      UINT index = 0;
      if (bpp == 1) index = (row[c >> 3] >> (7 - (c & 7))) & 1;
      else if (bpp == 4) index = (row[c >> 1] >> ((c & 1) ? 0 : 4)) & 0xF;
      else if (bpp == 8) index = row[c];
      if (index >= entries) continue;  // outside the table: black
      std::memcpy(d, table + 4 * index, 3);
    }
  }
  return out;
}

int StretchDibToDc(HDC dc, int x, int y, int width, int height, const BITMAPINFOHEADER* dib, int srcX, int srcY,
                   int srcWidth, int srcHeight, int mode, const void* bitsIn) {
  if (!dc || !HeaderUsable(dib)) return 0;
  const BYTE* bits = PixelsOf(dib, bitsIn);
  if (mode >= 0 && DibStretchBlt(dc, x, y, width, height, srcX, srcY, srcWidth, srcHeight, bits, dib,
                                 DIB_RGB_COLORS) > 0)
    return 1;
  return DrawDibThroughBitmap(dc, x, y, x + width - 1, y + height - 1, bits, dib, srcX, srcY, srcX + srcWidth - 1,
                              srcY + srcHeight - 1, mode);
}

void TrimKeptDibSections(uint64_t keepBytes) {
  uint64_t kept = 0;
  for (const KeptSection& k : tKept.slot)
    if (k.bitmap) kept += SectionBytes(k.head);
  while (kept > keepBytes) {
    KeptSection* largest = nullptr;
    for (KeptSection& k : tKept.slot)
      if (k.bitmap && (!largest || SectionBytes(k.head) > SectionBytes(largest->head))) largest = &k;
    if (!largest) break;
    kept -= SectionBytes(largest->head);
    DeleteObject(largest->bitmap);
    *largest = KeptSection{};
  }
}
