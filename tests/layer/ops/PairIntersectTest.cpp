// Pairwise intersection of two polygon layers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/measure/Areas.h"
#include "layer/ops/PairIntersect.h"

namespace pair_intersect_test {

void Square(KvtLayer& L, double x, double y, double s, const char16_t* name, const std::vector<_FPOINT>* hole = nullptr) {
  LayerBuilder b(L);
  const int outer = b.Pol({b.Arc(SquareRing(x, y, s))});
  if (hole) L.GetPol(b.Pol({b.Arc(*hole)}, outer))->Flag |= ELEM_EXCLUDED;
  KvtDb* db = L.GetDb(KIND_POL);
  int f = db->FindField(u"name");
  if (f < 0) f = AddEditField(db, 0, u"name");
  db->SetText(f, outer, name);
}

std::u16string Text(KvtLayer& L, int field, int row) {
  char16_t buf[64] = {};
  L.GetDb(KIND_POL)->GetText(field, row, buf, 64, 0);
  return buf;
}

}  // namespace pair_intersect_test

using pair_intersect_test::Square;
using pair_intersect_test::Text;

TEST(IntersectPolygons, InnerPolygonGivesOnePieceWithBothRows) {
  KvtLayer A, B;
  A.SetTitle(u"a");
  B.SetTitle(u"b");
  Square(A, 0, 0, 10, u"big");
  Square(B, 2, 2, 3, u"small");
  std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetTitle(), u"a_b");
  ASSERT_EQ(r->CountPolygons(), 1);
  int piece = 0;
  for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i)
    if (r->GetPol(i)) piece = i;
  EXPECT_NEAR(std::fabs(GetPolPlaneArea(*r, piece, 1, 0)), 9, 1e-9);
  ASSERT_EQ(r->GetDb(KIND_POL)->GetFieldCount(), 2);
  EXPECT_EQ(Text(*r, 0, piece), u"big");
  EXPECT_EQ(Text(*r, 1, piece), u"small");
}

TEST(IntersectPolygons, HoleOfTheFirstInsideTheSecondBecomesAnExcludedChild) {
  KvtLayer A, B;
  const std::vector<_FPOINT> hole = SquareRing(4, 4, 2);
  Square(A, 0, 0, 10, u"ring", &hole);
  Square(B, 3, 3, 4, u"patch");
  std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &B, 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  int covered = 0, excluded = 0;
  double area = 0;
  for (int i = 1; i <= r->GetTableCount(KIND_POL); ++i) {
    const _POL* p = r->GetPol(i);
    if (!p) continue;
    if (p->Flag & ELEM_EXCLUDED) {
      ++excluded;
      EXPECT_GT(p->PAR, 0);
    } else {
      ++covered;
      area += std::fabs(GetPolPlaneArea(*r, i, 1, 0));
    }
  }
  EXPECT_EQ(covered, 1);
  EXPECT_EQ(excluded, 1);
  EXPECT_NEAR(area, 12, 1e-9);
}

TEST(IntersectPolygons, TouchingOrUnselectedPairsGiveNothing) {
  KvtLayer A, B;
  Square(A, 0, 0, 1, u"west");
  Square(B, 1, 0, 1, u"east");
  EXPECT_EQ(IntersectPolygons(&A, 0, &B, 0, 0, nullptr), nullptr);
  KvtLayer C;
  Square(C, 0.5, 0, 1, u"over");
  EXPECT_EQ(IntersectPolygons(&A, 1, &C, 0, 0, nullptr), nullptr);  // nothing selected in A
  std::unique_ptr<KvtLayer> r(IntersectPolygons(&A, 0, &C, 0, 0, nullptr));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->CountPolygons(), 1);
}
