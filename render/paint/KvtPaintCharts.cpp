// The chart passes of the painter: the kind of the current layer set up,
// then drawn by the chart drawer with the painter's FeatureChart.
#include "draw/FeatureSource.h"
#include "render/paint/FeatureChart.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/drawers/ChartDrawer.h"

void KvtPaint::DrawKindCharts(int kind, int other) {
  FeatureChart* chart = m_session.Chart();
  if (!chart || !m_session.Layer() || IsCancelled()) return;
  if (ChartDrawer::ElementCount(m_session.Source(), kind) <= 0) return;
  PaintKindSetup k;
  if (!k.Load(*this, kind, other) || !k.table) return;
  ChartDrawer(DrawContext(k.disp), k).Draw(*chart, LayerTextInScreen(m_session.Layer()));
}

namespace {

// The kind's attribute switch of the display mode (ArcAttrib, NodeAttrib,
// PntAttrib, PolAttrib: byte 3 of its group) holds for its charts too.
bool ChartsOn(const BYTE* group) { return !group || group[3] != 0; }

}  // namespace

void KvtPaint::DrawArcCharts(const BYTE* group, int other) {
  if (ChartsOn(group)) DrawKindCharts(KIND_ARC, other);
}
void KvtPaint::DrawNodeCharts(const BYTE* group, int other) {
  if (ChartsOn(group)) DrawKindCharts(KIND_NODE, other);
}
void KvtPaint::DrawPointCharts(const BYTE* group, int other) {
  if (ChartsOn(group)) DrawKindCharts(KIND_PNT, other);
}
void KvtPaint::DrawPolygonCharts(const BYTE* group, int other) {
  if (ChartsOn(group)) DrawKindCharts(KIND_POL, other);
}
