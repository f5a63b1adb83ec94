#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TinTestKit.h"
#include "elev/KvtTin.h"
#include "geom/HxCoverQuad.h"
#include "elev/TinPredicates.h"
#include "geom/GeomRecords.h"
#include "util/HxFormat.h"
#include "util/HxProgress.h"

namespace {

KvtTin* TablesTinWithPoints(KvtTin& tin, int n) {
  for (int i = 1; i <= n; ++i) tin.AddPoint(i * 10.0, (i % 3) * 7.0, i);
  return &tin;
}

}  // namespace

TEST(TinTables, AddTriangleSortsCornersRegistersEdgesAndRefusesDuplicates) {
  KvtTin tin;
  TablesTinWithPoints(tin, 10);
  const int key = tin.AddTriangle(5, 2, 9, 1);
  ASSERT_EQ(key, 1);
  EXPECT_EQ(tin.m_pTri[1].corner[0], 2);
  EXPECT_EQ(tin.m_pTri[1].corner[1], 5);
  EXPECT_EQ(tin.m_pTri[1].corner[2], 9);
  for (auto [a, b] : {std::pair{2, 5}, {2, 9}, {5, 9}}) {
    _TINEDGE e{};
    ASSERT_EQ(tin.GetEdge(b, a, &e), 1);
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.keys[0], key);
  }
  EXPECT_EQ(tin.AddTriangle(9, 5, 2, 1), -1);
  // A removed triangle's record is reused under a new key.
  ASSERT_EQ(tin.RemoveTriangle(key), 1);
  EXPECT_EQ(tin.AddTriangle(2, 9, 5, 1), 2);
  EXPECT_EQ(tin.m_nTri, 1);
  // Mode 1 keeps the table sorted by vertex triple.
  tin.AddTriangle(1, 3, 4, 1);
  EXPECT_EQ(tin.m_pTri[1].corner[0], 1);
}

TEST(TinTables, CentresRoundToWholeUnits) {
  _FPOINT c;
  TinTriangleCentre({0, 0, 0}, {3, 0, 0}, {0, 3, 3}, &c);
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 1);
  EXPECT_EQ(c.z, 1);
  TinTriangleCentre({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &c);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
}

TEST(TinTables, GrowthPolicy) {
  EXPECT_EQ(TinGrowCapacity(0, 1), 257);
  EXPECT_EQ(TinGrowCapacity(1000, 10), 2000);
  EXPECT_EQ(TinGrowCapacity(500000, 10), 600000);
  EXPECT_EQ(TinGrowCapacity(500000, 200000), 500000 + 200256);
  EXPECT_EQ(TinGrowCapacity(0x7FFFFF00, 1000), -1);
}

TEST(TinTables, ClearResetsErrorBitsAndKeepsTablesWithMaskZero) {
  KvtTin tin;
  TablesTinWithPoints(tin, 4);
  tin.AddTriangle(1, 2, 3, 1);
  tin.m_nFlags = 0x44;
  tin.Clear(0);
  EXPECT_EQ(tin.GetFlags(), 0);
  EXPECT_EQ(tin.m_nTri, 1);
  EXPECT_EQ(tin.GetEdgeCount(), 0);
  EXPECT_EQ(tin.PollProgress(5), 1);
}

namespace {

class TablesTestAsks : public HxProgress {
public:
  int Step(int done, int total) override {
    asked.push_back({done, total});
    return stop;
  }
  std::vector<std::pair<int, int>> asked;
  int stop = 0;
};

}  // namespace

