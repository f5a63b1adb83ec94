// The GDI+ graphics object: antialiased drawing with pens and brushes, images
// and strings through cairo, on the pixels of a device context's bitmap (so
// that GDI and GDI+ drawing interleave) or on a GDI+ bitmap. Integer
// coordinates are pixel centres: unless the pixel offset mode says half, the
// device space is moved by half a pixel.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/gdi/GdiRegion.h"
#include "platform/gdiplus/GdipFont.h"
#include "platform/gdiplus/GdipPen.h"

typedef struct _cairo cairo_t;

namespace Gdiplus {

class GdipFixedPath;

// A set of device pixels for clipping, made from rectangles, paths or GDI regions.
class Region {
 public:
  Region() = default;  // infinite
  explicit Region(const Rect& r);
  explicit Region(const RectF& r);
  explicit Region(const GraphicsPath* path);
  explicit Region(HRGN hrgn);
  Region* Clone() const { return new Region(*this); }
  bool IsInfinite() const { return m_bInfinite; }
  const GdiArea& Area() const { return m_area; }

 private:
  GdiArea m_area;
  bool m_bInfinite = true;
};

class Graphics {
 public:
  explicit Graphics(HDC hdc);
  explicit Graphics(Image* image);
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  Status GetLastStatus() const { return m_last; }

  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const { return m_smoothing; }
  Status SetTextRenderingHint(TextRenderingHint hint);
  TextRenderingHint GetTextRenderingHint() const { return m_textHint; }
  Status SetCompositingQuality(CompositingQuality q) { m_compositing = q; return Ok; }
  CompositingQuality GetCompositingQuality() const { return m_compositing; }
  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode() const { return m_interp; }
  Status SetPixelOffsetMode(PixelOffsetMode mode) { m_pixelOffset = mode; return Ok; }
  PixelOffsetMode GetPixelOffsetMode() const { return m_pixelOffset; }
  Status SetPageUnit(Unit unit);
  Unit GetPageUnit() const { return UnitPixel; }

  Status SetTransform(const Matrix* m);
  Status GetTransform(Matrix* m) const;
  Status ResetTransform() { return m_xf.Reset(); }
  Status MultiplyTransform(const Matrix* m, MatrixOrder order = MatrixOrderPrepend);
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);

  Status SetClip(const Rect& r, CombineMode mode = CombineModeReplace);
  Status SetClip(const RectF& r, CombineMode mode = CombineModeReplace);
  Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
  Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
  // A GDI region in device pixels.
  Status SetClip(HRGN hrgn, CombineMode mode = CombineModeReplace);
  Status IntersectClip(const Rect& r) { return SetClip(r, CombineModeIntersect); }
  Status ResetClip();
  bool IsClipEmpty() const { return m_clip && m_clip->IsEmpty(); }

