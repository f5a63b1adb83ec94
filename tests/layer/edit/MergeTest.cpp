// Merging one layer into another: elements appended with new IDs and their
// references rewritten, options, titles and unions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/SplineFitMap.h"
#include "layer/edit/EditSteps.h"
#include "layer/mesh/MeshGrid.h"
#include "util/HxProgress.h"

namespace {

// A square polygon of four arcs at (x, y), side 10, and a point in it.
void SquareLayer(KvtLayer& layer, double x, double y) {
  LayerBuilder b(layer);
  const int a1 = b.Arc({{x, y}, {x, y + 10}});
  const int a2 = b.Arc({{x, y + 10}, {x + 10, y + 10}});
  const int a3 = b.Arc({{x + 10, y + 10}, {x + 10, y}});
  const int a4 = b.Arc({{x + 10, y}, {x, y}});
  b.Pol({a1, a2, a3, a4});
  b.Pnt(x + 5, y + 5);
}

int LiveCount(const KvtLayer& layer, int kind) {
  int n = 0;
  for (int i = 1; i <= layer.GetTableCount(kind); ++i) {
    const bool live = kind == KIND_ARC    ? layer.GetArc(i, 0) != nullptr
                      : kind == KIND_NODE ? layer.GetNode(i, 0) != nullptr
                      : kind == KIND_POL  ? layer.GetPol(i, 0) != nullptr
                                          : layer.GetPnt(i, 0) != nullptr;
    n += live;
  }
  return n;
}

// Every node lists exactly the arcs that end at it, with the right sign.
void ExpectLinked(const KvtLayer& layer) {
  for (int a = 1; a <= layer.GetTableCount(KIND_ARC); ++a) {
    const _ARC* arc = layer.GetArc(a, 0);
    if (!arc) continue;
    for (int end : {arc->N1, -arc->N2}) {
      const _NODE* n = layer.GetNode(std::abs(end), 0);
      ASSERT_NE(n, nullptr) << "arc " << a;
      const int want = end > 0 ? a : -a;
      EXPECT_NE(std::find(n->A, n->A + n->nA, want), n->A + n->nA) << "arc " << a;
    }
  }
}

// Appends a field; its index.
int AddField(KvtDb* table, int type, const char16_t* name) {
  table->AddFieldNamed(type, name, 0, type == 0 ? 20 : 0);
  return table->GetFieldCount() - 1;
}

}  // namespace

namespace {

// Stops a merge at the first step of its arcs, which the arcs' start (step
// 0 of the source's arc count) comes before.
class StopAtFirstArc : public HxProgress {
public:
  explicit StopAtFirstArc(int arcs) : m_arcs(arcs) {}
  int Step(int done, int total) override {
    if (total == m_arcs && done == 0) m_started = true;
    if (m_started && done == 1) SetCancel(1);
    return IsCancelled();
  }

private:
  int m_arcs;
  bool m_started = false;
};

}  // namespace

TEST(LayerMerge, AStoppedMergeLeavesNoListNamingAnotherArc) {
  KvtLayer target, source;
  SquareLayer(target, 0, 0);
  LayerBuilder b(source);
  for (int i = 0; i < 7; ++i) b.Arc({{50.0 + i, 0}, {50.0 + i, 5}});
  StopAtFirstArc stop(source.GetTableCount(KIND_ARC));
  EXPECT_EQ(target.MergeLayer(&source, 0x1, &stop), 0);
  ASSERT_TRUE(stop.IsCancelled());
  ASSERT_GT(target.GetTableCount(KIND_NODE), 4);  // the source's nodes came before the stop
  // Every list entry names an arc that ends at its node.
  for (int id = 1; id <= target.GetTableCount(KIND_NODE); ++id) {
    const _NODE* n = target.GetNode(id);
    for (int i = 0; n && i < n->nA; ++i) {
      const _ARC* a = target.GetArc(std::abs(n->A[i]));
      ASSERT_NE(a, nullptr) << "node " << id << " entry " << n->A[i];
      EXPECT_EQ(n->A[i] > 0 ? a->N1 : a->N2, id) << "node " << id << " entry " << n->A[i];
    }
  }
  ExpectLinked(target);
}

