// Layer duplication through the binary image: empty and full copies, the
// copy's title and path, and the source left as it was.
#include <gtest/gtest.h>

#include <memory>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "doc/KvtIdRegistry.h"

namespace {

void Fill(KvtLayer& layer, int arcs) {
  LayerBuilder b(layer);
  for (int i = 0; i < arcs; ++i) b.Arc({_FPOINT(i, 0, 0), _FPOINT(i, 1, 0), _FPOINT(i + 0.5, 2, 0)});
  b.Pol({1});
  b.Pnt(3, 4);
}

}  // namespace

TEST(LayerDup, EmptyCopyKeepsTheStructureAndLeavesTheSourceWhole) {
  KvtLayer source;
  Fill(source, 500);
  source.GetDb(KIND_ARC)->AddFieldNamed(1, u"Name", 0, 20);
  source.SetTitle(u"Rivers");
  source.SetRenderName(KIND_ARC, u"Blue");
  source.ClearModified();
  std::unique_ptr<KvtLayer> copy(source.Dup(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTitle(), u"Rivers (Dup)");
  EXPECT_EQ(copy->CountArcs(), 0);
  EXPECT_EQ(copy->CountPoints(), 0);
  EXPECT_EQ(*copy->GetRenderName(KIND_ARC), u"Blue");
  ASSERT_EQ(copy->GetDb(KIND_ARC)->GetFieldCount(), 1);
  EXPECT_EQ(std::u16string(copy->GetDb(KIND_ARC)->GetFieldName(0)), u"Name");
  EXPECT_EQ(copy->GetDb(KIND_ARC)->GetRecordCount(), 0);
  EXPECT_EQ(source.CountArcs(), 500);
  EXPECT_EQ(source.CountPoints(), 1);
  EXPECT_EQ(source.GetDb(KIND_ARC)->GetRecordCount(), 500);
  EXPECT_EQ(source.IsModified(), 0);
  EXPECT_NE(copy->GetId(), source.GetId());
}

TEST(LayerDup, FullCopyHasTheElementsAndKeepsTheModifiedFlag) {
  for (BOOL modified : {FALSE, TRUE}) {
    KvtLayer source;
    Fill(source, 3);
    source.ClearModified();
    source.SetModified(modified);
    std::unique_ptr<KvtLayer> copy(source.Dup(1 | 0x8000));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CountArcs(), 3);
    EXPECT_EQ(copy->GetArc(2)->AP[2].x, 1.5);
    EXPECT_EQ(copy->GetTitle(), source.GetTitle());
    EXPECT_EQ(source.IsModified(), modified);
  }
}

TEST(LayerDup, CopyPathTakesATildeAndAnotherWhenTheProjectHasIt) {
  static char project;  // stands for a project: only its registry ID is used
  const int mgrId = KvtMgrRegistry().Register(reinterpret_cast<KvtMgr*>(&project));
  KvtLayer source;
  source.SetMgrId(mgrId);
  source.SetPathName(u"/data/maps/roads.nav");
  std::unique_ptr<KvtLayer> first(source.Dup(1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPathName(), u"/data/maps/roads~.nav");
  first->SetMgrId(mgrId);
  std::unique_ptr<KvtLayer> second(source.Dup(1));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetPathName(), u"/data/maps/roads~~.nav");
}

TEST(LayerDup, ModeTwoIsTheCompactCopyOfTheSelection) {
  KvtLayer source;
  Fill(source, 3);
  HxArray<int> picked;
  picked.Add(2);
  ASSERT_GT(source.SetFlagsByList(KIND_ARC, 1, picked, 0), 0);
  std::unique_ptr<KvtLayer> copy(source.Dup(2));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetElementCount(KIND_ARC, 0), 1);
  EXPECT_EQ(copy->GetElementCount(KIND_PNT, 0), 0);
}

// Two squares side by side sharing an arc, each a polygon; the left one
// selected with every arc: the copy rebuilds both faces and excludes the
// right one, whose label point lies in a source polygon not selected.
TEST(LayerDup, CompactCopyRebuildsItsPolygonsAndExcludesTheUnselected) {
  KvtLayer source;
  LayerBuilder b(source);
  const int top = b.Arc({{0, 10}, {10, 10}});
  const int mid = b.Arc({{10, 10}, {10, 0}});
  const int bottom = b.Arc({{10, 0}, {0, 0}});
  const int left = b.Arc({{0, 0}, {0, 10}});
  const int right = b.Arc({{10, 10}, {20, 10}, {20, 0}, {10, 0}});
  b.Pol({left, top, mid, bottom});
  b.Pol({right, -mid});
  HxArray<int> arcs, pols;
  for (int a : {top, mid, bottom, left, right}) arcs.Add(a);
  pols.Add(1);
  ASSERT_GT(source.SetFlagsByList(KIND_ARC, 1, arcs, 0), 0);
  ASSERT_GT(source.SetFlagsByList(KIND_POL, 1, pols, 0), 0);

  std::unique_ptr<KvtLayer> plain(source.Dup(2));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetElementCount(KIND_POL, 0), 1);

  std::unique_ptr<KvtLayer> copy(source.Dup(2 | 0x100));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetTableCount(KIND_POL), 2);
  int excluded = 0, kept = 0;
  for (int i = 1; i <= copy->GetTableCount(KIND_POL); ++i) {
    const _POL* p = copy->GetPol(i, 0);
    if (!p) continue;
    ASSERT_GT(p->CP.z, 0);
    if (p->Flag & 8) {
      ++excluded;
      EXPECT_GT(p->CP.x, 10);  // the right square
    } else {
      ++kept;
      EXPECT_LT(p->CP.x, 10);
    }
  }
  EXPECT_EQ(excluded, 1);
  EXPECT_EQ(kept, 1);
}