// The step p = step + T x pass / passes is put to the progress object only
// when (p AND mask) = 1 and 0 < p < T; a stop answer sets the error word to 256.
TEST(TinTables, PollProgressAsksOnlyInsideTheTotal) {
  KvtTin tin;
  TablesTestAsks progress;
  tin.m_pProgress = &progress;
  tin.m_nPasses = 2;
  tin.m_nPass = 0;
  tin.m_nProgressTotal = 0;
  tin.m_nProgressMask = 0;
  for (int step = 0; step < 5; ++step) EXPECT_EQ(tin.PollProgress(step), 1);
  EXPECT_TRUE(progress.asked.empty());  // T = 0: never asked
  tin.m_nProgressTotal = 100;
  tin.m_nProgressMask = 3;
  tin.m_nPass = 1;
  for (int step = 0; step < 60; ++step) EXPECT_EQ(tin.PollProgress(step), 1);
  // p runs 50..109: asked at p = 53, 57, ..., 97 (p AND 3 = 1), never at p >= 100.
  ASSERT_EQ(progress.asked.size(), 12u);
  EXPECT_EQ(progress.asked.front(), std::make_pair(53, 100));
  EXPECT_EQ(progress.asked.back(), std::make_pair(97, 100));
  tin.m_nFlags = 4;
  progress.stop = 1;
  EXPECT_EQ(tin.PollProgress(3), 0);
  EXPECT_EQ(tin.GetFlags(), 256);
  tin.m_pProgress = nullptr;
  EXPECT_EQ(tin.PollProgress(3), 1);
}

// Three triangles in a row: 1-2-3, 2-3-4, 3-4-5. Neighbours are keys; a
// compaction renumbers keys to positions only when a removed triangle is there.
TEST(TinTables, NeighboursAndCompaction) {
  KvtTin tin;
  for (const _FPOINT& p : {_FPOINT(0, 0, 0), _FPOINT(10, 0, 0), _FPOINT(0, 10, 0), _FPOINT(10, 10, 0),
                           _FPOINT(0, 20, 0)})
    tin.AddPoint(p);
  tin.m_nTriKey = 40;
  ASSERT_EQ(tin.AddTriangle(1, 2, 3, 1), 41);
  ASSERT_EQ(tin.AddTriangle(2, 3, 4, 1), 42);
  ASSERT_EQ(tin.AddTriangle(3, 4, 5, 1), 43);
  ASSERT_EQ(tin.UpdateNeighbours(), 1);
  EXPECT_EQ(tin.m_pTri[1].nb[1], 42);  // across 2-3
  EXPECT_EQ(tin.m_pTri[2].nb[0], 41);
  EXPECT_EQ(tin.m_pTri[2].nb[1], 43);  // across 3-4
  EXPECT_EQ(tin.m_pTri[3].nb[0], 42);
  EXPECT_EQ(tin.m_pTri[1].nb[0], -1);
  ASSERT_EQ(tin.CompactTriangles(), 1);
  EXPECT_EQ(tin.m_pTri[1].key, 41);  // nothing removed: keys stay
  EXPECT_EQ(tin.m_pTri[2].nb[1], 43);
  ASSERT_EQ(tin.RemoveTriangle(41), 1);
  ASSERT_EQ(tin.CompactTriangles(), 1);
  ASSERT_EQ(tin.m_nTri, 2);
  EXPECT_EQ(tin.m_pTri[1].key, 1);
  EXPECT_EQ(tin.m_pTri[2].key, 2);
  EXPECT_EQ(tin.m_pTri[1].nb[1], 2);
  EXPECT_EQ(tin.m_pTri[2].nb[0], 1);
  ASSERT_EQ(tin.OrientTriangles(), 1);
  for (int i = 1; i <= tin.m_nTri; ++i) EXPECT_GE(tin.m_pTri[i].normal.z, 0) << i;
}

TEST(TinPredicates, SegmentCross) {
  KvtTin tin;
  struct Case {
    _FPOINT c, d;
    int expected;
  } cases[] = {
      {{5, -5}, {5, 5}, -1},
      {{10, -5}, {10, 5}, 1},
      {{2, 0}, {4, 0}, -1},
      {{8, 0}, {12, 0}, 0},
  };
  for (const auto& c : cases) {
    _FPOINT at;
    EXPECT_EQ(TinSegmentCross(&tin, {0, 0}, {10, 0}, c.c, c.d, &at), c.expected) << c.c.x;
    if (c.expected == -1 && c.c.x == 5) {
      EXPECT_EQ(at.x, 5);
    }
  }
}

