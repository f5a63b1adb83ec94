// The project around a converted layer, written by the project's own writer.
#include <memory>

#include "db/KvtDbFileParts.h"
#include "layer/KvtLayer.h"
#include "layer/KvtLayerFileBlocks.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/KvtPrjFile.h"
#include "project/KvtProjectServices.h"
#include "render/style/RenderParams.h"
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

}  // namespace

bool SaveTopoJsonProject(KvtLayer* layer, const std::u16string& title, const std::u16string& path, long long fixedTime,
                         std::string* error) {
  KvtProjectInstallServices();
  const PinnedWriteTimes pinned(fixedTime);
  auto project = std::make_unique<KvtMgr>(nullptr, 1);
  project->SetTitle(title);
  project->AddLayer(layer);
  project->SetBaseLayer(0, 1);

  auto* params = new RenderParams;
  params->SetTitle(title);
  project->AddRenderParams(params);
  project->GetRenderParams();  // the default set, completed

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
