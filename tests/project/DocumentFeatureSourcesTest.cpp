// The documents that are not vector layers read as feature sources: the
// elements of drawing layers, quick shapes, editing shapes and a network's
// triangles and points inside a box, with deleted, hidden and broken ones
// left out, and a source without a document read as an empty one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "elev/KvtTin.h"
#include "elev/TinRecords.h"
#include "project/KvtMgr.h"
#include "project/ShapeFeatureSources.h"
#include "project/TinFeatureSource.h"
#include "shape/EShapeElm.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "style/VPatStyle.h"
#include "style/VSymbolBuilder.h"

namespace {

// Drains one cursor into a list, keeping the order the source gives. The tests compare whole
// vectors, so the expected IDs must be in that order too: an extra, a repeated or a swapped
// feature fails as surely as one left out.
std::vector<int> IdsIn(const FeatureSource& source, int kind, const _FRECT& box) {
  std::vector<int> ids;
  FeatureCursor cursor = source.Features(kind, box, kFeatureGeometry);
  while (const FeatureView* f = cursor.Next()) ids.push_back(f->id);
  return ids;
}

// Uses the box that bounds nothing, so what is left out here was dropped for its state (hidden,
// deleted, broken) and not for its place.
std::vector<int> IdsShown(const FeatureSource& source, int kind) { return IdsIn(source, kind, FeatureBoxEverywhere()); }

// One query and the IDs it must give, in ascending order.
struct BoxCase {
  _FRECT box;
  std::vector<int> ids;
};

// Sets nothing but the points, so the line's status, width and colours are the ones its
// constructor gives. The same holds for DkLine below.
std::unique_ptr<CJShape::CJLine> CjLine(std::vector<_FPOINT> pts) {
  auto l = std::make_unique<CJShape::CJLine>();
  l->m_pts = std::move(pts);
  return l;
}

std::unique_ptr<DKShape::DKLine> DkLine(std::vector<_FPOINT> pts) {
  auto l = std::make_unique<DKShape::DKLine>();
  l->m_pts = std::move(pts);
  return l;
}

// The layer is set before the element goes into a document, because it decides whether the source
// shows it. The second constructor argument is true for an arrow line (see EsLineOf), so these are
// plain lines.
std::unique_ptr<KvtEShapeElmLine> EsLine(std::vector<_FPOINT> pts, uint32_t layer) {
  auto l = std::make_unique<KvtEShapeElmLine>(1, false);
  l->m_Points = std::move(pts);
  l->Layer = layer;
  return l;
}

// In each document: 1 inside (10..40, 10), 2 outside (200..240, 200), 3
// crossing the left edge (-20..20, 30), 4 deleted or hidden (10..40, 60).
const _FRECT kBox(0, 0, 100, 100);
const std::vector<BoxCase> kShapeCases = {
    {kBox, {1, 3}},
    {_FRECT(0, 0, 5, 5), {}},
    {_FRECT(40, 10, 41, 11), {1}},   // touching at an end counts
    {_FRECT(-25, 25, -15, 35), {3}},  // only the part outside the picture
    {_FRECT(-1e9, -1e9, 1e9, 1e9), {1, 2, 3}},
};

}  // namespace

TEST(DocumentFeatureSources, DrawingLayerElementsInsideABox) {
  CJShape cj;
  DKShape dk;
  // The order of this list gives the elements their IDs, 1 to 4, in both documents. Moving an
  // entry would change what the expected lists of kShapeCases mean.
  for (auto pts : {std::vector<_FPOINT>{{10, 10, 0}, {40, 10, 0}}, std::vector<_FPOINT>{{200, 200, 0}, {240, 200, 0}},
                   std::vector<_FPOINT>{{-20, 30, 0}, {20, 30, 0}}, std::vector<_FPOINT>{{10, 60, 0}, {40, 60, 0}}}) {
    cj.AddElement(CjLine(pts));
    dk.AddElement(DkLine(pts));
  }
  // Status 0 takes the element out of what the source reads while it keeps its number, so IDs 1 to
  // 3 do not move up. The pointer has to be fetched first, while the element is still live.
  cj.GetLiveElement(4)->SetStatus(0);
  dk.GetLiveElement(4)->SetStatus(0);
  const CjShapeFeatureSource cjSource(&cj);
  const DkShapeFeatureSource dkSource(&dk);
  for (const BoxCase& c : kShapeCases) {
    EXPECT_EQ(IdsIn(cjSource, kSourceShape, c.box), c.ids) << c.box.x1 << " " << c.box.y1;
    EXPECT_EQ(IdsIn(dkSource, kSourceShape, c.box), c.ids) << c.box.x1 << " " << c.box.y1;
  }
  // Looking an element up by ID follows the same rule as the cursor: one with status 0 comes back
  // as null, not as a record the caller must check.
  EXPECT_EQ(cjSource.Element(4), nullptr);
  EXPECT_EQ(cjSource.Element(1)->m_nType, 3);
  EXPECT_EQ(IdsShown(cjSource, kSourceShape), (std::vector<int>{1, 2, 3}));
  // Only its own kind: the layer kinds read as empty.
  EXPECT_TRUE(IdsIn(cjSource, KIND_ARC, kBox).empty());
  // kAny is read as a yes or no here: is there at least one live element of this kind?
  EXPECT_TRUE(cjSource.Count(kSourceShape, FeatureCount::kAny));
  // Element 4 already has status 0, so clearing the other three leaves no live one. The source was
  // built before this change and must answer no now, which shows that it looks at the document on
  // each call and keeps no count of its own.
  for (auto* e : {cj.GetLiveElement(1), cj.GetLiveElement(2), cj.GetLiveElement(3)}) e->SetStatus(0);
  EXPECT_FALSE(cjSource.Count(kSourceShape, FeatureCount::kAny));
}

TEST(DocumentFeatureSources, QuickShapesNotHiddenWhateverTheirBoxes) {
  KvtQShape set;
  // Added in the same order as in the drawing layer test, so the lines are 1 to 4 here as well.
  for (auto pts : {std::vector<_FPOINT>{{10, 10}, {40, 10}}, std::vector<_FPOINT>{{200, 200}, {240, 200}},
                   std::vector<_FPOINT>{{-20, 30}, {20, 30}}, std::vector<_FPOINT>{{10, 60}, {40, 60}}}) {
    auto v = std::make_unique<QShapeV>();
    v->Type = 1;
    v->Points = pts;
    set.AddElmNoUndo(std::move(v));
  }
  // The fifth shape, hence ID 5, is a marker at a single position (500, 500), far outside kBox. It
  // must appear when everything is asked for.
  auto spot = std::make_unique<QShapeS>();
  spot->Type = 11;
  spot->Pos = _FPOINT(500, 500);
  set.AddElmNoUndo(std::move(spot));
  // Hiding works by ID on a shape already in the set. The shape keeps its number, so the marker
  // after it stays 5.
  set.GetElm(4)->Hide = 1;
  const QShapeFeatureSource source(&set);
  EXPECT_EQ(IdsShown(source, kSourceShape), (std::vector<int>{1, 2, 3, 5}));
  // Inside a box: the lines by their boxes.
  const std::vector<int> inside = IdsIn(source, kSourceShape, kBox);
  // Counts each ID instead of comparing the whole list, so the result for marker 5 is left open: a
  // quick marker is not held to the box here. A count of exactly 1 also catches a line given
  // twice.
  for (int id : {1, 3}) EXPECT_EQ(std::count(inside.begin(), inside.end(), id), 1) << id;
  for (int id : {2, 4}) EXPECT_EQ(std::count(inside.begin(), inside.end(), id), 0) << id;
}

