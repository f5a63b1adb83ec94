// PolygonDrawer: the polygons of the layer set up. The fill pass (codes 301
// to 304) paints polygons level by level, so that a child lies over its
// parent; the label pass (code 321) takes the child rings as holes and
// places each label at the stored label point or at an inner point of the
// visible rings (the label itself through the host). When unions are
// labelled once, the members of a polygon union offer their label points
// and the union gets one label, after all levels.
#pragma once

#include "platform/win/WinTypes.h"
#include "render/paint/drawers/PaintDrawContext.h"

struct PaintKindSetup;
struct PaintSlot;

class PolygonDrawer {
public:
  PolygonDrawer(const PaintDrawContext& ctx, const PaintKindSetup& k) : m_ctx(ctx), m_k(k) {}

  // The pass of an element draw code: the fill code for every fill level,
  // the label code, else 0.
  static int PassCode(int code);
  // group: the polygon group of the display mode; code: a pass code; slot:
  // where the label pass keeps the label points found (may be null).
  void Draw(const BYTE* group, int code, PaintSlot* slot);

private:
  const PaintDrawContext& m_ctx;
  const PaintKindSetup& m_k;
};
