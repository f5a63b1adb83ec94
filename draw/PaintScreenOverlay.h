// What the painter asks of a screen-fixed overlay drawn at the end of a
// paint: whether it is to be drawn at the scale, and its drawing on the
// paint's canvas into the device rectangle at a factor of 96 dpi.
#pragma once

#include "util/HxRecords.h"

class PaintCanvas;

class PaintScreenOverlay {
public:
  virtual ~PaintScreenOverlay() = default;
  virtual int IsReady() const = 0;
  virtual int IsVisibleAtScale(double scaleDenomi) const = 0;
  virtual void Draw(PaintCanvas& canvas, const _FRECT& rect, double factor) = 0;
};
