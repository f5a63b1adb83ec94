// Images of the GDI+ layer: bitmaps held as premultiplied 32-bit ARGB cairo
// surfaces, made from sizes, caller memory, packed DIBs and GDI bitmaps; and
// image attributes (colour matrix, remap table, colour key) applied when an
// image is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdiplus/GdipTypes.h"

typedef struct _cairo_surface cairo_surface_t;

namespace Gdiplus {

class Image {
 public:
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  UINT GetWidth() const;
  UINT GetHeight() const;
  PixelFormat GetPixelFormat() const { return m_format; }
  Status GetLastStatus() const { return m_last; }
  Status RotateFlip(RotateFlipType type);
  Image* Clone() const;
  // The pixels (premultiplied ARGB32); null when the image failed to be made.
  cairo_surface_t* Surface() const { return m_s; }
  // Copies the pixels back into the caller memory the image was made over
  // (a graphics object on the image does it when it is flushed or deleted).
  virtual void WriteBack() {}

 protected:
  Image() = default;
  cairo_surface_t* m_s = nullptr;
  PixelFormat m_format = PixelFormat32bppARGB;
  mutable Status m_last = Ok;
};

class Bitmap : public Image {
 public:
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // A bitmap over pixels in caller memory (24 and 32-bit formats): drawing
  // reaches that memory when the graphics object is flushed or deleted and
  // with every SetPixel. The memory must outlive the bitmap.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  // A copy of a packed DIB's pixels (the header and colour table at info).
  Bitmap(const BITMAPINFO* info, const void* bits);
  Bitmap(HBITMAP hbm, HPALETTE hpal);
  static Bitmap* FromGdiDib(const BITMAPINFO* info, const void* bits) { return new Bitmap(info, bits); }
  static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE hpal) { return new Bitmap(hbm, hpal); }

  Status GetPixel(INT x, INT y, Color* color) const;
  Status SetPixel(INT x, INT y, const Color& color);
  // An area copied into a new bitmap of 32-bit ARGB (the format asked for is recorded).
  Bitmap* Clone(const Rect& r, PixelFormat format) const;
  Bitmap* Clone(INT x, INT y, INT w, INT h, PixelFormat format) const { return Clone(Rect(x, y, w, h), format); }
  void WriteBack() override;

 private:
  void WriteBackRow(int y, int x0, int x1);
  BYTE* m_caller = nullptr;
  INT m_callerStride = 0;
  INT m_callerWidth = 0, m_callerHeight = 0;

  explicit Bitmap(cairo_surface_t* s, PixelFormat format);
  void Adopt(cairo_surface_t* s);
};

// Colour adjustments for drawing images.
class ImageAttributes {
 public:
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
  Status SetRemapTable(UINT mapSize, const ColorMap* map, ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearRemapTable(ColorAdjustType type = ColorAdjustTypeDefault);
  // Pixels whose red, green and blue each lie between low's and high's become transparent.
  Status SetColorKey(const Color& low, const Color& high, ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorKey(ColorAdjustType type = ColorAdjustTypeDefault);
  Status SetWrapMode(WrapMode wrap, const Color& color = Color(), BOOL clamp = FALSE);
  WrapMode GetWrapMode() const { return m_wrap; }
  ImageAttributes* Clone() const { return new ImageAttributes(*this); }

  // A new surface of the source with the adjustments of a kind applied (the
  // bitmap kind falls back to the default one); null when nothing applies.
  cairo_surface_t* Apply(cairo_surface_t* src, ColorAdjustType type) const;
  // Whether drawing with the adjustments of a kind changes anything.
  bool Adjusts(ColorAdjustType type) const { return Applied(type).Any(); }
  // One premultiplied pixel of an ARGB32 image with the adjustments of a
  // kind applied, the pixel Apply makes of it.
  uint32_t AdjustPixel(uint32_t premultiplied, ColorAdjustType type) const {
    return Adjust(Applied(type), premultiplied);
  }
  // Every setting AdjustPixel reads for a kind, as bytes: attributes with
  // the same bytes adjust every pixel alike.
  std::string Identity(ColorAdjustType type) const;

 private:
  struct Set {
    bool bMatrix = false;
    ColorMatrix matrix{};
    ColorMatrixFlags flags = ColorMatrixFlagsDefault;
    std::vector<ColorMap> remap;
    bool bKey = false;
    Color keyLow, keyHigh;
    bool Any() const { return bMatrix || !remap.empty() || bKey; }
  };
  Set* Of(ColorAdjustType type);
  const Set& Applied(ColorAdjustType type) const {
    return type > 0 && type < 5 && m_sets[type].Any() ? m_sets[type] : m_sets[0];
  }
  static uint32_t Adjust(const Set& set, uint32_t premultiplied);
  Set m_sets[5];
  WrapMode m_wrap = WrapModeClamp;
};

}  // namespace Gdiplus
