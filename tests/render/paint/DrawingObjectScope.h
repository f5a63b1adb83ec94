// A painter drawing through a drawing object on its picture for a while, as
// the paints of the server do: the canvas over the object is pushed on the
// painter's canvas (nothing with no object) and taken off at End or at the
// end of the scope, before the object goes.
#pragma once

#include <memory>

#include "draw/PaintCanvas.h"
#include "render/paint/KvtPaint.h"

class DrawingObjectScope {
 public:
  DrawingObjectScope(KvtPaint& painter, HxGdiGraphics* graphics)
      : m_painter(painter), m_canvas(graphics ? MakePaintCanvas(graphics, painter.Canvas().Dc()) : nullptr) {
    if (m_canvas) m_painter.PushCanvas(*m_canvas);
  }
  ~DrawingObjectScope() { End(); }
  DrawingObjectScope(const DrawingObjectScope&) = delete;
  DrawingObjectScope& operator=(const DrawingObjectScope&) = delete;

  void End() {
    if (m_canvas) m_painter.PopCanvas();
    m_canvas.reset();
  }

 private:
  KvtPaint& m_painter;
  std::unique_ptr<PaintCanvas> m_canvas;
};
