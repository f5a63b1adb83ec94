// ArcDrawer: the arcs of the layer set up: lines with their stacked pens,
// vertex marks, arrows and label discs (code 101) and the circle fields at
// their label points (code 111). The label pass (code 121) shares its
// drawing context (TextCtx).
#pragma once

#include <cstdint>

#include "draw/FeatureSource.h"
#include "platform/gdi/GdiTypes.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/PaintDrawContext.h"

struct PaintKindSetup;
class LayerFeatureSource;
class RenderParams;

// One arrow part of an ArcArrow value (40 bytes from byte 4 + 40 k).
struct ArrowPart {
  int32_t type;
  uint32_t colour;
  float size;    // mm
  float offset;  // mm
  uint8_t fixedSize;
  uint8_t penColour;
  float width;   // mm
};
// Part k (0 start, 1 middle, 2 end) of a value of kArcArrowSize bytes.
ArrowPart ReadArrowPart(const uint8_t* value, int k);
// A sample of the three arrows of such a value in a cell: a black line
// across its middle (a half cell height in from each side), the start arrow
// at its left end, the middle arrows meeting at its centre and the end arrow
// at its right end, each of its own code, colour, width and size (millimetres
// at dpi, at most the cell's height). Codes that name point patterns of the
// render parameters are left out.
void DrawArcArrowPreview(PaintCanvas& canvas, const RECT& cell, const uint8_t* value, int dpi);

class ArcDrawer {
public:
  ArcDrawer(const PaintDrawContext& ctx, const PaintKindSetup& k);

  // Code 101 (group: the arc group of the display mode) or 111.
  void Draw(const BYTE* group, int code);
  // The drawing context of the arcs of the layer: style fields, default pen, background switches.
  TextDrawCtx& TextCtx() { return m_text; }

  // The vertices of an arc's view (kFeatureGeometry).
  static FeatureArc ArcOf(const FeatureView& f) { return FeatureArc{f.points, f.pointCount, &f.box}; }
  // The middle of the visible part of the arc's segment nearest its middle; 0 when none is visible.
  static int MidSegmentPoint(const FeatureArc& arc, const _FRECT& clip, _FPOINT& out);

private:
  void DrawLines(_ARCPEN* pens);
  void DrawVertexMarks();
  void DrawArrows(_ARCPEN* pens);
  void DrawLabelDiscs(_ARCPEN* pens);
  // Code 111: the circle fields of each shown arc at its label point.
  void DrawCircles(_ARCPEN* pens);
  // An arrow entry of the render parameters (a type that is no built-in shape) at the tip.
  void DrawArrowEntry(RenderParams* rp, int type, double sizeMm, double offsetMm, POINT tip, POINT from,
                      COLORREF colour, double widthMm);
  bool ShownArc(const FeatureView& f, _ARCPEN* pens, int* count = nullptr);
  POINT DevicePoint(const _FPOINT& world) const;

  const PaintDrawContext& m_ctx;
  const PaintKindSetup& m_k;
  TextDrawCtx m_text;
};
