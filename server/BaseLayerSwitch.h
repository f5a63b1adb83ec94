// The painter draws the project's base layer whatever the page's switch for
// it says (the switches choose among the other layers), so the members that
// take a page's layer switches refuse a hide of the base layer: they answer
// what the next picture shows.
#pragma once

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"

// True when `hide` asks to hide `layer` and it is the base layer of `project`.
inline bool BaseLayerHideRefused(KvtMgr& project, const KvtLayer& layer, bool hide) {
  return hide && project.GetBaseLayer() == &layer;
}
