// The painter's polygon accumulator: the accumulator drawer on the painter's draw context.
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/PolygonAccumulator.h"

void KvtPaint::BeginPolygon() { PolygonAccumulator(DrawContext()).Begin(); }

void KvtPaint::AddPolygonPoint(const _FPOINT& p, int flags) { PolygonAccumulator(DrawContext()).Add(p, flags); }

int KvtPaint::FillPolygon() { return PolygonAccumulator(DrawContext()).Fill(); }
