// Brushes of the GDI+ layer: solid, hatch, texture, linear gradient and path
// gradient. Each makes the cairo pattern that paints it; patterns are in world
// coordinates except hatches, which are aligned to the device pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdiplus/GdipBitmap.h"
#include "platform/gdiplus/GdipMatrix.h"
#include "platform/gdiplus/GdipPath.h"

typedef struct _cairo_pattern cairo_pattern_t;

namespace Gdiplus {

class Brush {
 public:
  virtual ~Brush() = default;
  BrushType GetType() const { return m_type; }
  Status GetLastStatus() const { return m_last; }
  virtual Brush* Clone() const = 0;
  // A new pattern that paints the brush; null when the brush cannot paint.
  virtual cairo_pattern_t* MakePattern() const = 0;
  // The same, for painting only within `area` (world units) at `scale`
  // device pixels per unit: a brush may leave out what lies beyond it. An
  // empty area: the fill shows nothing of the brush.
  virtual cairo_pattern_t* MakePatternWithin(const RectF& area, double scale) const {
    (void)area, (void)scale;
    return MakePattern();
  }
  virtual bool IsDeviceAligned() const { return false; }

 protected:
  explicit Brush(BrushType type) : m_type(type) {}
  Brush(const Brush&) = default;
  BrushType m_type;
  mutable Status m_last = Ok;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) : Brush(BrushTypeSolidColor), m_color(color) {}
  Status GetColor(Color* color) const;
  Status SetColor(const Color& color) { m_color = color; return Ok; }
  Brush* Clone() const override { return new SolidBrush(*this); }
  cairo_pattern_t* MakePattern() const override;

 private:
  Color m_color;
};

class HatchBrush : public Brush {
 public:
  HatchBrush(HatchStyle style, const Color& fore, const Color& back = Color());
  HatchStyle GetHatchStyle() const { return m_style; }
  Status GetForegroundColor(Color* c) const;
  Status GetBackgroundColor(Color* c) const;
  Brush* Clone() const override { return new HatchBrush(*this); }
  cairo_pattern_t* MakePattern() const override;
  bool IsDeviceAligned() const override { return true; }
  // The 8 rows of a style's cell, bit 7 the leftmost pixel.
  static const uint8_t* Rows(HatchStyle style);

 private:
  HatchStyle m_style;
  Color m_fore, m_back;
};

class TextureBrush : public Brush {
 public:
  explicit TextureBrush(const Image* image, WrapMode wrap = WrapModeTile);
  TextureBrush(const Image* image, WrapMode wrap, const Rect& src);
  // The image's area with attributes applied (a colour key, a constant alpha).
  TextureBrush(const Image* image, const RectF& src, const ImageAttributes* attr);
  ~TextureBrush() override;
  TextureBrush(const TextureBrush& o);
  TextureBrush& operator=(const TextureBrush&) = delete;
  Brush* Clone() const override { return new TextureBrush(*this); }
  cairo_pattern_t* MakePattern() const override;
  Status SetTransform(const Matrix* m);
  Status ResetTransform() { m_xf.Reset(); return Ok; }
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend) { return m_xf.Translate(dx, dy, order); }
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend) { return m_xf.Scale(sx, sy, order); }
  Status SetWrapMode(WrapMode wrap) { m_wrap = wrap; return Ok; }
  WrapMode GetWrapMode() const { return m_wrap; }

 private:
  void Take(const Image* image, int x, int y, int w, int h, const ImageAttributes* attr);
  cairo_surface_t* m_tile = nullptr;
  WrapMode m_wrap = WrapModeTile;
  Matrix m_xf;
};

// How a gradient runs between its two colours: a blend (factors at
// positions) or preset colours at positions; neither means straight.
struct GradientBlend {
  std::vector<REAL> factors, positions;
  std::vector<Color> presetColors;
  std::vector<REAL> presetPositions;
  Status SetBlend(const REAL* f, const REAL* p, INT count);
  Status SetPreset(const Color* c, const REAL* p, INT count);
};

