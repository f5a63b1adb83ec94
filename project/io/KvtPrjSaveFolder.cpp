// One layer folder of a project saved as a project file of its own.
#include <memory>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "project/io/ProjectFile.h"
#include "project/ops/ProjectDupLayers.h"

// Fills a temporary project with the folder's title, the source project's environment and whole
// copies of the layers, then saves that; the result is the one KvtPrjSaveFile gives.
BOOL KvtPrjSaveLayerFolder(KvtMgr& project, KvtFolder<KvtLayer>& folder, const std::u16string& path, int* error,
                           HxProgress* progress) {
  KvtMgr part(nullptr, 1);
  part.SetTitle(folder.GetTitle());
  part.SetSysEnv(*project.GetSysEnv());
  KvtPrjInstallLayerCopies(part, folder, [](KvtLayer& layer) {
    std::unique_ptr<KvtLayer> copy(layer.Dup(KvtLayer::kDupWhole | KvtLayer::kDupKeepTitle));
    // Only the copy loses its path name; the source layer keeps its own.
    if (copy) copy->SetPathName(u"");
    return copy;
  });
  return KvtPrjSaveFile(part, path, nullptr, 0, error, progress);
}
