#include "project/ShapeFeatureSources.h"

#include <utility>

#include "geom/Outcode.h"

#include "shape/EShapeElm.h"
#include "shape/KvtEShape.h"
#include "shape/QShape.h"

FeatureCursor ShapeCursor(int count, const _FRECT& box, std::function<bool(int, _FRECT&)> boxOf) {
  return FeatureCursor([count, box, boxOf = std::move(boxOf), id = 0](FeatureView& f) mutable {
    _FRECT b;
    while (++id <= count) {
      if (!boxOf(id, b) || RectOutcode(b, box)) continue;
      f = FeatureView{};
      f.box = b, f.id = f.row = id;
      return true;
    }
    return false;
  });
}

// Every count of a shape document: its elements by position, any when there is one.
static int ShapeCount(int stored, FeatureCount what) {
  if (what == FeatureCount::kStored) return stored;
  return what == FeatureCount::kAny ? stored > 0 : 0;
}

int QShapeFeatureSource::Count(int kind, FeatureCount what) const {
  return kind == kSourceShape && m_set ? ShapeCount(m_set->GetElmCount(), what) : 0;
}

FeatureCursor QShapeFeatureSource::Features(int kind, const _FRECT& box, unsigned) const {
  if (kind != kSourceShape || !m_set) return {};
  return ShapeCursor(m_set->GetElmCount(), box, [this](int id, _FRECT& b) {
    const QShapeElm* e = Element(id);
    if (!e) return false;
    // One without a box reaches everywhere.
    if (!e->GetBounds(b)) b = FeatureBoxEverywhere();
    return true;
  });
}

const QShapeElm* QShapeFeatureSource::Element(int id) const {
  if (!m_set || id < 1 || id > m_set->GetElmCount()) return nullptr;
  const QShapeElm* e = m_set->GetElm(id);
  return e && !e->Hide ? e : nullptr;
}

int EShapeFeatureSource::Count(int kind, FeatureCount what) const {
  return kind == kSourceShape && m_doc ? ShapeCount(m_doc->GetElmCount(), what) : 0;
}

FeatureCursor EShapeFeatureSource::Features(int kind, const _FRECT& box, unsigned) const {
  if (kind != kSourceShape || !m_doc) return {};
  return ShapeCursor(m_doc->GetElmCount(), box, [this](int id, _FRECT& b) { return ElementBox(id, b); });
}

bool EShapeFeatureSource::ElementBox(int id, _FRECT& box) const {
  if (!m_doc) return false;
  KvtEShapeElm* e = m_doc->GetElm(id);
  if (!e || !e->GetBounds(&box)) return false;
  const EShapeLayer* layer = m_doc->LayerOf(*e);
  return layer && layer->IsVisible();
}

KvtEShapeElm* EShapeFeatureSource::Element(int id) const {
  _FRECT box;
  return ElementBox(id, box) ? m_doc->GetElm(id) : nullptr;
}

const EShapeLayer* EShapeFeatureSource::LayerOf(const KvtEShapeElm& element) const {
  return m_doc ? m_doc->LayerOf(element) : nullptr;
}
