// A plane layer over (0, 0)-(100, 100) at 1:25,000 for the export tests.
#pragma once

#include <memory>

#include "layer/KvtLayer.h"

inline std::unique_ptr<KvtLayer> TestPlaneLayer(const char16_t* title) {
  auto layer = std::make_unique<KvtLayer>();
  layer->SetTitle(title);
  layer->SetCoordType(1);
  layer->SetBounds(_FRECT(0, 0, 100, 100));
  layer->SetScaleDenomi(25000);
  return layer;
}
