// The shape documents read as feature sources of kSourceShape elements:
// a drawing layer (CJShape, DKShape), a set of quick shapes (KvtQShape) and
// the editing shapes (KvtEShape). An element's ID is its position in the
// document (1 up); a drawer walks the IDs with ForEachIn (inside a box) or
// ForEachShown (whatever their boxes) and takes the record by ID.
//
// What counts as shown: a drawing layer's live elements that have a box; a
// quick shape that is not hidden (one without a box reaches everywhere);
// an editing shape that has a box, on a layer that is shown.
//
// Each source holds only the document it reads (not owned) and reads it;
// the one exception is a drawing layer's icon store, which loads an icon
// file the first time it is asked for.
#pragma once

#include <string>

#include "draw/FeatureSource.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "doc/StyleBlock.h"

class EShapeLayer;
class KvtEShape;
class KvtEShapeElm;
class KvtQShape;
class QShapeElm;

// A drawing layer of either kind.
template <class Layer, class Elm>
class DrawingLayerFeatureSource final : public FeatureSource {
public:
  explicit DrawingLayerFeatureSource(Layer* layer) : m_layer(layer) {}

  int Shown() const override { return m_layer && m_layer->IsVisible(); }
  int Any(int kind) const override { return kind == kSourceShape && m_layer && m_layer->HasLiveElement(); }
  int StoredCount(int kind) const override {
    return kind == kSourceShape && m_layer ? m_layer->GetElementCount() : 0;
  }
  int ElementBox(int kind, int id, _FRECT& box) const override {
    const Elm* e = kind == kSourceShape ? Element(id) : nullptr;
    if (!e) return 0;
    box = _FRECT(1e300, 1e300, -1e300, -1e300);
    return e->GetBox(box) ? 1 : 0;
  }

  // A live element; null otherwise.
  const Elm* Element(int id) const { return m_layer ? m_layer->GetLiveElement(id) : nullptr; }
  // The icon a point element names, from the layer's icon store.
  StyleBlock Icon(const std::u16string& ref) const { return m_layer ? m_layer->GetIconImage(ref) : StyleBlock(); }

private:
  Layer* m_layer;
};

using CjShapeFeatureSource = DrawingLayerFeatureSource<CJShape, CJShape::CJElm>;
using DkShapeFeatureSource = DrawingLayerFeatureSource<DKShape, DKShape::DKElm>;

// A set of quick shapes.
class QShapeFeatureSource final : public FeatureSource {
public:
  explicit QShapeFeatureSource(const KvtQShape* set) : m_set(set) {}

  int Any(int kind) const override { return StoredCount(kind) > 0; }
  int StoredCount(int kind) const override;
  int ElementBox(int kind, int id, _FRECT& box) const override;
  // An element that is not hidden; null otherwise.
  const QShapeElm* Element(int id) const;

private:
  const KvtQShape* m_set;
};

// The editing shapes of a project.
class EShapeFeatureSource final : public FeatureSource {
public:
  explicit EShapeFeatureSource(const KvtEShape* doc) : m_doc(doc) {}

  int Any(int kind) const override { return StoredCount(kind) > 0; }
  int StoredCount(int kind) const override;
  int ElementBox(int kind, int id, _FRECT& box) const override;
  // An element with a box on a shown layer; null otherwise. The document
  // hands its elements out as they are (their box queries are not const).
  KvtEShapeElm* Element(int id) const;
  // The layer an element is drawn with.
  const EShapeLayer* LayerOf(const KvtEShapeElm& element) const;

private:
  const KvtEShape* m_doc;
};
