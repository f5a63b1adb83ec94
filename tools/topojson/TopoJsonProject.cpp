// The project around a converted layer, written by the project's own writer.
#include <memory>

#include "db/io/KvtDbFileParts.h"
#include "layer/KvtLayer.h"
#include "layer/io/FileBlocks.h"
#include "layer/LayerDisp.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"
#include "style/RenderParams.h"
#include "tools/topojson/TopoJsonLayer.h"

namespace {

// Every writer stamps its images with this time while the project is saved.
class PinnedWriteTimes {
public:
  explicit PinnedWriteTimes(long long seconds) {
    KvtPrjPinWriteTime(seconds);
    KvtLayerPinWriteTime(seconds);
    KvtDbPinWriteTime(seconds);
    RenderParamsPinWriteTime(seconds);
    KvtDispModePinWriteTime(seconds);
  }
  ~PinnedWriteTimes() {
    KvtPrjPinWriteTime(std::nullopt);
    KvtLayerPinWriteTime(0);
    KvtDbPinWriteTime(std::nullopt);
    RenderParamsPinWriteTime(std::nullopt);
    KvtDispModePinWriteTime(-1);
  }
};

// Element stamps: the table edits of the conversion stamp them with the clock.
void StampElements(KvtLayer& layer, long long seconds) {
  const int32_t stamp = static_cast<int32_t>(seconds);
  for (int id = 1; id <= layer.GetTableCount(KIND_ARC); ++id) layer.GetArc(id, 1)->TM = stamp;
  for (int id = 1; id <= layer.GetTableCount(KIND_NODE); ++id) layer.GetNode(id, 1)->TM = stamp;
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) layer.GetPol(id, 1)->TM = stamp;
}

}  // namespace

bool SaveTopoJsonProject(KvtLayer* layer, const std::u16string& title, const std::u16string& path, long long fixedTime,
                         std::string* error) {
  const PinnedWriteTimes pinned(fixedTime);
  StampElements(*layer, fixedTime);
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->SetTitle(title);
  // Countries, not the network: no node marks or symbols.
  for (int bk = 0; bk < 2; ++bk)
    if (LayerDisp* nodes = layer->GetLayerDisp(KIND_NODE, bk)) {
      LayerDisp quiet = *nodes;
      quiet.LDShape[0] = quiet.LDShape[1] = quiet.LDShape[2] = 0;
      layer->SetLayerDisp(KIND_NODE, bk, quiet);
    }
  project->AddLayer(layer);
  project->SetBaseLayer(0, 1);

  auto* params = new RenderParams;
  params->SetTitle(title);
  // Fills of the six colour classes, the sea (brush 200) and grey borders.
  static const COLORREF kClassColours[6] = {RGB(241, 214, 171), RGB(200, 225, 176), RGB(248, 196, 180),
                                            RGB(221, 205, 232), RGB(255, 238, 170), RGB(190, 214, 204)};
  _POLBRUSH brushes[7];
  for (int c = 0; c < 6; ++c) {
    brushes[c].Range0 = brushes[c].Range1 = c + 1;
    brushes[c].Color = kClassColours[c];
    brushes[c].Pattern = kPatternSolid;
  }
  brushes[6].Range0 = brushes[6].Range1 = 200;
  brushes[6].Color = RGB(170, 211, 223);
  brushes[6].Pattern = kPatternSolid;
  params->AddPolBrushes(brushes, 7, 1);
  project->AddRenderParams(params);
  // The project's own set (the built-in palette completed) draws with them too.
  project->GetRenderParams()->AddPolBrushes(brushes, 7, 1);

  auto* mode = new KvtDispMode;
  mode->SetTitle(title);
  project->AddDispMode(mode, 1);
  project->SetDispMode(mode);

  int code = 0;
  if (!project->Save(path, &code, nullptr)) {
    if (error) *error = "the project could not be saved (error " + std::to_string(code) + ")";
    return false;
  }
  return true;
}