TEST(LayerMerge, AppendsElementsWithTheirReferencesRewritten) {
  KvtLayer target, source;
  SquareLayer(target, 0, 0);
  SquareLayer(source, 50, 0);
  LayerBuilder(source).Delete(KIND_PNT, 1);
  ASSERT_EQ(target.MergeLayer(&source, 0x1 | 0x4 | 0x8, nullptr), 1);
  EXPECT_EQ(LiveCount(target, KIND_ARC), 8);
  EXPECT_EQ(LiveCount(target, KIND_NODE), 8);
  EXPECT_EQ(LiveCount(target, KIND_POL), 2);
  EXPECT_EQ(LiveCount(target, KIND_PNT), 1);  // the deleted source point is not copied
  ExpectLinked(target);
  const _POL* merged = target.GetPol(2, 0);
  ASSERT_NE(merged, nullptr);
  ASSERT_EQ(merged->nPBA, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::abs(merged->PBA[k]), 5 + k);
  EXPECT_EQ(target.GetArc(5, 0)->RA, 2);
  _FRECT box;
  target.GetBounds(box);
  EXPECT_GE(box.x2, 60);
}

TEST(LayerMerge, OptionsChooseTheKinds) {
  struct Case {
    const char* name;
    int options;
    int arcs, pols, pnts;
  };
  const Case cases[] = {
      {"polygons need arcs", 0x4, 4, 1, 1},
      {"points alone", 0x8, 4, 1, 2},
      {"arcs without polygons", 0x1, 8, 1, 1},
      {"everything", -1, 8, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer target, source;
    SquareLayer(target, 0, 0);
    SquareLayer(source, 50, 0);
    target.SetTitle(u"Own");
    source.SetTitle(u"Other");
    target.MergeLayer(&source, c.options, nullptr);
    EXPECT_EQ(LiveCount(target, KIND_ARC), c.arcs);
    EXPECT_EQ(LiveCount(target, KIND_POL), c.pols);
    EXPECT_EQ(LiveCount(target, KIND_PNT), c.pnts);
    if (c.options == -1) {
      // Every bit: "@LayerTitle" made in the four tables with the target's
      // title in its own rows; values go by position, so merged rows get none.
      for (int kind : {KIND_NODE, KIND_ARC, KIND_POL, KIND_PNT}) {
        KvtDb* table = target.GetDb(kind);
        const int field = table->FindField(u"@LayerTitle");
        ASSERT_GE(field, 0) << kind;
        EXPECT_EQ(table->GetTextString(field, 1), u"Own") << kind;
        EXPECT_EQ(table->GetTextString(field, table->GetRecordCount()), u"") << kind;
      }
    }
  }
}

TEST(LayerMerge, ALayerIntoItselfOrNothingIsRefused) {
  KvtLayer layer;
  SquareLayer(layer, 0, 0);
  EXPECT_EQ(layer.MergeLayer(&layer, -1, nullptr), 0);
  EXPECT_EQ(layer.MergeLayer(nullptr, -1, nullptr), 0);
  EXPECT_EQ(LiveCount(layer, KIND_ARC), 4);
  EXPECT_EQ(LiveCount(layer, KIND_POL), 1);
}

TEST(LayerMerge, SourceTitleGoesIntoLayerTitleField) {
  KvtLayer target, source;
  SquareLayer(target, 0, 0);
  SquareLayer(source, 50, 0);
  target.SetTitle(u"Roads");
  source.SetTitle(u"Slot 7");
  ASSERT_EQ(target.MergeLayer(&source, 0x1 | 0x10 | 0x40000000, nullptr), 1);
  KvtDb* arcs = target.GetDb(KIND_ARC);
  const int field = arcs->FindField(u"@LayerTitle");
  ASSERT_GE(field, 0);
  EXPECT_EQ(arcs->GetTextString(field, 1), u"Roads");
  EXPECT_EQ(arcs->GetTextString(field, 8), u"Slot 7");
  EXPECT_EQ(LayerEditSteps::GetLayerTitleField(target, KIND_ARC), field);
}

TEST(LayerMerge, UnionsKeepTheirPilotAndLength) {
  KvtLayer target, source;
  SquareLayer(target, 0, 0);
  SquareLayer(source, 50, 0);
  LayerBuilder sb(source);
  const int u = sb.Union(KIND_ARC, {2, 3, 99});
  source.GetUnion(KIND_ARC, u, 0)->Pilot = 2;
  ASSERT_EQ(target.MergeLayer(&source, 0x1, nullptr), 1);
  const _UNION* merged = target.GetUnion(KIND_ARC, 1, 0);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->Pilot, 2);
  ASSERT_EQ(merged->nMember, 3);
  EXPECT_EQ(merged->Member[0], 6u);
  EXPECT_EQ(merged->Member[1], 7u);
  EXPECT_EQ(merged->Member[2], 0u);
}

