// The sheet layer of the print template tests: A4 paper at 1:1000.
#pragma once

#include "layer/KvtLayer.h"

inline KvtLayer* NewPaperSheetLayer(const char16_t* title) {
  auto* layer = new KvtLayer;
  layer->SetTitle(title);
  layer->SetCoordType(3);
  _COORDINFO block = layer->Info();
  block.PaperSize.x = 210, block.PaperSize.y = 297;
  block.PaperScaleDenomi = 1000;
  layer->SetData(block);
  layer->SetBounds(_FRECT(0, 0, 210, 297));
  return layer;
}
