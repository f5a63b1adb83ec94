// The layer under the picture tests: plane, over (0, 0)-(1000, 1000) at 1:10,000.
#pragma once

#include "layer/KvtLayer.h"

inline KvtLayer* NewPictureTestLayer() {
  auto* layer = new KvtLayer;
  layer->SetTitle(u"L");
  layer->SetCoordType(1);
  layer->SetBounds(_FRECT(0, 0, 1000, 1000));
  layer->SetScaleDenomi(10000);
  layer->ClearModified();
  return layer;
}
