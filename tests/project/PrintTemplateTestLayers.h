// The sheet layer of the print template tests: paper of width x height
// millimetres at a scale, A4 at 1:1000 unless told.
#pragma once

#include "layer/KvtLayer.h"

inline KvtLayer* NewPaperSheetLayer(const char16_t* title, double width = 210, double height = 297,
                                    double scale = 1000) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  layer->SetCoordType(3);
  _COORDINFO block = layer->Info();
  block.PaperSize.x = width, block.PaperSize.y = height;
  block.PaperScaleDenomi = scale;
  layer->SetData(block);
  layer->SetBounds(_FRECT(0, 0, width, height));
  return layer;
}
