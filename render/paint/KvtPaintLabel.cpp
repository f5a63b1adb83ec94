// Element labels of the painter: the label drawer (drawers/LabelDrawer) on
// the painter's draw context.
#include <algorithm>
#include <cmath>

#include "render/paint/KvtPaintElements.h"
#include "render/paint/LabelCache.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/LabelDrawer.h"

namespace {

// The device box of a polygon's box (its four corners through the view).
bool PolygonDeviceBox(const PaintView& view, const _FRECT& box, RECT& out) {
  const _FPOINT corners[4] = {{box.x1, box.y1}, {box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}};
  double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
  for (const _FPOINT& c : corners) {
    _FPOINT d;
    if (!view.MapToViewF(c, d) || !std::isfinite(d.x) || !std::isfinite(d.y)) return false;
    x1 = std::min(x1, d.x), y1 = std::min(y1, d.y), x2 = std::max(x2, d.x), y2 = std::max(y2, d.y);
  }
  out = {static_cast<LONG>(std::floor(x1)), static_cast<LONG>(std::floor(y1)), static_cast<LONG>(std::ceil(x2)),
         static_cast<LONG>(std::ceil(y2))};
  return true;
}

}  // namespace

int KvtPaint::IsLabelSizeVisible(const _FIELDROLES& def, int keepSize, const LOGFONTW& font) const {
  return PaintIsLabelSizeVisible(m_view, m_session, def, keepSize, font);
}

int KvtPaint::DrawElementLabel(const PaintLabelArgs& a, int annotations) {
  return LabelDrawer(DrawContext()).DrawElementLabel(a, annotations);
}

int KvtPaint::DrawSymbolText(const std::u16string& text, const PaintSymbolText& t) {
  return LabelDrawer(DrawContext()).DrawSymbolText(text, t);
}

int KvtPaint::DrawPolygonLabel(KvtLayer* layer, const FeatureView& polygon, const _FPOINT& mapPos) {
  KvtLayer* saved = m_session.Layer();
  if (layer) m_session.SetLayer(layer);
  PaintKindSetup k;
  int result = 0;
  if (polygon.id > 0 && k.Load(*this, KIND_POL, m_session.Layer() != BaseLayerOf(m_session.Mgr()))) {
    // With a label cache the label must fit the polygon's box on the device.
    LabelCache* cache = GetTextPainter()->GetLabelCache();
    if (cache) {
      RECT room{};
      cache->SetRoom(PolygonDeviceBox(m_view, polygon.box, room) ? &room : nullptr);
    }
    result = LabelDrawer(DrawContext(k.disp)).LabelPolygon(k, polygon, mapPos);
    if (cache) cache->SetRoom(nullptr);
  }
  m_session.SetLayer(saved);
  return result;
}
