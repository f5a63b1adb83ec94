/*
 * Loads one put-off layer by ID, reporting unknown IDs as 0.
 */
#include "project/ops/DeferredLayers.h"

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"

int LoadDeferredLayer(KvtMgr& project, int id) {
  KvtLayer* layer = project.GetLayerById(id);
  return layer && layer->LoadDeferred(0, nullptr) ? 1 : 0;
}