TEST(DocumentFeatureSources, EditingShapesOnShownLayersInsideABox) {
  KvtEShape doc;
  EShapeLayer* shown = doc.AddLayer(1, u"shown");
  EShapeLayer* hidden = doc.AddLayer(2, u"hidden");
  // Both pointers are used below, one to hide its layer and one to compare with LayerOf, so the
  // test stops here if either is null.
  ASSERT_TRUE(shown && hidden);
  hidden->SetHidden(1);
  // Elements are numbered in the order they are added, 1 to 4, to match kShapeCases. The last
  // argument is the layer number given to AddLayer above.
  doc.AddElm(EsLine({{10, 10, 0}, {40, 10, 0}}, 1));
  doc.AddElm(EsLine({{200, 200, 0}, {240, 200, 0}}, 1));
  doc.AddElm(EsLine({{-20, 30, 0}, {20, 30, 0}}, 1));
  doc.AddElm(EsLine({{10, 60, 0}, {40, 60, 0}}, 2));  // on the hidden layer
  const EShapeFeatureSource source(&doc);
  for (const BoxCase& c : kShapeCases)
    EXPECT_EQ(IdsIn(source, kSourceShape, c.box), c.ids) << c.box.x1 << " " << c.box.y1;
  // An element on a hidden layer cannot be reached by its ID either, although the element itself
  // was not touched.
  EXPECT_EQ(source.Element(4), nullptr);
  ASSERT_NE(source.Element(1), nullptr);
  // Compares addresses: LayerOf must give the document's own layer object, so a change made
  // through it is a change to the document.
  EXPECT_EQ(source.LayerOf(*source.Element(1)), shown);
  hidden->SetHidden(0);
  EXPECT_EQ(IdsIn(source, kSourceShape, kBox), (std::vector<int>{1, 3, 4}));
}

TEST(DocumentFeatureSources, NetworkTrianglesAndPointsInsideABox) {
  KvtTin tin;
  // The numbers returned by AddPoint are kept because they are also the IDs of the point features,
  // compared further down.
  const int a = tin.AddPoint(10, 10, 5), b = tin.AddPoint(30, 10, 5), c = tin.AddPoint(10, 30, 5);
  const int d = tin.AddPoint(30, 30, 9), e = tin.AddPoint(210, 210, 1), f = tin.AddPoint(240, 210, 1);
  const int g = tin.AddPoint(210, 240, 1);
  tin.AddTriangle(a, b, c, 0);  // 1: flat, inside
  tin.AddTriangle(b, d, c, 0);  // 2: sloped, inside
  tin.AddTriangle(e, f, g, 0);  // 3: outside
  tin.AddTriangle(a, b, d, 0);  // 4: removed
  tin.AddTriangle(a, c, d, 0);  // 5: a corner that is no point of the network
  // Both records are spoilt by hand after adding. A key of -1 marks triangle 4 as removed while
  // its slot stays in the array, so triangle 5 keeps its number.
  tin.m_pTri[4].key = -1;
  // One past the last point number, so the source must check corners against the point count and
  // skip the triangle; using the corner as an index would read beyond the points.
  tin.m_pTri[5].corner[2] = tin.m_nPoint + 1;
  tin.SetDisp(1);
  const TinFeatureSource source(&tin);
  // Triangles are chosen by their bounding boxes, not by their exact outline. Triangle 1 has
  // corners (10, 10), (30, 10) and (10, 30), so its long side stays clear of (30, 30), yet the box
  // starting at (30, 30) finds it, because its own box ends there. The third box ends at x 9, one
  // short of the first corner.
  const std::vector<BoxCase> triangles = {
      {kBox, {1, 2}},
      {_FRECT(30, 30, 40, 40), {1, 2}},  // touching the corner of their boxes
      {_FRECT(0, 0, 9, 100), {}},
      {_FRECT(-1e9, -1e9, 1e9, 1e9), {1, 2, 3}},
  };
  for (const BoxCase& t : triangles) EXPECT_EQ(IdsIn(source, kSourceTriangle, t.box), t.ids) << t.box.x1;
  // Points a to d lie in the box, and e, f and g lie at 210 and beyond. That a triangle was
  // removed or broken has no effect on the points.
  EXPECT_EQ(IdsIn(source, kSourcePoint, kBox), (std::vector<int>{a, b, c, d}));
  // A box of no width and no height still finds the point lying exactly on it, so both ends of the
  // range are inclusive.
  EXPECT_EQ(IdsIn(source, kSourcePoint, _FRECT(30, 30, 30, 30)), (std::vector<int>{d}));
  // Of five triangles added, the removed one and the one with the bad corner are not live, which
  // leaves 3. kRecords counts the slots whatever their state, so it stays at 5.
  EXPECT_EQ(source.Count(kSourceTriangle, FeatureCount::kLive), 3);
  EXPECT_EQ(source.Count(kSourceTriangle, FeatureCount::kRecords), 5);
  EXPECT_EQ(source.Frame(), &tin);
  EXPECT_EQ(source.Display(), 1);
  EXPECT_TRUE(source.Describe().shown);
}

