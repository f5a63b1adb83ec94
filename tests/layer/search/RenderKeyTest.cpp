/*
 * Checks how a layer chooses its render-key fields and how those keys hide elements at a map
 * scale. Two helpers build the data: one adds a marked field to an element table, the other makes
 * a pen with a key range and a scale limit. The first tests call the field choice and the pen test
 * directly. The last one goes through the layer, which finds its style table by title in the
 * stubbed services and then leaves hidden nodes out of point, circle and polygon searches. A style
 * table has to be named on the layer, and the layer has to have a project, before such a search
 * hides anything.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "layer/LayerBuilder.h"
#include "layer/SearchServicesStub.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/search/HitList.h"
#include "layer/search/Search.h"
#include "layer/KvtLayer.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"

namespace {

// A field of the type with the render-key marks: bit 0 RenderKey, bit 1 RenderSubKey.
int RenderKeyField(KvtLayer& layer, int kind, int type, int marks) {
  KvtDb* table = layer.GetDb(kind);
  EXPECT_TRUE(table->AddField(type, 0, 16));
  // The field just added is the last one, so its index is the new count less one.
  const int index = table->GetFieldCount() - 1;
  KvtDbField* f = table->GetField(index);
  f->RenderMainKey = (marks & 1) ? 1 : 0;
  f->RenderSubKey = (marks & 2) ? 1 : 0;
  return index;
}

// A pen for keys lo..hi shown only up to 1:maxShown (0: at every scale).
_ARCPEN RenderKeyPen(int lo, int hi, float maxShown) {
  _ARCPEN pen;
  pen.Range0 = lo;
  pen.Range1 = hi;
  // With 0 the scale control keeps its default state, which the tests rely on as shown at every
  // scale. Otherwise the limit is a largest denominator: 50000 shows the pen at 1:25000 and hides
  // it at 1:60000.
  if (maxShown > 0) {
    pen.ScaleDispControl.Ctrl = 1;
    pen.ScaleDispControl.MinDenomi = maxShown;
  }
  return pen;
}

}  // namespace

TEST(LayerRenderKeys, KeyFieldsByMarkAndType) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> fields;  // type, marks
    // Slot 0 is the key field; slots 1, 2 and 3 are the Real, Color and Mask sub-keys. An entry is
    // a position in the case's field list, or -1 for none.
    std::array<int, 4> expected;
  } cases[] = {
      {"two Integer keys give the second", {{kFtInteger, 1}, {kFtInteger, 1}}, {1, -1, -1, -1}},
      {"Integer wins over Real wherever it stands", {{kFtReal, 1}, {kFtInteger, 1}}, {1, 0, -1, -1}},
      {"Real key when there is no Integer; a second Real key is a sub-key",
       {{kFtString, 1}, {kFtReal, 1}, {kFtReal, 1}},
       {1, 2, -1, -1}},
      {"sub-keys by type, the last in the first pass",
       {{kFtReal, 2}, {kFtColor, 2}, {kFtMask, 2}, {kFtReal, 2}},
       {-1, 3, 1, 2}},
      {"key and sub-key never the key", {{kFtInteger, 3}, {kFtReal, 3}}, {-1, 1, -1, -1}},
      {"no marks", {{kFtInteger, 0}}, {-1, -1, -1, -1}},
  };
  // A new layer for each case keeps the field indexes starting at 0, which the expected positions
  // depend on.
  for (const Case& c : cases) {
    KvtLayer layer;
    for (const auto& [type, marks] : c.fields) RenderKeyField(layer, KIND_ARC, type, marks);
    int got[4];
    EXPECT_EQ(layer.GetRenderKeyFields(KIND_ARC, got), 1) << c.name;
    EXPECT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}), c.expected) << c.name;
  }
  KvtLayer layer;
  // Filled with 7 so that the -1 found afterwards proves the failing call wrote to the array.
  int got[4] = {7, 7, 7, 7};
  EXPECT_EQ(layer.GetRenderKeyFields(9, got), 0);
  EXPECT_EQ(got[0], -1);
}

TEST(LayerRenderKeys, PenVisibilityAtAScale) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int arc = b.Arc({{0, 0}, {1, 0}});
  const int field = RenderKeyField(layer, KIND_ARC, kFtInteger, 1);
  KvtDb* table = layer.GetDb(KIND_ARC);
  RenderParams rp;
  // Key 5: three pens, only the third shown at 1:25000. Key 9: no pen.
  const _ARCPEN pens[] = {RenderKeyPen(5, 5, 10000), RenderKeyPen(1, 6, 20000), RenderKeyPen(5, 8, 50000)};
  rp.AddArcPens(pens, 3, 0);
  table->SetInt(field, arc, 5);
  EXPECT_EQ(RenderKeyPenVisible(table, arc, field, &rp, 25000), 1);
  EXPECT_EQ(RenderKeyPenVisible(table, arc, field, &rp, 60000), 0);
  // Key 9 lies outside all three ranges (5 to 5, 1 to 6, 5 to 8), so no pen can hide the arc.
  table->SetInt(field, arc, 9);
  EXPECT_EQ(RenderKeyPenVisible(table, arc, field, &rp, 60000), 1);
  // No scale, no style table or no field: visible.
  table->SetInt(field, arc, 5);
  EXPECT_EQ(RenderKeyPenVisible(table, arc, field, &rp, 0), 1);
  EXPECT_EQ(RenderKeyPenVisible(table, arc, field, nullptr, 60000), 1);
  EXPECT_EQ(RenderKeyPenVisible(table, arc, -1, &rp, 60000), 1);
}

TEST(LayerRenderKeys, OnlyAHundredPensAreAsked) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int arc = b.Arc({{0, 0}, {1, 0}});
  const int field = RenderKeyField(layer, KIND_ARC, kFtInteger, 1);
  layer.GetDb(KIND_ARC)->SetInt(field, arc, 4);
  // The first pen shows at 1:60000; the style table hands the latest first.
  RenderParams rp;
  const _ARCPEN shown = RenderKeyPen(4, 4, 0);
  rp.AddArcPens(&shown, 1, 0);
  const _ARCPEN hidden = RenderKeyPen(4, 4, 1000);
  // With these 99 the first pen is the hundredth to be asked, the last one that still counts.
  for (int i = 0; i < 99; ++i) rp.AddArcPens(&hidden, 1, 0);
  EXPECT_EQ(RenderKeyPenVisible(layer.GetDb(KIND_ARC), arc, field, &rp, 60000), 1);
  // One more pen pushes the shown one to place 101, so only hidden pens are asked.
  rp.AddArcPens(&hidden, 1, 0);
  EXPECT_EQ(RenderKeyPenVisible(layer.GetDb(KIND_ARC), arc, field, &rp, 60000), 0);
}

TEST(LayerRenderKeys, StyleTablesByTitleAndSearchesLeavingKeysOut) {
  KvtLayer layer;
  LayerBuilder b(layer);
  const int n1 = b.Node(0, 0), n2 = b.Node(1, 0);
  const int field = RenderKeyField(layer, KIND_NODE, kFtInteger, 1);
  layer.GetDb(KIND_NODE)->SetInt(field, n1, 1);
  layer.GetDb(KIND_NODE)->SetInt(field, n2, 2);
  RenderParams rp;
  _PNTPAT small;
  // The pattern covers key 2 alone and only up to 1:10000. At 1:25000 n2 is hidden, while n1 with
  // key 1 has no pattern and stays; at 1:5000 both are found.
  small.Range0 = small.Range1 = 2;
  small.ScaleDispControl.Ctrl = 1;
  small.ScaleDispControl.MinDenomi = 10000;
  rp.AddPntPats(&small, 1, 0);
  SearchServicesStub stub;
  stub.styles[u"Nodes"] = &rp;
  stub.project.HasProject = 1;
  EXPECT_EQ(layer.GetRenderParams(KIND_NODE), nullptr);
  layer.SetRenderName(0, u"Nodes");
  EXPECT_EQ(layer.GetRenderParams(KIND_NODE), &rp);
  EXPECT_EQ(layer.GetRenderParams(KIND_MESH), nullptr);  // mesh cells have no style table
  EXPECT_EQ(layer.GetRenderParams(7), nullptr);

  HitList hits;
  // A reach of 5 takes in both nodes, so a count of 1 can only come from the key test.
  hits.Tolerance.Set(5, 5);
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0x10000010, 25000, nullptr), 1);
  EXPECT_EQ(hits[0].ID, n1);
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0x10000010, 5000, nullptr), 2);
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0x10000018, 25000, nullptr), 2);  // 0x8 drops it

  std::vector<_ITEMID> found;
  EXPECT_EQ(SearchByCircle(layer, _FRECT(-5, -5, 5, 5), KIND_NODE, found, 0x10, 25000), 1);
  found.clear();
  HxArray<_FPOINT> area;
  // One ring of four corners, first corner not repeated, with an empty list of ring ends.
  for (const _FPOINT& p : {_FPOINT(-5, -5), _FPOINT(-5, 5), _FPOINT(5, 5), _FPOINT(5, -5)}) area.Add(p);
  EXPECT_EQ(SearchByPolygon(layer, area, HxArray<int>(), KIND_NODE, found, 0x10, 25000), 1);
  EXPECT_EQ(found[0].ID, n1);
  // A layer without a project is searched without the key test.
  stub.project.HasProject = 0;
  hits.RemoveAll();
  EXPECT_EQ(layer.SearchAtPoint(_FPOINT(0, 0), KIND_NODE, hits, 0x10000010, 25000, nullptr), 2);
}
