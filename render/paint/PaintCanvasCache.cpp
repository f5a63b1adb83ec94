/*
 * Finds or makes the canvas of a drawing object, holding entries for one device context at a time.
 */
#include "render/paint/PaintCanvasCache.h"

#include <algorithm>

PaintCanvas& PaintCanvasCache::For(HxGdiGraphics* graphics, HDC dc) {
  std::erase_if(m_canvases, [dc](const Entry& e) { return e.dc != dc; });
  for (const Entry& e : m_canvases)
    if (e.graphics == graphics) return *e.canvas;
  m_canvases.push_back(Entry{graphics, dc, MakePaintCanvas(graphics, dc)});
  // The canvas itself lives on the heap, so growth of the vector leaves references handed out
  // earlier valid.
  return *m_canvases.back().canvas;
}
