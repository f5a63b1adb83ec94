// Batch edits: reversing, joins at nodes of any degree, splitting at every
// vertex, and arc generalisation judged by GEOS (its Douglas-Peucker
// simplification, Hausdorff distances and lengths).
#include "layer/edit/BatchEdits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBounds.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerGeosKit.h"
#include "layer/SplineFitMap.h"

namespace {

// Returns a copy of the signed arc list, or an empty list for a deleted node, so a check made
// after an edit never reads through a null node.
std::vector<int> NodeList(const KvtLayer& layer, int n) {
  const _NODE* node = layer.GetNode(n);
  return node ? std::vector<int>(node->A, node->A + node->nA) : std::vector<int>{};
}

// Copies the vertices out, so the result can still be compared after later edits change or delete
// the arc.
std::vector<_FPOINT> Vertices(const KvtLayer& layer, int arc) {
  const _ARC* a = layer.GetArc(arc);
  return a ? std::vector<_FPOINT>(a->AP, a->AP + a->nAP) : std::vector<_FPOINT>{};
}

// A wiggly line of n vertices along x.
std::vector<_FPOINT> Wiggle(int n, unsigned seed) {
  // A fixed seed gives the same line on every run. The noise of at most 0.2 on a sine of height 3
  // gives the simplification small bends to remove while the large waves remain.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dy(-1.0, 1.0);
  std::vector<_FPOINT> v;
  for (int i = 0; i < n; ++i) v.emplace_back(i * 0.5, std::sin(i * 0.3) * 3 + dy(rng) * 0.2);
  return v;
}

std::vector<_FPOINT> GeosPoints(LayerGeosKit& g, const GEOSGeometry* line) {
  // The coordinate sequence belongs to the geometry and must not be freed here. The points are
  // copied, so the result outlives the geometry. Just x and y are read.
  const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(g.h, line);
  unsigned n = 0;
  GEOSCoordSeq_getSize_r(g.h, s, &n);
  std::vector<_FPOINT> out;
  for (unsigned k = 0; k < n; ++k) {
    double x = 0, y = 0;
    GEOSCoordSeq_getX_r(g.h, s, k, &x);
    GEOSCoordSeq_getY_r(g.h, s, k, &y);
    out.emplace_back(x, y);
  }
  return out;
}

}  // namespace

TEST(LayerBatchEdits, ReversingAClosedArcKeepsOnePlusAndOneMinusEntry) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc(SquareRing(0, 0, 10));
  const int p = b.Pol({a});
  const _ARC* arc = layer.GetArc(a);
  const int node = arc->N1;
  ASSERT_EQ(node, arc->N2);
  // Taken by value, because the reversal rewrites the arc's vertices. The first and last vertex of
  // a closed arc coincide and would look the same either way, so the second one is used: it must
  // end up next to last.
  const _FPOINT second = arc->AP[1];
  const int ra = arc->RA, la = arc->LA;
  ASSERT_EQ(ReverseArc(layer, a), 1);
  std::vector<int> list = NodeList(layer, node);
  ASSERT_EQ(list.size(), 2u);
  // A sum of 0 means one plus and one minus entry for the same arc, in either order. Changing
  // signs one by one without care could leave two equal entries.
  EXPECT_EQ(list[0] + list[1], 0);
  EXPECT_EQ(std::abs(list[0]), a);
  const _ARC* r = layer.GetArc(a);
  EXPECT_EQ(r->AP[r->nAP - 2].x, second.x);
  EXPECT_EQ(r->AP[r->nAP - 2].y, second.y);
  EXPECT_EQ(r->RA, la);
  EXPECT_EQ(r->LA, ra);
  // The polygon must still be traversed the same way round, so its entry for the turned arc
  // changes sign, just as the two side numbers change places.
  EXPECT_EQ(layer.GetPol(p)->PBA[0], -a);
  EXPECT_EQ(ReverseArc(layer, 99), 0);
  // An open arc: its nodes swap and their lists follow.
  const int o = b.Arc({{20, 0}, {30, 0}});
  const int n1 = layer.GetArc(o)->N1, n2 = layer.GetArc(o)->N2;
  layer.GetArc(o)->Flag |= ELEM_SELECTED;
  HxArray<int> reversed;
  // The closed arc is not selected, so the count is 1 for the open arc alone.
  EXPECT_EQ(ReverseSelectedArcs(layer, &reversed), 1);
  EXPECT_EQ(layer.GetArc(o)->N1, n2);
  // The arc now ends where it used to start, so this node's entry turns from plus to minus.
  EXPECT_EQ(NodeList(layer, n1), std::vector<int>{-o});
  EXPECT_EQ(NodeList(layer, n2), std::vector<int>{o});
}

