// Arc vertex marks and arrows on the export device: the map picture's arrow
// shapes put on the page in millimetres with their offset, a cross at each
// vertex in view, the default head at an arc's end and the arrows of an
// ArcArrow value at its start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldDefs.h"
#include "db/KvtDbFieldType.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "render/export/RecordingDev.h"
#include "render/paint/ArcArrow.h"
#include "draw/StyleDrawFixtures.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {
std::vector<const RecordedCall*> Of(const std::vector<RecordedCall>& calls, const std::string& op) {
  std::vector<const RecordedCall*> out;
  for (const auto& c : calls)
    if (c.op == op) out.push_back(&c);
  return out;
}
// An ArcArrow field whose value for the arc holds one fixed-size arrow at its start.
void SetStartArrow(KvtLayer& layer, int id, int32_t type, uint32_t colour, float mm) {
  KvtDb* table = layer.GetDb(KIND_ARC);
  ASSERT_TRUE(table->AddFieldNamed(kFtArcArrow, u"Arrow", 0, 0));
  const int field = table->GetFieldCount() - 1;
  table->GetField(field)->DispKeyF = table->GetField(field)->DispKeyB = 1;
  std::vector<uint8_t> v(kArcArrowSize, 0);
  const int32_t size = kArcArrowSize;
  std::memcpy(v.data(), &size, 4);
  std::memcpy(v.data() + 4, &type, 4);  // the start's part
  std::memcpy(v.data() + 8, &colour, 4);
  std::memcpy(v.data() + 12, &mm, 4);
  v[4 + 16] = 1;  // fixed size
  ASSERT_NE(table->GetField(field)->GetSlot(id), nullptr);
  std::memcpy(table->GetField(field)->GetSlot(id), v.data(), v.size());
}
}  // namespace

TEST(AuxArcMarks, ArrowShapesInMillimetres) {
  const double grid = 2 * 25.4 / 2540;
  const struct {
    int type;
    double offset;
    const char* op;
    size_t parts;
  } cases[] = {{1, 0, "polyline", 2}, {2, 0, "fill", 1}, {2, 2, "fill", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    RecordingDev dev;
    ArcArrow(c.type, 0x0000FF, 0.3).DrawAux(&dev, 3, 0, 0, 10, 0, 0, c.offset);
    const auto parts = Of(dev.calls, c.op);
    ASSERT_EQ(parts.size(), c.parts);
    double maxX = -1e9, minX = 1e9, maxAbsY = 0;
    for (const auto* p : parts)
      for (const auto& q : p->pts) maxX = std::max(maxX, q.x), minX = std::min(minX, q.x), maxAbsY = std::max(maxAbsY, std::abs(q.y));
    EXPECT_NEAR(maxX, 10 - c.offset, grid);  // the tip, pulled back by the offset
    EXPECT_NEAR(minX, 10 - c.offset - 3 * 0.9396, 0.02);  // wings of the size at 20 degrees
    EXPECT_NEAR(maxAbsY, 3 * 0.342, 0.02);
  }
  RecordingDev none;
  ArcArrow(0, 0, 1).DrawAux(&none, 3, 0, 0, 10, 0, 0, 0);
  EXPECT_TRUE(none.calls.empty());
}

TEST(AuxArcMarks, VertexCrossesDefaultHeadAndArrowValues) {
  HxConfSetTarget(u"@None");
  for (int withValue : {0, 1}) {
    SCOPED_TRACE(withValue ? "arrow value" : "default head");
    KvtMgr project{1};
    auto owned = TestPlaneLayer(u"Roads");
    KvtLayer* layer = owned.get();
    LayerBuilder build(*layer);
    const int id = build.Arc({{10, 50}, {50, 50}, {90, 50}});
    if (withValue) SetStartArrow(*layer, id, 2, 0x0000FF, 4);
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_ARC, bk);
      d->LDShape[0] = 0;  // no lines
      d->LDShape[1] = 1;  // vertex marks
      d->LDShape[2] = 1;  // arrows
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Marks", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcVertex = 1, f.ArcArrow = 1; });
    const std::vector<RecordedCall> calls = PaintOnTestPage(project);
    const auto lines = Of(calls, "polyline");
    // A cross of two strokes 2.5 mm long each way at each of the three vertices.
    int crosses = 0;
    for (const auto* l : lines)
      if (l->pts.size() == 2 && std::abs(std::abs(l->pts[1].x - l->pts[0].x) - 2.5) < 1e-9 &&
          std::abs(std::abs(l->pts[1].y - l->pts[0].y) - 2.5) < 1e-9)
        ++crosses;
    EXPECT_EQ(crosses, 6);
    if (!withValue) {
      // Two wings back from (90, 50) by 2.5 x 1.3 mm at 20 degrees.
      int wings = 0;
      for (const auto* l : lines)
        if (l->pts.size() == 2 && std::abs(l->pts[0].x - 90) < 1e-9 && std::abs(l->pts[1].x - (90 - 3.25 * 0.9396)) < 1e-9)
          ++wings;
      EXPECT_EQ(wings, 2);
      EXPECT_TRUE(Of(calls, "fill").empty());
    } else {
      const auto fills = Of(calls, "fill");
      ASSERT_EQ(fills.size(), 1u);  // the start's filled head, tip on the first vertex
      double minX = 1e9;
      for (const auto& p : fills[0]->pts) minX = std::min(minX, p.x);
      EXPECT_NEAR(minX, 10, 0.03);
    }
  }
}

TEST(AuxArcMarks, ArrowTypesThatAreEntriesOfTheRenderParameters) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    int32_t type;
    bool drawn;
  } cases[] = {{"entry 200", 200, true}, {"type without an entry", 201, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    auto owned = TestPlaneLayer(u"Roads");
    KvtLayer* layer = owned.get();
    LayerBuilder build(*layer);
    const int id = build.Arc({{10, 50}, {50, 50}, {90, 50}});
    // A 2 x 2 mm red square whose hot spot is its right edge's middle: the tip.
    VSymbolBuilder sb = TestSymbol(0, 0, 2, 2);
    AddTestPolygon(sb, TestPartBrush(0x0000FF), {{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    _PNTPAT entry = TestSymbolEntry(sb, 2, 1);
    entry.Range0 = entry.Range1 = 200;
    auto* rp = new RenderParams;
    rp->SetTitle(u"Road styles");
    rp->AddArcArrows(&entry, 1, 0);
    project.AddRenderParams(rp);
    layer->SetRenderName(KIND_ARC, u"Road styles");
    SetStartArrow(*layer, id, c.type, 0, 4);
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_ARC, bk);
      d->LDShape[0] = 0, d->LDShape[1] = 0, d->LDShape[2] = 1;
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    project.AddLayer(owned.release());
    project.SetBaseLayer(0, 1);
    UseTestDispMode(project, u"Arrows", [](_DISPFLAGS& f) { f.ArcLine = 1, f.ArcArrow = 1; });
    const std::vector<RecordedCall> calls = PaintOnTestPage(project);
    const auto fills = Of(calls, "fill");
    if (!c.drawn) {
      EXPECT_TRUE(fills.empty());
      continue;
    }
    ASSERT_EQ(fills.size(), 1u);
    // At the start the tip is the first vertex and the symbol points away
    // from the second: the square lies left of x = 10, 4 mm wide.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& p : fills[0]->pts)
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    EXPECT_NEAR(x0, 6, 0.05);
    EXPECT_NEAR(x1, 10, 0.05);
    EXPECT_NEAR((y0 + y1) / 2, 50, 0.05);
  }
}