// Field names match exactly; a missing field is added with the add bit;
// an Integer source field into a String target field goes through text.
TEST(LayerMerge, ValuesByNameMatchExactly) {
  struct Case {
    const char* name;
    int options;
    bool added;  // a field "Name" appended to the target
  };
  const Case cases[] = {{"by name", 0x11, false}, {"by name, adding", 0x111, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer target, source;
    SquareLayer(target, 0, 0);
    SquareLayer(source, 50, 0);
    KvtDb* t = target.GetDb(KIND_ARC);
    KvtDb* s = source.GetDb(KIND_ARC);
    const int tUpper = AddField(t, 0, u"NAME"), tLanes = AddField(t, 0, u"Lanes");
    const int sName = AddField(s, 0, u"Name"), sLanes = AddField(s, 3, u"Lanes");
    ASSERT_EQ(tLanes, 1);
    ASSERT_EQ(sLanes, 1);
    s->SetText(sName, 1, u"Main street");
    s->SetText(sLanes, 1, u"4");
    ASSERT_EQ(target.MergeLayer(&source, c.options, nullptr), 1);
    EXPECT_EQ(t->GetTextString(tUpper, 5), u"");
    EXPECT_EQ(t->GetTextString(tLanes, 5), u"4");
    if (c.added) {
      ASSERT_EQ(t->GetFieldCount(), 3);
      EXPECT_EQ(t->GetTextString(2, 5), u"Main street");
    } else {
      EXPECT_EQ(t->GetFieldCount(), 2);
    }
  }
}

TEST(LayerMerge, MeshCellsGoIntoTheGridStretchedOverTheGrownExtent) {
  KvtLayer target, source;
  for (KvtLayer* l : {&target, &source}) l->SetCoordType(1);
  target.SetBounds(_FRECT(0, 0, 40, 40));
  source.SetBounds(_FRECT(40, 0, 80, 40));
  target.SetMeshGrid(4, 4);
  source.SetMeshGrid(4, 4);
  const _MESHCELL mine{1, 1}, theirs{0, 0}, gone{-1, 0};
  LayerMeshSteps::AddCell(target, &mine);
  LayerMeshSteps::AddCell(source, &theirs);
  LayerMeshSteps::AddCell(source, &gone);
  LayerBuilder(source).Arc({{41, 1}, {42, 2}});  // something besides the cells
  KvtDb* table = source.GetDb(KIND_MESH);
  ASSERT_NE(table, nullptr);
  const int f = AddField(table, 1, u"Height");
  table->SetRecordCount(source.GetTableCount(KIND_MESH));
  table->SetInt(f, 1, 37);
  ASSERT_EQ(target.MergeLayer(&source, 0x1000 | 0x2000 | 0x4000, nullptr), 1);
  EXPECT_EQ(target.GetMeshColumns(), 8);
  EXPECT_EQ(target.GetMeshRows(), 4);
  ASSERT_EQ(target.GetTableCount(KIND_MESH), 2);
  // Row order first: the source's cell (4, 0), then the target's (1, 1).
  EXPECT_EQ(target.GetMeshCell(1)->column, 4);
  EXPECT_EQ(target.GetMeshCell(1)->row, 0);
  EXPECT_EQ(target.GetMeshCell(2)->column, 1);
  EXPECT_EQ(target.GetMeshCell(2)->row, 1);
  KvtDb* got = target.GetDb(KIND_MESH);
  const int g = got->FindField(u"Height");
  ASSERT_GE(g, 0);
  EXPECT_EQ(got->GetInt(g, 1), 37);
  // Without the mesh bit no cell travels.
  KvtLayer other;
  other.SetCoordType(1);
  other.SetBounds(_FRECT(0, 0, 40, 40));
  ASSERT_EQ(other.MergeLayer(&source, 0x1, nullptr), 1);
  EXPECT_EQ(other.GetTableCount(KIND_MESH) > 0 ? other.GetTableCount(KIND_MESH) : 0, 0);
}

TEST(LayerMerge, ArcsAloneWithoutNodesAndWithTheirValues) {
  KvtLayer target, source;
  LayerBuilder b(source);
  const int kept = b.Arc({{0, 0}, {5, 5}, {10, 0}});
  const int dropped = b.Arc({{20, 0}, {30, 0}});
  const int f = AddField(source.GetDb(KIND_ARC), 1, u"Lanes");
  source.GetDb(KIND_ARC)->SetRecordCount(source.GetTableCount(KIND_ARC));
  source.GetDb(KIND_ARC)->SetInt(f, kept, 4);
  b.Delete(KIND_ARC, dropped);
  EXPECT_EQ(target.MergeArcs(&target, nullptr), 0);
  EXPECT_EQ(target.MergeArcs(nullptr, nullptr), 0);
  ASSERT_EQ(target.MergeArcs(&source, nullptr), 1);
  ASSERT_EQ(target.GetTableCount(KIND_ARC), 1);
  const _ARC* a = target.GetArc(1, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->N1, 0);
  EXPECT_EQ(a->N2, 0);
  ASSERT_EQ(a->nAP, 3);
  EXPECT_EQ(a->AP[1], _FPOINT(5, 5));
  EXPECT_EQ(a->Box.x2, 10);
  KvtDb* got = target.GetDb(KIND_ARC);
  const int g = got->FindField(u"Lanes");
  ASSERT_GE(g, 0);
  EXPECT_EQ(got->GetInt(g, 1), 4);
  EXPECT_LE(target.GetTableCount(KIND_NODE), 0);
}

// A target field that holds a calculation never receives values, by name
// or by position.
TEST(LayerMerge, ACalculatedTargetFieldReceivesNothing) {
  for (int options : {0x11, 0x1011}) {
    SCOPED_TRACE(options);
    KvtLayer target, source;
    SquareLayer(target, 0, 0);
    SquareLayer(source, 50, 0);
    KvtDb* t = target.GetDb(KIND_ARC);
    KvtDb* s = source.GetDb(KIND_ARC);
    const int tCalc = AddField(t, 0, u"Name"), tPlain = AddField(t, 0, u"Lanes");
    t->GetField(tCalc)->CalcKind = 1;
    AddField(s, 0, u"Name");
    AddField(s, 0, u"Lanes");
    s->SetText(0, 1, u"Main street");
    s->SetText(1, 1, u"4");
    ASSERT_EQ(target.MergeLayer(&source, options, nullptr), 1);
    t->GetField(tCalc)->CalcKind = 0;  // what the field holds, not what it calculates
    EXPECT_EQ(t->GetTextString(tCalc, 5), u"");
    EXPECT_EQ(t->GetTextString(tPlain, 5), u"4");
  }
}

// Nodes of the two layers at one place stay two nodes, each with its own
// arcs; an arc's shape record comes along and survives a purge of stale
// records.
TEST(LayerMerge, NodesAtOnePlaceStayApartAndShapesComeAlong) {
  KvtLayer target, source;
  SquareLayer(target, 0, 0);
  SquareLayer(source, 0, 0);
  source.GetSplineFits()->Set(2, std::make_unique<SplineFit>(
                                     SplineFit{{_FPOINT(3, 11, 0), _FPOINT(6, 12, 0)}, 2, 10, source.GetArc(2)->TM}));
  ASSERT_EQ(target.MergeLayer(&source, 0x1 | 0x4, nullptr), 1);
  EXPECT_EQ(LiveCount(target, KIND_NODE), 8);
  ExpectLinked(target);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(target.GetNode(n, 0)->nA, 2) << n;
  target.GetSplineFits()->PurgeStale();
  const SplineFit* fit = target.GetSplineFits()->Lookup(6);
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->GetCount(), 2);
  EXPECT_EQ(fit->points[1].x, 6);
}