TEST(LayerBatchEdits, SplitAtAllVerticesOfFiveMakesThree) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}});
  KvtDb* nodes = layer.GetDb(KIND_NODE);
  nodes->AddFieldNamed(kFtInteger, u"v", 0, 16);
  const int v = nodes->FindField(u"v");
  // The value is set at the start node alone. Any inner node that shows 42 later must have
  // received a copy of that record when it was made.
  nodes->SetInt(v, layer.GetArc(a)->N1, 42);
  // Of the five vertices, three are inner ones. Each gives a split, so one arc becomes four with
  // two vertices each, and the old number stays with the first piece, from x 0 to 1.
  EXPECT_EQ(SplitArcAtAllVertices(layer, 1, a), 3);
  EXPECT_EQ(layer.CountArcs(), 4);
  const std::vector<_FPOINT> kept = Vertices(layer, a);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].x, 1.0);
  // Nodes with two arcs are the ones made by the splits; the outer ends have one. The null check
  // skips table places without a live node.
  for (int n = 1; n <= layer.GetTableCount(KIND_NODE); ++n)
    if (layer.GetNode(n) && layer.GetNode(n)->nA == 2) EXPECT_EQ(nodes->GetInt(v, n), 42) << n;
  // Over the whole layer: a 3-vertex arc splits once, the split pieces no more.
  b.Arc({{0, 10}, {1, 11}, {2, 10}});
  EXPECT_EQ(SplitArcsAtAllVertices(layer, 0, 0, nullptr), 1);
}

TEST(LayerBatchEdits, RecordsDifferOnTheListedFieldsOnly) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // The first arcs of an empty layer get the numbers 1 and 2, which the record calls below use
  // directly.
  b.Arc({{0, 0}, {1, 0}});
  b.Arc({{1, 0}, {2, 0}});
  KvtDb* t = layer.GetDb(KIND_ARC);
  t->AddFieldNamed(kFtString, u"Road", 0, 16);
  t->AddFieldNamed(kFtInteger, u"Lanes", 0, 16);
  const int road = t->FindField(u"Road"), lanes = t->FindField(u"Lanes");
  t->SetText(road, 1, u"A1");
  t->SetText(road, 2, u"A1");
  t->SetInt(lanes, 1, 2);
  t->SetInt(lanes, 2, 4);
  // The result is 0 when the listed fields agree and 1 when at least one differs. Road is "A1" in
  // both, while Lanes is 2 against 4, so adding Lanes to the list changes the answer. With an
  // empty list nothing is compared and the records count as equal.
  EXPECT_EQ(t->RecordsDifferOn(1, 2, {road}), 0);
  EXPECT_EQ(t->RecordsDifferOn(1, 2, {road, lanes}), 1);
  EXPECT_EQ(t->RecordsDifferOn(1, 2, {}), 0);
}

