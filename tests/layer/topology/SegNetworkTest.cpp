// The segment network: filling, end searches, cleaning and composition into arcs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/topology/SegNetwork.h"
#include "util/HxProgress.h"

namespace {

// Takes the vector by value, so the caller's result keeps its own order. The searches below are
// compared as sets this way, since the order of the ends found is not part of what is checked.
std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Segments are numbered from 1, and a deleted one keeps its number and still counts in GetCount,
// so the live ones have to be counted by their flag.
int LiveSegs(const KvtSegNetwork& net) {
  int n = 0;
  for (int i = 1; i <= net.GetCount(); ++i) n += !net.Seg(i).bDeleted;
  return n;
}

// The composed arcs as vertex counts, sorted.
std::vector<int> ArcSizes(const KvtLayer& L) {
  std::vector<int> out;
  // Rows start at 1 and a row may yield no arc or a dead one, so both the pointer and Status are
  // tested. The result is sorted, which is why the case tables list their sizes in rising order.
  for (int i = 1; i <= L.GetTableCount(KIND_ARC); ++i)
    if (const _ARC* a = L.GetArc(i); a && a->Status == 1) out.push_back(a->nAP);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(SegNetwork, FillingFromArcsAndPolylines) {
  struct Case {
    const char* name;
    std::vector<_FPOINT> arc;
    double tol;  // metres
    int segments;
  };
  // In the last case the tolerance is 1: 0.5 and 0.9 lie within 1 of the first vertex and go, 5
  // stays, and 5.1 stays as the last vertex although it is only 0.1 further on. That leaves 0 to 5
  // and 5 to 5.1. For the same reason two coinciding vertices still give one segment.
  const std::vector<Case> cases = {
      {"two vertices", {{0, 0}, {10, 0}}, 0, 1},
      {"two coinciding vertices", {{0, 0}, {1e-12, 0}}, 0, 1},
      {"repeat within epsilon dropped", {{0, 0}, {1e-12, 0}, {5, 0}, {10, 0}}, 0, 2},
      {"tolerance drops near interior vertices", {{0, 0}, {0.5, 0}, {0.9, 0}, {5, 0}, {5.1, 0}}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer L;
    const int a = LayerBuilder(L).Arc(c.arc);
    KvtSegNetwork net;
    net.SetLayer(&L, c.tol, 1);
    EXPECT_EQ(net.AddArc(a), c.segments);
    EXPECT_EQ(net.Seg(c.segments).ptEnd.x, c.arc.back().x);  // always ends at the last vertex
    // The segment remembers the row of the arc it came from.
    EXPECT_EQ(net.Seg(1).nSource, a);
  }
  KvtLayer L;
  KvtSegNetwork net;
  net.SetLayer(&L, 0, 1);
  // A row that does not exist adds nothing and gives 0, while a polyline too short for a segment
  // gives -1, so the two outcomes differ for a caller.
  EXPECT_EQ(net.AddArc(5), 0);
  const _FPOINT one[1] = {{0, 0}};
  EXPECT_EQ(net.AddPolyline(one, 1), -1);
  const _FPOINT run[3] = {{0, 0}, {1, 0}, {1, 1}};
  EXPECT_EQ(net.AddPolyline(run, 3), 2);
  // The 3 is 2 segments from the polyline plus this one, which also shows that the two refused
  // calls above left nothing behind.
  EXPECT_EQ(net.AddSegment({5, 5}, {6, 6}), 3);
  net.Seg(2).bDeleted = 1;
  // Compacting closes the gap and keeps the order: the old segment 3 becomes number 2. Segment
  // numbers held from before the call no longer fit afterwards.
  net.Compact();
  ASSERT_EQ(net.GetCount(), 2);
  EXPECT_EQ(net.Seg(2).ptStart.x, 5);
  EXPECT_EQ(net.Seg(1).ptEnd.x, 1);
}

TEST(SegNetwork, FindEndsAndTheEndQuadTree) {
  KvtSegNetwork net;
  net.AddSegment({0, 0}, {1, 0});
  net.AddSegment({2, 0}, {1, 0});
  net.AddSegment({1, 0}, {1, 1});
  net.ComposeToNewLayer(nullptr);  // builds the indexes (and consumes the segments)
  // Composing leaves the segments flagged as deleted. Clearing the flags brings them back for the
  // searches while their coordinates still match the indexes.
  for (int i = 1; i <= 3; ++i) net.Seg(i).bDeleted = 0;
  std::vector<int> ends;
  EXPECT_EQ(net.FindEnds({1, 0}, ends, 0), 3);
  // With a last argument of 0 the sign tells which end was hit: segment 3 starts at (1, 0) and
  // comes back as 3, segments 1 and 2 finish there and come back as -1 and -2. With 1 the plain
  // numbers are returned.
  EXPECT_EQ(Sorted(ends), (std::vector<int>{-2, -1, 3}));
  EXPECT_EQ(net.FindEnds({1, 0}, ends, 1), 3);
  EXPECT_EQ(Sorted(ends), (std::vector<int>{1, 2, 3}));
  // Segment 1 runs from (0, 0) to (1, 0) and is found when asked for backwards, so direction does
  // not matter. Both ends must match, though: (1, 0) alone is not enough below.
  EXPECT_EQ(net.HasSegment({1, 0}, {0, 0}), 1);
  EXPECT_EQ(net.HasSegment({1, 0}, {5, 0}), 0);
}

TEST(SegNetwork, ManyEndsAtOnePointNeverOverflowTheBuffer) {
  KvtSegNetwork net;
  // More segments than the 8192 places offered to the search. They fan out from the origin to
  // distinct points, so no two can be chained and composing gives as many arcs as segments.
  const int n = 9000;
  for (int i = 0; i < n; ++i) net.AddSegment({0, 0}, {1.0 + i, 1.0});
  ASSERT_EQ(net.ComposeToNewLayer(nullptr), n);
  for (int i = 1; i <= n; ++i) net.Seg(i).bDeleted = 0;
  std::vector<int> buffer(8192 + 1, 7);
  // The return value is the number of ends found, 9000, not the number that fit. A caller must not
  // read that many from the buffer. The extra element holding 7 shows that nothing is written past
  // the capacity.
  EXPECT_EQ(net.FindEnds({0, 0}, buffer.data(), 8192, 0), n);
  EXPECT_EQ(buffer[8192], 7);
  std::vector<int> all;
  EXPECT_EQ(net.FindEnds({0, 0}, all, 1), n);
}

TEST(SegNetwork, Composition) {
  struct Case {
    const char* name;
    std::vector<std::pair<_FPOINT, _FPOINT>> segs;
    std::vector<int> arcs;  // vertex counts
  };
  // Segments are chained through a point where exactly two meet and stop where three do. Head to
  // head has both starting at (1, 0), so one must be turned round to give a single arc of 3
  // vertices. The square has 4 segments but 5 vertices, because the first is repeated to close it.
  const std::vector<Case> cases = {
      {"one segment", {{{0, 0}, {1, 0}}}, {2}},
      {"three meeting", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 1}}}, {2, 2, 2}},
      {"unit square", {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 1}}, {{0, 1}, {0, 0}}}, {5}},
      {"head to head", {{{1, 0}, {0, 0}}, {{1, 0}, {2, 0}}}, {3}},
      {"run of three", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{2, 0}, {3, 0}}}, {4}},
      {"lone point", {{{4, 4}, {4, 4}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtSegNetwork net;
    for (const auto& [a, b] : c.segs) net.AddSegment(a, b);
    EXPECT_EQ(net.ComposeToNewLayer(1, nullptr), static_cast<int>(c.arcs.size()));
    std::unique_ptr<KvtLayer> L = net.TakeLayer();
    ASSERT_TRUE(L);
    EXPECT_EQ(ArcSizes(*L), c.arcs);
    EXPECT_EQ(LayerEditFault(*L), "");
    // Only the square has this size. Its first and last vertex must be equal to the bit, and both
    // ends must name the same node.
    if (c.arcs == std::vector<int>{5}) {
      const _ARC* a = L->GetArc(1);
      EXPECT_EQ(a->AP[0].x, a->AP[4].x);
      EXPECT_EQ(a->AP[0].y, a->AP[4].y);
      EXPECT_EQ(a->N1, a->N2);
    }
    // The lone point is used up too, although it produced no arc.
    EXPECT_EQ(LiveSegs(net), 0);
  }
}

TEST(SegNetwork, Cleaning) {
  struct Case {
    const char* name;
    std::vector<std::pair<_FPOINT, _FPOINT>> segs;
    int dissolve;
    int result;
    std::vector<int> arcs;
  };
  const double t = 1.0;
  // With a tolerance of 1, ends at 10 and 10.9 become one point and the two segments one arc of 3
  // vertices. An end 0.5 off a long segment splits it, giving three arcs that meet there. Of two
  // opposite duplicates one survives, or neither when dissolving is on.
  const std::vector<Case> cases = {
      {"zero length", {{{0, 0}, {0, 0}}, {{5, 5}, {9, 5}}}, 0, 0, {2}},
      // A free end, a short segment, then a node of degree 2 at (10.5, 0).
      {"fold at half tolerance", {{{0, 0}, {10, 0}}, {{10, 0}, {10.5, 0}}, {{10.5, 0}, {20, 0}}}, 0, 0, {3}},
      {"ends 0.9 tolerance apart merge", {{{0, 0}, {10, 0}}, {{10.9, 0}, {20, 5}}}, 0, 1, {3}},
      {"end half a tolerance off a segment", {{{0, 0}, {20, 0}}, {{10, 0.5}, {10, 10}}}, 0, 1, {2, 2, 2}},
      {"reversed duplicate", {{{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}}, 0, 0, {2}},
      {"reversed duplicate dissolved", {{{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}}, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtSegNetwork net;
    for (const auto& [a, b] : c.segs) net.AddSegment(a, b);
    net.SetDissolve(c.dissolve);
    KvtLayer target;
    net.SetLayer(&target, 0, 1);
    // SetLayer takes a tolerance as well, 0 here, so this call comes after it to leave 1.0 in
    // force.
    net.SetTol(t);
    EXPECT_EQ(net.ComposeSegments(0x100, nullptr), static_cast<int>(c.arcs.size()));
    EXPECT_EQ(ArcSizes(target), c.arcs);
    EXPECT_EQ(LayerEditFault(target), "");
  }
}

TEST(SegNetwork, CleaningCounts) {
  KvtSegNetwork net;
  net.AddSegment({0, 0}, {20, 0});
  net.AddSegment({10, 0.5}, {10, 10});
  net.AddSegment({0, 30}, {10, 30});
  net.AddSegment({10.9, 30}, {20, 35});
  KvtLayer target;
  net.SetLayer(&target, 0, 1);
  net.SetTol(1.0);
  // Three arcs come from the split pair and one from the pair whose ends, 0.9 apart, merge: 3 + 1
  // = 4.
  ASSERT_EQ(net.ComposeSegments(0x100, nullptr), 4);
  // The split piece meets the vertical one exactly at the moved end.
  bool found = false;
  // The split line bends to the end at y = 0.5 instead of the end dropping to y = 0.
  for (int i = 1; i <= target.GetTableCount(KIND_NODE); ++i)
    if (const _NODE* n = target.GetNode(i); n && n->Status == 1 && n->nA == 3) found = n->P.x == 10 && n->P.y == 0.5;
  EXPECT_TRUE(found);
}

// The cleaning shows the base text with each step's text, none for the
// index rebuild, the seventh step only after a split, and ends on the base.
TEST(SegNetwork, CleaningTextsFollowTheBase) {
  class Texts : public HxProgress {
  public:
    void SetText(const std::u16string& t) override {
      shown.push_back(t);
      current = t;
    }
    // The cleaning reads its base text from here, so the steps can be prefixed with it and it can
    // be put back at the end.
    std::u16string GetText() override { return current; }
    std::vector<std::u16string> shown;
    std::u16string current = u"Base";
  };
  const std::vector<std::u16string> steps = {u"Base 微小セグメントを削除(1/7)", u"Base 近傍点を統合(3/7)",
                                             u"Base 微小セグメントを削除(4/7)", u"Base ダブりセグメントを削除(5/7)",
                                             u"Base セグメント検索・分割(6/7)"};
  // An end 0.5 from the long segment is within the tolerance of 1 and splits it; one at 5.0 is not
  // and leaves it whole.
  for (const bool split : {false, true}) {
    KvtSegNetwork net;
    net.AddSegment({0, 0}, {20, 0});
    net.AddSegment({10, split ? 0.5 : 5.0}, {10, 10});
    KvtLayer target;
    net.SetLayer(&target, 0, 1);
    net.SetTol(1.0);
    Texts texts;
    EXPECT_EQ(net.CleanSegments(&texts), split ? 1 : 0);
    std::vector<std::u16string> expected = steps;
    if (split) expected.push_back(u"Base ダブりセグメントを削除(7/7)");
    expected.push_back(u"Base");
    EXPECT_EQ(texts.shown, expected) << split;
  }
}

// Two ends a hair apart (closer than the network's epsilon) on either side
// of a line x = j/q: wherever the index puts its cell borders, one of these
// lines is one of them, and each end finds the other.
TEST(SegNetwork, EndsWithinEpsilonAcrossACellBorderFindEachOther) {
  for (int q = 2; q <= 12; ++q)
    for (int j = 1; j < q; ++j) {
      // Doubles between 0.5 and 1 are about 1.1e-16 apart, so adding or taking 4e-16 is not
      // rounded away and the two ends really differ.
      const double x = static_cast<double>(j) / q, hair = 4e-16;
      KvtSegNetwork net;
      net.AddSegment({0, 0}, {1, 1});  // fixes the extent
      net.AddSegment({x - hair, 0.3}, {0.9, 0.1});
      net.AddSegment({x + hair, 0.3}, {0.9, 0.9});
      ASSERT_GE(net.ComposeToNewLayer(nullptr), 1);
      for (int i = 1; i <= 3; ++i) net.Seg(i).bDeleted = 0;
      std::vector<int> ends;
      net.FindEnds({x - hair, 0.3}, ends, 0);
      // Both segments start at the line, hence the positive numbers. The search is made from
      // either side, because each side may fall into a different cell.
      EXPECT_EQ(Sorted(ends), (std::vector<int>{2, 3})) << j << "/" << q;
      net.FindEnds({x + hair, 0.3}, ends, 0);
      EXPECT_EQ(Sorted(ends), (std::vector<int>{2, 3})) << j << "/" << q;
    }
}
