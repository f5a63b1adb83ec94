// What the painter asks of a screen-fixed overlay drawn at the end of a
// paint: whether it is to be drawn at the scale, and its drawing.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class HxGdiGraphics;

class PaintScreenOverlay {
public:
  virtual ~PaintScreenOverlay() = default;
  virtual int IsReady() const = 0;
  virtual int IsVisibleAtScale(double scaleDenomi) const = 0;
  virtual void Draw(HDC dc, HxGdiGraphics* graphics, const _FRECT& rect, double factor) = 0;
};
