/*
 * Exercises editing of unions, lists of same-kind elements of which one member may be the pilot.
 * Each test fills a fresh layer through LayerBuilder, edits it through the layer or
 * LayerEditSteps, and reads members and pilot back. Steps within a test depend on the list the
 * earlier ones left.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/edit/EditSteps.h"

namespace {

// Copies the members in stored order. A missing union and one without a list both give an empty
// vector, so emptiness does not prove the union is live.
std::vector<int> UnionEditMembers(const KvtLayer& layer, int kind, int id) {
  const _UNION* un = layer.GetUnion(kind, id, 1);
  return un && un->Member ? std::vector<int>(un->Member, un->Member + un->nMember) : std::vector<int>{};
}

}  // namespace

TEST(LayerUnionEdit, PilotBySetByPositionOrElement) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 12; ++i) b.Pnt(i, 0);
  const int u = b.Union(4, {5, 7, 9, 11});
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 1), -1);
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 0), 0);
  // The last argument says what the key is: 0 an element, 1 a position. Element 9 reads back as
  // position 2, counted from 0.
  EXPECT_EQ(layer.SetUnionPilot(4, u, 9, 0), 1);
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 1), 2);
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 0), 9);
  // Refused: an element not in the list, element 0, positions 0 and 5.
  for (auto [key, byPosition] : {std::pair{3, 0}, {0, 0}, {0, 1}, {5, 1}}) {
    EXPECT_EQ(layer.SetUnionPilot(4, u, key, byPosition), 0) << key << " " << byPosition;
    EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 0), 9);
  }
  // Setting by position counts from 1, unlike reading: 4 picks the fourth member, 11, which is why
  // 0 and 5 are refused above.
  EXPECT_EQ(layer.SetUnionPilot(4, u, 4, 1), 1);
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 0), 11);
  EXPECT_EQ(layer.SetUnionPilot(9, u, 1, 1), 0);
  EXPECT_EQ(layer.SetUnionPilot(4, u + 1, 1, 1), 0);
}

TEST(LayerUnionEdit, ThePilotFollowsItsMember) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 12; ++i) b.Pnt(i, 0);
  const int u = b.Union(4, {5, 7, 9, 11});
  layer.SetUnionPilot(4, u, 9, 0);
  // With 5 gone the list is 7, 9, 11, so the pilot's position must drop from 2 to 1 to still mean
  // 9.
  EXPECT_EQ(LayerEditSteps::RemoveUnionMember(layer, 4, u, 5, 0), 1);
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 0), 9);
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 1), 1);
  // Purging a dead member before it moves it down too.
  b.Delete(KIND_PNT, 7);
  LayerEditSteps::PurgeUnions(layer, 4, 0);
  EXPECT_EQ(UnionEditMembers(layer, 4, u), (std::vector<int>{9, 11}));
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 0), 9);
  // Removing the pilot member clears the pilot.
  EXPECT_EQ(LayerEditSteps::RemoveUnionMember(layer, 4, u, 0, 1), 1);
  EXPECT_EQ(LayerEditSteps::GetUnionPilot(layer, 4, u, 1), -1);
  EXPECT_EQ(LayerEditSteps::RemoveUnionMember(layer, 4, u, 3, 1), 0);
  EXPECT_EQ(LayerEditSteps::RemoveUnionMember(layer, 4, u, 12, 0), 0);
  // The last member removed deletes the union.
  EXPECT_EQ(LayerEditSteps::RemoveUnionMember(layer, 4, u, 11, 0), 1);
  EXPECT_EQ(layer.IsUnionLive(4, u), 0);
  EXPECT_EQ(layer.FindUnionOf(4, 11, nullptr), 0);
  EXPECT_EQ(LayerEditSteps::RemoveUnionMember(layer, 4, u, 0, 1), 0);
}

TEST(LayerUnionEdit, AddRemoveManyAndMerge) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 12; ++i) b.Node(i, 0);
  const int a = b.Union(2, {1, 2});
  const int c = b.Union(2, {2, 3, 4});
  EXPECT_EQ(LayerEditSteps::AddUnionMember(layer, 2, a, 2), 0);  // already a member
  const int more[] = {5, 5, 6};
  // The answer 1 means success, not a count: 5 and 6 both join, the repeated 5 once.
  EXPECT_EQ(LayerEditSteps::AddUnionMembers(layer, 2, a, more, 3), 1);
  EXPECT_EQ(UnionEditMembers(layer, 2, a), (std::vector<int>{1, 2, 5, 6}));
  HxArray<int> keys;
  keys.Add(0);
  keys.Add(3);
  keys.Add(9);
  // Positions refer to the list before the call: 0 and 3 take 1 and 6 out of {1, 2, 5, 6}, and 9
  // is skipped. Removed one by one, 3 would fall past the shortened list.
  EXPECT_EQ(LayerEditSteps::RemoveUnionMembers(layer, 2, a, keys, 1), 1);
  EXPECT_EQ(UnionEditMembers(layer, 2, a), (std::vector<int>{2, 5}));
  EXPECT_EQ(layer.MergeUnions(2, a, c), 1);
  EXPECT_EQ(UnionEditMembers(layer, 2, a), (std::vector<int>{2, 5, 3, 4}));
  EXPECT_EQ(layer.IsUnionLive(2, c), 0);
  EXPECT_EQ(layer.MergeUnions(2, a, c), 0);
  std::set<int> all;
  EXPECT_EQ(LayerEditSteps::CollectUnionMembers(layer, 2, all), 4);
  std::vector<_ITEMID> items;
  EXPECT_EQ(LayerEditSteps::GetUnionMemberItems(layer, 2, a, items), 4);
  EXPECT_EQ(items[2].ID, 3);
  EXPECT_EQ(items[2].Type, KIND_NODE);
  EXPECT_EQ(items[2].LayerID, layer.GetId());
  items.push_back(_ITEMID(layer.GetId(), KIND_ARC, 7));  // another kind is left out
  const int d = LayerEditSteps::AddUnionFromItems(layer, items);
  EXPECT_EQ(UnionEditMembers(layer, 2, d), (std::vector<int>{2, 5, 3, 4}));
  EXPECT_EQ(LayerEditSteps::AddUnionFromItems(layer, {}), 0);
}

TEST(LayerUnionEdit, DeleteAllStartsTheIdsAgain) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 0; i < 3; ++i) b.Pnt(i, 0);
  b.Union(4, {1});
  b.Union(4, {2});
  // Clears what the building may have marked, so that the check below tells of the deletion alone.
  layer.ClearModified();
  LayerEditSteps::DeleteAllUnions(layer, 4);
  EXPECT_TRUE(layer.IsModified());
  EXPECT_EQ(layer.GetTableCount(KIND_UNION_PNT), 0);
  EXPECT_EQ(b.Union(4, {3}), 1);
}
