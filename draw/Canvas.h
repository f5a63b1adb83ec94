// The device a painter draws on, in device values: paths filled and stroked
// with a paint, clips and transforms pushed and popped, images put and
// pixels read back. What a drawer composes from style entries (pens,
// brushes, symbols) is made above it; each backend turns the operations
// into its device's own (GdiCanvas on a device context, GdipCanvas on the
// GDI+ drawing object, the export's SvgCanvas on its vector device).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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
  static CanvasPath Polylines(const POINT* points, const int* counts, int parts) {
    return {kPolyline, points, counts, 0, parts};
  }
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

struct _ARCPEN;
struct _POLBRUSH;

// What the inside of a path is filled with: one colour (0x00BBGGRR), all
// a path's fill takes; or, in the paint of a brush entry (draw/
// StyleBrushPaint), what the device's brush and the drawing object's brush
// of the entry are, as a stroke has its two resolutions.
//
// The aliased fill is the device's brush: the colour (dithered: as the
// 8 x 8 screen of the eight pure colours), one of the device hatches in it
// (hatch 0 to 5, as a stroke's), a tile of a packed DIB (image, imageBytes
// long), or nothing (kHollow); magnify above 1 paints the hatch or tile on
// white and enlarges it that many times. A see-through paint is painted on
// its background colour off-screen and put on with that colour left out
// where an operation says so; alpha is the opacity an operation that blends
// the aliased fill blends it at.
//
// The smoothed fill is the drawing object's brush: one ARGB colour (fore);
// a hatch of the drawing object's style hatch in fore on back, with magnify
// above 1 drawn opaque on white into a 32 x 32 tile enlarged that many times
// and put on at alpha (white left out when keyWhite); a tiled texture of a
// packed DIB (image) at alpha, the ARGB key left out (0: none); the 8 x 8
// screen of colour at alpha with key left out; a linear gradient from fore to
// back over box (x, y, width, height) at angle degrees; a path gradient from
// fore at the centre (centre, when hasCentre) to back along outline; or the
// same over the ellipse of box; gradients gamma-corrected when gamma is set.
// when says where a canvas that smooths takes the smoothed fill in the
// operations that leave it to the paint: never, while its fill switch is
// on, or always. entry is the brush entry the paint was resolved from, for a
// vector device that writes brushes as entries (the export); the pixel
// canvases never read it. An aliased-only paint is put on by the device
// context's aliased fill alone: a canvas that draws the path smoothed, or
// writes vectors, leaves the inside open (GDI fills the inner ring of a
// doubled frame again, the others outline it). A paint of the device's
// brush (DeviceBrush) stands for the brush the device already has, as a
// stroke of the device's pen does for its pen; its other values are not read.
struct CanvasPaint {
  enum Kind : int { kSolid, kHatch, kImage, kHollow };
  enum Smoothing : int { kNever, kWithFillSwitch, kAlways };
  COLORREF colour = 0;
  Kind kind = kSolid;
  bool dithered = false;
  int hatch = 0;
  const void* image = nullptr;
  size_t imageBytes = 0;
  int magnify = 1;
  bool seeThrough = false;
  COLORREF background = 0;
  uint8_t alpha = 255;
  struct Smooth {
    enum Kind : int { kSolid, kHatch, kTexture, kScreen, kLinearGradient, kPathGradient, kEllipseGradient };
    Kind kind = kSolid;
    Smoothing when = kNever;
    uint32_t fore = 0, back = 0;
    int hatch = 0;
    int magnify = 1;
    bool keyWhite = false;
    const void* image = nullptr;
    size_t imageBytes = 0;
    uint32_t key = 0;
    uint8_t alpha = 255;
    int box[4] = {};
    float angle = 0;
    POINT centre{};
    bool hasCentre = false;
    bool gamma = false;
    std::vector<POINT> outline;
  } smooth{};
  const _POLBRUSH* entry = nullptr;
  bool aliasedOnly = false;
  bool deviceBrush = false;

  static CanvasPaint DeviceBrush() {
    CanvasPaint p;
    p.deviceBrush = true;
    return p;
  }
};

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
//
// A stroke of the painter's own polylines may instead stand for the pen the
// device already has (source): the device context's pen (kDevicePen), or
// the pen selected on the drawing object where the canvas has one, the
// device context's elsewhere (kDrawingObjectPen); its other values are then
// not read.
struct CanvasStroke {
  enum Dash : int { kSolid, kDash, kDot, kDashDot, kDashDotDot, kNull, kInsideFrame, kUserDashes };
  enum Cap : int { kRoundCap, kSquareCap, kFlatCap };
  enum Join : int { kRoundJoin, kBevelJoin, kMiterJoin };
  enum Smoothing { kNever, kWithLineSwitch, kAlways };
  enum Source : int { kOwnPen, kDevicePen, kDrawingObjectPen };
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
  Source source = kOwnPen;

  // The pen the device has: on the drawing object when asked and the canvas
  // has one, else the device context's.
  static CanvasStroke DevicePen(bool onDrawingObject) {
    CanvasStroke s;
    s.source = onDrawingObject ? kDrawingObjectPen : kDevicePen;
    return s;
  }
};

// An area of device pixels: the union of figures, each a polygon filled by
// the even-odd or the winding rule (only its part within box when within
// is set: a polygon reaching far past the picture costs much and shows
// nothing more) or the ellipse of box (left, top)-(right, bottom), right and
// bottom outside.
struct CanvasArea {
  struct Figure {
    bool ellipse = false;
    bool winding = false;
    bool within = false;
    RECT box{};
    std::vector<POINT> points;
  };
  std::vector<Figure> figures;

  bool Empty() const { return figures.empty(); }
  void AddPolygon(const POINT* points, int count, bool winding, const RECT* within = nullptr) {
    Figure f;
    f.winding = winding;
    f.points.assign(points, points + count);
    if (within) f.within = true, f.box = *within;
    figures.push_back(std::move(f));
  }
  void AddEllipse(const RECT& box) {
    Figure f;
    f.ellipse = true;
    f.box = box;
    figures.push_back(std::move(f));
  }
  // The figures of other added (other is taken).
  void Add(CanvasArea&& other) {
    for (Figure& f : other.figures) figures.push_back(std::move(f));
    other.figures.clear();
  }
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

// Where a text run stands on the point it is drawn at: the point on the
// run's left edge, in its middle or on its right edge, and on the top of its
// cell, its base line or the bottom of its cell.
struct CanvasTextAnchor {
  enum Across : uint8_t { kLeft, kCentre, kRight };
  enum Down : uint8_t { kTop, kBaseline, kBottom };
  Across across = kLeft;
  Down down = kTop;
};

// How a text is laid out in a box: its lines at the box's left, centre or
// right; a single line (line feeds not breaking it) at the box's top, middle
// or bottom; lines broken between words to fit the box's width; a single
// line too wide for the box cut short with an ellipsis; or a block of lines
// as written (line feeds break lines, prefixes shown as written, nothing cut
// at the box: a box of no size takes the block from its top left corner).
// On a background colour when opaque, else transparent.
struct CanvasTextBox {
  enum Across : uint8_t { kLeft, kCentre, kRight };
  enum Down : uint8_t { kTop, kMiddle, kBottom };
  Across across = kLeft;
  Down down = kTop;
  bool singleLine = false;
  bool wordBreak = false;
  bool endEllipsis = false;
  bool asWritten = false;
  bool opaque = false;
  COLORREF background = 0;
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