TEST(LayerBatchEdits, JoinsAtNodesOfAnyDegreeByMatchingAttributes) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // Three arcs meet at (1, 0): 1 and 3 carry "A", 2 carries "B".
  const int a1 = b.Arc({{0, 0}, {1, 0}});
  const int a2 = b.Arc({{1, 0}, {1, 1}});
  const int a3 = b.Arc({{1, 0}, {2, 0}});
  KvtDb* t = layer.GetDb(KIND_ARC);
  t->AddFieldNamed(kFtString, u"Road", 0, 16);
  const int road = t->FindField(u"Road");
  t->SetText(road, a1, u"A");
  t->SetText(road, a2, u"B");
  t->SetText(road, a3, u"A");
  const int fork = layer.GetArc(a1)->N2;
  ASSERT_EQ(NodeList(layer, fork).size(), 3u);
  const std::vector<int> compare{road};
  // The pair to join is found by comparing Road, so three arcs at the node are no obstacle. The
  // first arc absorbs the third and gets the vertices (0, 0), (1, 0), (2, 0).
  EXPECT_EQ(JoinArcsAtNode(layer, fork, &compare, nullptr, 0), 1);
  EXPECT_EQ(layer.GetArc(a3), nullptr);
  EXPECT_EQ(Vertices(layer, a1).size(), 3u);
  // The node survives the join because the arc with "B" still hangs on it.
  ASSERT_EQ(NodeList(layer, fork).size(), 1u);
  EXPECT_EQ(std::abs(NodeList(layer, fork)[0]), a2);
  // A node past the table ends with 0.
  EXPECT_EQ(JoinArcsAtNode(layer, 999, &compare, nullptr, 0), 0);

  // JoinArcsEx mode 0 is the join at nodes of two arcs; the filter keeps
  // nodes outside the area ring.
  KvtLayer line;
  LayerBuilder c(line);
  c.Arc({{0, 0}, {1, 0}});
  c.Arc({{1, 0}, {2, 0}});
  c.Arc({{2, 0}, {3, 0}});
  HxArray<_FPOINT> ring;
  // The ring spans x 0.5 to 1.5 and y -0.5 to 0.5. The node at (1, 0) is inside and is left alone,
  // while the one at (2, 0) is joined, so three arcs become two.
  for (const _FPOINT& p : SquareRing(0.5, -0.5, 1)) ring.Add(p);  // around (1, 0) only
  JoinNodeFilter filter;
  filter.area = &ring;
  JoinArcsEx(line, 0, filter, 2, 0, nullptr, nullptr);
  EXPECT_EQ(line.CountArcs(), 2);
  // A default filter has no area, so the node at (1, 0) is now joined as well and one arc is left.
  JoinArcsEx(line, 0, JoinNodeFilter{}, 2, 0, nullptr, nullptr);
  EXPECT_EQ(line.CountArcs(), 1);
  // Mode 1 with a compare list joins through JoinArcsAtNode.
  KvtLayer pair;
  LayerBuilder d(pair);
  d.Arc({{0, 0}, {1, 0}});
  d.Arc({{1, 0}, {2, 0}});
  pair.GetDb(KIND_ARC)->AddFieldNamed(kFtString, u"Road", 0, 16);
  // Road is left empty in both arcs. Equal empty values count as a match, so the pair is joined.
  const std::vector<int> byRoad{pair.GetDb(KIND_ARC)->FindField(u"Road")};
  JoinArcsEx(pair, 1, JoinNodeFilter{}, 0, 0, &byRoad, nullptr);
  EXPECT_EQ(pair.CountArcs(), 1);
}

TEST(LayerBatchEdits, MethodFiveDeletesAShortArcAndMergesItsNodes) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{-5, 0}, {0, 0}});
  const int shortArc = b.Arc({{0, 0}, {0.1, 0}, {0.2, 0}});
  b.Arc({{0.2, 0}, {5, 0}});
  const int nodesBefore = layer.CountNodes();
  // The arc is 0.2 long, below the tolerance of 1.0, so it collapses. Its two end nodes become
  // one, which keeps the neighbours on both sides connected and lowers the node count by exactly
  // one.
  EXPECT_EQ(GeneralizeArcByMethod(layer, shortArc, 5, 1.0, 0), 1);
  EXPECT_EQ(layer.GetArc(shortArc), nullptr);
  EXPECT_EQ(layer.CountNodes(), nodesBefore - 1);
  // Method 3 keeps two vertices; refusals.
  const int a = b.Arc({{0, 10}, {0.1, 10}, {0.2, 10}, {5, 10}});
  // The arc is 5 long, so it survives, but its inner vertices at 0.1 and 0.2 are dropped: four
  // vertices become two.
  EXPECT_EQ(GeneralizeArcByMethod(layer, a, 3, 1.0, 0), 1);
  EXPECT_EQ(Vertices(layer, a).size(), 2u);
  EXPECT_EQ(GeneralizeArcByMethod(layer, a, 0, 0.0, 0), 0);   // t <= 0
  EXPECT_EQ(GeneralizeArcByMethod(layer, a, 0, 1.0, 0), 0);   // two vertices
  EXPECT_EQ(GeneralizeArcByMethod(layer, 999, 0, 1.0, 0), 0);
}

