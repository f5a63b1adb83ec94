// The painter draws the project's base layer whatever the page's switch for
// it says (the switches choose among the other layers), so the members that
// take a page's layer switches refuse a hide of the base layer: they answer
// what the next picture shows.
#pragma once

#include <map>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"

class KvtDispMode;

// True when `hide` asks to hide `layer` and it is the base layer of `project`.
inline bool BaseLayerHideRefused(KvtMgr& project, const KvtLayer& layer, bool hide) {
  return hide && project.GetBaseLayer() == &layer;
}

// Writes the per-layer display switches of `mode` into `switches` (layer ID
// to state): for each layer of the project's folder tree, the mode's record
// for the layer's folder path with switch 1 shows it, with switch 2 hides it;
// other layers keep their state.
void ApplyModeLayerSwitches(KvtMgr& project, KvtDispMode& mode, std::map<int, int>& switches);
