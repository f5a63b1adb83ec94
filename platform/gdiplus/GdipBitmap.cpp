/*
 * Keeps pictures as cairo ARGB32 surfaces with premultiplied alpha and converts pixels where they
 * enter or leave: from caller memory, DIBs and GDI bitmaps, and through single-pixel access. An
 * image owns its surface, and null stands for a failed construction. A bitmap made over caller
 * memory draws on a copy, which WriteBack and SetPixel carry back to that memory. Code that
 * touches pixels directly flushes the surface first and marks it dirty after writing, so that
 * cairo and the raw bytes agree. ImageAttributes holds separate colour rules for each adjust type,
 * and Apply runs a surface through them into a new one.
 */
#include "platform/gdiplus/GdipBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/GdiBitmap.h"

namespace Gdiplus {
namespace {

// Returns a transparent surface the caller must destroy, or null for an empty size, a side above
// 32767 or a cairo failure. Cairo reports failure through an error surface rather than null, hence
// the status check.
cairo_surface_t* NewSurface(int w, int h) {
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

uint32_t* PixelRow(cairo_surface_t* s, int y) {
  // The stride is in bytes and may exceed four times the width. The offset is computed in
  // ptrdiff_t because an int would overflow: row 32766 at stride 131068 starts beyond 4 billion
  // bytes.
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + ptrdiff_t(y) * cairo_image_surface_get_stride(s));
}

// Adding 127 rounds to nearest: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100. At alpha
// 0 the colour is lost altogether.
uint32_t Premultiply(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (m((argb >> 16) & 0xFF) << 16) | (m((argb >> 8) & 0xFF) << 8) | m(argb & 0xFF);
}

// Not an exact inverse at low alpha: 100 at alpha 2 premultiplies to 1 and comes back as (255 + 1)
// / 2 = 128. The cap at 255 catches channels larger than their alpha, which would otherwise spill
// into the neighbouring channel.
uint32_t Unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto d = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (d((p >> 16) & 0xFF) << 16) | (d((p >> 8) & 0xFF) << 8) | d(p & 0xFF);
}

// Copies an RGB24 surface into a new opaque ARGB32 one.
cairo_surface_t* OpaqueCopy(cairo_surface_t* rgb) {
  if (!rgb || cairo_surface_status(rgb) != CAIRO_STATUS_SUCCESS) return nullptr;
  const int w = cairo_image_surface_get_width(rgb), h = cairo_image_surface_get_height(rgb);
  cairo_surface_t* s = NewSurface(w, h);
  if (!s) return nullptr;
  cairo_surface_flush(rgb);
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = PixelRow(rgb, y);
    uint32_t* dst = PixelRow(s, y);
    // Cairo leaves the top byte of an RGB24 pixel undefined, so alpha has to be set here.
    for (int x = 0; x < w; ++x) dst[x] = src[x] | 0xFF000000u;
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

Image::~Image() {
  if (m_s) cairo_surface_destroy(m_s);
}

UINT Image::GetWidth() const { return m_s ? UINT(cairo_image_surface_get_width(m_s)) : 0; }
UINT Image::GetHeight() const { return m_s ? UINT(cairo_image_surface_get_height(m_s)) : 0; }

Image* Image::Clone() const {
  if (!m_s) return nullptr;
  return static_cast<const Bitmap*>(this)->Clone(Rect(0, 0, INT(GetWidth()), INT(GetHeight())), m_format);
}

// The low two bits of type count clockwise quarter turns, and bit 4 mirrors left to right
// afterwards. The result is built in a new surface, so a failure leaves the picture as it was.
Status Image::RotateFlip(RotateFlipType type) {
  if (!m_s) return m_last = InvalidParameter;
  if (type < 0 || type > 7) return m_last = InvalidParameter;
  const int w = int(GetWidth()), h = int(GetHeight());
  const int rot = type & 3;
  const bool flipX = (type & 4) != 0;
  const bool swap = (rot & 1) != 0;
  cairo_surface_t* d = NewSurface(swap ? h : w, swap ? w : h);
  if (!d) return m_last = OutOfMemory;
  cairo_surface_flush(m_s);
  const int dw = swap ? h : w, dh = swap ? w : h;
  for (int y = 0; y < dh; ++y) {
    uint32_t* out = PixelRow(d, y);
    for (int x = 0; x < dw; ++x) {
      // Undo the flip (applied after the turn), then the clockwise turn.
      const int fx = flipX ? dw - 1 - x : x;
      int sx = fx, sy = y;
      switch (rot) {
        // Each target pixel looks up its source. In a picture 3 wide and 2 high, target (0, 0)
        // reads source (0, 1): the bottom left corner moves to the top left.
        case 1: sx = y; sy = h - 1 - fx; break;
        case 2: sx = w - 1 - fx; sy = h - 1 - y; break;
        case 3: sx = w - 1 - y; sy = fx; break;
        default: break;
      }
      out[x] = PixelRow(m_s, sy)[sx];
    }
  }
  cairo_surface_mark_dirty(d);
  cairo_surface_destroy(m_s);
  m_s = d;
  return m_last = Ok;
}

Bitmap::Bitmap(cairo_surface_t* s, PixelFormat format) {
  m_s = s;
  m_format = format;
  m_last = s ? Ok : OutOfMemory;
}

// Takes ownership of s without releasing an earlier surface, so it is for constructors only. Null
// becomes InvalidParameter, unlike in the constructor above.
void Bitmap::Adopt(cairo_surface_t* s) {
  m_s = s;
  m_last = s ? Ok : InvalidParameter;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  m_format = format;
  Adopt(NewSurface(width, height));
}

// A negative stride is accepted for bottom-up memory, with scan0 at the top row. The pointer is
// kept for writing back, so the memory must outlive the last WriteBack or SetPixel.
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
  m_format = format;
  const bool b24 = format == PixelFormat24bppRGB;
  const bool b32 = format == PixelFormat32bppARGB || format == PixelFormat32bppPARGB || format == PixelFormat32bppRGB;
  if (!scan0 || (!b24 && !b32) || std::abs(stride) < width * (b24 ? 3 : 4)) {
    m_last = InvalidParameter;
    return;
  }
  cairo_surface_t* s = NewSurface(width, height);
  if (!s) {
    m_last = InvalidParameter;
    return;
  }
  for (int y = 0; y < height; ++y) {
    const BYTE* src = scan0 + ptrdiff_t(y) * stride;
    uint32_t* dst = PixelRow(s, y);
    for (int x = 0; x < width; ++x) {
      if (b24) {
        // Memory order is blue, green, red: bytes 10 20 30 in hex become 0xFF302010.
        dst[x] = 0xFF000000u | (uint32_t(src[3 * x + 2]) << 16) | (uint32_t(src[3 * x + 1]) << 8) | src[3 * x];
      } else {
        uint32_t v;
        std::memcpy(&v, src + 4 * x, 4);
        dst[x] = format == PixelFormat32bppRGB ? (v | 0xFF000000u) : format == PixelFormat32bppARGB ? Premultiply(v) : v;
      }
    }
  }
  cairo_surface_mark_dirty(s);
  Adopt(s);
  // Set only after the copy succeeded, so a failed bitmap never writes to the caller's memory.
  m_caller = scan0;
  m_callerStride = stride;
  m_callerWidth = width;
  m_callerHeight = height;
}

void Bitmap::WriteBackRow(int y, int x0, int x1) {
  const uint32_t* src = PixelRow(m_s, y);
  BYTE* dst = m_caller + ptrdiff_t(y) * m_callerStride;
  for (int x = x0; x < x1; ++x) {
    const uint32_t p = src[x];
    if (m_format == PixelFormat24bppRGB) {
      // Opaque memory: what was drawn is seen over black, as on screen.
      dst[3 * x] = BYTE(p);
      dst[3 * x + 1] = BYTE(p >> 8);
      dst[3 * x + 2] = BYTE(p >> 16);
    } else if (m_format == PixelFormat32bppARGB) {
      // Premultiplying loses precision at low alpha: a pixel nothing drew on
      // keeps the caller's exact bytes.
      uint32_t old;
      std::memcpy(&old, dst + 4 * x, 4);
      // For example, caller pixel 0x02640000 is held as 0x02010000. Without this test an untouched
      // pixel would be written back as 0x02800000.
      if (Premultiply(old) == p) continue;
      const uint32_t v = Unpremultiply(p);
      std::memcpy(dst + 4 * x, &v, 4);
    } else {
      const uint32_t v = m_format == PixelFormat32bppRGB ? (p | 0xFF000000u) : p;
      std::memcpy(dst + 4 * x, &v, 4);
    }
  }
}

void Bitmap::WriteBack() {
  // A rotated bitmap no longer matches the memory's shape: leave it alone.
  if (!m_caller || !m_s || INT(GetWidth()) != m_callerWidth || INT(GetHeight()) != m_callerHeight) return;
  cairo_surface_flush(m_s);
  for (int y = 0; y < m_callerHeight; ++y) WriteBackRow(y, 0, m_callerWidth);
}

Bitmap::Bitmap(const BITMAPINFO* info, const void* bits) {
  if (!info || !bits) {
    m_last = InvalidParameter;
    return;
  }
  const int bpp = info->bmiHeader.biBitCount;
  m_format = bpp == 1 ? PixelFormat1bppIndexed : bpp == 4 ? PixelFormat4bppIndexed
           : bpp == 8 ? PixelFormat8bppIndexed : bpp == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB;
  cairo_surface_t* rgb = GdiSurfaceFromDib(info, bits, DIB_RGB_COLORS, false);
  // OpaqueCopy accepts null, so a failed conversion ends as InvalidParameter. The copy has its own
  // pixels, and the temporary surface can go.
  Adopt(OpaqueCopy(rgb));
  if (rgb) cairo_surface_destroy(rgb);
}

Bitmap::Bitmap(HBITMAP hbm, HPALETTE) {
  m_format = PixelFormat32bppRGB;
  if (!hbm) {
    m_last = InvalidParameter;
    return;
  }
  cairo_surface_t* rgb = hbm->LockSurface();
  Adopt(OpaqueCopy(rgb));
  // Unlock only after the copy, and also when the copy failed, to pair with LockSurface.
  hbm->UnlockSurface(rgb);
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  if (!m_s || !color || x < 0 || y < 0 || x >= INT(GetWidth()) || y >= INT(GetHeight())) return m_last = InvalidParameter;
  cairo_surface_flush(m_s);
  color->SetValue(Unpremultiply(PixelRow(m_s, y)[x]));
  return m_last = Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (!m_s || x < 0 || y < 0 || x >= INT(GetWidth()) || y >= INT(GetHeight())) return m_last = InvalidParameter;
  cairo_surface_flush(m_s);
  PixelRow(m_s, y)[x] = Premultiply(color.GetValue());
  cairo_surface_mark_dirty(m_s);
  if (m_caller && INT(GetWidth()) == m_callerWidth && INT(GetHeight()) == m_callerHeight) WriteBackRow(y, x, x + 1);
  return m_last = Ok;
}

// Copies the premultiplied pixels unconverted; format is only recorded. The new bitmap belongs to
// the caller and has no tie to the source's caller memory.
Bitmap* Bitmap::Clone(const Rect& r, PixelFormat format) const {
  if (!m_s || r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > INT(GetWidth()) ||
      r.Y + r.Height > INT(GetHeight())) {
    m_last = InvalidParameter;
    return nullptr;
  }
  cairo_surface_t* d = NewSurface(r.Width, r.Height);
  if (!d) return nullptr;
  cairo_surface_flush(m_s);
  for (int y = 0; y < r.Height; ++y)
    std::memcpy(PixelRow(d, y), PixelRow(m_s, r.Y + y) + r.X, size_t(r.Width) * 4);
  cairo_surface_mark_dirty(d);
  return new Bitmap(d, format);
}

ImageAttributes::Set* ImageAttributes::Of(ColorAdjustType type) {
  return type >= ColorAdjustTypeDefault && type <= ColorAdjustTypeText ? &m_sets[type] : nullptr;
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags, ColorAdjustType type) {
  Set* s = Of(type);
  if (!s || !matrix) return InvalidParameter;
  s->bMatrix = true;
  s->matrix = *matrix;
  s->flags = flags;
  return Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType type) {
  Set* s = Of(type);
  if (!s) return InvalidParameter;
  // The old matrix stays in place but is ignored, since Adjust and Identity look at bMatrix first.
  s->bMatrix = false;
  return Ok;
}

Status ImageAttributes::SetRemapTable(UINT mapSize, const ColorMap* map, ColorAdjustType type) {
  Set* s = Of(type);
  if (!s || !map || mapSize == 0 || mapSize > 65536) return InvalidParameter;
  s->remap.assign(map, map + mapSize);
  return Ok;
}

Status ImageAttributes::ClearRemapTable(ColorAdjustType type) {
  Set* s = Of(type);
  if (!s) return InvalidParameter;
  s->remap.clear();
  return Ok;
}

Status ImageAttributes::SetColorKey(const Color& low, const Color& high, ColorAdjustType type) {
  Set* s = Of(type);
  if (!s) return InvalidParameter;
  s->bKey = true;
  s->keyLow = low;
  s->keyHigh = high;
  return Ok;
}

Status ImageAttributes::ClearColorKey(ColorAdjustType type) {
  Set* s = Of(type);
  if (!s) return InvalidParameter;
  s->bKey = false;
  return Ok;
}

Status ImageAttributes::SetWrapMode(WrapMode wrap, const Color&, BOOL) {
  m_wrap = wrap;
  return Ok;
}

// Remap, colour key and matrix run in this order on straight alpha, each seeing the previous
// result. The first remap entry that matches exactly, alpha included, wins.
uint32_t ImageAttributes::Adjust(const Set& set, uint32_t premultiplied) {
  uint32_t c = Unpremultiply(premultiplied);
  for (const ColorMap& m : set.remap)
    if (c == m.oldColor.GetValue()) {
      c = m.newColor.GetValue();
      break;
    }
  if (set.bKey) {
    const Color k(c), lo = set.keyLow, hi = set.keyHigh;
    // Both bounds are inclusive, each channel is tested on its own and alpha is ignored. A keyed
    // pixel becomes 0 but still goes through the matrix, whose last row can make it visible again.
    if (k.GetR() >= lo.GetR() && k.GetR() <= hi.GetR() && k.GetG() >= lo.GetG() && k.GetG() <= hi.GetG() &&
        k.GetB() >= lo.GetB() && k.GetB() <= hi.GetB())
      c = 0;
  }
  if (set.bMatrix) {
    const Color k(c);
    // The colour is a row vector in the order R, G, B, A, and matrix row 4 is added as an offset.
    // With an identity matrix and m[4][3] = -0.5, alpha 255 becomes 0.5 and is stored as 128.
    const double v[4] = {k.GetR() / 255.0, k.GetG() / 255.0, k.GetB() / 255.0, k.GetA() / 255.0};
    const bool bGray = k.GetR() == k.GetG() && k.GetG() == k.GetB();
    if (!(set.flags == ColorMatrixFlagsSkipGrays && bGray)) {
      BYTE o[4];
      for (int j = 0; j < 4; ++j) {
        // A zero entry adds a zero, which leaves the sum as it is.
        double t = set.matrix.m[4][j];
        for (int i = 0; i < 4; ++i)
          if (set.matrix.m[i][j] != 0) t += v[i] * set.matrix.m[i][j];
        o[j] = BYTE(std::lround(std::clamp(t, 0.0, 1.0) * 255));
      }
      c = Color::MakeARGB(o[3], o[0], o[1], o[2]);
    }
  }
  return Premultiply(c);
}

// Serialises the settings Apply would use into bytes, so equal strings mean equal pixel results.
// Values go in one by one, which keeps struct padding out. The string can contain zero bytes, so
// compare it by its full length. The wrap mode is not included.
std::string ImageAttributes::Identity(ColorAdjustType type) const {
  const Set& set = Applied(type);
  std::string out;
  const auto put = [&out](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(uint8_t{set.bMatrix});
  if (set.bMatrix) {
    for (const auto& row : set.matrix.m)
      for (REAL v : row) put(v);
    put(int32_t{set.flags});
  }
  put(uint8_t{set.bKey});
  if (set.bKey) {
    put(set.keyLow.GetValue());
    put(set.keyHigh.GetValue());
  }
  put(uint32_t(set.remap.size()));
  for (const ColorMap& m : set.remap) {
    put(m.oldColor.GetValue());
    put(m.newColor.GetValue());
  }
  return out;
}

// Null means either that there is nothing to adjust or that no surface could be made; otherwise
// the caller must destroy the result.
cairo_surface_t* ImageAttributes::Apply(cairo_surface_t* src, ColorAdjustType type) const {
  const Set& set = Applied(type);
  if (!src || !set.Any()) return nullptr;
  const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  cairo_surface_t* d = NewSurface(w, h);
  if (!d) return nullptr;
  cairo_surface_flush(src);
  const bool bOpaqueSrc = cairo_image_surface_get_format(src) == CAIRO_FORMAT_RGB24;
  // Each pixel's result depends on its value alone, and pictures (a text's
  // off-screen bitmap above all) hold long runs of one value: the last
  // value's result is kept.
  uint32_t lastIn = 0, lastOut = 0;
  // Needed because the first pixel may be 0, the initial lastIn, while a remap or matrix can turn
  // 0 into something other than lastOut's initial 0.
  bool haveLast = false;
  for (int y = 0; y < h; ++y) {
    const uint32_t* in = PixelRow(src, y);
    uint32_t* out = PixelRow(d, y);
    for (int x = 0; x < w; ++x) {
      if (haveLast && in[x] == lastIn) {
        out[x] = lastOut;
        continue;
      }
      lastIn = in[x];
      out[x] = lastOut = Adjust(set, bOpaqueSrc ? (in[x] | 0xFF000000u) : in[x]);
      haveLast = true;
    }
  }
  cairo_surface_mark_dirty(d);
  return d;
}

}  // namespace Gdiplus
