// A layer of no elements in a given frame: what the painter makes current
// while it draws an object that is not a layer (an elevation project, a
// triangulated network) in that object's frame, so that the object's map
// coordinates are converted and clipped as a layer's would be.
#pragma once

#include <memory>

class CoordInfo;
class KvtLayer;

struct FrameLayerDelete {
  void operator()(KvtLayer* layer) const;
};
using FrameLayer = std::unique_ptr<KvtLayer, FrameLayerDelete>;

FrameLayer MakeFrameLayer(const CoordInfo& frame);
