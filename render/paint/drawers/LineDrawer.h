// LineDrawer: one line feature drawn with its pens in order. A layer's arcs
// and the shape documents' lines (the quick shapes', the drawing layers')
// go through it: each pen draws its line symbol where it names one the
// symbol library draws, else it is laid along the feature's device parts,
// and the heads the line carries are drawn after each pen. What differs
// between the documents is the caller's: how the feature's points become
// device parts and how each pen is taken to the view (a LineRoad), and how
// a pen is laid (LinePenLay).
#pragma once

#include <cstddef>

#include "platform/gdi/GdiTypes.h"
#include "render/paint/ArcArrow.h"
#include "util/HxRecords.h"

struct _ARCPEN;
struct PaintDrawContext;
class PaintView;

// A line's device parts: the points one part after another and the number
// of points of each part.
struct LineParts {
  const POINT* points = nullptr;
  const int* lengths = nullptr;
  size_t parts = 0;
  template <typename Draw>
  void ForEachPart(Draw&& draw) const {
    const POINT* first = points;
    for (size_t i = 0; i < parts; ++i) draw(first, lengths[i]), first += lengths[i];
  }
};

// How a pen is laid along the parts.
enum class LinePenLay {
  // By its entry's pass (ArcPenDrawer::DrawArcPenLine): a vector pattern,
  // an aurora, fitted user dashes, an offset line, else the entry's stroke
  // smoothed as the line switch says. A layer's arcs.
  kEntryPass,
  // Its stroke held as the painter's line pen (its look a HeldPenLook),
  // each part one device polyline. The shape documents' lines.
  kHeldPen,
};

// How a held pen draws: the shape documents' pens transparent between
// dashes and smoothed whatever the settings on a canvas with a drawing
// object; an editing shape's entry stroke smoothed as the settings and the
// entry ask, on the background colour between dashes.
struct HeldPenLook {
  bool smoothAlways = true;
  bool transparent = true;
};

// The device segment at one end of a line: the end vertex (`tip`) and the
// vertex next to it (`from`), unclipped. A line has at least two points.
struct LineEnd {
  POINT from;
  POINT tip;
};
LineEnd LineEndOf(const PaintView& view, const _FPOINT* points, int count, bool start);

// The heads drawn at a line's end (and its start) after each of its pens:
// the mark at `size` device units, its tip pulled back by `shift`.
struct LineHeads {
  ArcArrow arrow;
  double size = 0;
  double shift = 0;
  LineEnd end{};
  LineEnd start{};
  bool both = false;
};

// What a document gives the drawer for its features.
class LineRoad {
public:
  // Pen i of the feature as the view draws it (the width's unit and the map
  // ratio applied): the pen itself or `scratch` filled.
  virtual const _ARCPEN& ViewPen(const _ARCPEN& pen, int i, _ARCPEN& scratch) const = 0;
  // The feature's device parts, asked once for all its pens.
  virtual LineParts Parts() = 0;

protected:
  ~LineRoad() = default;
};

// One line feature: its map vertices (a line symbol walks them), its pens
// in drawing order, and its heads (none: null).
struct LineFeature {
  const _FPOINT* points = nullptr;
  int pointCount = 0;
  const _ARCPEN* pens = nullptr;
  int penCount = 0;
  const LineHeads* heads = nullptr;
};

class LineDrawer {
public:
  // ratio: the map scale ratio vector patterns follow; dpi: the pens' resolution.
  // held: the look of a held pen.
  LineDrawer(const PaintDrawContext& ctx, LinePenLay lay, double ratio, int dpi, HeldPenLook held = {})
      : m_ctx(ctx), m_lay(lay), m_ratio(ratio), m_dpi(dpi), m_held(held) {}

  void Draw(const LineFeature& f, LineRoad& road) const;

private:
  // The pen's line symbol along the feature; false when the pen itself must draw the line.
  bool DrawSymbol(const _ARCPEN& pen, const LineFeature& f) const;
  void Lay(const _ARCPEN& pen, const LineParts& parts, const LineHeads* heads) const;
  void DrawHeads(const LineHeads& heads) const;

  const PaintDrawContext& m_ctx;
  LinePenLay m_lay;
  double m_ratio;
  int m_dpi;
  HeldPenLook m_held;
};
