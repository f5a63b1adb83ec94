// The in-between layer of two layers paired by a key field.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/Interpolate.h"

namespace interpolate_test {

// Gives element id of one kind its pairing key. The "key" field is added to that kind's table on
// first use, so later calls for the same layer and kind find it and only set the text.
void Key(KvtLayer& L, int kind, int id, const char16_t* key) {
  KvtDb* db = L.GetDb(kind);
  int f = db->FindField(u"key");
  if (f < 0) f = AddEditField(db, 0, u"key");
  db->SetText(f, id, key);
}

}  // namespace interpolate_test

using interpolate_test::Key;

TEST(InterpolateLayers, HalfWayArcsAndPoints) {
  KvtLayer A, B;
  A.SetTitle(u"old");
  B.SetTitle(u"new");
  LayerBuilder ba(A), bb(B);
  Key(A, KIND_ARC, ba.Arc({{0, 0}, {10, 0}}), u"shore");
  // The middle vertex lies half way along this arc and has no counterpart in A, so the result
  // needs a third vertex at (5, 1).
  Key(B, KIND_ARC, bb.Arc({{0, 2}, {5, 2}, {10, 2}}), u"shore");
  Key(A, KIND_PNT, ba.Pnt(0, 0), u"p");
  A.GetPnt(1)->SetP(_FPOINT(0, 0, 10));
  // This point gets the same key as the next one; were it the partner, x would come out as 50
  // instead of (0 + 4) / 2 = 2.
  bb.Pnt(100, 100);
  Key(B, KIND_PNT, 1, u"p");
  Key(B, KIND_PNT, bb.Pnt(4, 4), u"p");  // the higher ID is the partner
  B.GetPnt(2)->SetP(_FPOINT(4, 4, 20));
  const std::u16string key = u"KEY";  // found in any letter case
  std::u16string message;
  std::unique_ptr<KvtLayer> r(
      InterpolateLayers(A, B, 0.5, &key, kInterpolateArcs | kInterpolatePoints, nullptr, &message));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(message, u"");
  EXPECT_EQ(r->GetTitle(), u"old_new_050");
  ASSERT_EQ(r->CountArcs(), 1);
  const _ARC* a = nullptr;
  // Takes the first non-null arc instead of assuming that it has ID 1.
  for (int i = 1; i <= r->GetTableCount(KIND_ARC) && !a; ++i) a = r->GetArc(i);
  ASSERT_EQ(a->nAP, 3);  // a vertex at every station of either arc
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(a->AP[k].x, 5.0 * k);
    EXPECT_DOUBLE_EQ(a->AP[k].y, 1.0);
    EXPECT_EQ(a->AP[k].z, 0);
  }
  ASSERT_EQ(r->CountPoints(), 1);
  const _FPOINT p = r->GetPnt(1)->GetP();
  EXPECT_DOUBLE_EQ(p.x, 2);
  EXPECT_DOUBLE_EQ(p.z, 15);
}

TEST(InterpolateLayers, NothingPairedGivesNullAndBothMessages) {
  KvtLayer A, B;
  LayerBuilder ba(A), bb(B);
  // Both layers hold identical geometry, so only the differing keys can prevent a pairing.
  Key(A, KIND_ARC, ba.Arc({{0, 0}, {1, 0}}), u"a");
  Key(B, KIND_ARC, bb.Arc({{0, 0}, {1, 0}}), u"b");
  Key(A, KIND_PNT, ba.Pnt(0, 0), u"a");
  Key(B, KIND_PNT, bb.Pnt(0, 0), u"b");
  const std::u16string key = u"key";
  std::u16string message;
  EXPECT_EQ(InterpolateLayers(A, B, 0.5, &key, kInterpolateArcs | kInterpolatePoints, nullptr, &message), nullptr);
  // The point line comes before the arc line, whatever the order of the flags.
  EXPECT_EQ(message, u"ポイント:該当フィールド、対応要素なし\r\nアーク:該当フィールド、対応要素なし\r\n");
  EXPECT_EQ(InterpolateLayers(A, B, 0.5, nullptr, 3, nullptr, &message), nullptr);
}
