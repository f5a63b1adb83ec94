// The canvases a painter draws through, one for each drawing object (or
// none: GDI) it has drawn with on its device context. A canvas handed out
// stays valid until Clear, whatever other canvases are asked for in between,
// so a drawer may keep using its canvas after a nested drawing pushed the
// drawing object aside and put it back.
#pragma once

#include <memory>
#include <vector>

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"

class HxGdiGraphics;

class PaintCanvasCache {
 public:
  // Anti-aliased over graphics when one is given, else GDI over dc: the
  // canvas made for the pair before, or a new one kept with it. Asking for
  // another device context drops the canvases of the one before (the
  // painter was bound to another picture).
  PaintCanvas& For(HxGdiGraphics* graphics, HDC dc);
  // Drops every canvas (the painter is bound to a picture again).
  void Clear() { m_canvases.clear(); }
  size_t Size() const { return m_canvases.size(); }

 private:
  struct Entry {
    HxGdiGraphics* graphics;
    HDC dc;
    std::unique_ptr<PaintCanvas> canvas;
  };
  std::vector<Entry> m_canvases;
};