TEST(TinPredicates, PointInTriangleAndHeight) {
  const _FPOINT a(0, 0, 0), b(6, 0, 3), c(0, 6, 6);
  EXPECT_EQ(TinPointInTriangle({3, 0}, a, b, c, 1e-9), 1);
  EXPECT_EQ(TinPointInTriangle({6, 0}, a, b, c, 1e-9), 1);
  EXPECT_EQ(TinPointInTriangle({5, 5}, a, b, c, 1e-9), 0);
  KvtTin tin;
  double z = -1;
  EXPECT_EQ(TinTriangleHeight(&tin, {2, 2}, a, b, c, &z), 1);
  EXPECT_NEAR(z, 3, 1e-12);
  TinTriangleHeight(&tin, {6, 0}, a, b, c, &z);
  EXPECT_EQ(z, 3);
  // A flat triangle gives its height anywhere, even outside it.
  for (const _FPOINT& p : {_FPOINT(1, 1), _FPOINT(40, -7)}) {
    EXPECT_EQ(TinTriangleHeight(&tin, p, {0, 0, 4.5}, {6, 0, 4.5}, {0, 6, 4.5}, &z), 1);
    EXPECT_EQ(z, 4.5);
  }
  // The three-way test: 2 near the line of a side but not on the side.
  const struct {
    _FPOINT p;
    int expected;
  } three[] = {{{1, 1}, 1}, {{0, 0}, 1}, {{3, 3}, 1}, {{8, 0}, 2}, {{5, 5}, 0}, {{-1, 3}, 0}};
  for (const auto& t : three) EXPECT_EQ(TinPointInTriangle3(t.p, a, b, c, 1e-9), t.expected) << t.p.x << "," << t.p.y;
  std::string out = "old";
  EXPECT_EQ(*ExtractAfterKeyA(&out, "PARAMETER[\"CENTRAL_MERIDIAN\",135.5]", "\"CENTRAL_MERIDIAN\""), "135.5]");
  EXPECT_EQ(*ExtractAfterKeyA(&out, "PARAMETER[\"central_meridian\",1]", "\"CENTRAL_MERIDIAN\""), "");
}

TEST(TinPredicates, CompareAtHalfEpsilonAndEpsilon) {
  KvtTin tin;
  const double eps = tin.GetEpsilon();
  ASSERT_GT(eps, 0);
  EXPECT_EQ(TinCompare(&tin, 1.0, 1.0 + eps / 2, 0), 0);
  EXPECT_NE(TinCompare(&tin, 0.0, eps, 0), 0);
}

TEST(TinPredicates, RoundingHalfAwayFromZero) {
  const RECT r = RectFromFRect(_FRECT(0.5, -0.5, 1.49, -1.5));
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, -1);
  EXPECT_EQ(r.right, 1);
  EXPECT_EQ(r.bottom, -2);
  int v[3];
  Int3FromDoubles(v, 10.0, -10.0, 2.5);
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[1], -10);
  EXPECT_EQ(v[2], 3);
}

TEST(TinQueries, HeightAtUsesTheCachedTriangleAndAnswersZeroOutside) {
  KvtTin tin;
  TinTestAddTriangle(tin, {0, 0, 0}, {10, 0, 10}, {0, 10, 20});
  double z = -1;
  EXPECT_TRUE(tin.HeightAt({2, 2, 0}, &z));
  EXPECT_NEAR(z, 6, 1e-9);
  EXPECT_EQ(tin.m_nLastTri, 1);
  EXPECT_FALSE(tin.HeightAt({20, 20, 0}, &z));
  EXPECT_EQ(z, 0);
  EXPECT_EQ(tin.m_nLastTri, -1);
  double lo = 0, hi = 0;
  EXPECT_TRUE(tin.GetZRange(&lo, &hi));
  EXPECT_EQ(hi, 20);
  ASSERT_EQ(tin.BuildTriangleIndex(), 1);
  EXPECT_NE(tin.FindTriangle({1, 1, 0}, nullptr), nullptr);
}

TEST(TinRegistry, TitlesCountUp) {
  KvtTin a, b;
  EXPECT_EQ(b.GetId(), a.GetId() + 1);
  EXPECT_EQ(KvtTin::FindById(a.GetId()), &a);
  EXPECT_GE(KvtTin::GetObjectCount(), 2);
}

