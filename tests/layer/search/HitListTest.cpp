/*
 * Checks the element records and the hit list that the searches fill. The list can be filled in
 * two ways: AddNearest keeps only hits within a narrow band of the nearest one, while Add collects
 * them all and merges hits that follow each other on the same element. The hits are then read by
 * index, through GetHit with its position check, or copied out as a whole.
 */
#include "layer/search/HitList.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ElementReference, ConstructorsAndConversion) {
  const _ITEMID zero;
  EXPECT_EQ(zero.Type, 0);
  EXPECT_EQ(zero.Sub, 0);
  EXPECT_EQ(zero.Index, 0);
  // Only the low byte of the kind reaches Type, so 0x103 gives 3.
  const _ITEMID r(12, 0x103, 7);
  EXPECT_EQ(r.Type, 3);
  EXPECT_EQ(r.LayerID, 12);
  EXPECT_EQ(r.ID, 7);
  EXPECT_EQ(r.Flag, 0);

  _ITEMIDEx e(12, KIND_ARC, 9);
  EXPECT_EQ(e.Index, 0);
  EXPECT_EQ(e.Sub, 0);
  const double dist = e.Dist, reserved2 = e.Reserved2;  // copied: packed members bind no reference
  EXPECT_EQ(dist, 0);
  EXPECT_EQ(e.GetPos().x, 0);
  e.SetPos(_FPOINT(1, 2, 3));
  EXPECT_EQ(e.GetPos().z, 3);
  EXPECT_EQ(reserved2, 0);
  e.Sub = 1;
  e.Index = 4;
  e.Dist = 2.5;
  const _ITEMID back = e.ToItemId();
  EXPECT_EQ(back.Sub, 1);
  EXPECT_EQ(back.Index, 4);
  EXPECT_EQ(back.Type, KIND_ARC);
  EXPECT_EQ(back.ID, 9);
  EXPECT_EQ(_ITEMIDEx().Reserved, 0);
}

TEST(ElementReference, UnionMemberBlockIsEightBytesEach) {
  // The bytes between the type and the id are not zero, so a type read wider than one byte would
  // fail here.
  const unsigned char block[16] = {2, 0xAA, 0xBB, 0xCC, 5, 0, 0, 0, 4, 1, 2, 3, 0xFE, 0xFF, 0xFF, 0xFF};
  _UNIONID6 members[2];
  static_assert(sizeof(members) == 16);
  std::memcpy(members, block, sizeof(block));
  EXPECT_EQ(members[0].Type, 2);
  EXPECT_EQ(members[0].ID, 5);
  EXPECT_EQ(members[1].Type, 4);
  EXPECT_EQ(members[1].ID, -2);
}

namespace {

_ITEMID HitListItem(int id) { return _ITEMID(1, KIND_NODE, id); }

}  // namespace

TEST(HitList, NearestKeepsTheBandAndRestartsOnANearerHit) {
  HitList list;
  EXPECT_EQ(list.Tolerance.x, 3.0);
  EXPECT_EQ(list.Tolerance.y, 3.0);
  EXPECT_EQ(list.AddNearest(HitListItem(1), 10.0, _FPOINT(0, 0), 0), 1);
  // 10.005 is close enough to the nearest hit to join it; 10.2 lies outside the band and is
  // refused with 0.
  EXPECT_EQ(list.AddNearest(HitListItem(2), 10.005, _FPOINT(0, 0), 0), 1);
  EXPECT_EQ(list.AddNearest(HitListItem(3), 10.2, _FPOINT(0, 0), 0), 0);
  EXPECT_EQ(list.GetCount(), 2);
  // A hit nearer by more than the band empties the list first, so it stands alone and its Sequence
  // starts again at 0.
  EXPECT_EQ(list.AddNearest(HitListItem(4), 9.0, _FPOINT(0, 0), 0), 1);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list[0].ID, 4);
  EXPECT_EQ(list[0].Sequence, 0);
}

