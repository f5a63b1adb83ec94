// One named layer of a WMS capabilities document.
#pragma once

#include <string>
#include <vector>

#include "util/HxRecords.h"

// A BoundingBox element: its system and box, x as longitude or easting.
struct WmsCrsBox {
  std::u16string crs;
  _FRECT box{0, 0, 0, 0};
};

struct WmsLayerInfo {
  std::u16string Name;   // the value sent in LAYERS
  std::u16string Title;
  std::u16string CRS;    // a coordinate-system code of the layer: the first it offers
  // The layer's geographic extent (EX_GeographicBoundingBox, LatLonBoundingBox,
  // its own or its parents'); without one anywhere, the box of a BoundingBox.
  _FRECT Box{0, 0, 0, 0};
  std::vector<std::u16string> crsList;  // the SRS or CRS codes offered: its parents' and its own
  std::vector<WmsCrsBox> boxes;         // BoundingBox elements by system, its own replacing its parents'
};