namespace {

// Triangles 1 and 2 of the square (0, 0)-(10, 10), sharing the edge
// (10, 0)-(0, 10); heights 0, 10, 20 and 30 at the corners.
void TwoTrianglesOnADiagonal(KvtTin& tin) {
  for (const _FPOINT& p : {_FPOINT(0, 0, 0), _FPOINT(10, 0, 10), _FPOINT(0, 10, 20), _FPOINT(10, 10, 30)})
    tin.AddPoint(p);
  for (int first : {1, 2}) tin.AddTriangle(first, first + 1, first + 2, 1);
  tin.UpdateNeighbours();
  tin.OrientTriangles();
}

}  // namespace

TEST(TinQueries, APointOnASharedEdgeIsAnsweredByTheTriangleFoundFirst) {
  // Triangles 1 and 2 share the edge (10, 0)-(0, 10); the point (5, 5) lies
  // on it. The scan answers with triangle 1, the cached triangle 2 answers
  // first when a query inside it set it, and the index answers without a scan.
  KvtTin tin;
  TwoTrianglesOnADiagonal(tin);
  const _FPOINT edge(5, 5, 0);
  double z = 0;
  tin.m_nLastTri = -1;
  ASSERT_TRUE(tin.HeightAt(edge, &z));
  EXPECT_EQ(tin.m_nLastTri, 1);
  EXPECT_NEAR(z, 15, 1e-9);
  ASSERT_TRUE(tin.HeightAt(_FPOINT(8, 8, 0), &z));
  EXPECT_EQ(tin.m_nLastTri, 2);
  ASSERT_TRUE(tin.HeightAt(edge, &z));
  EXPECT_EQ(tin.m_nLastTri, 2);
  EXPECT_NEAR(z, 15, 1e-9);
  ASSERT_EQ(tin.BuildTriangleIndex(), 1);
  tin.m_nLastTri = -1;
  ASSERT_TRUE(tin.HeightAt(edge, &z));
  EXPECT_GE(tin.m_nLastTri, 1);
  // A second query inside the cached triangle answers from it alone: the
  // index is gone and the scan would find triangle 1 first.
  const int cached = tin.m_nLastTri;
  tin.FreeTriangleIndex();
  ASSERT_TRUE(tin.HeightAt(edge, &z));
  EXPECT_EQ(tin.m_nLastTri, cached);
}

// Without a triangle index of its own, a TIN asks the cover index it is given:
// the answer leaves the cached triangle as it was, and a removed triangle
// (key below 0) is passed over.
TEST(TinQueries, FindTriangleThroughACoverIndex) {
  KvtTin tin;
  TwoTrianglesOnADiagonal(tin);
  HxCoverQuad index;
  ASSERT_EQ(tin.BuildCoverIndex(index), 2);
  tin.m_nLastTri = -1;
  EXPECT_EQ(tin.FindTriangle(_FPOINT(8, 8, 0), &index), &tin.m_pTri[2]);
  EXPECT_EQ(tin.FindTriangle(_FPOINT(1, 1, 0), &index), &tin.m_pTri[1]);
  EXPECT_EQ(tin.m_nLastTri, -1);
  EXPECT_EQ(tin.FindTriangle(_FPOINT(20, 20, 0), &index), nullptr);
  tin.m_pTri[2].key = -1;
  EXPECT_EQ(tin.FindTriangle(_FPOINT(8, 8, 0), &index), nullptr);
}

TEST(TinTables, TitlesFollowTheRegistryAndIdsAreNotReused) {
  auto first = std::make_unique<KvtTin>();
  auto second = std::make_unique<KvtTin>();
  EXPECT_EQ(second->GetId(), first->GetId() + 1);
  EXPECT_EQ(first->GetTitle(), HxFormat(u"KVTTIN-%d", first->GetId()));
  EXPECT_EQ(KvtTin::FindById(second->GetId()), second.get());
  const int count = KvtTin::GetObjectCount();
  const int gone = second->GetId();
  second.reset();
  EXPECT_EQ(KvtTin::GetObjectCount(), count - 1);
  EXPECT_EQ(KvtTin::FindById(gone), nullptr);
  auto third = std::make_unique<KvtTin>();
  EXPECT_EQ(third->GetId(), gone + 1) << "an ID is not handed out again";
}