// A target frame that covers the source's extent stays, one that does not
// grows to take it in; a source in another kind of frame, whose extent
// cannot be combined with the target's, leaves the frame as it is and its
// coordinates are copied as they stand.
TEST(LayerMerge, TheFrameGrowsOnlyToTakeInTheSource) {
  const struct {
    const char* name;
    double x;
    int degrees;
    double x2;
  } cases[] = {{"inside", 40, 0, 100}, {"beyond", 150, 0, 160}, {"a degree source", 130, 1, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtLayer target, source;
    target.SetCoordType(1);
    target.SetBounds(_FRECT(0, 0, 100, 100));
    SquareLayer(target, 0, 0);
    if (c.degrees) source.SetCoordType(2);
    SquareLayer(source, c.x, 20);
    source.SetBounds(_FRECT(c.x, 20, c.x + 10, 30));
    ASSERT_EQ(target.MergeLayer(&source, 0x1 | 0x4 | 0x8, nullptr), 1);
    _FRECT frame;
    target.CoordInfo::GetBounds(frame);
    EXPECT_EQ(frame.x1, 0);
    EXPECT_EQ(frame.x2, c.x2);
    EXPECT_EQ(target.GetType(), 1);
    EXPECT_EQ(target.GetArc(5, 0)->AP[0].x, c.x);
  }
}

// Merged polygons are nested among the target's own: a source polygon
// inside a target polygon becomes its child.
TEST(LayerMerge, NestingIsRebuiltOverBothLayers) {
  KvtLayer target, source;
  LayerBuilder tb(target);
  const int outer = tb.Pol({tb.Arc({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}})});
  SquareLayer(source, 40, 40);
  ASSERT_EQ(target.MergeLayer(&source, 0x1 | 0x4, nullptr), 1);
  const _POL* inner = target.GetPol(2, 0);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->PAR, outer);
  const _POL* o = target.GetPol(outer, 0);
  ASSERT_EQ(o->nPCH, 1);
  EXPECT_EQ(o->PCH[0], 2);
}
