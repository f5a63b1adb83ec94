// The style table: lookups, ordering, palette ids under re-sorts, editing
// and use counting.
#include "style/RenderParams.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Tests that reorder pens give each one its own width and use it to tell which pen an index or an
// id leads to.
_ARCPEN Pen(int r0, int r1, uint8_t overlay = 0, float width = 0.1f) {
  _ARCPEN p;
  p.Range0 = r0;
  p.Range1 = r1;
  p.OverlayOrder = overlay;
  p.Width = width;
  return p;
}

_PNTPAT Pat(int r0, int r1) {
  _PNTPAT p;
  p.Range0 = r0;
  p.Range1 = r1;
  return p;
}

// The second add passes 1 and sorts the whole table, so the order of adding has no effect. Key 55
// lies in both ranges and goes to 50..60, key 70 lies only in 1..100, and 101 lies in neither and
// gives null.
TEST(RenderParamsTest, SortedTableGivesTheNarrowerRangeWhateverTheAddOrder) {
  for (bool narrowFirst : {false, true}) {
    RenderParams rp;
    const _ARCPEN wide = Pen(1, 100), narrow = Pen(50, 60);
    rp.AddArcPens(narrowFirst ? &narrow : &wide, 1, 1);
    rp.AddArcPens(narrowFirst ? &wide : &narrow, 1, 1);
    ASSERT_NE(RenderParams::FindArcPen(&rp, 55, 1), nullptr);
    EXPECT_EQ(RenderParams::FindArcPen(&rp, 55, 1)->Range0, 50) << narrowFirst;
    EXPECT_EQ(RenderParams::FindArcPen(&rp, 70, 1)->Range0, 1) << narrowFirst;
    EXPECT_EQ(RenderParams::FindArcPen(&rp, 101, 1), nullptr);
  }
}

TEST(RenderParamsTest, OverlayOrderDecidesAmongEqualRanges) {
  RenderParams rp;
  const _ARCPEN pens[] = {Pen(5, 9, 1, 2.0f), Pen(5, 9, 0, 1.0f)};
  rp.AddArcPens(pens, 2, 1);
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 7, 1)->OverlayOrder, 1);
  _ARCPEN* found[100];
  ASSERT_EQ(RenderParams::FindArcPens(&rp, 7, found, 100), 2);
  // The list is in order of precedence: the first pen is the one that FindArcPen returns for the
  // same key.
  EXPECT_EQ(found[0]->OverlayOrder, 1);
  EXPECT_EQ(found[1]->OverlayOrder, 0);
  // The count is the number of pens written, limited by the capacity, not the number that match.
  EXPECT_EQ(RenderParams::FindArcPens(&rp, 7, found, 1), 1);
}

TEST(RenderParamsTest, UnsortedAddsLetTheLastAddedWin) {
  RenderParams rp;
  const _PNTPAT pats[] = {Pat(50, 60), Pat(1, 100)};
  // With 0 the table keeps the order of adding and the search favours later entries. Key 55
  // therefore gives index 1, the range 1..100, although 50..60 is narrower.
  rp.AddPntPats(pats, 2, 0);
  EXPECT_EQ(RenderParams::FindPntPatIndex(&rp, 55), 1);
  EXPECT_EQ(RenderParams::FindPntPat(&rp, 55, 1)->Range0, 1);
}

TEST(RenderParamsTest, CatchAllLosesToAnyHoldingEntryOnceSorted) {
  RenderParams rp;
  const _POLBRUSH catchAll = [] {
    _POLBRUSH b;
    b.Range0 = kRenderKeyFirst;
    b.Range1 = kRenderKeyLast;
    return b;
  }();
  _POLBRUSH specific;
  specific.Range0 = -3;
  specific.Range1 = 3;
  rp.AddPolBrushes(&specific, 1, 0);
  // Only this second add sorts, but it orders the entry added before it as well. Without the sort
  // the catch-all, being last, would win for key 0.
  rp.AddPolBrushes(&catchAll, 1, 1);
  EXPECT_EQ(RenderParams::FindPolBrush(&rp, 0, 1)->Range0, -3);
  EXPECT_EQ(RenderParams::FindPolBrush(&rp, 1000, 1)->Range0, kRenderKeyFirst);
  // The upper end of a range belongs to it, even at the largest key.
  EXPECT_EQ(RenderParams::FindPolBrush(&rp, kRenderKeyLast, 1)->Range0, kRenderKeyFirst);
}

