// The painter's session: made with the painter, its owned parts released with it.
#include "render/paint/PaintSession.h"

#include "render/paint/KvtPaintPolState.h"
#include "render/paint/TextPainter.h"

PaintSession::PaintSession()
    : m_pTextPainter(std::make_unique<TextPainter>()),
      m_sharedArcs([](const KvtLayer* layer, int id, FeatureArc& out) {
        const LayerFeatureSource source = SourceOf(layer);
        return source.Live() && source.RingArc(id, out);
      }) {}

PaintSession::~PaintSession() = default;

PolFillState& PaintSession::PolFill() {
  if (!m_pPolFill) {
    m_pPolFill = std::make_unique<PolFillState>();
    m_pPolFill->Reset();
    m_pPolFill->bGdip = 1;
  }
  return *m_pPolFill;
}
