// Attribute values between polygons and points.
#include <gtest/gtest.h>

#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/topology/PolPointAttrs.h"
#include "layer/topology/Topology.h"

namespace {

std::u16string Text(KvtDb* db, int field, int row) {
  char16_t buf[64] = {};
  db->GetText(field, row, buf, 64, 0);
  return buf;
}

// An outer square with a child square inside, built as polygons.
void Nested(KvtLayer& L) {
  LayerBuilder b(L);
  b.Arc(SquareRing(0, 0, 10));
  b.Arc(SquareRing(3, 3, 2));
  _POLBUILDSTAT st{};
  ASSERT_EQ(BuildPolygons(L, 0, 1, 1, &st, 1, nullptr), 1);
}

}  // namespace

TEST(PolPointAttrs, PolygonsToPointsAddsAFieldForASameNameOfAnotherType) {
  KvtLayer L;
  Nested(L);
  const int poly = AddEditField(L.GetDb(KIND_POL), 0, u"a");
  AddEditField(L.GetDb(KIND_PNT), 1, u"a");
  const int outer = L.FindPolAtPoint(_FPOINT(1, 1), 0, 0);
  L.GetDb(KIND_POL)->SetText(poly, outer, u"outer");
  LayerBuilder(L).Pnt(50, 50);
  EXPECT_EQ(PolygonsToPoints(L, 0, 0, 0, 0, nullptr), 1);
  KvtDb* pnts = L.GetDb(KIND_PNT);
  ASSERT_EQ(pnts->GetFieldCount(), 2);
  EXPECT_EQ(std::u16string(pnts->GetField(1)->Name), u"a");
  EXPECT_EQ(L.CountPoints(), 3);
  bool found = false;
  for (int i = 2; i <= L.GetTableCount(KIND_PNT); ++i) found |= Text(pnts, 1, i) == u"outer";
  EXPECT_TRUE(found);
  // Mode 1: the old points go first.
  EXPECT_EQ(PolygonsToPoints(L, 1, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(L.CountPoints(), 2);
  // Into a new layer.
  std::unique_ptr<KvtLayer> made;
  EXPECT_EQ(PolygonsToPoints(L, 2, 0, 0, 0, nullptr, &made), 1);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->CountPoints(), 2);
  std::unique_ptr<KvtLayer> other = PolygonsToNewPointLayer(L, 0, 0, 0, nullptr);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->CountPoints(), 2);
  KvtLayer empty;
  EXPECT_EQ(PolygonsToPoints(empty, 0, 0, 0, 0, nullptr), 0);
}

TEST(PolPointAttrs, PointValuesGoToTheInnermostPolygon) {
  KvtLayer L;
  Nested(L);
  const int f = AddEditField(L.GetDb(KIND_PNT), 0, u"name");
  LayerBuilder b(L);
  const int p1 = b.Pnt(1, 1), p2 = b.Pnt(2, 1), inChild = b.Pnt(4, 4), outside = b.Pnt(50, 50);
  L.GetDb(KIND_PNT)->SetText(f, p1, u"first");
  L.GetDb(KIND_PNT)->SetText(f, p2, u"second");
  L.GetDb(KIND_PNT)->SetText(f, inChild, u"child");
  EXPECT_EQ(PointAttrsToPolygons(L, 0, nullptr), 1);
  KvtDb* pols = L.GetDb(KIND_POL);
  ASSERT_EQ(pols->GetFieldCount(), 1);
  const int outer = L.FindPolAtPoint(_FPOINT(1, 1), 0, 0), child = L.FindPolAtPoint(_FPOINT(4, 4), 0, 0);
  ASSERT_NE(outer, child);
  EXPECT_EQ(Text(pols, 0, outer), u"second");
  EXPECT_EQ(Text(pols, 0, child), u"child");
  EXPECT_TRUE(L.TestPolygonFlags(outer, ELEM_SELECTED));  // two points
  EXPECT_FALSE(L.TestPolygonFlags(child, ELEM_SELECTED));
  EXPECT_TRUE(L.TestPointFlags(outside, ELEM_SELECTED));
  KvtLayer none;
  EXPECT_EQ(PointAttrsToPolygonsFrom(L, &none, 0, nullptr), 0);
  EXPECT_EQ(PointAttrsToPolygonsFrom(L, nullptr, 0, nullptr), 0);
}

