#include <gtest/gtest.h>

#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/edit/Clipboard.h"

namespace {

int CountLive(const KvtLayer& layer, int kind) {
  int n = 0;
  for (int i = 1; i <= layer.GetTableCount(kind); ++i) n += layer.IsLive(kind, i, 0) ? 1 : 0;
  return n;
}

// Two arcs meeting at (1, 0), whose node there has the value 42 in the node
// field "v", a polygon of one closed arc and a point.
struct ClipSource {
  KvtLayer layer;
  int pol = 0;
  ClipSource() {
    LayerBuilder b(layer);
    b.Arc({{0, 0}, {1, 0}});
    b.Arc({{1, 0}, {2, 1}});
    pol = b.Pol({b.Arc(SquareRing(5, 5, 1))});
    b.Pnt(7, 7);
    KvtDb* nodes = layer.GetDb(KIND_NODE);
    nodes->AddFieldNamed(kFtInteger, u"v", 0, 16);
    nodes->SetInt(0, layer.GetArc(1)->N2, 42);
  }
};

}  // namespace

TEST(LayerClipboard, CopyKeepsTheSelectionAndLeavesPolygonsWithoutArcs) {
  ClipSource s;
  s.layer.ChangeFlags(KIND_ARC, 1, 0, 1);
  s.layer.ChangeFlags(KIND_POL, s.pol, 0, 1);
  s.layer.ChangeFlags(KIND_PNT, 1, 0, 1);
  int count = -1;
  std::vector<BYTE> block = CopyToClipboard(s.layer, &count, 0, 1, 1);
  EXPECT_FALSE(block.empty());
  EXPECT_EQ(count, 1);  // the point; no polygons without arcs
  block = CopyToClipboard(s.layer, &count, 1, 1, 1);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(s.layer.TestArcFlags(1, ELEM_SELECTED));
  EXPECT_FALSE(s.layer.TestArcFlags(2, ELEM_SELECTED));
  EXPECT_FALSE(s.layer.TestArcFlags(3, ELEM_SELECTED));
  EXPECT_TRUE(s.layer.TestPolygonFlags(s.pol, ELEM_SELECTED));
  EXPECT_EQ(s.layer.CountFlaggedElements(KIND_NODE, ELEM_SELECTED), 0);
}

TEST(LayerClipboard, PastedArcsShareOneNewNodeWithTheCopiedValues) {
  ClipSource s;
  s.layer.ChangeFlags(KIND_ARC, 1, 0, 1);
  s.layer.ChangeFlags(KIND_ARC, 2, 0, 1);
  LayerClipboard store;
  ASSERT_EQ(CopyClipboard(s.layer, &store), 2);
  KvtLayer target;
  LayerBuilder t(target);
  t.Arc({{1, 0}, {1, -5}});  // a node already at the meeting point
  KvtDb* nodes = target.GetDb(KIND_NODE);
  nodes->AddFieldNamed(kFtInteger, u"v", 0, 16);
  ASSERT_EQ(PasteClipboard(target, &store), 2);
  EXPECT_EQ(CountLive(target, KIND_ARC), 3);
  const _ARC* a = target.GetArc(2);
  const _ARC* b = target.GetArc(3);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->N2, b->N1);           // one new node at (1, 0)
  EXPECT_NE(a->N2, target.GetArc(1)->N1);  // beside the old one, not joined to it
  EXPECT_EQ(CountLive(target, KIND_NODE), 5);
  EXPECT_EQ(nodes->GetInt(0, a->N2), 42);
}

TEST(LayerClipboard, ADamagedBlockAddsNothing) {
  ClipSource s;
  s.layer.ChangeFlags(KIND_ARC, 1, 0, 1);
  std::vector<BYTE> block = CopyToClipboard(s.layer, nullptr, 1, 0, 0);
  ASSERT_GT(block.size(), 64u);
  KvtLayer target;
  std::vector<BYTE> cut(block.begin(), block.begin() + 16);  // the head alone
  std::vector<BYTE> noise(block.size(), 0xA5);
  EXPECT_EQ(PasteFromMemory(target, cut), 0);
  EXPECT_EQ(PasteFromMemory(target, noise), 0);
  EXPECT_EQ(PasteFromMemory(target, {}), 0);
  EXPECT_EQ(target.GetTableCount(KIND_ARC), 0);
  EXPECT_EQ(PasteFromMemory(target, block), 1);
}

TEST(LayerClipboard, DeleteByKindAndCut) {
  ClipSource s;
  EXPECT_EQ(DeleteByKind(s.layer, 0x900), 4);  // three arcs, then the point
  EXPECT_EQ(CountLive(s.layer, KIND_ARC), 0);
  EXPECT_EQ(CountLive(s.layer, KIND_PNT), 0);
  ClipSource c;
  c.layer.ChangeFlags(KIND_ARC, 2, 0, 1);
  c.layer.ChangeFlags(KIND_PNT, 1, 0, 1);
  LayerClipboard store;
  EXPECT_EQ(CutClipboard(c.layer, &store), 2);
  EXPECT_EQ(CountLive(c.layer, KIND_ARC), 2);
  EXPECT_FALSE(c.layer.TestArcFlags(2, ELEM_SELECTED));
  KvtLayer target;
  EXPECT_EQ(PasteClipboard(target, &store), 2);
}

// A pasted arc's shape record is stamped with the pasted arc, so that the
// curve stays in use after the paste instead of counting as older than it.
TEST(LayerClipboard, PastedShapeRecordsStayInUse) {
  ClipSource s;
  s.layer.GetArc(2)->TM = 100;
  ASSERT_TRUE(s.layer.GetSplineFits()->SetShape(2, {{1, 0}, {1.3, 0.8}, {1.7, 0.2}, {2, 1}}, 1, 100));
  s.layer.ChangeFlags(KIND_ARC, 2, 0, 1);
  LayerClipboard store;
  ASSERT_EQ(CopyClipboard(s.layer, &store), 1);
  KvtLayer target;
  ASSERT_EQ(PasteClipboard(target, &store), 1);
  const _ARC* pasted = target.GetArc(1);
  ASSERT_NE(pasted, nullptr);
  ASSERT_GT(pasted->TM, 100);
  std::vector<_FPOINT> shape;
  ASSERT_EQ(target.GetSplineFits()->GetPoints(1, shape, static_cast<uint32_t>(pasted->TM)), 1);
  ASSERT_EQ(shape.size(), 4u);
  EXPECT_EQ(shape[1].y, 0.8);
}
