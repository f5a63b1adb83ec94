// One named layer of a WMS capabilities document.
#pragma once

#include <string>

#include "util/HxRecords.h"

struct WmsLayerInfo {
  std::u16string Name;   // the value sent in LAYERS
  std::u16string Title;
  std::u16string CRS;    // a coordinate-system code of the layer
  _FRECT Box{0, 0, 0, 0};  // the layer's extent, x as longitude or easting
};
