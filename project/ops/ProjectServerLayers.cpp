/*
 * Captures each server-bound layer's display state before asking for a fresh copy, since the old
 * layer is gone once one arrives, and applies it to the replacement. The layer list is rebuilt
 * once, after all replacements.
 */
#include "project/ops/ProjectServerLayers.h"

#include <vector>

#include "layer/KvtLayer.h"
#include "layer/io/LayerFiles.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtMgr.h"

int KvtPrjRefreshServerLayers(KvtMgr& project) {
  std::vector<KvtLayer*> layers;
  project.GetLayerFolder()->CollectAll(layers);
  int replaced = 0;
  for (KvtLayer* layer : layers) {
    if (!layer || !layer->IsServerBound()) continue;
    LayerDispMode state;
    state.CaptureLayer(*layer);
    KvtLayer* fresh = RefreshFromServer(*layer, 0);  // `layer` is gone when a fresh copy came
    if (!fresh) continue;
    state.ApplyToLayer(*fresh);
    ++replaced;
  }
  if (replaced > 0) project.RebuildLayerList();
  return replaced;
}
