#include "project/FrameLayer.h"

#include <memory>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"

void FrameLayerDelete::operator()(KvtLayer* layer) const { std::default_delete<KvtLayer>()(layer); }

FrameLayer MakeFrameLayer(const CoordInfo& frame) {
  FrameLayer layer(std::make_unique<KvtLayer>().release());
  layer->SetData(frame.GetCoordInfo());
  return layer;
}