TEST(LayerBatchEdits, GeneralisedArcsStayWithinTheToleranceAsGeosMeasures) {
  LayerGeosKit g;
  const double t = 0.4;
  // Methods 3 and 5 can collapse an arc to its ends or delete it and have their own test above.
  // These four must keep the shape within the tolerance.
  for (const int method : {0, 1, 2, 4}) {
    KvtLayer layer;
    LayerBuilder b(layer);
    // The seed depends on the method, so each one is tried on a different line.
    const std::vector<_FPOINT> input = Wiggle(80, 7u + static_cast<unsigned>(method));
    const int a = b.Arc(input);
    ASSERT_EQ(GeneralizeArcByMethod(layer, a, method, t, 0), 1) << method;
    const std::vector<_FPOINT> out = Vertices(layer, a);
    EXPECT_LT(out.size(), input.size()) << method;
    // The ends are where the arc meets its nodes, so simplification may not move them.
    EXPECT_EQ(out.front().x, input.front().x) << method;
    EXPECT_EQ(out.back().x, input.back().x) << method;
    GEOSGeometry* in = g.Line(input);
    GEOSGeometry* simplified = g.Line(out);
    double hausdorff = 0, lenIn = 0, lenOut = 0;
    ASSERT_EQ(GEOSHausdorffDistance_r(g.h, in, simplified, &hausdorff), 1);
    GEOSLength_r(g.h, in, &lenIn);
    GEOSLength_r(g.h, simplified, &lenOut);
    // The distance may reach the tolerance itself. The factor leaves room for rounding: 0.4 allows
    // up to 0.40004.
    EXPECT_LE(hausdorff, t * 1.0001) << method;
    EXPECT_LE(lenOut, lenIn * 1.0001) << method;
    if (method == 4) {
      // The same vertices as GEOS's Douglas-Peucker.
      GEOSGeometry* dp = GEOSSimplify_r(g.h, in, t);
      const std::vector<_FPOINT> geos = GeosPoints(g, dp);
      // The counts must agree before the loop, which indexes both lists with one counter.
      ASSERT_EQ(geos.size(), out.size());
      for (size_t k = 0; k < out.size(); ++k) {
        EXPECT_DOUBLE_EQ(geos[k].x, out[k].x) << k;
        EXPECT_DOUBLE_EQ(geos[k].y, out[k].y) << k;
      }
      // Geometries returned by GEOS belong to the caller and are destroyed with the same context
      // handle.
      GEOSGeom_destroy_r(g.h, dp);
    }
    GEOSGeom_destroy_r(g.h, in);
    GEOSGeom_destroy_r(g.h, simplified);
  }
}

TEST(LayerBatchEdits, CurveFitSmoothingKeepsTheInputAsTheShapeRecord) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const std::vector<_FPOINT> input{{0, 0}, {2, 3}, {4, 0}, {6, 3}, {8, 0}};
  const int a = b.Arc(input);
  // The last argument 1 asks for the fitted curve. In contrast to plain simplification the arc
  // gains vertices, while the five input points are stored beside it, so the curve can still be
  // traced back to them.
  ASSERT_EQ(GeneralizeArcByMethod(layer, a, 0, 0.05, 1), 1);
  EXPECT_GT(Vertices(layer, a).size(), input.size());
  const SplineFit* fit = layer.GetSplineFit(a, 0);
  ASSERT_NE(fit, nullptr);
  std::vector<_FPOINT> stored;
  layer.GetSplineFits()->GetPoints(a, stored, 0);
  ASSERT_EQ(stored.size(), input.size());
  EXPECT_EQ(stored[1].y, 3.0);
  // Several arcs at once, selected only.
  KvtLayer many;
  LayerBuilder c(many);
  const int w1 = c.Arc(Wiggle(40, 1));
  const int w2 = c.Arc(Wiggle(40, 2));
  many.GetArc(w2)->Flag |= ELEM_SELECTED;
  // Just the second arc is selected, so one arc is changed and the first keeps all 40 vertices.
  EXPECT_EQ(GeneralizeArcsByMethod(many, 4, 0.5, 0, 1, nullptr), 1);
  EXPECT_EQ(Vertices(many, w1).size(), 40u);
  EXPECT_LT(Vertices(many, w2).size(), 40u);
}