TEST(RenderParamsTest, IndexLookupsOutsideTheTableGiveNull) {
  RenderParams rp;
  const _ARCPEN pen = Pen(1, 2);
  rp.AddArcPens(&pen, 1, 0);
  // The last argument selects the lookup: 0 takes the number as an index, 1 as a key. For a table
  // with one entry, -1 and 1 are the nearest indexes outside it.
  EXPECT_EQ(RenderParams::FindArcPen(&rp, -1, 0), nullptr);
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 1, 0), nullptr);
  EXPECT_NE(RenderParams::FindArcPen(&rp, 0, 0), nullptr);
  EXPECT_EQ(rp.ArcPenAt(1), nullptr);
  EXPECT_EQ(rp.ArcPenAt(-1), nullptr);
  // The static lookups accept a null table and answer as if nothing matched: null, -1 or a count
  // of 0.
  EXPECT_EQ(RenderParams::FindArcPen(nullptr, 1, 1), nullptr);
  EXPECT_EQ(RenderParams::FindArcPenIndex(nullptr, 1), -1);
  _ARCPEN* out[4];
  EXPECT_EQ(RenderParams::FindArcPens(nullptr, 1, out, 4), 0);
}

TEST(RenderParamsTest, PaletteIdsFollowTheirPensThroughARebuild) {
  RenderParams rp;
  const _ARCPEN pens[] = {Pen(30, 30, 0, 3.0f), Pen(10, 10, 0, 1.0f), Pen(20, 20, 0, 2.0f)};
  rp.AddArcPens(pens, 3, 0);
  // Listed in another order than the table, with a brush id between.
  rp.SetPaletteIds({kPaletteIdPen | 2, kPaletteIdBrush | 0, kPaletteIdPen | 0, kPaletteIdPen | 1});
  // The pens are followed by width: ids 2, 0, 1 give widths 2, 3, 1. The sort by key turns these
  // ids into 1, 2, 0, and the widths read through them must stay the same.
  std::vector<float> before;
  for (int pos = 0; pos < rp.GetPaletteIdCount(); ++pos)
    if (rp.GetPaletteIdKind(pos) == kPaletteIdPen)
      before.push_back(static_cast<_ARCPEN*>(rp.EntryFromPaletteId(pos))->Width);
  rp.RebuildArcPenIndex();
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 0, 0)->Range0, 10);
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 2, 0)->Range0, 30);
  std::vector<float> after;
  for (int pos = 0; pos < rp.GetPaletteIdCount(); ++pos)
    if (rp.GetPaletteIdKind(pos) == kPaletteIdPen)
      after.push_back(static_cast<_ARCPEN*>(rp.EntryFromPaletteId(pos))->Width);
  EXPECT_EQ(after, before);
  // The brush id names an empty table and is still there, so rebuilding the pens touches only the
  // pen ids.
  EXPECT_EQ(rp.GetDefaultPaletteId(1), kPaletteIdBrush | 0);
}

TEST(RenderParamsTest, EqualKeysKeepTheIdListOrderOnRebuild) {
  RenderParams rp;
  const _ARCPEN pens[] = {Pen(1, 1, 0, 1.0f), Pen(1, 1, 0, 2.0f)};
  rp.AddArcPens(pens, 2, 0);
  // Both pens have the same key, so the id list decides: pen 1 is listed first and moves to index
  // 0. The ids are then renumbered to 0, 1, and the legend still shows width 2 before width 1.
  rp.SetPaletteIds({kPaletteIdPen | 1, kPaletteIdPen | 0});
  rp.RebuildArcPenIndex();
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 0, 0)->Width, 2.0f);
  EXPECT_EQ(rp.PaletteIds(), (std::vector<int32_t>{kPaletteIdPen | 0, kPaletteIdPen | 1}));
}

TEST(RenderParamsTest, EditsMarkModifiedAndEmptyAddsDoNot) {
  RenderParams rp;
  const _ARCPEN pen = Pen(1, 2);
  rp.AddArcPens(&pen, 0, 1);
  // A null array is ignored even with a count of 3, and neither call sets the modified flag.
  rp.AddArcPens(nullptr, 3, 1);
  EXPECT_FALSE(rp.IsModified());
  rp.AddArcPens(&pen, 1, 1);
  EXPECT_TRUE(rp.IsModified());
  rp.SetModified(FALSE);
  // The table has one entry, so index 1 is outside it. A refused edit must leave the flag clear.
  EXPECT_EQ(rp.RemoveArcPen(1), 0);
  EXPECT_FALSE(rp.IsModified());
  EXPECT_EQ(rp.ReplaceArcPen(0, Pen(7, 8), 0), 1);
  EXPECT_TRUE(rp.IsModified());
  EXPECT_EQ(RenderParams::FindArcPen(&rp, 0, 0)->Range0, 7);
  EXPECT_EQ(rp.RemoveArcPen(0), 1);
  EXPECT_EQ(rp.GetArcPenCount(), 0);
}