class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const RectF& r, const Color& c1, const Color& c2, LinearGradientMode mode);
  LinearGradientBrush(const Rect& r, const Color& c1, const Color& c2, LinearGradientMode mode);
  // The angle in degrees, clockwise from the x axis; the end colours fall on the
  // corners of the rectangle that lie furthest back and forward along it.
  LinearGradientBrush(const RectF& r, const Color& c1, const Color& c2, REAL angle, BOOL isAngleScalable = FALSE);
  LinearGradientBrush(const Rect& r, const Color& c1, const Color& c2, REAL angle, BOOL isAngleScalable = FALSE);
  Brush* Clone() const override { return new LinearGradientBrush(*this); }
  cairo_pattern_t* MakePattern() const override;

  Status SetLinearColors(const Color& c1, const Color& c2);
  Status SetGammaCorrection(BOOL on) { m_gamma = on != 0; return Ok; }
  BOOL GetGammaCorrection() const { return m_gamma; }
  // Factors (0 start colour .. 1 end colour) at positions along the gradient.
  Status SetBlend(const REAL* factors, const REAL* positions, INT count) { return m_blend.SetBlend(factors, positions, count); }
  // Preset colours at positions (the first at 0, the last at 1).
  Status SetInterpolationColors(const Color* colors, const REAL* positions, INT count) {
    return m_blend.SetPreset(colors, positions, count);
  }
  Status SetWrapMode(WrapMode wrap) { m_wrap = wrap; return Ok; }
  Status SetTransform(const Matrix* m);

 private:
  void Init(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
  PointF m_p1, m_p2;
  Color m_c1, m_c2;
  bool m_gamma = false;
  GradientBlend m_blend;
  WrapMode m_wrap = WrapModeTile;
  Matrix m_xf;
};

class PathGradientBrush : public Brush {
 public:
  // Patches a mesh always may have, however few pixels it shows.
  static constexpr double kMeshPatchFloor = 4096;
  PathGradientBrush(const PointF* pts, INT count, WrapMode wrap = WrapModeClamp);
  PathGradientBrush(const Point* pts, INT count, WrapMode wrap = WrapModeClamp);
  explicit PathGradientBrush(const GraphicsPath* path);
  Brush* Clone() const override { return new PathGradientBrush(*this); }
  cairo_pattern_t* MakePattern() const override;
  // Where a patch reaches far beyond the area, an image of the area painted
  // pixel by pixel (platform/gdiplus/GdipMeshPatch.h).
  cairo_pattern_t* MakePatternWithin(const RectF& area, double scale) const override;

  Status SetCenterColor(const Color& c) { m_center = c; return Ok; }
  Status GetCenterColor(Color* c) const;
  Status SetCenterPoint(const PointF& p) { m_centerPt = p; return Ok; }
  Status SetCenterPoint(const Point& p) { m_centerPt = PointF(REAL(p.X), REAL(p.Y)); return Ok; }
  Status GetCenterPoint(PointF* p) const;
  // One colour for the whole boundary, or one per boundary point.
  Status SetSurroundColors(const Color* colors, INT* count);
  Status SetBlend(const REAL* factors, const REAL* positions, INT count) { return m_blend.SetBlend(factors, positions, count); }
  // Preset colours from the boundary (position 0) to the centre (position 1).
  Status SetInterpolationColors(const Color* colors, const REAL* positions, INT count) {
    return m_blend.SetPreset(colors, positions, count);
  }
  Status SetGammaCorrection(BOOL on) { m_gamma = on != 0; return Ok; }
  Status SetWrapMode(WrapMode wrap) { m_wrap = wrap; return Ok; }
  WrapMode GetWrapMode() const { return m_wrap; }

 private:
  void Init(std::vector<PointF> pts);
  // The mesh over the boundary: with an area, only the patches that can
  // touch it; with more patches than the `pixels` it can show (and over
  // kMeshPatchFloor), neighbouring boundary points merged first.
  cairo_pattern_t* MakeMesh(const RectF* area, double scale, double pixels) const;
  cairo_pattern_t* MakeTiledOrMesh(const RectF* area, double scale) const;
  // Every how many boundary points one is kept for a mesh of `bands` bands
  // that can show `pixels` pixels (1: all of them).
  size_t MeshStride(size_t bands, double pixels) const;
  std::vector<std::vector<PointF>> m_rings;  // the boundary polygons
  Color m_center = Color(255, 255, 255, 255);
  PointF m_centerPt;
  std::vector<Color> m_surround{Color(255, 255, 255, 255)};
  GradientBlend m_blend;
  bool m_gamma = false;
  WrapMode m_wrap = WrapModeClamp;
};

// Helpers the brushes share: a plain colour pattern (a reference to one the
// thread keeps for the colour: the caller drops it and never changes it), and
// the cairo extend of a wrap mode (clamp as given, since gradients and
// textures clamp differently).
cairo_pattern_t* GdipColorPattern(const Color& c);
int GdipExtendOf(WrapMode wrap, int clamp);

}  // namespace Gdiplus
