// PolygonAccumulator: the polygon rings of one polygon, gathered vertex by
// vertex into the session's polygon state as device points with a type byte
// each (rings start at marked vertices); Fill clips the rings one by one to
// the device clip box, may search a label point in them, and fills them
// together by the even-odd rule (FillPolygonRings).
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "render/paint/drawers/PaintDrawContext.h"

class PolygonAccumulator {
public:
  explicit PolygonAccumulator(const PaintDrawContext& ctx) : m_ctx(ctx) {}

  void Begin();
  // Adds a map vertex; flags 2 marks it (a new ring starts there), 1
  // (closing vertices) changes nothing. Unmarked vertices nearer than half
  // the minimum step to the last one (a fifth without FastPolFill) are left out.
  void Add(const _FPOINT& p, int flags = 0);
  // Adds count vertices, points[0], points[stride], ... as Add would one by
  // one, the first with firstFlags and the others unmarked.
  void AddRun(const _FPOINT* points, int count, int stride, int firstFlags);
  // Fills the accumulated rings with the state's brush entry and outlines
  // them with the selected pen; 1 when something was output.
  int Fill();

private:
  const PaintDrawContext& m_ctx;
};