TEST(LayerBatchEdits, ExplodedNodeGivesEachArcItsOwnNode) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {1, 0}});
  b.Arc({{1, 0}, {1, 1}});
  b.Arc({{1, 0}, {2, 0}});
  const int fork = layer.GetArc(a1)->N2;
  KvtDb* rows = layer.GetDb(KIND_NODE);
  rows->AddFieldNamed(kFtInteger, u"v", 0, 16);
  rows->SetInt(rows->FindField(u"v"), fork, 9);
  const int before = layer.CountNodes();
  // The result counts the nodes taken apart, not the arcs. The node at (1, 0) is removed and each
  // of its three arcs gets its own: 4 - 1 + 3 = 6 nodes.
  EXPECT_EQ(ExplodeNodes(layer, 0), 1);
  EXPECT_EQ(layer.GetNode(fork), nullptr);
  EXPECT_EQ(layer.CountNodes(), before - 1 + 3);
  const int end = layer.GetArc(a1)->N2;
  ASSERT_NE(layer.GetNode(end), nullptr);
  EXPECT_EQ(NodeList(layer, end), std::vector<int>{-a1});
  // The new node carries a copy of the old record, so the value 9 is not lost with the removed
  // node.
  EXPECT_EQ(rows->GetInt(rows->FindField(u"v"), end), 9);
  EXPECT_EQ(ExplodeNodes(layer, 0), 0);  // nothing left to split
}

TEST(LayerBatchEdits, SegmentAndVertexMovesTakeTheirNodesAlong) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 0}, {2, 0}});
  // Three vertices make segments 0 and 1, so 2 is refused even though it is a valid vertex index.
  EXPECT_EQ(MoveArcSegment(layer, a, 2, 1, 1), 0);  // no segment 2
  // Moving segment 0 shifts vertices 0 and 1 by (0, 5). Vertex 0 is the arc's start, so its node
  // has to move too, or the arc would come off it.
  ASSERT_EQ(MoveArcSegment(layer, a, 0, 0, 5), 1);
  EXPECT_EQ(layer.GetNode(layer.GetArc(a)->N1)->P.y, 5.0);
  EXPECT_EQ(Vertices(layer, a)[1].y, 5.0);
  // This call takes the new position itself, not an offset. Vertex 2 is the last one, so the end
  // node goes to (7, 7) with it.
  ASSERT_EQ(MoveArcVertex(layer, a, 2, _FPOINT(7, 7, 0)), 1);
  EXPECT_EQ(layer.GetNode(layer.GetArc(a)->N2)->P.x, 7.0);
  EXPECT_EQ(MoveArcVertex(layer, a, 3, _FPOINT(7, 7, 0)), 0);
  // An arc end away from its node goes back onto it, and the arc's box
  // follows the end where it now lies.
  layer.GetArc(a)->AP[0].x = 0.5;
  // The box is brought up to date with the displaced end first. The later check for 0.0 then shows
  // that snapping recalculates it.
  UpdateArc(layer, a, 1);
  ASSERT_EQ(layer.GetArc(a)->Box.x1, 0.5);
  EXPECT_EQ(SnapArcEndsToNodes(layer, 1, nullptr), 1);
  EXPECT_EQ(layer.GetArc(a)->AP[0].x, 0.0);
  EXPECT_EQ(layer.GetArc(a)->Box.x1, 0.0);
  // The ends already lie on their nodes, so a second run changes nothing and returns 0.
  EXPECT_EQ(SnapArcEndsToNodes(layer, 1, nullptr), 0);
}

