// Element labels of the painter: the label drawer (drawers/LabelDrawer) on
// the painter's draw context.
#include "render/paint/KvtPaintElements.h"
#include "render/paint/drawers/LabelDrawer.h"

int KvtPaint::IsLabelSizeVisible(const _FIELDROLES& def, int keepSize, const LOGFONTW& font) const {
  return PaintIsLabelSizeVisible(m_view, m_session, def, keepSize, font);
}

int KvtPaint::DrawElementLabel(const PaintLabelArgs& a, int annotations) {
  return LabelDrawer(DrawContext()).DrawElementLabel(a, annotations);
}

int KvtPaint::DrawSymbolText(const std::u16string& text, const PaintSymbolText& t) {
  return LabelDrawer(DrawContext()).DrawSymbolText(text, t);
}

int KvtPaint::DrawPolygonLabel(KvtLayer* layer, int polId, const _FPOINT& mapPos) {
  KvtLayer* saved = m_session.Layer();
  if (layer) m_session.SetLayer(layer);
  PaintKindSetup k;
  int result = 0;
  const _POL* pol = m_session.Source().Polygon(polId, 0);
  if (pol && pol->Status == 1 && k.Load(*this, KIND_POL, m_session.Layer() != BaseLayerOf(m_session.Mgr())))
    result = LabelDrawer(DrawContext(k.disp)).LabelPolygon(k, polId, *pol, mapPos);
  m_session.SetLayer(saved);
  return result;
}
