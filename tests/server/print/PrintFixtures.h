// The projects of the print tests: one empty layer over (0, 0)-(1000, 750)
// in a frame of a type (1 plane, 3 paper), titled "Plan".
#pragma once

#include <memory>

#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"

namespace printtest {

inline std::unique_ptr<KvtMgr> Project(int type, int datum, double scale) {
  auto project = std::make_unique<KvtMgr>(1);
  auto* layer = new KvtLayer;
  layer->SetTitle(u"Base");
  layer->SetCoordType(type);
  layer->SetJgd(datum);
  if (type == 1) layer->InfoForEdit().RectKei = 9;
  layer->SetBounds(_FRECT(0, 0, 1000, 750));
  layer->SetScaleDenomi(scale);
  project->AddLayer(layer);
  project->SetBaseLayer(0, 1);
  project->SetTitle(u"Plan");
  return project;
}

}  // namespace printtest