TEST(PolPointAttrs, SelectedPolygonsOnlyAndOldRowsGoneInModeOne) {
  KvtLayer L;
  Nested(L);
  const int f = AddEditField(L.GetDb(KIND_PNT), 0, u"note");
  const int old = LayerBuilder(L).Pnt(50, 50);
  L.GetDb(KIND_PNT)->SetText(f, old, u"old");
  const int child = L.FindPolAtPoint(_FPOINT(4, 4), 0, 0);
  L.GetPol(child, 0)->Flag |= ELEM_SELECTED;
  ASSERT_EQ(PolygonsToPoints(L, 0, 1, 0, 0, nullptr), 1);
  ASSERT_EQ(L.GetTableCount(KIND_PNT), old + 1);  // one point, after the old one
  const _PNT* made = L.GetPnt(old + 1, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(L.FindPolAtPoint(made->GetP(), 0, 0), child);
  // Mode 1: the old points and their rows go before the new ones come.
  ASSERT_EQ(PolygonsToPoints(L, 1, 1, 0, 0, nullptr), 1);
  ASSERT_EQ(L.GetTableCount(KIND_PNT), 1);
  EXPECT_EQ(Text(L.GetDb(KIND_PNT), f, 1), u"");
}

TEST(PolPointAttrs, ShortFormsTakeLevelZeroAndNoFlags) {
  // Twin layers: the short form on one, the full form on the other.
  auto twin = [](KvtLayer& L, int& field) {
    Nested(L);
    field = AddEditField(L.GetDb(KIND_PNT), 0, u"name");
    LayerBuilder b(L);
    const int selected = b.Pnt(1, 1);
    b.Pnt(4, 4);
    b.Pnt(50, 50);
    L.GetDb(KIND_PNT)->SetText(field, selected, u"first");
    L.GetDb(KIND_PNT)->SetText(field, selected + 1, u"child");
    L.GetPnt(selected, 0)->Flag |= ELEM_SELECTED;
  };
  KvtLayer shortForm, fullForm;
  int f1 = 0, f2 = 0;
  twin(shortForm, f1);
  twin(fullForm, f2);
  ASSERT_EQ(PointAttrsToPolygons(shortForm, nullptr), 1);
  ASSERT_EQ(PointAttrsToPolygons(fullForm, 0, nullptr), 1);
  for (KvtLayer* L : {&shortForm, &fullForm}) {
    const int outer = L->FindPolAtPoint(_FPOINT(1, 1), 0, 0), child = L->FindPolAtPoint(_FPOINT(4, 4), 0, 0);
    // Flags 0: every point counts, the one in no polygon gets selected.
    EXPECT_EQ(Text(L->GetDb(KIND_POL), 0, outer), u"first");
    EXPECT_EQ(Text(L->GetDb(KIND_POL), 0, child), u"child");
    EXPECT_TRUE(L->TestPointFlags(3, ELEM_SELECTED));
  }
  KvtLayer source;
  LayerBuilder(source).Pnt(4, 4);
  EXPECT_EQ(PointAttrsToPolygonsFrom(shortForm, &source, nullptr), 1);
  EXPECT_EQ(PointAttrsToPolygonsFrom(shortForm, nullptr, nullptr), 0);
  ASSERT_EQ(PolygonsToPointsDefault(shortForm, 1, 0, 0, nullptr), 1);
  ASSERT_EQ(PolygonsToPoints(fullForm, 1, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(shortForm.GetTableCount(KIND_PNT), 2);
  ASSERT_EQ(fullForm.GetTableCount(KIND_PNT), 2);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(shortForm.GetPnt(i, 0)->GetP().x, fullForm.GetPnt(i, 0)->GetP().x);
    EXPECT_EQ(shortForm.GetPnt(i, 0)->GetP().y, fullForm.GetPnt(i, 0)->GetP().y);
  }
}
