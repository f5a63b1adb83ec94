// The canvas a painter draws through, kept for its drawing object and device
// context and made again only when either changes.
#pragma once

#include <memory>

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"

class HxGdiGraphics;

class PaintCanvasCache {
 public:
  // Anti-aliased over graphics when one is given, else GDI over dc.
  PaintCanvas& For(HxGdiGraphics* graphics, HDC dc);

 private:
  std::unique_ptr<PaintCanvas> m_canvas;
  HxGdiGraphics* m_graphics = nullptr;
};
