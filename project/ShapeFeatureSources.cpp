#include "project/ShapeFeatureSources.h"

#include <limits>

#include "shape/EShapeElm.h"
#include "shape/KvtEShape.h"
#include "shape/QShape.h"

int QShapeFeatureSource::StoredCount(int kind) const {
  return kind == kSourceShape && m_set ? m_set->GetElmCount() : 0;
}

int QShapeFeatureSource::ElementBox(int kind, int id, _FRECT& box) const {
  const QShapeElm* e = kind == kSourceShape ? Element(id) : nullptr;
  if (!e) return 0;
  if (!e->GetBounds(box)) {
    constexpr double kAll = std::numeric_limits<double>::infinity();
    box = _FRECT(-kAll, -kAll, kAll, kAll);
  }
  return 1;
}

const QShapeElm* QShapeFeatureSource::Element(int id) const {
  if (!m_set || id < 1 || id > m_set->GetElmCount()) return nullptr;
  const QShapeElm* e = m_set->GetElm(id);
  return e && !e->Hide ? e : nullptr;
}

int EShapeFeatureSource::StoredCount(int kind) const {
  return kind == kSourceShape && m_doc ? m_doc->GetElmCount() : 0;
}

int EShapeFeatureSource::ElementBox(int kind, int id, _FRECT& box) const {
  if (kind != kSourceShape || !m_doc) return 0;
  KvtEShapeElm* e = m_doc->GetElm(id);
  if (!e || !e->GetBounds(&box)) return 0;
  const EShapeLayer* layer = m_doc->LayerOf(*e);
  return layer && layer->IsVisible() ? 1 : 0;
}

KvtEShapeElm* EShapeFeatureSource::Element(int id) const {
  _FRECT box;
  return ElementBox(kSourceShape, id, box) ? m_doc->GetElm(id) : nullptr;
}

const EShapeLayer* EShapeFeatureSource::LayerOf(const KvtEShapeElm& element) const {
  return m_doc ? m_doc->LayerOf(element) : nullptr;
}
