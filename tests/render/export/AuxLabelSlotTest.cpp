// The polygon texts of a wide-area vector entry (code 801): each entry keeps
// its label-point table in its own slot of the paint, made by the first
// label pass and left alone by the polygon fill (899); a project layer keeps
// one in its slot too (321, and the layer-by-layer mode); the tables go with
// the end of the paint.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "tests/util/HxTestDir.h"
#include "util/HxConf.h"
#include "wide/KvtWaLine.h"
#include "wide/KvtWvecSlot.h"

namespace {

// Keeps a copy of the paint's label tables as the paint releases them.
class SlotKeepingPaint : public KvtAuxPaint {
public:
  PaintSlots kept;
  std::vector<size_t> layerTables;  // the table sizes of the layers' slots that hold one
  bool released = false;

protected:
  void ReleasePaintSlots() override {
    for (auto& [project, slots] : m_wvecLabelSlots) kept = slots;
    for (auto& [layer, slot] : m_layerLabelSlots)
      if (!slot.polLabels.empty()) layerTables.push_back(slot.polLabels.size());
    KvtAuxPaint::ReleasePaintSlots();
    released = m_wvecLabelSlots.empty() && m_layerLabelSlots.empty();
  }
};

// A slot "areas" of two entries, each a layer file of one square polygon
// labelled by its ID: 20..40 and 60..80 along x, 20..80 along y.
struct AreaSlotProject {
  HxTestDir dir;
  KvtMgr project{1};
  AreaSlotProject() {
    HxConfSetTarget(u"@None");
    project.AddLayer(TestPlaneLayer(u"Sheet").release());
    project.SetBaseLayer(0, 1);
    project.SetWaLine(new KvtWaLine);
    KvtWaLine* set = project.GetWaLine();
    set->SetCacheSize(16);
    KvtWvecSlot* slot = set->GetSlot(set->AddSlot(u"areas") - 1);
    slot->SetVisible(TRUE);
    AddEntry(*slot, "west.nav", 20);
    AddEntry(*slot, "east.nav", 60);
    UseTestModeRecord(project, u"Slots", [](_DISPMODE& m) {
      m.WaLine = 1;
      for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->PolAttrib = 1, f->PolFill = 1, f->Frame = 0;
    });
  }
  void AddEntry(KvtWvecSlot& slot, const std::string& file, double x) {
    auto layer = TestPlaneLayer(u"areas");
    LayerBuilder build(*layer);
    build.Pol({build.Arc({{x, 20}, {x, 80}, {x + 20, 80}, {x + 20, 20}, {x, 20}})});
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_POL, bk);
      d->LDAttrib[7] = 1;
      d->Font.lfHeight = -12;
      d->SizeFix = 1;
      layer->GetLayerDisp(KIND_ARC, bk)->LDShape[0] = 0;
      LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk);
      nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
    }
    layer->UpdateAllBounds();
    const std::u16string path = dir.WPath(file);
    layer->SetPathName(path);
    ASSERT_TRUE(layer->Save(path));
    ASSERT_GE(slot.AddLayer(layer.get(), 0), 0);
  }
  // The tables at the end of a paint along the codes, and the texts drawn.
  PaintSlots Paint(const std::vector<uint16_t>& codes, std::vector<RecordedCall>* texts = nullptr,
                   std::vector<size_t>* layerTables = nullptr) {
    RecordingDev dev;
    SlotKeepingPaint paint;
    PaintCodesOnTestPage(project, dev, codes, paint);
    if (layerTables) *layerTables = paint.layerTables;
    EXPECT_TRUE(paint.released);
    if (texts)
      for (const RecordedCall& c : dev.calls)
        if (c.op == "text") texts->push_back(c);
    return paint.kept;
  }
};

bool Inside(const PolLabelCacheEntry& e, double x1, double x2) {
  return e.x > x1 && e.x < x2 && e.y > 20 && e.y < 80;
}

}  // namespace

TEST(AuxLabelSlots, EachEntryKeepsItsLabelPointsInItsOwnSlot) {
  AreaSlotProject p;
  std::vector<RecordedCall> texts;
  const PaintSlots slots = p.Paint({801}, &texts);
  ASSERT_EQ(slots.size(), 2u) << "one slot per entry of the set";
  EXPECT_EQ(texts.size(), 2u) << "each entry's polygon labelled";
  // The entries are walked from the last to the first: the east square fills slot 0.
  ASSERT_EQ(slots[0].polLabels.size(), 2u) << "the polygon count + 1";
  ASSERT_EQ(slots[1].polLabels.size(), 2u);
  EXPECT_EQ(slots[0].polLabels[0].score, 0.0) << "row 0 is no polygon";
  EXPECT_EQ(slots[0].polLabels[1].score, 1.0);
  EXPECT_EQ(slots[1].polLabels[1].score, 1.0);
  EXPECT_TRUE(Inside(slots[0].polLabels[1], 60, 80));
  EXPECT_TRUE(Inside(slots[1].polLabels[1], 20, 40));
}

TEST(AuxLabelSlots, TheFillMakesNoTableAndLeavesTheLabelsOne) {
  AreaSlotProject p;
  const PaintSlots fill = p.Paint({899});
  ASSERT_EQ(fill.size(), 2u);
  for (const PaintSlot& s : fill) EXPECT_TRUE(s.polLabels.empty());
  const PaintSlots both = p.Paint({801, 899});
  ASSERT_EQ(both.size(), 2u);
  for (const PaintSlot& s : both) {
    ASSERT_EQ(s.polLabels.size(), 2u) << "the label pass's table outlives the fill after it";
    EXPECT_EQ(s.polLabels[1].score, 1.0);
  }
}

TEST(AuxLabelSlots, NoTablesWhenTheModeShowsNoSlots) {
  AreaSlotProject p;
  UseTestModeRecord(p.project, u"No slots", [](_DISPMODE& m) {
    m.WaLine = 0;
    m.Background.PolAttrib = 1;
  });
  EXPECT_TRUE(p.Paint({801}).empty());
}

TEST(AuxLabelSlots, ProjectLayersKeepTheirTablesInTheirOwnSlots) {
  const struct {
    const char* name;
    int byLayer;
    std::vector<uint16_t> codes;
    size_t tables;
  } cases[] = {
      {"the label code", 0, {321}, 1},
      {"the fill code only", 0, {301}, 0},
      {"the layer-by-layer mode", 1, {301, 321, 9001}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaSlotProject p;
    auto layer = TestPlaneLayer(u"Fields");
    LayerBuilder build(*layer);
    for (double x : {10.0, 40.0, 70.0}) build.Pol({build.Arc(SquareRing(x, 10, 20))});
    for (int bk = 0; bk < 2; ++bk) {
      LayerDisp* d = layer->GetLayerDisp(KIND_POL, bk);
      d->LDAttrib[7] = 1;
      d->Font.lfHeight = -12;
    }
    p.project.AddLayer(layer.release());
    UseTestModeRecord(p.project, u"Layers", [&](_DISPMODE& m) {
      m.DrawLayerMode = static_cast<uint8_t>(c.byLayer);
      for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->PolAttrib = 1, f->PolFill = 1, f->Frame = 0;
    });
    std::vector<RecordedCall> texts;
    std::vector<size_t> tables;
    p.Paint(c.codes, &texts, &tables);
    ASSERT_EQ(tables.size(), c.tables);
    if (c.tables) EXPECT_EQ(tables[0], 4u) << "three polygons + 1";
    EXPECT_EQ(texts.size(), c.tables ? 3u : 0u);
  }
}