TEST(LayerBatchEdits, ListedCopiesAndMovesOfArcsAndPoints) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  const int p = b.Pnt(5, 5);
  KvtDb* arcs = layer.GetDb(KIND_ARC);
  arcs->AddFieldNamed(kFtString, u"Name", 0, 16);
  arcs->SetText(arcs->FindField(u"Name"), a, u"kerb");
  KvtDb* pnts = layer.GetDb(KIND_PNT);
  pnts->AddFieldNamed(kFtString, u"Name", 0, 16);
  pnts->SetText(pnts->FindField(u"Name"), p, u"tree");
  layer.GetSplineFits()->SetShape(a, Vertices(layer, a), 1, 0);
  // One list serves both kinds: the arc calls pick the arc entries of this layer and the point
  // calls pick the point entries.
  std::vector<_ITEMID> items{_ITEMID(layer.GetId(), KIND_ARC, a), _ITEMID(layer.GetId(), KIND_PNT, p),
                             _ITEMID(layer.GetId() + 1, KIND_ARC, a)};  // another layer's: left alone
  // A result of 1 means that something was copied and is not a count: two arcs copied at once
  // further down also give 1.
  ASSERT_EQ(CopyListedArcs(layer, items, 10, 0), 1);
  ASSERT_EQ(layer.CountArcs(), 2);
  const int copy = layer.GetTableCount(KIND_ARC);
  EXPECT_EQ(Vertices(layer, copy)[2].x, 11.0);
  EXPECT_EQ(arcs->GetTextString(arcs->FindField(u"Name"), copy), u"kerb");
  std::vector<_FPOINT> shape;
  // The lookup passes the copy's own time stamp, so the copied shape record must not count as
  // older than its arc. Its points are shifted as well, from x 0 to 10.
  ASSERT_EQ(layer.GetSplineFits()->GetPoints(copy, shape, static_cast<uint32_t>(layer.GetArc(copy)->TM)), 1);
  EXPECT_EQ(shape[0].x, 10.0);
  ASSERT_EQ(CopyListedPnts(layer, items, 0, 3), 1);
  const int pc = layer.GetTableCount(KIND_PNT);
  EXPECT_EQ(layer.GetPnt(pc)->GetP().y, 8.0);
  EXPECT_EQ(pnts->GetTextString(pnts->FindField(u"Name"), pc), u"tree");
  ASSERT_EQ(MoveListedPnts(layer, items, 1, 0), 1);
  EXPECT_EQ(layer.GetPnt(p)->GetP().x, 6.0);
  // A list of its own holds just the original arc, so the copy made before stays where it is.
  ASSERT_EQ(MoveListedArcs(layer, {_ITEMID(layer.GetId(), KIND_ARC, a)}, 0, -2), 1);
  EXPECT_EQ(Vertices(layer, a)[0].y, -2.0);
  // Two arcs sharing a node: their copies share one new node too.
  KvtLayer two;
  LayerBuilder c(two);
  const int t1 = c.Arc({{0, 0}, {1, 0}});
  const int t2 = c.Arc({{1, 0}, {2, 0}});
  ASSERT_EQ(two.CountNodes(), 3);
  ASSERT_EQ(CopyListedArcs(two, {_ITEMID(two.GetId(), KIND_ARC, t1), _ITEMID(two.GetId(), KIND_ARC, t2)}, 0, 5), 1);
  // The two arcs use three nodes, and so do their copies, giving 6. If each copy made its own ends
  // the count would be 7 and the copies would no longer be connected.
  EXPECT_EQ(two.CountNodes(), 6);
  EXPECT_EQ(MoveListedArcs(layer, {}, 1, 1), 0);
}

// A moved copy takes the arc's label point along when it is set (also one
// at the origin) and leaves the copy without one when it is not.
TEST(LayerBatchEdits, MovedCopyTakesASetLabelPointAlong) {
  // The z alone decides whether the label point is set. The first case has x and y of 0 but z 1,
  // so testing the coordinates for zero would wrongly drop it.
  const struct {
    const char* name;
    _FPOINT cp;
    bool set;
  } cases[] = {
      {"set at the origin", {0, 0, 1}, true},
      {"set along the arc", {2, 0, 1}, true},
      {"not set", {3, 0, 0}, false},
  };
  for (const auto& c : cases) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int a = b.Arc({{-4, 0}, {4, 0}});
    layer.GetArc(a)->CP = c.cp;
    const int copy = CopyArcMoved(layer, a, 5, 7);
    ASSERT_GT(copy, 0) << c.name;
    const _FPOINT cp = layer.GetArc(copy)->CP;
    EXPECT_EQ(cp.z > 0, c.set) << c.name;
    // For an unset label point x and y have no meaning and are not compared. For a set one the
    // offset is added, so (2, 0) becomes (7, 7).
    if (c.set) {
      EXPECT_EQ(cp.x, c.cp.x + 5) << c.name;
      EXPECT_EQ(cp.y, c.cp.y + 7) << c.name;
    }
  }
}
