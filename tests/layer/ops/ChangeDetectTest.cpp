// Change detection of a layer against its reference version.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/ChangeDetect.h"

TEST(DetectChanges, ReversedArcAndChangedTextCountButExcludedFieldsDoNot) {
  KvtLayer L, R;
  LayerBuilder bl(L), br(R);
  const int same = bl.Arc({{0, 0}, {1, 0}, {2, 1}});
  br.Arc({{0, 0}, {1, 0}, {2, 1 + 1e-11}});
  const int reversed = bl.Arc({{5, 0}, {6, 0}});
  br.Arc({{6, 0}, {5, 0}});
  const int p1 = bl.Pnt(3, 3);
  const int p2 = bl.Pnt(4, 4);
  br.Pnt(3, 3);
  br.Pnt(4, 4);
  br.Pnt(4, 4);
  KvtDb* lt = L.GetDb(KIND_PNT);
  KvtDb* rt = R.GetDb(KIND_PNT);
  const int ln = AddEditField(lt, 0, u"Name"), lnote = AddEditField(lt, 0, u"note"), lat = AddEditField(lt, 0, u"@work");
  const int rn = AddEditField(rt, 0, u"name"), rnote = AddEditField(rt, 0, u"note"), rat = AddEditField(rt, 0, u"@work");
  lt->SetText(ln, p1, u"a");
  rt->SetText(rn, 1, u"b");  // p1 changed
  lt->SetText(ln, p2, u"c");
  rt->SetText(rn, 2, u"x");
  rt->SetText(rn, 3, u"c");  // the second reference point at p2 matches
  lt->SetText(lnote, p2, u"mine");
  rt->SetText(rnote, 3, u"theirs");
  lt->SetText(lat, p2, u"1");
  rt->SetText(rat, 3, u"2");
  const std::set<std::u16string> excluded = {u"note"};
  EXPECT_EQ(DetectChanges(L, &R, 0, &excluded, nullptr), 2);
  EXPECT_FALSE(L.TestArcFlags(same, ELEM_SELECTED));
  EXPECT_TRUE(L.TestArcFlags(reversed, ELEM_SELECTED));
  EXPECT_TRUE(L.TestPointFlags(p1, ELEM_SELECTED));
  EXPECT_FALSE(L.TestPointFlags(p2, ELEM_SELECTED));
  // Without the exclusion the note differs.
  EXPECT_EQ(DetectChanges(L, &R, 0, nullptr, nullptr), 3);
  // No reference: everything live is changed.
  EXPECT_EQ(DetectChanges(L, nullptr, 0, nullptr, nullptr), 4);
}

TEST(DetectChanges, PolygonsCompareTheirOuterRings) {
  KvtLayer L, R;
  LayerBuilder bl(L), br(R);
  const int kept = bl.Pol({bl.Arc(SquareRing(0, 0, 1))});
  const int moved = bl.Pol({bl.Arc(SquareRing(5, 0, 1))});
  br.Pol({br.Arc(SquareRing(0, 0, 1))});
  br.Pol({br.Arc(SquareRing(5, 0, 2))});
  EXPECT_EQ(DetectChanges(L, &R, 0, nullptr, nullptr), 2);  // the moved polygon and its arc
  EXPECT_FALSE(L.TestPolygonFlags(kept, ELEM_SELECTED));
  EXPECT_TRUE(L.TestPolygonFlags(moved, ELEM_SELECTED));
}

// A field the reference table lacks takes no part: the point at the same
// place counts as unchanged whatever that field holds.
TEST(DetectChanges, AFieldTheReferenceLacksIsNotCompared) {
  KvtLayer L, R;
  LayerBuilder bl(L), br(R);
  const int p = bl.Pnt(3, 3);
  br.Pnt(3, 3);
  KvtDb* lt = L.GetDb(KIND_PNT);
  KvtDb* rt = R.GetDb(KIND_PNT);
  const int name = AddEditField(lt, 0, u"name"), extra = AddEditField(lt, 0, u"extra");
  const int rname = AddEditField(rt, 0, u"NAME");
  lt->SetText(name, p, u"well");
  rt->SetText(rname, 1, u"well");
  lt->SetText(extra, p, u"only here");
  EXPECT_EQ(DetectChanges(L, &R, 0, nullptr, nullptr), 0);
  EXPECT_FALSE(L.TestPointFlags(p, ELEM_SELECTED));
  rt->SetText(rname, 1, u"Well");  // the values compare exactly
  EXPECT_EQ(DetectChanges(L, &R, 0, nullptr, nullptr), 1);
}
