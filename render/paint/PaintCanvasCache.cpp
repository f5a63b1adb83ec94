#include "render/paint/PaintCanvasCache.h"

PaintCanvas& PaintCanvasCache::For(HxGdiGraphics* graphics, HDC dc) {
  if (!m_canvas || m_graphics != graphics || m_canvas->Dc() != dc) {
    m_canvas = MakePaintCanvas(graphics, dc);
    m_graphics = graphics;
  }
  return *m_canvas;
}
