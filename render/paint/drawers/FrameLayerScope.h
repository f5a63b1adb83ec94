// The painter set up for the frame of an object that is not a layer (an
// elevation project, a triangulated network) for the time of a drawing: a
// temporary layer of that frame becomes the current layer, so map
// coordinates of the object are converted as a layer's would be and the map
// clip is in its frame; the current layer is put back at the end.
#pragma once

#include "project/FrameLayer.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"

class FrameLayerScope {
public:
  FrameLayerScope(KvtPaint& painter, const CoordInfo& frame)
      : m_painter(painter), m_saved(painter.GetLayer()), m_layer(MakeFrameLayer(frame)) {
    m_painter.BeginLayer(m_layer.get());
  }
  ~FrameLayerScope() {
    if (m_saved) m_painter.BeginLayer(m_saved);
    else m_painter.Session().SetLayer(nullptr);
  }
  FrameLayerScope(const FrameLayerScope&) = delete;
  FrameLayerScope& operator=(const FrameLayerScope&) = delete;

private:
  KvtPaint& m_painter;
  KvtLayer* m_saved;
  FrameLayer m_layer;
};
