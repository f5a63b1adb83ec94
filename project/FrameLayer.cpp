#include "project/FrameLayer.h"

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"

void FrameLayerDelete::operator()(KvtLayer* layer) const { delete layer; }

FrameLayer MakeFrameLayer(const CoordInfo& frame) {
  FrameLayer layer(new KvtLayer);
  layer->SetData(frame.GetCoordInfo());
  return layer;
}