// A triangle's feature: its corners (sorted as the network keeps them), and
// flags saying whether it is flat and which edges it draws (an edge two
// share: the lower-numbered one). A point's feature: its position, and a row
// whose field 0 and label text are its height.
TEST(DocumentFeatureSources, NetworkTrianglesCarryCornersAndFlagsAndPointsTheirHeights) {
  // Two triangles over a square of four points, small enough to work out every corner and flag by
  // hand. Point d is the only one at another height.
  KvtTin tin;
  const int a = tin.AddPoint(10, 10, 5), b = tin.AddPoint(30, 10, 5), c = tin.AddPoint(10, 30, 5);
  const int d = tin.AddPoint(30, 30, -9.126);
  tin.AddTriangle(a, b, c, 0);  // 1: flat; its edge b-c (slot 1) shared with 2
  tin.AddTriangle(b, d, c, 0);  // 2: corners b, c, d; its edge b-c is slot 0
  // The neighbour links are written by hand in both directions, as each triangle decides from its
  // own link whether it draws the shared edge. Slot k is the edge from corner k to the next
  // corner, so b-c is slot 1 in triangle 1 and slot 0 in triangle 2.
  tin.m_pTri[1].nb[1] = 2, tin.m_pTri[2].nb[0] = 1;
  tin.SetDisp(7);
  const TinFeatureSource source(&tin);
  // Each edge has one bit, the first slot's being kTinTriangleEdge and the next two following it,
  // so a factor of 7 (binary 111) sets all three.
  constexpr uint32_t kAllEdges = kTinTriangleEdge * 7;
  // Triangle 1 has all corners at height 5, so it is flat, and as the lower number it draws all
  // three edges. Triangle 2 includes d at -9.126, so it is not flat, and it leaves its slot 0 to
  // triangle 1. It was added as b, d, c but must come back as b, c, d.
  struct Case {
    int id;
    int corners[3];
    uint32_t flags;
  } cases[] = {
      {1, {a, b, c}, kTinTriangleFlat | kAllEdges},
      {2, {b, c, d}, kAllEdges & ~static_cast<uint32_t>(kTinTriangleEdge)},
  };
  FeatureCursor triangles = source.Features(kSourceTriangle, FeatureBoxEverywhere(), kFeatureGeometry);
  for (const Case& t : cases) {
    const FeatureView* f = triangles.Next();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->id, t.id);
    EXPECT_EQ(f->flags, t.flags) << t.id;
    // Must hold before the loop below indexes the three points.
    ASSERT_EQ(f->pointCount, 3);
    for (int k = 0; k < 3; ++k) {
      // Exact equality is right here: the coordinates are passed on as stored, with no arithmetic
      // that could round them.
      EXPECT_EQ(f->points[k].x, tin.m_pPoint[t.corners[k]].x) << t.id << " " << k;
      EXPECT_EQ(f->points[k].z, tin.m_pPoint[t.corners[k]].z) << t.id << " " << k;
    }
    // Label text was not among the fields asked for, so the row has no reader behind it.
    EXPECT_EQ(f->labelRow.reader, nullptr);
  }
  EXPECT_EQ(triangles.Next(), nullptr);

  // The box of no size picks out point d alone, and kFeatureLabelText is what makes the source
  // attach a row to it.
  FeatureCursor points = source.Features(kSourcePoint, _FRECT(30, 30, 30, 30), kFeatureGeometry | kFeatureLabelText);
  const FeatureView* p = points.Next();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->id, d);
  ASSERT_EQ(p->pointCount, 1);
  EXPECT_EQ(p->points[0].z, -9.126);
  std::u16string text;
  // The label is the height rounded to two decimals, so -9.126 becomes -9.13, while Number keeps
  // the full value. Code that calculates with heights has to use Number, not the text.
  EXPECT_TRUE(p->labelRow.LabelText(FeatureLabelAsk{}, text, nullptr));
  EXPECT_EQ(text, u"-9.13");
  EXPECT_EQ(p->labelRow.Number(0), -9.126);
  EXPECT_EQ(p->labelRow.Text(0), u"-9.13");
  EXPECT_TRUE(p->labelRow.HasTable());
  // Height is the row's only field, and asking for one past it gives an empty string.
  EXPECT_EQ(p->labelRow.Text(1), u"");
  EXPECT_EQ(points.Next(), nullptr);
  // Asked without kFeatureLabelText, no row.
  FeatureCursor bare = source.Features(kSourcePoint, FeatureBoxEverywhere(), kFeatureGeometry);
  ASSERT_NE(bare.Next(), nullptr);
  // Each Next moves on, so this looks at the second point after the line above took the first. The
  // network has four, so there is one to look at.
  EXPECT_EQ(bare.Next()->labelRow.reader, nullptr);
  // The source was built while the display value was 7; Describe must follow the change to 0 at
  // once.
  tin.SetDisp(0);
  EXPECT_FALSE(source.Describe().shown);
}

