// Enhanced metafiles played on a canvas's device: a picture only a canvas
// over a device context of its own (or a drawing object on one) can play.
#pragma once

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"

struct EmfPlayStats;
class WinEnhMetaFile;

// An enhanced metafile played into dest (device pixels, right and bottom
// outside) moved by the affine transform (x' = m11 x + m21 y + dx,
// y' = m12 x + m22 y + dy), on a background when one is given. The
// anti-aliased canvas plays it on its drawing object into the unrounded
// rectangle when asked to (onDrawingObject), over figure filled with the
// background's smoothed fill; else, or when the drawing object can't play
// it, the metafile player plays it on the device context clipped to dest
// grown by a pixel, over dest filled with the background's aliased fill.
struct MetafilePlay {
  WinEnhMetaFile* metafile = nullptr;
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  RECT dest{};
  bool onDrawingObject = false;
  const CanvasPaint* background = nullptr;  // null: none
  POINT figure[4]{};                        // dest's corners moved by the transform
};

// The metafile played on the canvas's device; stats tells what the player
// met (nothing on a canvas without a device context of its own, the
// export's, which writes metafile pictures itself).
void PlayMetafile(PaintCanvas& canvas, const MetafilePlay& m, EmfPlayStats& stats);
