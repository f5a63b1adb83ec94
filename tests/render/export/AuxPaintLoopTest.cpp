// The export paint loop's walk: by draw code, each code through every layer;
// in the layer-by-layer mode, at its code, each layer through the whole draw
// order, the current layer last.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ExportProject.h"
#include "PlaneLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "render/export/KvtAuxPaint.h"
#include "render/export/RecordingDev.h"
#include "project/KvtDispModeLayer.h"
#include "util/HxConf.h"
#include "tests/util/HxTestDir.h"

namespace {

// Each arc line and point mark, named by the layer it was drawn in.
class LayerLog : public RecordingDev {
public:
  void SetCurrentLayer(const FeatureSource* layer) override { m_layer = layer ? layer->Describe().title : u""; }
  void OutPolyline(const _FPOINT*, int, const _AUXPEN&) override { log.push_back("line " + Name()); }
  void OutPointMark(const _FPOINT&) override { log.push_back("mark " + Name()); }
  std::vector<std::string> log;

private:
  std::string Name() const { return std::string(m_layer.begin(), m_layer.end()); }
  std::u16string m_layer;
};

void AddLayer(KvtMgr& project, const char16_t* title, double y) {
  auto owned = TestPlaneLayer(title);
  LayerBuilder build(*owned);
  build.Arc({{10, y}, {90, y}});
  build.Pnt(50, y + 5);
  for (int bk = 0; bk < 2; ++bk) {
    LayerDisp* nodes = owned->GetLayerDisp(KIND_NODE, bk);
    nodes->LDShape[0] = nodes->LDShape[1] = nodes->LDShape[2] = 0;
  }
  project.AddLayer(owned.release());
}

// A project of the layers A (current) and B, with a sub-project of the
// layers S (its current) and T when asked, painted along the draw order.
std::vector<std::string> PaintLog(int byLayer, int backProject, const std::vector<uint16_t>& codes) {
  KvtMgr project{1};
  AddLayer(project, u"A", 20);
  AddLayer(project, u"B", 60);
  project.SetBaseLayer(0, 1);  // A is the current layer
  if (backProject) {
    auto* sub = new KvtMgr;
    AddLayer(*sub, u"S", 30);
    AddLayer(*sub, u"T", 70);
    sub->SetBaseLayer(0, 1);
    project.AddSubProject(sub);
  }
  UseTestModeRecord(project, u"Walk", [&](_DISPMODE& m) {
    for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->ArcLine = 1, f->Pnt = 1, f->Frame = 0;
    m.DrawLayerMode = static_cast<uint8_t>(byLayer);
    m.BackProject = static_cast<uint8_t>(backProject);
  });
  LayerLog dev;
  PaintCodesOnTestPage(project, dev, codes);
  return dev.log;
}

}  // namespace

TEST(AuxPaintLoop, ByCodeOrLayerByLayer) {
  HxConfSetTarget(u"@None");
  const std::vector<uint16_t> withCode = {101, 1101, 401, 1401, 9001}, without = {101, 1101, 401, 1401};
  const struct {
    const char* name;
    int byLayer;
    const std::vector<uint16_t>& codes;
    std::vector<std::string> log;
  } cases[] = {
      // Arcs (101 through B, 1101 the current layer A), then points (401, 1401).
      {"by code", 0, withCode, {"line B", "line A", "mark B", "mark A"}},
      // Nothing until 9001; there B along the whole order, then the current layer A.
      {"layer by layer", 1, withCode, {"line B", "mark B", "line A", "mark A"}},
      {"layer by layer without its code", 1, without, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PaintLog(c.byLayer, 0, c.codes), c.log);
  }
}

// Entries passed over and a hidden current layer: a skipped entry draws
// nothing (the paint still ends well), and the current layer is drawn at its
// 1000-range codes whatever its own visibility.
TEST(AuxPaintLoop, SkippedEntriesAndAHiddenCurrentLayer) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    bool skip, hideCurrent;
    std::vector<std::string> log;
  } cases[] = {
      {"every entry skipped", true, false, {}},
      {"hidden current layer", false, true, {"line B", "line A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvtMgr project{1};
    AddLayer(project, u"A", 20);
    AddLayer(project, u"B", 60);
    project.SetBaseLayer(0, 1);
    if (c.hideCurrent) project.FindLayer(u"A")->SetVisible(FALSE);
    UseTestModeRecord(project, u"Walk", [](_DISPMODE& m) {
      for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->ArcLine = 1, f->Frame = 0;
    });
    LayerLog dev;
    KvtAuxPaint paint;
    const HxRotRect view(50, 50, 100, 100);
    const _FRECT page(0, 0, 100, 100);
    ASSERT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 25000, 0.0));
    std::vector<_KvtPaintDrawOrder> order(2);
    order[0].ID = 101, order[1].ID = 1101;
    for (auto& e : order) e.Skip = c.skip ? 1 : 0;
    paint.SetDrawOrder(order);
    EXPECT_EQ(paint.Paint(), 1);
    EXPECT_EQ(dev.log, c.log);
  }
}