TEST(HitList, NearestRejectsARepeatedHitOnly) {
  HitList list;
  EXPECT_EQ(list.AddNearest(HitListItem(1), 5.0, _FPOINT(1, 2, 3), 0), 1);
  EXPECT_EQ(list.AddNearest(HitListItem(1), 5.0, _FPOINT(1, 2, 9), 0), 0);  // z is not compared
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.AddNearest(HitListItem(2), 5.0, _FPOINT(0, 0), 0), 1);
  // The same hit is accepted again once another one lies between, so a repeat is judged against
  // the last entry only.
  EXPECT_EQ(list.AddNearest(HitListItem(1), 5.0, _FPOINT(1, 2), 0), 1);
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(HitList, NearestOnlyKeepsHitsWithinTheBand) {
  HitList list;
  list.AddNearest(HitListItem(1), 2.0, _FPOINT(), 0);
  list.AddNearest(HitListItem(2), 2.001, _FPOINT(), 0);
  list.AddNearest(HitListItem(3), 2.1, _FPOINT(), 0);
  EXPECT_EQ(list.GetCount(), 2);
  std::vector<_ITEMID> items;
  EXPECT_EQ(list.CopyItems(items, 0), 2);
}

TEST(HitList, CollectingKeepsTheNearestOfARun) {
  HitList list;
  list.Add(HitListItem(7), 4.0, _FPOINT(1, 1), 0);
  // A nearer hit on the same element replaces both distance and position; the farther one at 3.5
  // changes neither.
  list.Add(HitListItem(7), 3.0, _FPOINT(2, 2), 0);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list[0].Dist, 3.0);
  EXPECT_EQ(list[0].Pos.x, 2);
  list.Add(HitListItem(7), 3.5, _FPOINT(3, 3), 0);
  EXPECT_EQ(list[0].Dist, 3.0);
  EXPECT_EQ(list[0].Pos.x, 2);
  list.Add(HitListItem(8), 2.0, _FPOINT(), 0);
  // Element 8 has ended the run, so element 7 gets a new entry and the older one stays.
  list.Add(HitListItem(7), 1.0, _FPOINT(), 0);
  EXPECT_EQ(list.GetCount(), 3);
  // Another source number is another element.
  list.Add(HitListItem(7), 0.5, _FPOINT(), 1);
  EXPECT_EQ(list.GetCount(), 4);
}

TEST(HitList, SortIsStableAndGetHitChecksItsPosition) {
  HitList list;
  list.Add(HitListItem(10), 2.0, _FPOINT(), 0);
  list.Add(HitListItem(11), 1.0, _FPOINT(), 0);
  list.Add(HitListItem(12), 2.0, _FPOINT(5, 6), 3);
  // Elements 10 and 12 tie at 2.0 and must keep the order in which they were added.
  list.Sort();
  const int order[] = {11, 10, 12};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i].ID, order[i]);
  // These values are markers: a call with a position outside the list must leave them unchanged.
  _ITEMID item(99, 9, 99);
  double d = -1;
  _FPOINT p(-1, -1);
  int source = -1;
  EXPECT_EQ(list.GetHit(-1, item, &d, &p, &source), 0);
  // With three hits the last position is 2, so 3 is the first one past the end.
  EXPECT_EQ(list.GetHit(3, item, &d, &p, &source), 0);
  EXPECT_EQ(item.ID, 99);
  EXPECT_EQ(d, -1);
  EXPECT_EQ(list.GetHit(2, item, &d, &p, &source), 1);
  EXPECT_EQ(item.ID, 12);
  EXPECT_EQ(item.Type, KIND_NODE);
  EXPECT_EQ(p.y, 6);
  EXPECT_EQ(source, 3);
  // Outputs that are not wanted may be passed as null.
  EXPECT_EQ(list.GetHit(0, item, nullptr, nullptr, nullptr), 1);
  std::vector<_HITITEM> copy;
  EXPECT_EQ(list.CopyTo(copy), 3);
}
