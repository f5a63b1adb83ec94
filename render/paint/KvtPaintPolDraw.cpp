// The polygons of the current layer (codes 301 to 304 and 321): the polygon
// drawer (drawers/PolygonDrawer) on a draw context; and the fill pass of the
// layers of one polygon fill level.
#include <vector>

#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/PolygonDrawer.h"

void KvtPaint::DrawPolygons(const BYTE* group, int other, int code, PaintSlot* slot) {
  if (!m_session.Source().Live() || !Canvas().HasDevice() || m_session.Source().TableCount(KIND_POL) < 1) return;
  const int pass = PolygonDrawer::PassCode(code);
  PaintKindSetup k;
  // PassCode gives 0 for a code that is no polygon pass, and that is tested before the kind is
  // loaded.
  if (!pass || !k.Load(*this, KIND_POL, other)) return;
  PolygonDrawer(DrawContext(k.disp), k).Draw(group, pass, slot);
}

void KvtPaint::DrawPolygonLayersOfKind(int kind) {
  if (!m_session.Mgr() || !Canvas().HasDevice()) return;
  std::vector<_PAINTLAYER> list;
  BuildLayerList(m_session.Mgr(), list, m_session.LayerShow());
  KvtLayer* base = BaseLayerOf(m_session.Mgr());
  static const BYTE kFillOnly[4] = {1, 0, 0, 0};
  // The base layer takes the Foreground switches of the display mode, every other layer the
  // Background ones; without a mode kFillOnly stands in.
  auto draw = [&](KvtLayer* layer, int other) {
    if (!m_session.SourceOf(layer).FillsAtLevel(kind)) return;
    PumpMessages();
    BeginLayer(layer);
    const BYTE* block = m_session.DispMode() ? (other ? m_session.DispMode()->Background : m_session.DispMode()->Foreground) : nullptr;
    DrawPolygons(block ? block + kGroupPol : kFillOnly, other, draw_code::Value(DrawCode::kPolygons1), nullptr);
  };
  // From the last entry to the first, with the base layer kept for the end, so it lies over the
  // rest.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0 && !IsCancelled(); --i)
    if (list[i].layer != base && list[i].show != 0) draw(list[i].layer, 1);
  if (!IsCancelled()) draw(base, 0);
  // Each drawn layer has moved the painter into its own frame, so it is put back to the base
  // layer.
  if (base) BeginLayer(base);
}
