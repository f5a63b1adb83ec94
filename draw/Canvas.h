// The device a painter draws on, in device values: paths filled and stroked
// with a paint, clips and transforms pushed and popped, images put and
// pixels read back. What a drawer composes from style entries (pens,
// brushes, symbols) is made above it; each backend turns the operations
// into its device's own (GdiCanvas on a device context, GdipCanvas on the
// GDI+ drawing object, the export's AuxCanvas on its vector device).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/GdiTypes.h"

class KvtImage;

// The figures of one path in device pixels, all of one kind: open
// polylines, closed rings (filled by the even-odd rule), separate straight
// lines from points[2 i] to points[2 i + 1], or boxes (left, top)-(right,
// bottom), right and bottom outside, as rectangles, rectangles with corners
// rounded by an ellipse of corner pixels, or their ellipses. The points and
// boxes stay the caller's while the path is drawn.
struct CanvasPath {
  enum Kind { kPolyline, kRings, kLines, kRect, kRoundRect, kEllipses };
  Kind kind = kPolyline;
  const POINT* points = nullptr;
  // kPolyline and kRings: the figures' point counts (null: one figure of
  // count points); kLines: count is the number of lines.
  const int* counts = nullptr;
  int count = 0;
  int figures = 1;
  // kRect and kRoundRect: the box; kEllipses: boxes (null: the box alone).
  RECT box{};
  const RECT* boxes = nullptr;
  int corner = 0;

  static CanvasPath Polyline(const POINT* points, int count) { return {kPolyline, points, nullptr, count, 1}; }
  static CanvasPath Ring(const POINT* points, int count) { return {kRings, points, nullptr, count, 1}; }
  static CanvasPath Rings(const POINT* points, const int* counts, int rings) {
    return {kRings, points, counts, 0, rings};
  }
  static CanvasPath Lines(const POINT* ends, int lines) { return {kLines, ends, nullptr, lines, 1}; }
  static CanvasPath Rect(const RECT& box) { return {kRect, nullptr, nullptr, 0, 1, box}; }
  static CanvasPath RoundRect(const RECT& box, int corner) {
    return {kRoundRect, nullptr, nullptr, 0, 1, box, nullptr, corner};
  }
  static CanvasPath Ellipses(const RECT* boxes, int count) { return {kEllipses, nullptr, nullptr, 0, count, {}, boxes}; }
  static CanvasPath Ellipse(const RECT& box) { return {kEllipses, nullptr, nullptr, 0, 1, box}; }

  // The points of figure i and the box of figure i.
  int FigureCount(int i) const { return counts ? counts[i] : count; }
  const RECT& Box(int i) const { return boxes ? boxes[i] : box; }
};

// What the inside of a path is filled with: one colour (0x00BBGGRR).
struct CanvasPaint {
  COLORREF colour = 0;
};

struct _ARCPEN;

// The line a path's outline is drawn with: a colour, a width in pixels (0
// and 1: one pixel) and a dash kind; a thin line is the device's one-pixel
// line in that dash. A wide line is the shape of the line with its end caps
// and joins, painted in the colour, in one of the device hatches in it
// (hatch 0 to 5: horizontal, vertical, forward and backward diagonal, cross,
// diagonal cross), or tiled with a packed DIB (image, imageBytes long; a
// canvas leaves out one it can't read), and dashed by the user dash lengths
// in pixels when dash is kUserDashes.
//
// A canvas that smooths its lines draws them as smooth asks: never, while
// its line switch is on, or always; with its own resolution of the line
// (an unrounded width, an opacity, its dash and wideness and its dash
// lengths in widths), since smoothing keeps what rounding to pixels drops.
// entry is the pen entry the stroke was resolved from, for a vector device
// that writes pens in page lengths of its own (the export); the pixel
// canvases never read it.
struct CanvasStroke {
  enum Dash : int { kSolid, kDash, kDot, kDashDot, kDashDotDot, kNull, kInsideFrame, kUserDashes };
  enum Cap : int { kRoundCap, kSquareCap, kFlatCap };
  enum Join : int { kRoundJoin, kBevelJoin, kMiterJoin };
  enum Smoothing { kNever, kWithLineSwitch, kAlways };
  static constexpr int kMaxDashes = 16;
  // Whether a line is wide, and its end caps and joins.
  struct Form {
    bool wide = false;
    Cap cap = kRoundCap;
    Join join = kRoundJoin;
  };
  COLORREF colour = 0;
  int width = 0;
  Dash dash = kSolid;
  Form form{};
  int hatch = -1;
  const void* image = nullptr;
  size_t imageBytes = 0;
  int dashes[kMaxDashes] = {};
  int dashCount = 0;
  struct Smooth {
    Smoothing when = kNever;
    float width = 1;
    uint8_t alpha = 255;
    Dash dash = kSolid;
    Form form{};
    float dashes[kMaxDashes] = {};
    int dashCount = 0;
  } smooth{};
  const _ARCPEN* entry = nullptr;
};

// A face resolved for a run of text: its height in pixels (negative: of the
// characters, positive: of the cell), its average character width (0: the
// face's own), the turn of the run and of each character in tenths of a
// degree counter-clockwise, its weight (100 to 900), italic, underline and
// strike-out, its character set, the precision, quality and pitch-and-family
// hints of the face's choice, and the face's name (NUL-terminated).
struct CanvasFace {
  int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
  uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  char16_t name[32] = {};
};

// The measures of a face in pixels: its cell height, the ascent above the
// base line and the descent below it, and its average character width.
struct CanvasFaceMetrics {
  int height = 0, ascent = 0, descent = 0, averageWidth = 0;
};

// An affine transform of device points: x' = m11 x + m21 y + dx,
// y' = m12 x + m22 y + dy.
struct CanvasTransform {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

// The pixels of an image as the canvas puts them: width x height opaque
// colour words (0x00BBGGRR), rows from the top, stride words apart.
struct CanvasImage {
  int width = 0, height = 0;
  const COLORREF* pixels = nullptr;
  int stride = 0;
};

class Canvas {
 public:
  Canvas() = default;
  virtual ~Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The path filled with a paint and outlined with a stroke, either of them
  // null for none.
  virtual void DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) = 0;

  // Drawing kept inside a path (rings or a rectangle) within the clip the
  // canvas had, until PopClip puts that clip back; pushes nest.
  virtual void PushClip(const CanvasPath& area) = 0;
  virtual void PopClip() = 0;

  // What is drawn is moved by the transform until PopTransform puts back the
  // device as it was before; pushes nest.
  virtual void PushTransform(const CanvasTransform& transform) = 0;
  virtual void PopTransform() = 0;

  // The image with its top-left corner at (x, y), and an image of the
  // engine stretched into dest (right and bottom outside) as the image
  // samples itself.
  virtual void DrawImage(const CanvasImage& image, int x, int y) = 0;
  virtual void DrawImage(const KvtImage& image, const RECT& dest) = 0;
  // The w x h pixels at (x, y) read back as DrawImage takes them (white
  // where they lie off the device); false when the canvas keeps no pixels.
  virtual bool ReadPixels(int x, int y, int w, int h, COLORREF* out) const = 0;
};

// The clip of a path while it lives.
class CanvasClipScope {
 public:
  CanvasClipScope(Canvas& canvas, const CanvasPath& area) : m_canvas(canvas) { canvas.PushClip(area); }
  ~CanvasClipScope() { m_canvas.PopClip(); }
  CanvasClipScope(const CanvasClipScope&) = delete;
  CanvasClipScope& operator=(const CanvasClipScope&) = delete;

 private:
  Canvas& m_canvas;
};