// Flat: each corner's height within 1e-10 of the next, allowing for the
// rounding of the stored heights.
TEST(DocumentFeatureSources, FlatMeansEveryCornerWithin1e10OfTheNext) {
  // In the second case the stored doubles differ by about 1.00000008e-10, slightly over the limit,
  // and still count as flat; a bare comparison with 1e-10 would refuse them. In the fourth, a step
  // of 2e-10 is too much even though the first and last heights agree, so each neighbouring pair
  // counts.
  const struct {
    double z0, z1, z2;
    bool flat;
  } cases[] = {
      {10.0, 10.0, 10.0, true}, {10.0, 10.0, 10.0000000001, true}, {10.0, 10.0, 10.001, false},
      {10.0, 10.0 + 2e-10, 10.0, false}, {-5.0, -5.0, -5.0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TinFeatureSource::FlatCorners(_FPOINT(0, 0, c.z0), _FPOINT(1, 0, c.z1), _FPOINT(0, 1, c.z2)), c.flat)
        << c.z0 << " " << c.z1 << " " << c.z2;
}

// A null document is a valid argument for each of these sources, so a caller can build one before
// a document exists and query it without a test of its own.
TEST(DocumentFeatureSources, WithoutADocumentEverythingIsEmpty) {
  const CjShapeFeatureSource cj(nullptr);
  const DkShapeFeatureSource dk(nullptr);
  const QShapeFeatureSource quick(nullptr);
  const EShapeFeatureSource edit(nullptr);
  const TinFeatureSource tin(nullptr);
  const _FRECT all(-1e9, -1e9, 1e9, 1e9);
  for (const FeatureSource* s : std::initializer_list<const FeatureSource*>{&cj, &dk, &quick, &edit, &tin}) {
    // Includes kinds that a given source does not hold, such as arcs asked of a network, since
    // those too must read as empty and not fail.
    for (int kind : {int(kSourceShape), int(kSourceTriangle), int(kSourcePoint), int(KIND_ARC), int(KIND_PNT)}) {
      EXPECT_TRUE(IdsIn(*s, kind, all).empty()) << kind;
      EXPECT_TRUE(IdsShown(*s, kind).empty()) << kind;
      EXPECT_EQ(s->Count(kind, FeatureCount::kStored), 0);
      EXPECT_EQ(s->Count(kind, FeatureCount::kAny), 0);
    }
    EXPECT_FALSE(s->Describe().shown);
    EXPECT_EQ(s->LayerSource(), nullptr);
  }
  // Lookups by ID take a separate path from the cursor, so they need their own check that nothing
  // is read through the null document.
  EXPECT_EQ(cj.Element(1), nullptr);
  EXPECT_EQ(edit.Element(1), nullptr);
  EXPECT_EQ(tin.Frame(), nullptr);
}

namespace {

// What one shape element's feature should carry.
struct ShapeFeatureCase {
  // The rows below fill this struct by position, and many stop early and rely on the defaults
  // further down. A new member belongs at the end, with a default; one put in the middle would
  // shift the values of every longer row.
  const char* name;
  std::function<std::unique_ptr<FeatureSource>()> make;  // a document of the one element, its source
  FeatureShape shape;
  std::vector<_FPOINT> points;  // the feature's points as stored (a drawing layer's rings closed), each
                                // part's first and last for a line of parts
  struct Pen {
    // The kShapePen bits, with the dash number added for a line that is not solid.
    uint32_t style;
    COLORREF colour;
    uint8_t alpha;
    double width;
  };
  // In the order the feature lists them. Empty means that the shape has no outline, which is what
  // a width of 0 gives.
  std::vector<Pen> pens;
  FeaturePenUnit unit;
  // True for a quick shape whose Fix is 0, so that its sizes go with the map scale.
  bool scaled;
  bool filled;
  // These and the fill colour are compared only when filled is true.
  uint8_t pattern = 0, brushMode = 0, brushAlpha = 0;
  COLORREF fill = 0;
  const char16_t* icon = nullptr;
  double iconScale = 1.0;
  // -1 stands for an element that sets no opacity of its own, which sets it apart from 0.
  int iconAlpha = -1;
  int styleKey = -1;  // the style key a quick pattern names (-1: none)
  double arrow = 0;
  bool arrowBoth = false;
  // A text's or a point label's words, size factor, colour and background.
  const char16_t* text = nullptr;
  double textScale = 1.0;
  // 0xFFFFFFFF stands for no background, so it cannot be confused with a colour such as
  // 0x00FFEEDD.
  uint32_t textColour = 0, textBack = 0xFFFFFFFF;
  bool bold = false;
  // A quick text's height, placement and effects; a pattern's or a marker's kind and size.
  double textHeight = 0;
  int textAlign = 0, textEffects = 0;
  FeatureMark mark = FeatureMark::kNone;
  double markSize = 0;
};

// A source that keeps its document alive.
template <class Doc, class Source>
class Owning final : public FeatureSource {
public:
  explicit Owning(std::unique_ptr<Doc> doc) : m_doc(std::move(doc)), m_source(m_doc.get()) {}
  // Features is the only call passed on to the inner source, and it is enough because the test
  // reads these sources through cursors alone.
  FeatureCursor Features(int kind, const _FRECT& box, unsigned fields) const override {
    return m_source.Features(kind, box, fields);
  }

private:
  // Must be declared before m_source. Members are built in this order, so m_doc.get() is already
  // valid when the source is built, and they are destroyed in reverse, so the source goes before
  // the document it points to.
  std::unique_ptr<Doc> m_doc;
  Source m_source;
};

// Takes the element by its own type, so the rows can set its fields directly. As the first element
// of a new set it gets ID 1, which the test expects.
template <class Elm>
std::unique_ptr<FeatureSource> QuickOf(std::unique_ptr<Elm> e) {
  auto set = std::make_unique<KvtQShape>();
  set->AddElmNoUndo(std::move(e));
  return std::make_unique<Owning<KvtQShape, QShapeFeatureSource>>(std::move(set));
}
// Callers name the layer and the source type; the element type comes last so that it can be
// deduced from the argument.
template <class Layer, class Source, class Elm>
std::unique_ptr<FeatureSource> LayerOf(std::unique_ptr<Elm> e) {
  auto layer = std::make_unique<Layer>();
  layer->AddElement(std::move(e));
  return std::make_unique<Owning<Layer, Source>>(std::move(layer));
}

// The bits that every shape pen here carries. A dashed line adds its number to them, as in
// kShapePen | 2.
constexpr uint32_t kShapePen = kPenGeometric | kPenCapSquare | kPenJoinRound;

const std::vector<ShapeFeatureCase>& ShapeFeatureCases() {
  static const std::vector<ShapeFeatureCase> cases = {
      {"quick line with heads",
       [] {
         // Fix 0 gives scaled, Arrow 3 the head size and ArrowFlag 1 heads at both ends. LineType
         // 2 goes into the pen style unchanged.
         auto v = std::make_unique<QShapeV>();
         v->Type = 5, v->Points = {{1, 2}, {3, 4}, {5, 2}}, v->LineType = 2, v->Color = 0x123456, v->Width = 0.5f;
         v->Arrow = 3, v->ArrowFlag = 1, v->Fix = 0;
         return QuickOf(std::move(v));
       },
       FeatureShape::kLine, {{1, 2}, {3, 4}, {5, 2}}, {{kShapePen | 2, 0x123456, 0, 0.5}}, FeaturePenUnit::kMm,
       true, false, 0, 0, 0, 0, nullptr, 1.0, -1, -1, 3, true},
      {"quick fixed area without outline",
       [] {
         // Width 0 gives no pen at all. The opacity is a fraction turned into a byte by cutting
         // off: 0.5 * 255 = 127.5 becomes 127. The ring stays open at three points, whereas the
         // drawing layers close theirs.
         auto v = std::make_unique<QShapeV>();
         v->Type = 4, v->Points = {{0, 0}, {4, 0}, {4, 3}}, v->Width = 0, v->FillType = 1, v->FillColor = 0x00FF00;
         v->Alpha = 0.5f, v->Fix = 1;
         return QuickOf(std::move(v));
       },
       FeatureShape::kArea, {{0, 0}, {4, 0}, {4, 3}}, {}, FeaturePenUnit::kMm, false, true, 1, kBrushModeTransparent,
       127, 0x00FF00},
      {"quick rectangle, solid and outlined",
       [] {
         // A rectangle stays two opposite corners and is not spelled out as a ring. Colour and
         // opacity are not set, so the expected 0xFF0000 and 255 come from the element's defaults.
         auto v = std::make_unique<QShapeV>();
         v->Type = 2, v->Points = {{0, 0}, {4, 3}}, v->Width = 0.3f, v->FillType = 0, v->FillColor = 0x0000FF;
         v->Fix = 0;
         return QuickOf(std::move(v));
       },
       FeatureShape::kRect, {{0, 0}, {4, 3}}, {{kShapePen, 0xFF0000, 0, 0.3f}}, FeaturePenUnit::kMm, true, true, 0,
       kBrushModeNone, 255, 0x0000FF},
      {"quick pattern point of its own size",
       [] {
         // No size is set, so markSize is 0: the pattern is to be drawn at the size its style has.
         auto pat = std::make_unique<QShapePat>();
         pat->Type = 1, pat->Pos = _FPOINT(7, 8), pat->RenderID = 42;
         return QuickOf(std::move(pat));
       },
       FeatureShape::kNone, {{7, 8}}, {}, FeaturePenUnit::kMm, false, false, 0, 0, 0, 0, nullptr, 1.0, -1, 42, 0,
       false, nullptr, 1.0, 0, 0xFFFFFFFF, false, 0, 0, 0, FeatureMark::kPattern, 0},
      {"quick pattern point sized, kept on the map",
       [] {
         // RenderID 0 is a real key: the feature must say that a style is given, so only a
         // negative key can mean none.
         auto pat = std::make_unique<QShapePat>();
         pat->Type = 1, pat->Pos = _FPOINT(-179.5, 89.9), pat->RenderID = 0, pat->Size = 4.5, pat->Fix = 0;
         return QuickOf(std::move(pat));
       },
       FeatureShape::kNone, {{-179.5, 89.9}}, {}, FeaturePenUnit::kMm, true, false, 0, 0, 0, 0, nullptr, 1.0, -1, 0,
       0, false, nullptr, 1.0, 0, 0xFFFFFFFF, false, 0, 0, 0, FeatureMark::kPattern, 4.5},
      {"quick text centred with outline and shadow on a background",
       [] {
         // Align and BkMode pass through as they are: 1 | 8 arrives as 9, and 3 holds both
         // effects.
         auto t = std::make_unique<QShapeT>();
         t->Type = 1, t->Pos = _FPOINT(2, 3), t->Text = u"Harbour\nGate", t->Height = 3.5f, t->Color = 0x00AA11;
         t->ColorBk = 0x00FFEEDD, t->BkMode = 3, t->Align = 1 | 8, t->Fix = 0;
         return QuickOf(std::move(t));
       },
       FeatureShape::kText, {{2, 3}}, {}, FeaturePenUnit::kMm, true, false, 0, 0, 0, 0, nullptr, 1.0, -1, -1, 0,
       false, u"Harbour\nGate", 1.0, 0x00AA11, 0x00FFEEDD, false, 3.5, 1 | 8, 3},
      {"quick fixed text without background",
       [] {
         auto t = std::make_unique<QShapeT>();
         t->Type = 1, t->Pos = _FPOINT(0, 0), t->Text = u"x", t->Height = 5, t->Color = 0xFF;
         return QuickOf(std::move(t));
       },
       FeatureShape::kText, {{0, 0}}, {}, FeaturePenUnit::kMm, false, false, 0, 0, 0, 0, nullptr, 1.0, -1, -1, 0,
       false, u"x", 1.0, 0xFF, 0xFFFFFFFF, false, 5, 0, 0},
      {"quick filled diamond marker",
       [] {
         // The top byte of the colour is dropped, so 0x12345678 becomes 0x345678 for both outline
         // and fill. The outline is 0.3 wide whatever the marker's size.
         auto m = std::make_unique<QShapeS>();
         m->Type = 13, m->Pos = _FPOINT(9, 9), m->Size = 2.7f, m->Color = 0x12345678, m->Fix = 0;
         return QuickOf(std::move(m));
       },
       FeatureShape::kNone, {{9, 9}}, {{kShapePen, 0x345678, 0, 0.3}}, FeaturePenUnit::kMm, true, true, 0,
       kBrushModeNone, 255, 0x345678, nullptr, 1.0, -1, -1, 0, false, nullptr, 1.0, 0, 0xFFFFFFFF, false, 0, 0, 0,
       FeatureMark::kDiamond, 2.7f},
      {"quick open circle marker",
       [] {
         // Open leaves out the fill but keeps the outline, in the same colour and width a filled
         // marker would have.
         auto m = std::make_unique<QShapeS>();
         m->Type = 12, m->Pos = _FPOINT(1, 1), m->Size = 5, m->Color = 0xFF0000, m->Open = 1;
         return QuickOf(std::move(m));
       },
       FeatureShape::kNone, {{1, 1}}, {{kShapePen, 0xFF0000, 0, 0.3}}, FeaturePenUnit::kMm, false, false, 0, 0, 0,
       0, nullptr, 1.0, -1, -1, 0, false, nullptr, 1.0, 0, 0xFFFFFFFF, false, 0, 0, 0, FeatureMark::kCircle, 5},
      {"quick marker of a kind not drawn",
       [] {
         // A type without a mark still gives a feature with its ID and position; it just has no
         // mark, pen or fill. The cursor must not skip it.
         auto m = std::make_unique<QShapeS>();
         m->Type = 19, m->Pos = _FPOINT(1, 1);
         return QuickOf(std::move(m));
       },
       FeatureShape::kNone, {{1, 1}}, {}, FeaturePenUnit::kMm, false, false},
      {"CJ dashed line",
       [] {
         // Here the dash numbers differ from the quick shapes' by one: style 1 becomes pen number
         // 2. The colour holds its opacity in the top byte, so 0x80112233 splits into 0x80 and
         // 0x112233.
         auto l = std::make_unique<CJShape::CJLine>();
         l->m_pts = {{1, 1}, {2, 2}}, l->m_nLineStyle = 1, l->m_fWidth = 2.5, l->m_crLine = 0x80112233;
         return LayerOf<CJShape, CjShapeFeatureSource>(std::move(l));
       },
       FeatureShape::kLine, {{1, 1}, {2, 2}}, {{kShapePen | 2, 0x112233, 0x80, 2.5}}, FeaturePenUnit::kPixels96,
       false, false},
      {"CJ hatched polygon without outline",
       [] {
         // The fill style is translated too, 3 becoming pattern 5. The ring gets its first point
         // again at the end, so three points become four.
         auto p = std::make_unique<CJShape::CJPolygon>();
         p->m_pts = {{0, 0}, {2, 0}, {2, 2}}, p->m_fWidth = 0, p->m_nFillStyle = 3, p->m_crFill = 0x40AABBCC;
         return LayerOf<CJShape, CjShapeFeatureSource>(std::move(p));
       },
       FeatureShape::kArea, {{0, 0}, {2, 0}, {2, 2}, {0, 0}}, {}, FeaturePenUnit::kPixels96, false, true, 5,
       kBrushModeTransparent, 0x40, 0xAABBCC},
      {"CJ icon point",
       [] {
         auto p = std::make_unique<CJShape::CJPoint>();
         p->m_pt = _FPOINT(3, 4), p->m_strIcon = u"pin.bmp", p->m_fIconScale = 1.5;
         return LayerOf<CJShape, CjShapeFeatureSource>(std::move(p));
       },
       FeatureShape::kPoint, {{3, 4}}, {}, FeaturePenUnit::kPixels96, false, false, 0, 0, 0, 0, u"pin.bmp", 1.5},
      {"CJ bold text on a background",
       [] {
         // Unlike pen and fill colours, a text colour is passed on whole, with its opacity still
         // in the top byte.
         auto x = std::make_unique<CJShape::CJText>();
         x->m_pt = _FPOINT(5, 6), x->m_strName = u"Port", x->m_fTextScale = 2, x->m_crText = 0xB2112233;
         x->m_crTextBack = 0x00445566, x->m_nTextFlags = 1;
         return LayerOf<CJShape, CjShapeFeatureSource>(std::move(x));
       },
       FeatureShape::kText, {{5, 6}}, {}, FeaturePenUnit::kPixels96, false, false, 0, 0, 0, 0, nullptr, 1.0, -1, -1,
       0, false, u"Port", 2, 0xB2112233, 0x00445566, true},
      {"DK line of two parts with a border",
       [] {
         // The border pen comes first and the line's own pen second. With several parts the row
         // lists each part's two ends, so the middle point (6, 5) of the second part does not
         // appear.
         auto m = std::make_unique<DKShape::DKMLine>();
         m->m_parts = {{{0, 0}, {1, 1}}, {{5, 5}, {6, 5}, {7, 7}}};
         m->m_fWidth = 4, m->m_crLine = 0x7F0000FF, m->m_fWidthB = 6, m->m_crLineB = 0xFF101010;
         return LayerOf<DKShape, DkShapeFeatureSource>(std::move(m));
       },
       FeatureShape::kLine, {{0, 0}, {1, 1}, {5, 5}, {7, 7}},
       {{kShapePen, 0x101010, 0xFF, 6}, {kShapePen, 0x0000FF, 0x7F, 4}}, FeaturePenUnit::kDevicePixels, false, false},
      {"DK polygon",
       [] {
         // These polygons have no fill style: the pattern is 0, yet the brush mode is the
         // transparent one, because the opacity (0x33) comes from the colour. A solid quick shape
         // has kBrushModeNone instead.
         auto p = std::make_unique<DKShape::DKPolygon>();
         p->m_pts = {{0, 0}, {1, 0}, {1, 1}}, p->m_fWidth = 2, p->m_crLine = 0x7F0000FF, p->m_crFill = 0x3300FF00;
         return LayerOf<DKShape, DkShapeFeatureSource>(std::move(p));
       },
       FeatureShape::kArea, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {{kShapePen, 0x0000FF, 0x7F, 2}},
       FeaturePenUnit::kDevicePixels, false, true, 0, kBrushModeTransparent, 0x33, 0x00FF00},
      {"DK icon point, its opacity a byte",
       [] {
         // Only the low byte of the opacity counts: 0x180 becomes 0x80. The name travels with the
         // point as its label, so the shape stays kPoint although there is text.
         auto p = std::make_unique<DKShape::DKPoint>();
         p->m_pt = _FPOINT(139.7, 35.6), p->m_strIcon = u"http://example.com/a.png", p->m_nIconAlpha = 0x180;
         p->m_strName = u"Shrine", p->m_fLabelScale = 1.25, p->m_crLabel = 0xDD00AA00;
         return LayerOf<DKShape, DkShapeFeatureSource>(std::move(p));
       },
       FeatureShape::kPoint, {{139.7, 35.6}}, {}, FeaturePenUnit::kDevicePixels, false, false, 0, 0, 0, 0,
       u"http://example.com/a.png", 1.0, 0x80, -1, 0, false, u"Shrine", 1.25, 0xDD00AA00},
  };
  return cases;
}

}  // namespace

TEST(DocumentFeatureSources, ShapeElementsAreUniformFeaturesWithTheirOwnStyle) {
  for (const ShapeFeatureCase& c : ShapeFeatureCases()) {
    SCOPED_TRACE(c.name);
    // The row's maker is called here, so each row gets a new document, and source keeps it alive
    // for both cursors below.
    const std::unique_ptr<FeatureSource> source = c.make();
    FeatureCursor cursor =
        source->Features(kSourceShape, FeatureBoxEverywhere(), kFeatureGeometry | kFeatureShapeStyle);
    const FeatureView* f = cursor.Next();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->id, 1);
    ASSERT_NE(f->shape, nullptr);
    const FeatureShapeStyle& s = *f->shape;
    EXPECT_EQ(s.shape, c.shape);
    // The points: the feature's own, or each part's ends.
    std::vector<_FPOINT> points;
    // A line of several parts gives its points through parts and leaves the feature's own points
    // null, so a reader has to look at parts first.
    if (s.parts) {
      for (int k = 0; k < s.partCount; ++k) points.push_back(s.parts[k].front()), points.push_back(s.parts[k].back());
      EXPECT_EQ(f->points, nullptr);
    } else {
      points.assign(f->points, f->points + f->pointCount);
    }
    // The sizes must agree before the loop below, which indexes both lists by the same counter.
    ASSERT_EQ(points.size(), c.points.size());
    for (size_t i = 0; i < points.size(); ++i)
      EXPECT_TRUE(points[i].x == c.points[i].x && points[i].y == c.points[i].y) << i;
    ASSERT_EQ(s.penCount, static_cast<int>(c.pens.size()));
    for (int i = 0; i < s.penCount; ++i) {
      EXPECT_EQ(s.pens[i].Style, c.pens[i].style) << i;
      EXPECT_EQ(s.pens[i].Color, c.pens[i].colour) << i;
      EXPECT_EQ(s.pens[i].Alpha, c.pens[i].alpha) << i;
      // Equal to within a few last digits of a double, so a row must repeat the precision of the
      // field it comes from. 0.3f widened to double is about 1.2e-8 away from 0.3, which is why
      // the rectangle's row says 0.3f and the markers' rows 0.3.
      EXPECT_DOUBLE_EQ(s.widths[i], c.pens[i].width) << i;
    }
    EXPECT_EQ(s.unit, c.unit);
    EXPECT_EQ(s.scaled, c.scaled);
    EXPECT_EQ(s.filled, c.filled);
    if (c.filled) {
      EXPECT_EQ(s.brush.Pattern, c.pattern);
      EXPECT_EQ(s.brush.Mode, c.brushMode);
      EXPECT_EQ(s.brush.Alpha, c.brushAlpha);
      EXPECT_EQ(s.brush.Color, c.fill);
    }
    if (c.icon) {
      ASSERT_NE(s.icon, nullptr);
      EXPECT_EQ(*s.icon, c.icon);
      EXPECT_DOUBLE_EQ(s.iconScale, c.iconScale);
      EXPECT_EQ(s.iconAlpha, c.iconAlpha);
    } else {
      EXPECT_EQ(s.icon, nullptr);
    }
    // Checked for all rows: a shape that names no style must say so, and its key is then not
    // looked at.
    EXPECT_EQ(f->style.given, c.styleKey >= 0);
    if (c.styleKey >= 0) EXPECT_EQ(f->style.key, c.styleKey);
    EXPECT_DOUBLE_EQ(s.arrow, c.arrow);
    EXPECT_EQ(s.arrowBoth, c.arrowBoth);
    if (c.text) {
      ASSERT_NE(s.text, nullptr);
      EXPECT_EQ(*s.text, c.text);
      EXPECT_DOUBLE_EQ(s.textScale, c.textScale);
      EXPECT_EQ(s.textColour, c.textColour);
      EXPECT_EQ(s.textBack, c.textBack);
      EXPECT_EQ(s.bold, c.bold);
    } else {
      EXPECT_EQ(s.text, nullptr);
    }
    // Checked outside the text branch, so a shape that is no quick text must leave these at 0.
    EXPECT_DOUBLE_EQ(s.textHeight, c.textHeight);
    EXPECT_EQ(s.textAlign, c.textAlign);
    EXPECT_EQ(s.textEffects, c.textEffects);
    EXPECT_EQ(s.mark, c.mark);
    EXPECT_DOUBLE_EQ(s.markSize, c.markSize);
    EXPECT_EQ(cursor.Next(), nullptr);
    // Without the fields asked for, the feature is the ID and the box alone.
    FeatureCursor plain = source->Features(kSourceShape, FeatureBoxEverywhere(), kFeatureIds);
    const FeatureView* bare = plain.Next();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->shape, nullptr);
    EXPECT_EQ(bare->points, nullptr);
  }
}