TEST(RenderParamsTest, UseCountsGoToTheLatestEntryShownAtTheScale) {
  RenderParams rp;
  _ARCPEN pens[] = {Pen(1, 100), Pen(1, 100)};
  pens[1].ScaleDispControl = {1, 25000.0f, 0.0f};  // shows below 1:25000
  rp.AddArcPens(pens, 2, 0);
  // At 10000 both pens show and the later one gets the 2 uses. At 50000 its scale limit hides it,
  // and the 3 uses go to the earlier pen instead of being lost.
  rp.AddArcPenUse(5, 10000.0, 2);
  rp.AddArcPenUse(5, 50000.0, 3);
  rp.AddArcPenUse(500, 10000.0, 7);  // no entry holds it
  EXPECT_EQ(rp.ArcPenAt(1)->UseCount.load(), 2);
  EXPECT_EQ(rp.ArcPenAt(0)->UseCount.load(), 3);
  rp.ClearUseCounts();
  EXPECT_EQ(rp.ArcPenAt(0)->UseCount.load(), 0);
}

TEST(RenderParamsTest, UseCountsFromManyThreadsAddUp) {
  RenderParams rp;
  const _ARCPEN pen = Pen(1, 100);
  rp.AddArcPens(&pen, 1, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&rp] {
      // The threads only count and do not edit the table. 8 threads with 1000 uses each must give
      // 8000; a lost update would leave less.
      for (int i = 0; i < 1000; ++i) rp.AddArcPenUse(50, 0.0, 1);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(rp.ArcPenAt(0)->UseCount.load(), 8000);
}

TEST(RenderParamsTest, ScaleFlagsMarkWhatShowsAtTheScale) {
  RenderParams rp;
  _POLBRUSH brushes[2];
  brushes[0].Range1 = brushes[1].Range1 = 5;
  brushes[1].ScaleDispControl = {1, 25000.0f, 0.0f};
  rp.AddPolBrushes(brushes, 2, 0);
  // At 50000 the limit of 25000 hides the second brush, while the first has no limit set and
  // shows.
  RenderParams::SetPolBrushScaleFlags(&rp, 0, 50000.0, 0);
  EXPECT_EQ(rp.PolBrushAt(0)->ScaleFlag, 1);
  EXPECT_EQ(rp.PolBrushAt(1)->ScaleFlag, 0);
  // Scale 0 stands for no scale, so the limited brush is marked as shown too.
  RenderParams::SetPolBrushScaleFlags(&rp, 0, 0.0, 0);
  EXPECT_EQ(rp.PolBrushAt(1)->ScaleFlag, 1);
  // Passes if the call returns; a null table is simply skipped.
  RenderParams::SetArcPenScaleFlags(nullptr, 0, 1.0, 0);
}

TEST(RenderParamsTest, RegistryFindsLiveTablesByIdAndFollowsIdChanges) {
  auto* rp = new RenderParams;
  const int id = rp->GetId();
  EXPECT_EQ(RenderParams::FindById(id), rp);
  // A change of id has to move the registry entry: the old id must stop finding the table and the
  // new one must start.
  rp->SetId(id + 100000);
  EXPECT_EQ(RenderParams::FindById(id), nullptr);
  EXPECT_EQ(RenderParams::FindById(id + 100000), rp);
  delete rp;
  // Deleting the table removes its entry; otherwise the lookup would give a dangling pointer.
  EXPECT_EQ(RenderParams::FindById(id + 100000), nullptr);
}

TEST(RenderParamsTest, MergeAppendsEveryTableAndRebuildsTheIds) {
  RenderParams a, b;
  const _ARCPEN pens[] = {Pen(10, 10), Pen(20, 20)};
  b.AddArcPens(pens, 2, 0);
  const _PNTPAT arrow = Pat(3, 3);
  b.AddArcArrows(&arrow, 1, 0);
  // A null source gives 0 and leaves the target as it was for the merge that follows.
  EXPECT_EQ(RenderParams::Merge(&a, nullptr), 0);
  EXPECT_EQ(RenderParams::Merge(&a, &b), 1);
  EXPECT_EQ(a.GetArcPenCount(), 2);
  EXPECT_EQ(RenderParams::FindArcPen(&a, 0, 0)->Range0, 10);
  // No ids were set in either table, so the merge makes them itself, pens first. The arrow has
  // index 0 because each kind counts within its own table.
  EXPECT_EQ(a.PaletteIds(), (std::vector<int32_t>{kPaletteIdPen | 0, kPaletteIdPen | 1, kPaletteIdArrow | 0}));
}

}  // namespace
