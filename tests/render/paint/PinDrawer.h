// A drawer written as a new drawer is: one function over the canvas, the
// painter's table entry made from it. It draws map pins: a red dot with a
// stem down to the point and the pin's name beside the dot. The pins come
// from the caller.
#pragma once

#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "render/paint/PaintDrawers.h"
#include "util/HxRecords.h"

struct MapPin {
  _FPOINT at;
  std::u16string name;
};

inline constexpr COLORREF kPinDot = 0x0000E0;   // red
inline constexpr COLORREF kPinStem = 0x303030;  // dark grey

// The pins at device points through the canvas at dpi.
void DrawPins(PaintCanvas& canvas, const std::vector<POINT>& at, const std::vector<std::u16string>& names, int dpi);
// The table entry: the pins' map points through the view, drawn on the painter's canvas.
PaintDrawer PinDrawer(std::vector<MapPin> pins);