TEST(AuxPaintLoop, SubProjectsFirstForEachCode) {
  HxConfSetTarget(u"@None");
  const struct {
    const char* name;
    int byLayer, backProject;
    std::vector<uint16_t> codes;
    std::vector<std::string> log;
  } cases[] = {
      {"not asked", 0, 0, {101, 1101}, {"line B", "line A"}},
      // Each code: the sub-project's layers (its current one at 1101), then the project's.
      {"under the project", 0, 1, {101, 1101}, {"line T", "line B", "line S", "line A"}},
      {"own display mode", 0, 3, {101, 1101}, {"line T", "line B", "line S", "line A"}},
      {"not for the grid's code", 0, 1, {2}, {}},
      // Sub-projects keep the ordinary walk in the layer-by-layer mode.
      {"layer by layer", 1, 1, {101, 1101, 9001}, {"line T", "line S", "line B", "line A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PaintLog(c.byLayer, c.backProject, c.codes), c.log);
  }
}

namespace {

// The painter's own display mode: its layer records decide which layers show,
// over the layers' own visibility, unless the setting turns them off.
std::vector<std::string> PaintWithDispMode(bool given, BOOL bVisible, int status) {
  KvtMgr project{1};
  AddLayer(project, u"A", 20);
  AddLayer(project, u"B", 60);
  project.SetBaseLayer(0, 1);
  project.FindLayer(u"B")->SetVisible(bVisible);
  UseTestModeRecord(project, u"Project's", [](_DISPMODE& m) {
    for (_DISPFLAGS* f : {&m.Foreground, &m.Background}) f->ArcLine = 1, f->Frame = 0;
  });
  KvtDispMode own;
  own.SetTitle(u"Own");
  for (_DISPFLAGS* f : {&own.GetModeRecord()->Foreground, &own.GetModeRecord()->Background})
    f->ArcLine = 1, f->Frame = 0;
  LayerDispMode record;  // the layer's own display switches
  EXPECT_EQ(record.CaptureLayer(*project.FindLayer(u"B")), 1);
  record.m_strTitle = u"B";
  record.m_nStatus = status;
  own.AddLayerDispMode(record);
  LayerLog dev;
  KvtAuxPaint paint;
  const HxRotRect view(50, 50, 100, 100);
  const _FRECT page(0, 0, 100, 100);
  EXPECT_TRUE(paint.Attach(&dev, &project, &view, &page, &page, 0.0, 72, 25000, 0.0));
  if (given) paint.SetDispMode(&own);
  std::vector<_KvtPaintDrawOrder> order(2);
  order[0].ID = 101, order[1].ID = 1101;
  paint.SetDrawOrder(order);
  EXPECT_EQ(paint.Paint(), 1);
  return dev.log;
}

}  // namespace

TEST(AuxPaintLoop, AGivenDisplayModesLayerRecordsDecideWhichLayersShow) {
  HxTestDir dir;
  const struct {
    const char* name;
    bool given;
    BOOL visible;
    int status;
    const char* ini;
    std::vector<std::string> log;
  } cases[] = {
      {"the layer's own visibility without a given mode", false, FALSE, 1, "", {"line A"}},
      {"a hidden layer shown by the given mode", true, FALSE, 1, "", {"line B", "line A"}},
      {"a shown layer hidden by the given mode", true, TRUE, 2, "", {"line A"}},
      {"the records turned off by the setting", true, FALSE, 1, "[SystemEnvMgr]\nNoLayerDispMode=1\n", {"line A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("s.ini", c.ini);
    HxConfSetTarget(dir.WPath("s.ini").c_str());
    EXPECT_EQ(PaintWithDispMode(c.given, c.visible, c.status), c.log);
  }
  HxConfSetTarget(u"@None");
}
