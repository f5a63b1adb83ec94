/*
 * Pins how a layer's element tables grow, answer lookups and give back memory. The first tests
 * call the growth functions with plain numbers and then through a layer. The later ones build
 * small layers with LayerBuilder, or fill records directly, and read them back through the
 * accessors and both table views. In lookups such as GetArc a last argument of 0 asks for a live
 * element and 1 for the raw slot, which exists up to the capacity. The walk over connected arcs
 * keeps its state in node marks, so ClearNodeMarks has to come before a fresh walk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "LayerBuilder.h"
#include "layer/LayerBulkBlock.h"
#include "layer/LayerElementTables.h"
#include "layer/LayerTable.h"
#include "layer/SplineFitMap.h"
#include "layer/search/ConnectedArcs.h"

// The growth is measured from the old capacity, not from the count: with 300 slots and a request
// of 1000, counts of 290 and 0 both give 300 + 1000 + 255 = 1555. Doubling wins only when it is
// larger, as in 298 + 1 + 1 = 300, where 600 beats 556.
TEST(LayerTableGrowth, CapacitiesFollowTheDoublingThenStepRule) {
  struct Case {
    int count, capacity, n, expected;
  } cases[] = {
      {149000, 150000, 10, 150000},    // fits with the spare record
      {149990, 150000, 10, 250000},    // grows by 100,000 past 100,000 records
      {0, 0, 10, 265},                 // never by less than the request plus 255
      {290, 300, 1000, 1555},
      {0, 300, 1000, 1555},
      {298, 300, 1, 600},              // count + n + 1 reaching the capacity grows
      {0, 100, 0, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextTableCapacity(c.count, c.capacity, c.n), c.expected) << c.count << "+" << c.n << " in " << c.capacity;
}

TEST(LayerTableGrowth, ImpossibleRequestsFailAndLeaveTheTable) {
  EXPECT_EQ(NextTableCapacity(0, 0, -1), -1);
  // 2147483600 + 255 is past the largest 32-bit int, so the sum has to be caught before it wraps
  // to a negative capacity.
  EXPECT_EQ(NextTableCapacity(0, 0, 2147483600), -1);
  KvtLayer layer;
  ASSERT_EQ(layer.ReserveArcs(10), 1);
  EXPECT_EQ(layer.GetTableCapacity(KIND_ARC), 265);
  // 265 + 2147483000 + 255 = 2147483520 still fits an int, but that many arc records come to more
  // than eight gibibytes, so the table's size bound refuses it.
  EXPECT_EQ(layer.ReserveArcs(2147483000), 0);
  EXPECT_EQ(layer.GetTableCapacity(KIND_ARC), 265);
}

TEST(LayerTableGrowth, NoTableGrowsPastEightGibibytes) {
  // Records of 64 KiB: 131,072 of them are the bound; a request for one more
  // fails before anything is allocated and leaves the table as it was.
  constexpr size_t kRecord = size_t{1} << 16;
  // The second request is 130818, and 130818 + 255 = 131073 records, one past the bound. Each case
  // starts from a null table with capacity 0.
  const struct {
    int n;
    int result;
  } cases[] = {{1, 1}, {131072 - 255 + 1, 0}, {1000000, 0}};
  for (const auto& c : cases) {
    void* records = nullptr;
    int capacity = 0;
    EXPECT_EQ(GrowTable(records, capacity, 0, c.n, kRecord), c.result) << c.n;
    EXPECT_EQ(capacity, c.result ? c.n + 255 : 0) << c.n;
    EXPECT_EQ(records != nullptr, c.result == 1) << c.n;
    // Runs for the refused requests too, where the pointer is still null.
    FreeTableRecords(records);
  }
}

TEST(LayerTableGrowth, NormalPointsDoubleAndNewRecordsAreZero) {
  KvtLayer layer;
  ASSERT_EQ(layer.ReserveNrmPnts(10), 1);
  // This table follows its own rule: request + twice the old capacity + 256. From empty that is 10
  // + 0 + 256 = 266, and the next step gives 300 + 532 + 256 = 1088.
  EXPECT_EQ(layer.GetTableCapacity(KIND_NRMPNT), 266);
  ASSERT_EQ(layer.ReserveNrmPnts(300), 1);
  EXPECT_EQ(layer.GetTableCapacity(KIND_NRMPNT), 300 + 2 * 266 + 256);
  // The last slot lies far beyond the count, so only a raw lookup reaches it. Zero fields there
  // show that the new memory was cleared to its end.
  const _NRMPNT* last = layer.GetNrmPnt(layer.GetTableCapacity(KIND_NRMPNT) - 1, 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Status, 0);
  EXPECT_EQ(last->W, 0.0);
}

TEST(LayerAccessors, RawAndLiveAnswers) {
  KvtLayer layer;
  LayerBuilder b(layer);
  EXPECT_EQ(layer.GetArc(0, 0), nullptr);
  EXPECT_EQ(layer.GetArc(0, 1), nullptr);  // no table yet
  const int a = b.Arc({{0, 0}, {1, 1}});
  // Slot 0 exists once the table does, but 0 is never a live ID, so only the raw lookup answers.
  EXPECT_EQ(layer.GetArc(0, 0), nullptr);
  ASSERT_NE(layer.GetArc(0, 1), nullptr);
  EXPECT_EQ(layer.GetArc(a, 0), layer.GetArc(a, 1));
  // The slot after the last arc is allocated but unused: a raw lookup returns it zeroed, a live
  // one returns null.
  const _ARC* spare = layer.GetArc(a + 1, 1);
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->Status, 0);
  EXPECT_EQ(spare->nAP, 0);
  EXPECT_EQ(layer.GetArc(a + 1, 0), nullptr);
  EXPECT_EQ(layer.GetArc(-1, 1), nullptr);
  // Slots run from 0 to capacity - 1, so the capacity itself is already out of range.
  EXPECT_EQ(layer.GetArc(layer.GetTableCapacity(KIND_ARC), 1), nullptr);
  EXPECT_EQ(layer.GetUnion(5, 1, 1), nullptr);
}

// The view of a const layer hands out its records read-only; the view of a
// layer hands out the tables themselves.
static_assert(std::is_same_v<decltype(ElementTables(std::declval<const KvtLayer&>()).arcs.rec), const _ARC*>);
// The view's constness reaches the records behind it: Get on a const layer's view returns a
// pointer to const, so a reader cannot change a record by way of a lookup.
static_assert(std::is_same_v<decltype(ElementTables(std::declval<const KvtLayer&>()).pols.Get(1, 0)), const _POL*>);
static_assert(std::is_same_v<decltype(ElementTables(std::declval<KvtLayer&>()).arcs), LayerTable<_ARC>&>);
static_assert(std::is_same_v<decltype(ElementTables(std::declval<const KvtLayer&>()).PolType), const int&>);

// The record steps belong to the view of a layer; the view of a const layer
// has none of them.
template <class Tables>
concept TakesRecordSteps = requires(const Tables& t, const _FPOINT& p) {
  // Nothing is called here. The concept holds only if all four calls compile on a const view, so
  // these steps must be const members even though they change the layer's records.
  t.PlacePolLabel(1, p);
  t.StampArc(1, 0);
  t.SetPolParent(1, 0);
  t.RemoveCell(1);
};
static_assert(TakesRecordSteps<LayerElementTables>);
static_assert(!TakesRecordSteps<ConstLayerElementTables>);

TEST(LayerElementTables, BothViewsSeeTheLayersRecords) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 1}});
  const KvtLayer& reader = layer;
  const auto kinds = {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT};
  for (int kind : kinds) {
    SCOPED_TRACE(kind);
    // The generic lambda is instantiated once per view type, so the same switch reads the writable
    // and the read-only view.
    const auto counts = [&](const auto& tables) {
      switch (kind) {
        case KIND_NODE:
          return tables.nodes.count;
        case KIND_ARC:
          return tables.arcs.count;
        case KIND_POL:
          return tables.pols.count;
        default:
          return tables.pnts.count;
      }
    };
    EXPECT_EQ(counts(ElementTables(layer)), layer.GetTableCount(kind));
    EXPECT_EQ(counts(ElementTables(reader)), layer.GetTableCount(kind));
  }
  EXPECT_EQ(ElementTables(reader).arcs.Get(a, 0), layer.GetArc(a, 0));
  EXPECT_EQ(ElementTables(reader).arcs.Get(a + 1, 0), nullptr);
  EXPECT_EQ(ElementTables(reader).arcs.Get(a + 1, 1), layer.GetArc(a + 1, 1));
  EXPECT_EQ(ElementTables(layer).arcs.Get(a, 0), layer.GetArc(a, 0));
}

// The writable view answers with a pointer and the read-only view with an optional, hence null in
// one and no value in the other. The argument is the kind of the members, 1 to 4; 21, which
// GetTime accepts for a union, is refused here.
TEST(LayerElementTables, UnionTablesByMemberKindOnly) {
  KvtLayer layer;
  const KvtLayer& reader = layer;
  for (int kind = 1; kind <= 4; ++kind) {
    EXPECT_NE(ElementTables(layer).Unions(kind), nullptr) << kind;
    EXPECT_TRUE(ElementTables(reader).Unions(kind).has_value()) << kind;
  }
  for (int kind : {0, 5, 21, -1}) {
    EXPECT_EQ(ElementTables(layer).Unions(kind), nullptr) << kind;
    EXPECT_FALSE(ElementTables(reader).Unions(kind).has_value()) << kind;
  }
}

TEST(LayerAccessors, DeletedIdsAreNotReused) {
  KvtLayer layer;
  LayerBuilder b(layer);
  b.Arc({{0, 0}, {1, 0}});
  const int last = b.Arc({{1, 0}, {2, 0}});
  b.Delete(KIND_ARC, last);
  EXPECT_EQ(b.Arc({{2, 0}, {3, 0}}), last + 1);
  // Deleting leaves the record in its slot. Three slots are used and two are live, so the raw
  // count is 3 and the live count 2.
  EXPECT_EQ(layer.CountArcs(), 2);
  EXPECT_EQ(layer.GetElementCount(KIND_ARC, 1), 3);
}

TEST(LayerAccessors, ExcludedPolygonsLeaveCountsButNotRawCounts) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc(SquareRing(0, 0, 10));
  const int p = b.Pol({a});
  EXPECT_EQ(layer.AnyPolygon(), 1);
  // The flag alone hides the polygon from live counts; its record and status stay, so the raw
  // count is still 1.
  layer.GetPol(p)->Flag |= ELEM_EXCLUDED;
  EXPECT_EQ(layer.CountPolygons(), 0);
  EXPECT_EQ(layer.AnyPolygon(), 0);
  EXPECT_EQ(layer.GetElementCount(KIND_POL, 1), 1);
  EXPECT_EQ(layer.GetElementCount(KIND_POL, 0), 0);
}

TEST(LayerAccessors, DeferredLayersAnswerFromTheStoredCounts) {
  KvtLayer layer;
  // The table itself is empty. The 7 can only come from the stored count, which is consulted while
  // loading is deferred and ignored once the state is normal.
  layer.SetStoredCount(KIND_ARC, 7);
  layer.SetLoadState(KvtLoadDeferred);
  EXPECT_EQ(layer.AnyArc(), 1);
  EXPECT_EQ(layer.CountArcs(), 7);
  EXPECT_EQ(layer.GetStoredCount(KIND_ARC), 7);
  layer.SetLoadState(KvtLoadNormal);
  EXPECT_EQ(layer.AnyArc(), 0);
  EXPECT_EQ(layer.CountArcs(), 0);
}

TEST(LayerAccessors, StaleShapeRecordsAreAbsentUnlessRaw) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 0}});
  layer.SetTime(KIND_ARC, a, 1000);
  auto fit = std::make_unique<SplineFit>();
  fit->TM = 1000;
  layer.GetSplineFits()->Set(a, std::move(fit));
  EXPECT_NE(layer.GetSplineFit(a, 0), nullptr);
  EXPECT_EQ(layer.CountSplineFits(), 1);
  // Changing the arc's time is enough to make its fit stale, 1001 against the fit's 1000. The fit
  // is not removed, so the raw lookup still finds it.
  layer.SetTime(KIND_ARC, a, 1001);
  EXPECT_EQ(layer.GetSplineFit(a, 0), nullptr);
  EXPECT_NE(layer.GetSplineFit(a, 1), nullptr);
}

TEST(LayerMemory, ListsInTheBulkBlockAreCopiedOutWhenResized) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({{0, 0}, {1, 0}});
  // Put the arc's vertices into a bulk block as a file reader does.
  auto* block = static_cast<unsigned char*>(std::malloc(1024 + 48));
  _ARC* arc = layer.GetArc(a);
  // Two vertices of 24 bytes each make the 48 bytes, and growing to 72 makes room for a third.
  std::memcpy(block, arc->AP, 48);
  // The builder's own list has to go before the pointer is replaced, or nothing would free it.
  layer.FreeMem(arc->AP);
  arc->AP = reinterpret_cast<_FPOINT*>(block);
  layer.SetBulkBlock(block, 1024 + 48);
  layer.FreeMem(arc->AP);  // inside the block: left alone
  // A list inside the block is no heap allocation of its own and cannot be passed to realloc, so
  // the data is copied to new memory and the block stays as it is.
  auto* grown = static_cast<_FPOINT*>(layer.ReallocMem(arc->AP, 48, 72));
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(static_cast<void*>(grown), static_cast<void*>(block));
  EXPECT_EQ(grown[1].x, 1.0);
  arc->AP = grown;
  arc->AP[2] = _FPOINT(2, 0);
  arc->nAP = 3;
  // The layer's destructor frees the heap list once and the block once.
}

TEST(LayerMemory, BulkBlockClaimsItsOwnBytesOnly) {
  LayerBulkBlock bulk;
  auto* block = static_cast<unsigned char*>(std::malloc(64));
  bulk.Take(block, 64);
  const int elsewhere = 0;
  // The claimed range is half open: byte 63 is the last one inside, and the address just past the
  // end is not.
  const struct Case {
    const void* p;
    bool inside;
  } cases[] = {{block, true}, {block + 63, true}, {block + 64, false}, {nullptr, false}, {&elsewhere, false}};
  for (const Case& c : cases) EXPECT_EQ(bulk.Contains(c.p), c.inside) << c.p;
  bulk.Take(nullptr, 0);  // frees the block
  EXPECT_EQ(bulk.Size(), 0);
  EXPECT_EQ(bulk.Get(), nullptr);
}

TEST(LayerConnectedArcs, LongChainsAreWalkedWithoutDeepRecursion) {
  KvtLayer layer;
  LayerBuilder b(layer);
  constexpr int kArcs = 200000;
  layer.ReserveNodes(kArcs + 2);
  layer.ReserveArcs(kArcs + 1);
  // A chain of arcs, built directly (the builder's node search is quadratic).
  for (int i = 1; i <= kArcs + 1; ++i) {
    layer.SetTableCount(KIND_NODE, i);
    // The raw lookup is needed because the slot's status is still 0, so a live lookup would return
    // null.
    _NODE* n = layer.GetNode(i, 1);
    n->Status = 1;
    n->P = _FPOINT(i, 0);
    n->nA = (i == 1 || i == kArcs + 1) ? 1 : 2;
    n->A = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, n->nA * 4));
    int k = 0;
    // A node lists its arcs with a sign: negative for the arc that ends here, positive for the one
    // that starts here. Node 2 holds -1 and 2, and the two chain ends hold one entry each.
    if (i > 1) n->A[k++] = -(i - 1);
    if (i <= kArcs) n->A[k++] = i;
  }
  for (int i = 1; i <= kArcs; ++i) {
    layer.SetTableCount(KIND_ARC, i);
    _ARC* a = layer.GetArc(i, 1);
    a->Status = 1;
    a->N1 = i;
    a->N2 = i + 1;
  }
  // An arc that already carries the flag is walked through but not counted, so the result is
  // 199999 and not 200000, while the flagged count at the end includes it.
  layer.GetArc(5)->Flag = ELEM_SELECTED;
  ClearNodeMarks(layer);
  EXPECT_EQ(MarkConnectedArcs(layer, kArcs / 2), kArcs - 1);
  EXPECT_EQ(MarkConnectedArcs(layer, 1), 0);  // every node is marked now
  ClearNodeMarks(layer);
  EXPECT_EQ(layer.CountFlaggedElements(KIND_ARC, 1), kArcs);
}

TEST(LayerConnectedArcs, ADeletedNodeOrArcStopsTheWalk) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({{0, 0}, {1, 0}});
  const int a2 = b.Arc({{1, 0}, {2, 0}});
  b.Arc({{2, 0}, {3, 0}});
  // Without the middle arc the chain falls into two pieces, and the walk marks only the first arc.
  b.Delete(KIND_ARC, a2);
  ClearNodeMarks(layer);
  EXPECT_EQ(MarkConnectedArcs(layer, 1), 1);
  EXPECT_EQ(layer.TestArcFlags(a1, 1), 1);
  EXPECT_EQ(MarkConnectedArcs(layer, 99), 0);
}
