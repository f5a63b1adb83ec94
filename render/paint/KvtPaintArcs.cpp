// The arcs of the current layer (codes 101, 111 and 121): the arc drawer
// (drawers/ArcDrawer) on a draw context, the labels by the label drawer.
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/drawers/ArcDrawer.h"
#include "render/paint/drawers/LabelDrawer.h"

void KvtPaint::AddItemMark(int kind, uint32_t flags, const _FPOINT& world) {
  PaintAddItemMark(DrawContext(), kind, flags, world);
}

void KvtPaint::DrawArcs(const BYTE* group, int other, int code) {
  using draw_code::Value;
  if (!group ||
      (code != Value(DrawCode::kArcs) && code != Value(DrawCode::kArcCircles) && code != Value(DrawCode::kArcLabels)) ||
      !m_session.Source().Live() || !m_session.Source().Any(KIND_ARC))
    return;
  PaintKindSetup k;
  if (!k.Load(*this, KIND_ARC, other)) return;
  const PaintDrawContext ctx = DrawContext(k.disp);
  ArcDrawer arcs(ctx, k);
  if (code == Value(DrawCode::kArcLabels)) LabelDrawer(ctx).DrawArcLabels(k, arcs.TextCtx());
  else arcs.Draw(group, code);
}
