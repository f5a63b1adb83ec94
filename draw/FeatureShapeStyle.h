// FeatureShapeStyle: the style an element of a shape document carries in
// itself (a drawing layer's, a quick shape's), resolved from its stored
// fields into the style entries the painter draws with: the pens of its
// line or outline, the brush of its area, the icon at its point. A shape
// source hands it out with each feature (kFeatureShapeStyle); what the
// view adds (the dpi, the map scale) the drawer applies.
#pragma once

#include <string>
#include <vector>

#include "style/StyleRecords.h"
#include "util/HxRecords.h"

// What an element is drawn as, from its feature's points.
enum class FeatureShape : int {
  kNone,    // nothing the shape drawing draws alone (a pattern or a marker: `mark`)
  kLine,    // an open line through the points, or through each of `parts`
  kArea,    // a ring through the points, closed back to the first
  kRect,    // the rectangle of two corners, points 0 and 1
  kCircle,  // the circle about point 0 through point 1
  kPoint,   // an icon at point 0
  kText,    // a drawing layer's or a quick text at point 0 (`text`)
  kEllipse,  // the ellipse about point 0 with semi-axis ends 1 and 2, its outline from point 3
};

// What a point that is neither an icon nor a text is drawn as (kNone).
enum class FeatureMark : int {
  kNone,
  kPattern,       // the point pattern of the feature's style key
  kSquare,        // a marker figure about the point, `markSize` across
  kCircle,
  kDiamond,
  kTriangleUp,    // a point up
  kTriangleDown,  // a point down
};

// The unit a shape pen's width is stored in.
enum class FeaturePenUnit : int {
  kMm,            // millimetres (as a style entry's)
  kPixels96,      // pixels at 96 dpi
  kDevicePixels,  // device pixels at the painting dpi
};

// How a style entry's pen draws a line. kShape: a shape document's own pen,
// stroked on the drawing object whatever the settings. The others are a
// render parameter's entry: kStroke its stroke, smoothed as the entry and
// the settings ask; kPattern its vector pattern laid along the line (where
// a copy would be under 3 pixels, the kind the entry has beside it);
// kAurora its aurora band; kSymbol its line symbol of the line library (a
// stroke where the library draws none).
enum class FeaturePenKind : int { kShape, kStroke, kPattern, kAurora, kSymbol };

struct FeatureShapeStyle {
  FeatureShape shape = FeatureShape::kNone;
  // A line of several parts: the parts (the feature's points are then none).
  const std::vector<_FPOINT>* parts = nullptr;
  int partCount = 0;
  // The pens of the line or the outline in the order they are drawn (a
  // border beneath the line first); none for an area without outline.
  // Their widths are in `widths` in `unit` (the pens' own Width unset).
  _ARCPEN pens[2];
  double widths[2] = {};
  int penCount = 0;
  FeaturePenUnit unit = FeaturePenUnit::kMm;
  // Whether a solid line at most one device pixel wide may be drawn with a
  // cosmetic pen (it looks the same whatever its caps and joins).
  bool hairline = false;
  // Whether the widths and sizes keep their size on the map (the reference
  // scale over the view's) rather than on the device.
  bool scaled = false;
  // Arrow heads of a line: their size in millimetres (0: none), and
  // whether the line's start has one as well as its end.
  double arrow = 0;
  bool arrowBoth = false;
  // The brush of an area; null kind when not filled.
  _POLBRUSH brush;
  bool filled = false;
  // The icon of a point by the name its document stores it under, its
  // scale, and its opacity (0 to 255; -1 the icon's own).
  const std::u16string* icon = nullptr;
  double iconScale = 1.0;
  int iconAlpha = -1;
  // A drawing layer's text, or the label beside a point's icon: its words
  // (null: none), its size factor, its colour and background as colour
  // words (a background word of 0x1000000 up: none), and whether bold.
  const std::u16string* text = nullptr;
  double textScale = 1.0;
  uint32_t textColour = 0;
  uint32_t textBack = 0xFFFFFFFF;
  bool bold = false;
  // A quick text's height in millimetres (0: its document's own size), its
  // placement on the point (bit 0 centred across, else bit 1 ending there;
  // bit 2 centred up and down, else bit 3 its bottom there), and its
  // effects (bit 0 an outline in the contrasting colour, bit 1 a shadow).
  double textHeight = 0;
  int textAlign = 0;
  int textEffects = 0;
  // A pattern or a marker: what it is, and its size in millimetres (a
  // pattern's 0: the pattern's own). A marker's outline is pen 0, its
  // fill the brush's colour when `filled`.
  FeatureMark mark = FeatureMark::kNone;
  double markSize = 0;

  // What the editing shapes add: their pens, brush and point pattern are
  // entries of their document's render parameters, drawn as the entries'
  // kinds ask (render/paint/drawers/ShapeEntryKinds.h); unset for the other
  // documents. How the first pen draws the line (kShape: the shape pens'
  // own stroke).
  FeaturePenKind penKind = FeaturePenKind::kShape;
  // Arrow heads at the start and at the end of a line: their kinds (0 none,
  // 1 triangle, the line pulled back under it, 2 square, 3 circle, 4
  // diamond) and sizes in millimetres.
  int heads[2] = {};
  double headSizes[2] = {};
  // An area (a ring, a turned ellipse) is filled through the painter's
  // polygon fill, clipped and thinned as a layer's polygons, before its
  // figure draws the outline (and the brush, on a drawing object).
  bool accumulated = false;
  // A point's pattern entry (null: none), its size in millimetres and its
  // angle in degrees.
  const _PNTPAT* symbol = nullptr;
  double symbolSize = 0;
  double symbolAngle = 0;
  // The scale denominator the sizes of a `scaled` style hold at against
  // the view's (0 with the pen kinds: no size); the other documents use
  // the drawing's ratio.
  double refScale = 0;
};
