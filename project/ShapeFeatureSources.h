// The shape documents read as feature sources of kSourceShape elements:
// a drawing layer (CJShape, DKShape), a set of quick shapes (KvtQShape) and
// the editing shapes (KvtEShape). An element's ID is its position in the
// document (1 up). A drawing layer's and a quick shape's features are
// uniform: with kFeatureGeometry a line's or an area's points (a ring as
// its point list), a point's position; with kFeatureShapeStyle the style
// the element carries (draw/FeatureShapeStyle.h: a drawing layer's texts
// and point labels, a quick text, pattern and marker included), and a
// quick pattern's render key as the style key. A quick shape is read
// through its features alone. An editing shape's style holds the entries
// of its document's render parameters its packs name (or its layer's):
// the pen with its kind and the arrow heads of a line, the pen and brush
// of an area or ellipse filled through the polygon fill, the pattern of a
// point, a text's words. An editing text's look and an editing shape's
// label a drawer reads from the element by the feature's ID.
//
// What counts as shown: a drawing layer's live elements that have a box; a
// quick shape that is not hidden (one without a box reaches everywhere);
// an editing shape that has a box, on a layer that is shown.
//
// Each source holds only the document it reads (not owned) and reads it;
// the one exception is a drawing layer's icon store, which loads an icon
// file the first time it is asked for.
#pragma once

#include <functional>
#include <string>

#include "draw/FeatureShapeStyle.h"
#include "draw/FeatureSource.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "doc/StyleBlock.h"

class EShapeLayer;
class KvtEShape;
class KvtEShapeElm;
class KvtQShape;
class QShapeElm;

// The cursor of the shape sources: the elements 1 to `count` that have a
// box (boxOf(id, box) true) meeting `box`, ends included; `fill` (when
// given) adds the fields asked for (FeatureFields) to each feature, its
// style into the cursor's own.
using ShapeFill = std::function<void(int id, unsigned fields, FeatureView&, FeatureShapeStyle&)>;
FeatureCursor ShapeCursor(int count, const _FRECT& box, std::function<bool(int, _FRECT&)> boxOf,
                          unsigned fields = 0, ShapeFill fill = nullptr);

// A drawing layer's element as a feature: its points, and its pens, brush
// and icon as the layer's kind keeps them (CJ widths pixels at 96 dpi, DK
// widths device pixels).
void FillShapeFeature(const CJShape::CJElm& e, unsigned fields, FeatureView& f, FeatureShapeStyle& style);
void FillShapeFeature(const DKShape::DKElm& e, unsigned fields, FeatureView& f, FeatureShapeStyle& style);

// A drawing layer of either kind.
template <class Layer, class Elm>
class DrawingLayerFeatureSource final : public FeatureSource {
public:
  explicit DrawingLayerFeatureSource(Layer* layer) : m_layer(layer) {}

  SourceInfo Describe() const override {
    SourceInfo info = FeatureSource::Describe();
    info.shown = m_layer && m_layer->IsVisible();
    return info;
  }
  int Count(int kind, FeatureCount what) const override {
    if (kind != kSourceShape || !m_layer) return 0;
    if (what == FeatureCount::kAny) return m_layer->HasLiveElement();
    return what == FeatureCount::kStored ? m_layer->GetElementCount() : 0;
  }
  FeatureCursor Features(int kind, const _FRECT& box, unsigned fields) const override {
    if (kind != kSourceShape || !m_layer) return {};
    return ShapeCursor(
        m_layer->GetElementCount(), box,
        [this](int id, _FRECT& b) {
          const Elm* e = Element(id);
          if (!e) return false;
          b = _FRECT(1e300, 1e300, -1e300, -1e300);
          return e->GetBox(b) != 0;
        },
        fields,
        [this](int id, unsigned asked, FeatureView& f, FeatureShapeStyle& style) {
          FillShapeFeature(*Element(id), asked, f, style);
        });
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

  int Count(int kind, FeatureCount what) const override;
  FeatureCursor Features(int kind, const _FRECT& box, unsigned fields) const override;

private:
  // An element that is not hidden; null otherwise.
  const QShapeElm* Element(int id) const;
  const KvtQShape* m_set;
};

// The editing shapes of a project.
class EShapeFeatureSource final : public FeatureSource {
public:
  explicit EShapeFeatureSource(const KvtEShape* doc) : m_doc(doc) {}

  int Count(int kind, FeatureCount what) const override;
  FeatureCursor Features(int kind, const _FRECT& box, unsigned fields) const override;
  // An element with a box on a shown layer; null otherwise. The document
  // hands its elements out as they are (their box queries are not const).
  KvtEShapeElm* Element(int id) const;
  // The layer an element is drawn with.
  const EShapeLayer* LayerOf(const KvtEShapeElm& element) const;

private:
  // The box of an element with a box on a shown layer; false otherwise.
  bool ElementBox(int id, _FRECT& box) const;
  const KvtEShape* m_doc;
};