namespace {

// What one editing shape's feature should carry: the entries of the
// document's render parameters its packs name, at the packs' colours.
struct EditingFeatureCase {
  // Members here have no defaults, so each row writes all of them; {} for an array gives two
  // zeros.
  const char* name;
  std::function<std::unique_ptr<KvtEShapeElm>()> make;
  FeatureShape shape;
  std::vector<_FPOINT> points;
  int pens;  // 0 or 1: the pen entry, in the pack's colour, opaque
  // Kept apart from the count: a line whose pack finds no entry is still kStroke with no pen,
  // while areas, points and texts are kShape.
  FeaturePenKind penKind;
  int penKey;  // the entry's render key (its Range0)
  COLORREF colour;
  double width;
  bool scaled;
  // Start first, then end, as in headSizes.
  int heads[2];
  double headSizes[2];
  // True for the areas and the ellipse, even for the area with neither pen nor brush, and false
  // for lines, points and texts.
  bool accumulated;
  bool filled;
  uint8_t pattern;
  COLORREF fill, fillBack;
  uint8_t fillAlpha, fillBackAlpha;
  int symbolKey;  // the point pattern's render key (-1: none)
  double symbolSize, symbolAngle;
  const char16_t* text;
};

// The style table: pens 1 plain, 2 laying a vector tile, 3 aurora, 4 a line
// symbol, 5 null; brushes 1 solid, 2 cross-hatched; point pattern 6.
std::unique_ptr<RenderParams> EditingStyles() {
  // Each special pen differs from pen 1 in one respect, so a row that gets the wrong entry shows
  // it in the pen kind or in the key.
  auto rp = std::make_unique<RenderParams>();
  rp->SetTitle(u"EShape");
  VSymbolBuilder tile(_FRECT(0, -1, 4, 1), 0);
  _VPATBRUSH green{};
  green.Color = 0x00C000;
  green.Alpha = 255;
  // The ring repeats its first point, hence five points for four corners.
  const _FPOINT square[] = {{0, -1, 0}, {4, -1, 0}, {4, 1, 0}, {0, 1, 0}, {0, -1, 0}};
  tile.AddPolygon(green, square, 5);
  // Range0 and Range1 are equal, so each entry answers to a single key, and the test can tell from
  // Range0 which entry a feature got.
  for (int key = 1; key <= 5; ++key) {
    _ARCPEN pen;
    pen.Range0 = pen.Range1 = key;
    pen.Width = 0.3f;
    if (key == 2) {
      pen.VSymbol = StyleBlock::FromBytes(tile.Bytes().data(), tile.Bytes().size());
      pen.VSymbolSize = static_cast<int32_t>(tile.Bytes().size());
      pen.VpatFlags = kVpatAttached;
    }
    // Colour and opacity are deliberately unlike the opaque white the test expects, so a feature
    // that kept the entry's second colour would fail.
    if (key == 3) pen.Style = kPenAurora, pen.Color2 = 0x00FF00, pen.Alpha2 = 40;
    if (key == 4) pen.Line2D = 7;
    // An area naming this pen must end up with no pen, the same as if the key had found nothing.
    if (key == 5) pen.Style = kPenNull;
    rp->AddArcPens(&pen, 1, 1);
  }
  for (int key = 1; key <= 2; ++key) {
    _POLBRUSH brush;
    brush.Range0 = brush.Range1 = key;
    brush.Pattern = key == 2 ? 3 : 0;
    rp->AddPolBrushes(&brush, 1, 1);
  }
  _PNTPAT icon;
  icon.Range0 = icon.Range1 = 6;
  rp->AddPntPats(&icon, 1, 1);
  return rp;
}

// The type matters only in choosing between an arrow line and a plain one. The pack's type field
// holds the render key, with -1 for a line that takes its layer's pack, and fix 0 makes the
// feature scaled.
std::unique_ptr<KvtEShapeElm> EsLineOf(int type, int penKey, uint32_t colour, float width, int fix) {
  auto l = std::make_unique<KvtEShapeElmLine>(1, type == kEShapeArrowLine);
  l->m_Points = {{1, 2, 0}, {5, 6, 0}, {9, 2, 0}};
  l->m_Line.type = penKey;
  l->m_Line.col = colour;
  l->m_Line.width = width;
  l->m_Line.fix = static_cast<uint8_t>(fix);
  return l;
}

// The points are already a closed ring, so they come back as they are. Each fill colour carries
// its opacity in the top byte: 0x80123456 gives colour 0x123456 at 0x80, and the second colour
// gives 0xFFFFFF at 0x40.
std::unique_ptr<KvtEShapeElm> EsAreaOf(int penKey, int brushKey) {
  auto a = std::make_unique<KvtEShapeElmArea>(1);
  a->m_Points = {{0, 0, 0}, {8, 0, 0}, {8, 6, 0}, {0, 0, 0}};
  a->m_Line.type = penKey;
  a->m_Line.col = 0xFF0000FFu;
  a->m_Line.width = 0.7f;
  a->m_Line.fix = 1;
  a->m_Fill.type = brushKey;
  a->m_Fill.col = 0x80123456u;
  a->m_Fill.col2 = 0x40FFFFFFu;
  return a;
}

const std::vector<EditingFeatureCase>& EditingFeatureCases() {
  // These can be ordinary locals although cases is static: each row copies the vector it is given,
  // and the lambdas do not refer to them.
  const std::vector<_FPOINT> line = {{1, 2}, {5, 6}, {9, 2}}, ring = {{0, 0}, {8, 0}, {8, 6}, {0, 0}};
  static const std::vector<EditingFeatureCase> cases = {
      {"line with a pattern pen", [] { return EsLineOf(kEShapePolyline, 2, 0xFF102030u, 0.5f, 1); },
       FeatureShape::kLine, line, 1, FeaturePenKind::kPattern, 2, 0x102030, 0.5, false, {}, {}, false, false, 0, 0,
       0, 0, 0, -1, 0, 0, nullptr},
      {"aurora line kept to the map", [] { return EsLineOf(kEShapePolyline, 3, 0xFF0000FFu, 2.0f, 0); },
       FeatureShape::kLine, line, 1, FeaturePenKind::kAurora, 3, 0x0000FF, 2.0, true, {}, {}, false, false, 0, 0, 0,
       0, 0, -1, 0, 0, nullptr},
      {"line of a line symbol", [] { return EsLineOf(kEShapePolyline, 4, 0xFF00FF00u, 0.2f, 1); },
       FeatureShape::kLine, line, 1, FeaturePenKind::kSymbol, 4, 0x00FF00, 0.2, false, {}, {}, false, false, 0, 0, 0,
       0, 0, -1, 0, 0, nullptr},
      {"arrow line with its heads",
       [] {
         // The cast holds because EsLineOf makes a KvtEShapeElmLine for every type. arrowS and
         // arrowSS are the start's head and size, arrowE and arrowES the end's.
         auto l = EsLineOf(kEShapeArrowLine, 1, 0xFFABCDEFu, 0.4f, 1);
         auto& pack = static_cast<KvtEShapeElmLine&>(*l).m_Line;
         pack.arrowS = 3, pack.arrowE = 1, pack.arrowSS = 2.5f, pack.arrowES = 4.0f;
         return l;
       },
       FeatureShape::kLine, line, 1, FeaturePenKind::kStroke, 1, 0xABCDEF, 0.4, false, {3, 1}, {2.5, 4.0}, false,
       false, 0, 0, 0, 0, 0, -1, 0, 0, nullptr},
      {"line of the layer's pack, no entry", [] { return EsLineOf(kEShapePolyline, -1, 0, 1.0f, 0); },
       FeatureShape::kLine, line, 0, FeaturePenKind::kStroke, 0, 0, 0, true, {}, {}, false, false, 0, 0, 0, 0, 0, -1,
       0, 0, nullptr},
      {"hatched area", [] { return EsAreaOf(1, 2); }, FeatureShape::kArea, ring, 1, FeaturePenKind::kShape, 1,
       0x0000FF, 0.7, false, {}, {}, true, true, 3, 0x123456, 0xFFFFFF, 0x80, 0x40, -1, 0, 0, nullptr},
      {"area of a null pen and a missing brush", [] { return EsAreaOf(5, 9); }, FeatureShape::kArea, ring, 0,
       FeaturePenKind::kShape, 0, 0, 0, false, {}, {}, true, false, 0, 0, 0, 0, 0, -1, 0, 0, nullptr},
      {"ellipse",
       [] {
         // The feature carries these four defining points and not a traced outline. Recalculate
         // comes after they are set, since it has to work from them.
         auto e = std::make_unique<KvtEShapeEllipse>(1);
         e->m_P[0] = {10, 10, 0}, e->m_P[1] = {14, 10, 0}, e->m_P[2] = {10, 12, 0}, e->m_P[3] = {14, 10, 0};
         e->m_Line.type = 1, e->m_Line.col = 0xFF00FF00u, e->m_Line.width = 0.3f, e->m_Line.fix = 1;
         e->m_Fill.type = 1, e->m_Fill.col = 0xFF0000FFu, e->m_Fill.col2 = 0xFFFFFFFFu;
         e->Recalculate();
         return e;
       },
       FeatureShape::kEllipse, {{10, 10}, {14, 10}, {10, 12}, {14, 10}}, 1, FeaturePenKind::kShape, 1, 0x00FF00, 0.3,
       false, {}, {}, true, true, 0, 0x0000FF, 0xFFFFFF, 0xFF, 0xFF, -1, 0, 0, nullptr},
      {"icon point",
       [] {
         // The symbol number is a render key, here that of the one point pattern in the table.
         // Size and angle come from this pack, not from the entry.
         auto p = std::make_unique<KvtEShapePoint>(1);
         p->pos = {3, 4, 0};
         p->m_Pack.bylayer = 0, p->m_Pack.symbol = 6, p->m_Pack.size = 3.5f, p->m_Pack.angle = 30, p->m_Pack.fix = 0;
         return p;
       },
       FeatureShape::kPoint, {{3, 4}}, 0, FeaturePenKind::kShape, 0, 0, 0, true, {}, {}, false, false, 0, 0, 0, 0, 0,
       6, 3.5, 30, nullptr},
      {"text",
       [] {
         auto t = std::make_unique<KvtEShapeText>(1);
         t->pos = {7, 8, 0};
         t->string = u"Edit";
         return t;
       },
       FeatureShape::kText, {{7, 8}}, 0, FeaturePenKind::kShape, 0, 0, 0, false, {}, {}, false, false, 0, 0, 0, 0, 0,
       -1, 0, 0, u"Edit"},
  };
  return cases;
}

}  // namespace

