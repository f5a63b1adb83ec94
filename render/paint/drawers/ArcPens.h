// ArcPenDrawer: the pens of an arc (selection and marking pens, the pens of
// its render key stacked in their order, widths and colours from attribute
// fields, the background colour) and how one pen entry is laid along the
// arc's device points.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "render/paint/drawers/PaintDrawContext.h"

struct _ARCPEN;
struct FeatureStyleKey;
struct TextDrawCtx;

// How one pen entry is laid along a line.
enum ArcPenPassKind { kPassPen, kPassPattern, kPassAurora, kPassUserStyle, kPassOffset, kPassSides };

class ArcPenDrawer {
public:
  static constexpr int kMaxPens = 100;

  explicit ArcPenDrawer(const PaintDrawContext& ctx) : m_ctx(ctx) {}

  // The pens of one arc (copies, at most kMaxPens, at least one); cmyk[0]
  // gets the raw value of a CMYK colour field when the array is given.
  // patternWidth (the export painter's rule): an arc drawn in the background
  // colour, neither selected nor marked, whose render-key pen has a vector
  // pattern without width control takes the pattern's height (times its
  // factor) as its width.
  // The render-key pens are those of the arc's style key (a query's with
  // StyleKeyField); the width and colour fields are read by row.
  int SelectArcPens(_ARCPEN* pens, const TextDrawCtx& ctx, const FeatureStyleKey& style, int* cmyk,
                    bool patternWidth = false) const;
  // As above, the style key read from the arc's row.
  int SelectArcPens(_ARCPEN* pens, const TextDrawCtx& ctx, int* cmyk, bool patternWidth = false) const;
  // The key field whose style key chooses an arc's pens: -1 when the pens
  // are not chosen by key (no render parameters or key field, or arcs in
  // the background colour).
  static int StyleKeyField(const TextDrawCtx& ctx);
  // The pass of a pen entry at a dpi; ratio scales vector patterns with the map.
  static int ArcPenPass(const _ARCPEN& pen, double ratio, int dpi);
  // One pen entry along device points.
  void DrawArcPenLine(const _ARCPEN& pen, const POINT* points, int count, double ratio) const;

private:
  const PaintDrawContext& m_ctx;
};