  Status Clear(const Color& color);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) { return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
  Status DrawLines(const Pen* pen, const PointF* pts, INT count);
  Status DrawLines(const Pen* pen, const Point* pts, INT count);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h);
  Status DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)); }
  Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL w, REAL h);
  Status DrawEllipse(const Pen* pen, const Rect& r) { return DrawEllipse(pen, REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)); }
  Status DrawArc(const Pen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
  Status DrawPie(const Pen* pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
  Status DrawPolygon(const Pen* pen, const PointF* pts, INT count);
  Status DrawPolygon(const Pen* pen, const Point* pts, INT count);
  Status DrawPath(const Pen* pen, const GraphicsPath* path);

  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h);
  Status FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)); }
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h);
  Status FillEllipse(const Brush* brush, const Rect& r) { return FillEllipse(brush, REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)); }
  Status FillPie(const Brush* brush, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
  Status FillPolygon(const Brush* brush, const PointF* pts, INT count, FillMode mode = FillModeAlternate);
  Status FillPolygon(const Brush* brush, const Point* pts, INT count, FillMode mode = FillModeAlternate);
  Status FillPath(const Brush* brush, const GraphicsPath* path);
  Status FillRegion(const Brush* brush, const Region* region);

  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, const Rect& dst);
  Status DrawImage(Image* image, const RectF& dst);
  // The source area (in pixels) into the destination, with attributes.
  Status DrawImage(Image* image, const Rect& dst, INT sx, INT sy, INT sw, INT sh, Unit unit,
                   const ImageAttributes* attr = nullptr);
  Status DrawImage(Image* image, const RectF& dst, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                   const ImageAttributes* attr = nullptr);

  Status DrawString(const WCHAR* s, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status DrawString(const WCHAR* s, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                    const Brush* brush);
  Status DrawString(const WCHAR* s, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                    const Brush* brush);
  // One string drawn once for each stamp, in order, moved by the stamp's
  // whole pixels and in its solid colour: the pixels DrawString gives for
  // each. Where the glyph images can draw all of them in opaque colours, the
  // text is shaped once and one coverage mask composited at every place.
  struct StringStamp {
    INT dx = 0, dy = 0;
    ARGB colour = 0;
  };
  Status DrawStringStamps(const WCHAR* s, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                          const StringStamp* stamps, INT count);
  Status MeasureString(const WCHAR* s, INT length, const Font* font, const PointF& origin, RectF* bounds) const;
  Status MeasureString(const WCHAR* s, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                       RectF* bounds) const;

  // The device context drawn on (null for an image); GDI drawing in between is kept.
  HDC GetHDC() { return m_hdc; }
  void ReleaseHDC(HDC) {}
  // Pixels drawn so far reach a bitmap's caller memory.
  void Flush();

 private:
  class Canvas;
  friend class Canvas;
  Status Stroke(const Pen* pen, const GraphicsPath& path);
  // One polyline of two or more points (each(f) gives f(x, y) for each)
  // stroked as Stroke strokes a path of that figure alone, without making
  // the path; false when it is to be stroked as a path (triangle caps, or
  // far enough beyond the picture to be cut to it).
  template <class Each>
  bool StrokePolyline(const Pen* pen, Each each);
  // The stroke of a path or polyline on a canvas sized to box: emit(cr)
  // puts the figures, after(cr) draws what the stroke leaves out.
  template <class Emit, class After>
  Status StrokeInBox(const Pen* pen, const GdiBox& box, Emit emit, After after,
                     const std::function<void(GdipFixedPath&)>& own = {});
  Status Fill(const Brush* brush, const GraphicsPath& path);
  // Fills with a cairo source (taken over).
  // pathBox: the path's DeviceBox where the caller has it already.
  Status FillWith(cairo_pattern_t* source, bool bDeviceAligned, const GraphicsPath& path,
                  const GdiBox* pathBox = nullptr);
  // A large ellipse under a wide solid pen drawn as its band cut to the
  // picture (platform/gdi/GdiEllipseBand.h); false when it is to be stroked.
  bool EllipseBand(const Pen* pen, REAL x, REAL y, REAL w, REAL h);
  // A path reaching far beyond the picture stroked only where it can show,
  // dashes where the whole path puts them (a figure of millions of pixels
  // costs what it shows); false when it is stroked whole.
  bool StrokeCut(const Pen* pen, const GraphicsPath& path);
  // Whether StrokeCut can cut a stroke of the pen under the transform, and
  // whether path bounds lie near enough the picture for the stroke to be
  // drawn whole when its caps and joins reach reach half widths.
  bool MayCutStroke(const Pen* pen) const;
  bool NearPicture(const Pen* pen, const RectF& bounds, double reach) const;
  Status CombineClip(GdiArea area, CombineMode mode);
  GdiArea PathArea(const GraphicsPath& path, bool bTransform) const;
  GdiBox DeviceBox(const GraphicsPath& path, const Pen* pen) const;
  template <class Each>
  GdiBox PolylinesDeviceBox(Each each, const Pen* pen) const;
  int Width() const;
  int Height() const;
  Status Text(const WCHAR* s, INT length, const Font* font, const RectF& layout, bool bPoint,
              const StringFormat* format, const Brush* brush, RectF* measure, const StringStamp* stamps = nullptr,
              INT count = 0) const;

  HDC m_hdc = nullptr;
  Image* m_image = nullptr;
  Matrix m_xf;
  std::optional<GdiArea> m_clip;  // device pixels; none for no clip
  SmoothingMode m_smoothing = SmoothingModeNone;
  TextRenderingHint m_textHint = TextRenderingHintSystemDefault;
  CompositingQuality m_compositing = CompositingQualityDefault;
  InterpolationMode m_interp = InterpolationModeBilinear;
  PixelOffsetMode m_pixelOffset = PixelOffsetModeDefault;
  mutable Status m_last = Ok;
  // The cairo context of the drawing operations on the bitmap's own pixels,
  // kept from one to the next (each puts it back as it found it) rather than
  // made for each: cairo hands out its contexts from a pool the threads
  // share, so a new one is mostly memory another core wrote last.
  struct KeptContextDrop {
    void operator()(cairo_t* cr) const;
  };
  mutable std::unique_ptr<cairo_t, KeptContextDrop> m_kept;
  mutable bool m_bKeptBusy = false;
};

}  // namespace Gdiplus