TEST(DocumentFeatureSources, EditingShapesCarryTheEntriesOfTheirRenderParameters) {
  for (const EditingFeatureCase& c : EditingFeatureCases()) {
    SCOPED_TRACE(c.name);
    // A new project for each row, declared before the source and cursor so that it outlives them.
    // The element is then alone in its document and the first feature must be it.
    KvtMgr project;
    // release() hands the table over to the project. The document then looks up the packs' keys in
    // it, so the table has to be there before anything is read.
    ASSERT_EQ(project.AddRenderParams(EditingStyles().release()), 1);
    KvtEShape& doc = *project.GetEShape();
    EShapeLayer& layer = *doc.GetLayerAt(0);
    layer.refscale = 2500;
    // The element's key of -1 leads here, and -5 matches no entry, so that row ends with no pen.
    // Without this line the layer's own setting would decide the result.
    layer.line.type = -5;  // no entry
    doc.AddElm(c.make());
    const EShapeFeatureSource source(&doc);
    FeatureCursor cursor = source.Features(kSourceShape, FeatureBoxEverywhere(), kFeatureGeometry | kFeatureShapeStyle);
    const FeatureView* f = cursor.Next();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->shape, nullptr);
    const FeatureShapeStyle& s = *f->shape;
    EXPECT_EQ(s.shape, c.shape);
    ASSERT_EQ(f->pointCount, static_cast<int>(c.points.size()));
    for (size_t i = 0; i < c.points.size(); ++i)
      EXPECT_TRUE(f->points[i].x == c.points[i].x && f->points[i].y == c.points[i].y) << i;
    ASSERT_EQ(s.penCount, c.pens);
    EXPECT_EQ(s.penKind, c.penKind);
    if (c.pens) {
      // Range0 proves which entry was found, while the colour and width next to it must be the
      // pack's, laid over that entry.
      EXPECT_EQ(s.pens[0].Range0, c.penKey);
      EXPECT_EQ(s.pens[0].Color, c.colour);
      EXPECT_EQ(s.pens[0].Alpha, 255);
      // The packs hold floats, so 0.7f is not quite 0.7; the tolerance of 1e-6 covers the
      // difference.
      EXPECT_NEAR(s.widths[0], c.width, 1e-6);
      EXPECT_EQ(s.unit, FeaturePenUnit::kMm);
      // The entry's own kind stays with it; an aurora line shades to opaque white.
      EXPECT_EQ(s.pens[0].VSymbolSize > 0, c.penKey == 2);
      EXPECT_EQ(s.pens[0].Line2D, c.penKey == 4 ? 7 : 0);
      if (c.penKind == FeaturePenKind::kAurora) EXPECT_TRUE(s.pens[0].Color2 == 0xFFFFFF && s.pens[0].Alpha2 == 255);
    }
    EXPECT_EQ(s.scaled, c.scaled);
    // Compared only for scaled shapes, as the layer's reference scale has a use just there.
    if (c.scaled) EXPECT_DOUBLE_EQ(s.refScale, 2500);
    EXPECT_EQ(s.heads[0], c.heads[0]);
    EXPECT_EQ(s.heads[1], c.heads[1]);
    EXPECT_NEAR(s.headSizes[0], c.headSizes[0], 1e-6);
    EXPECT_NEAR(s.headSizes[1], c.headSizes[1], 1e-6);
    EXPECT_EQ(s.accumulated, c.accumulated);
    EXPECT_EQ(s.filled, c.filled);
    // Brush key 9 finds no entry, and the area must then be unfilled, not filled with a default
    // brush.
    if (c.filled) {
      EXPECT_EQ(s.brush.Pattern, c.pattern);
      EXPECT_EQ(s.brush.Color, c.fill);
      EXPECT_EQ(s.brush.ColorTP, c.fillBack);
      EXPECT_EQ(s.brush.Alpha, c.fillAlpha);
      EXPECT_EQ(s.brush.Alpha2, c.fillBackAlpha);
    }
    // The feature points at the entry itself, with size and angle beside it, so one entry can
    // serve points of different sizes.
    if (c.symbolKey >= 0) {
      ASSERT_NE(s.symbol, nullptr);
      EXPECT_EQ(s.symbol->Range0, c.symbolKey);
      EXPECT_NEAR(s.symbolSize, c.symbolSize, 1e-6);
      EXPECT_NEAR(s.symbolAngle, c.symbolAngle, 1e-6);
    } else {
      EXPECT_EQ(s.symbol, nullptr);
    }
    if (c.text) {
      ASSERT_NE(s.text, nullptr);
      EXPECT_EQ(*s.text, c.text);
    } else {
      EXPECT_EQ(s.text, nullptr);
    }
    EXPECT_EQ(cursor.Next(), nullptr);
  }
}
