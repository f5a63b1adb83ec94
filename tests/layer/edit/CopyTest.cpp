/*
 * Builds small layers, copies them with CopyCompact or DupInFrameOf, and compares the result with
 * the source. CopyCompact takes the elements whose flag 1 is set, numbers them afresh from 1 and
 * brings their attribute rows, nodes and shape records along. DupInFrameOf takes unselected
 * elements too and converts their coordinates to the frame of another layer. The tests therefore
 * build the geometry first, then fill the rows, then set flags, and copy last. Several of them
 * look at the source again afterwards, because a copy must leave its flags, coordinates and
 * modified mark alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"

namespace {

// Row r holds r * 10, so a value found in a copy names the row it came from: 30 means row 3. Call
// this after the elements exist, since the number of rows is taken from the element count at that
// moment. The returned field index also serves for the copy, which keeps the field order.
int AddIntField(KvtLayer& layer, int kind) {
  KvtDb* table = layer.GetDb(kind);
  table->AddFieldNamed(kFtInteger, u"N", 0, 16);
  table->SetRecordCount(layer.GetTableCount(kind));
  const int field = table->FindField(u"N");
  for (int r = 1; r <= layer.GetTableCount(kind); ++r) table->SetInt(field, r, r * 10);
  return field;
}

}  // namespace

TEST(LayerCopyTest, EmptySelectionGivesEmptyLayerWithSameFieldsAndDupTitle) {
  KvtLayer layer;
  layer.SetTitle(u"Roads");
  LayerBuilder b(layer);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(5, 0, 0)});
  b.Pnt(1, 1);
  AddIntField(layer, KIND_ARC);
  layer.SetPolType(1);
  std::unique_ptr<KvtLayer> copy(layer.CopyCompact());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTitle(), u"Roads (Dup)");
  EXPECT_EQ(copy->GetTableCount(KIND_ARC), 0);
  EXPECT_EQ(copy->GetTableCount(KIND_NODE), 0);
  EXPECT_EQ(copy->GetTableCount(KIND_PNT), 0);
  // The field definition is copied even though no row comes with it; index 0 is the first field.
  EXPECT_EQ(copy->GetDb(KIND_ARC)->FindField(u"N"), 0);
  EXPECT_EQ(copy->GetPolType(), 1);
}

TEST(LayerCopyTest, SelectedArcsAndPointsAreRenumberedWithTheirRows) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a1 = b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
  const int a2 = b.Arc({_FPOINT(1, 0, 0), _FPOINT(2, 0, 0), _FPOINT(3, 1, 0)});
  const int a3 = b.Arc({_FPOINT(3, 1, 0), _FPOINT(4, 4, 0)});
  const int dead = b.Arc({_FPOINT(7, 7, 0), _FPOINT(8, 8, 0)});
  const int lone = b.Node(20, 20);
  for (int i = 1; i <= 4; ++i) b.Pnt(i, 10);
  const int field = AddIntField(layer, KIND_ARC);
  const int pfield = AddIntField(layer, KIND_PNT);
  layer.ChangeFlags(KIND_ARC, a2, 0, 1);
  layer.ChangeFlags(KIND_ARC, a3, 0, 1);
  // This arc is selected and then deleted. The copy ends up with two arcs, so having been selected
  // does not bring a deleted element along.
  layer.ChangeFlags(KIND_ARC, dead, 0, 1);
  b.Delete(KIND_ARC, dead);
  layer.ChangeFlags(KIND_NODE, lone, 0, 1);  // not at a selected arc: left behind
  layer.ChangeFlags(KIND_PNT, 3, 0, 1);
  // The record gets the arc's own stamp, which makes it current; an older stamp would leave it
  // behind.
  layer.GetSplineFits()->Set(a3, std::make_unique<SplineFit>(SplineFit{{_FPOINT(3, 1, 0), _FPOINT(4, 1, 0)}, a3, 10, layer.GetArc(a3)->TM}));

  std::unique_ptr<KvtLayer> copy(layer.CopyCompact());
  ASSERT_EQ(copy->GetTableCount(KIND_ARC), 2);
  // The three nodes are the ends of a2 and a3 at (1, 0), (3, 1) and (4, 4), the middle one shared
  // by both arcs.
  ASSERT_EQ(copy->GetTableCount(KIND_NODE), 3);
  ASSERT_EQ(copy->GetTableCount(KIND_PNT), 1);
  const _ARC* c1 = copy->GetArc(1);
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->nAP, 3);
  EXPECT_EQ(c1->AP[2].x, 3);
  EXPECT_EQ(copy->GetDb(KIND_ARC)->GetInt(field, 1), a2 * 10);
  EXPECT_EQ(copy->GetDb(KIND_ARC)->GetInt(field, 2), a3 * 10);
  EXPECT_EQ(copy->GetDb(KIND_PNT)->GetInt(pfield, 1), 30);
  EXPECT_EQ(copy->GetPnt(1)->GetP().x, 3);
  // The node shared by arcs 1 and 2 lists only the copied arc.
  const _NODE* start = copy->GetNode(c1->N1);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->P.x, 1);
  ASSERT_EQ(start->nA, 1);
  EXPECT_EQ(start->A[0], 1);
  EXPECT_EQ(c1->N2, copy->GetArc(2)->N1);
  // No selection in the copy; the source keeps its own.
  EXPECT_EQ(copy->CountFlaggedElements(KIND_ARC, 1) + copy->CountFlaggedElements(KIND_NODE, 1), 0);
  EXPECT_TRUE(layer.TestArcFlags(a2, 1));
  EXPECT_FALSE(layer.TestArcFlags(a1, 1));
  EXPECT_TRUE(layer.TestNodeFlags(lone, 1));
  EXPECT_EQ(layer.CountFlaggedElements(KIND_NODE, 1), 1);
  // The shape record moved with its arc and survives a purge in the copy.
  copy->GetSplineFits()->PurgeStale();
  const SplineFit* fit = copy->GetSplineFits()->Lookup(2);
  ASSERT_NE(fit, nullptr);
  // The source arc was number 3, so the id inside the record has to change along with its key.
  EXPECT_EQ(fit->arc, 2);
}

// Stamps are unsigned seconds: a shape record stamped after 2038 is newer
// than its arc stamped before, and moves with it; one stamped before its
// arc stays behind.
TEST(LayerCopyTest, ShapeRecordsStampedPast2038MoveWithTheirArc) {
  struct Case {
    uint32_t arc, fit;
    bool kept;
  };
  // Read as signed numbers, 0x80000100 is negative and would sort before 0x7FFFFFF0, which would
  // turn the first two results round. Equal stamps count as current, while 99 against 100 is one
  // second too old.
  for (const Case& c : {Case{0x7FFFFFF0u, 0x80000100u, true}, Case{0x80000100u, 0x7FFFFFF0u, false},
                        Case{0x80000100u, 0x80000100u, true}, Case{100u, 99u, false}}) {
    KvtLayer layer;
    LayerBuilder b(layer);
    const int a = b.Arc({_FPOINT(0, 0, 0), _FPOINT(1, 0, 0)});
    layer.ChangeFlags(KIND_ARC, a, 0, 1);
    layer.GetArc(a)->TM = static_cast<int32_t>(c.arc);
    layer.GetSplineFits()->Set(
        a, std::make_unique<SplineFit>(SplineFit{{_FPOINT(0, 0, 0), _FPOINT(1, 1, 0)}, a, 10, static_cast<int32_t>(c.fit)}));
    std::unique_ptr<KvtLayer> copy(layer.CopyCompact());
    ASSERT_EQ(copy->GetTableCount(KIND_ARC), 1);
    // The copy may have no shape map at all, so the map is tested before the lookup.
    EXPECT_EQ(copy->GetSplineFits() && copy->GetSplineFits()->Lookup(1) != nullptr, c.kept) << std::hex << c.arc << " " << c.fit;
  }
}

TEST(LayerCopyTest, SelectedPolygonBringsItsArcsNodesAndHole) {
  KvtLayer layer;
  LayerBuilder b(layer);
  // This unselected ring comes first so that numbers have to shift: the ring arc goes from 2 to 1
  // and the hole arc from 3 to 2.
  const int other = b.Arc(SquareRing(100, 0, 10));
  const int ring = b.Arc(SquareRing(0, 0, 50));
  const int hole = b.Arc(SquareRing(10, 10, 5));
  b.Pol({other});
  const int outer = b.Pol({ring});
  const int inner = b.Pol({-hole}, outer);
  layer.ChangeFlags(KIND_POL, inner, 0, ELEM_EXCLUDED);
  const int field = AddIntField(layer, KIND_POL);
  // Only the outer polygon is selected; the hole must follow as its child, with its own flag and
  // its row.
  layer.ChangeFlags(KIND_POL, outer, 0, 1);

  std::unique_ptr<KvtLayer> copy(layer.CopyCompact());
  EXPECT_EQ(copy->GetTableCount(KIND_ARC), 2);
  EXPECT_EQ(copy->GetTableCount(KIND_NODE), 2);
  ASSERT_EQ(copy->GetTableCount(KIND_POL), 2);
  const _POL* p1 = copy->GetPol(1);
  const _POL* p2 = copy->GetPol(2);
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(p1->nPBA, 1);
  EXPECT_EQ(p1->PBA[0], 1);  // the old ring, arc 2, is now arc 1
  EXPECT_EQ(p1->Flag, 0u);
  EXPECT_EQ(p2->Flag, static_cast<uint32_t>(ELEM_EXCLUDED));
  // The reference is renumbered from -3 to -2 and keeps its sign, which carries the direction.
  EXPECT_EQ(p2->PBA[0], -2);
  EXPECT_EQ(p2->PAR, 1);
  EXPECT_EQ(copy->GetDb(KIND_POL)->GetInt(field, 1), outer * 10);
  EXPECT_EQ(copy->GetDb(KIND_POL)->GetRecordCount(), 2);
  EXPECT_EQ(copy->GetArc(1)->RA, 1);
  // The arcs were selected only for the copy.
  EXPECT_EQ(layer.CountFlaggedElements(KIND_ARC, 1), 0);
}

// The copy's arc ends lie on its nodes; the source is only read, so its
// own arc keeps its end and the layer is not marked modified.
TEST(LayerCopyTest, ArcEndsSnapOntoTheirNodesInTheCopy) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int a = b.Arc({_FPOINT(0, 0, 0), _FPOINT(5, 0, 0)});
  // The node is moved off the arc's end by 0.5 in y, so that the copy has something to snap.
  layer.GetNode(layer.GetArc(a)->N2)->P = _FPOINT(5, 0.5, 0);
  layer.ChangeFlags(KIND_ARC, a, 0, 1);
  layer.SetModified(FALSE);
  std::unique_ptr<KvtLayer> copy(layer.CopyCompact());
  EXPECT_EQ(copy->GetArc(1)->AP[1].y, 0.5);
  // The bounds must be taken after the snap; from the source's vertices y2 would still be 0.
  EXPECT_EQ(copy->GetArc(1)->Box.y2, 0.5);
  EXPECT_EQ(layer.GetArc(a)->AP[1].y, 0);
  EXPECT_FALSE(layer.IsModified());
}

TEST(LayerCopyTest, DupInFrameOfConvertsToTheTargetFrame) {
  KvtLayer source, target, geo, geo2;
  source.SetCoordType(1);
  source.InfoForEdit().RectKei = 9;
  source.Update();
  target.SetCoordType(2);
  target.Update();
  geo.SetCoordType(2);
  geo.Update();
  geo2.SetCoordType(2);
  geo2.Update();
  LayerBuilder b(source);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(1000, 2000, 0)});
  b.Pnt(-5000, 3000);
  source.ChangeFlags(KIND_PNT, 1, 0, 1);

  EXPECT_EQ(KvtLayer::DupInFrameOf(nullptr, &target, 0, nullptr), nullptr);
  // Both layers are in degrees already, so there is nothing to convert and the result is null, not
  // a plain copy. A caller must be ready for that.
  EXPECT_EQ(KvtLayer::DupInFrameOf(&geo, &geo2, 0, nullptr), nullptr);
  std::unique_ptr<KvtLayer> copy(KvtLayer::DupInFrameOf(&source, &target, 0, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsDeg());
  ASSERT_EQ(copy->GetTableCount(KIND_ARC), 1);
  for (const auto& [from, to] : {std::pair{_FPOINT(0, 0, 0), copy->GetArc(1)->AP[0]},
                                 std::pair{_FPOINT(1000, 2000, 0), copy->GetArc(1)->AP[1]},
                                 std::pair{_FPOINT(-5000, 3000, 0), copy->GetPnt(1)->GetP()}}) {
    // Expected positions come from the source's own ToLonLat, one point at a time, so the copy has
    // to agree with the layer's single-point conversion.
    _FPOINT expected;
    ASSERT_TRUE(source.ToLonLat(from, expected));
    EXPECT_NEAR(to.x, expected.x, 1e-9);
    EXPECT_NEAR(to.y, expected.y, 1e-9);
  }
  // Zone 9's origin is 36N 139 50'E.
  EXPECT_NEAR(copy->GetArc(1)->AP[0].x, 139.0 + 50.0 / 60.0, 1e-9);
  EXPECT_NEAR(copy->GetArc(1)->AP[0].y, 36.0, 1e-9);
  // Selection survives here, whereas CopyCompact clears it in the copy.
  EXPECT_TRUE(copy->TestPointFlags(1, 1));
  EXPECT_EQ(source.GetArc(1)->AP[1].x, 1000);
}

// The copy nests its polygons from their geometry, whatever the source's
// tree said: an island the source left at the top level lands in its holder.
TEST(LayerCopyTest, CopiedPolygonsAreNestedByTheirGeometry) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int outer = b.Pol({b.Arc(SquareRing(0, 0, 50))});
  const int between = b.Pol({b.Arc(SquareRing(5, 5, 40))}, outer);
  const int island = b.Pol({b.Arc(SquareRing(10, 10, 5))});  // wrongly at the top level
  // The polygon lying between these two is left out, so the island's nearest holder in the copy is
  // the outer square.
  layer.ChangeFlags(KIND_POL, outer, 0, 1);
  layer.ChangeFlags(KIND_POL, island, 0, 1);
  (void)between;
  std::unique_ptr<KvtLayer> copy(layer.CopyCompact());
  ASSERT_EQ(copy->GetTableCount(KIND_POL), 2);
  // Polygon 0 is the root of the tree and its children are the top-level polygons. One child means
  // the island is no longer among them.
  const _POL* root = copy->GetPol(0, 1);
  ASSERT_EQ(root->nPCH, 1);
  EXPECT_EQ(root->PCH[0], 1);
  EXPECT_EQ(copy->GetPol(2)->PAR, 1);
}
