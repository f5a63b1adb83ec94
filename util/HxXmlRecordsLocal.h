// The plain records the XML value forms read and write. They mirror the core
// records of the library and give way to them once those are part of the build.
#pragma once

#include <cstdint>

#ifndef HX_CORE_RECORDS_DEFINED
#define HX_CORE_RECORDS_DEFINED
struct _FPOINT {
  double x = 0, y = 0, z = 0;
};
struct _FPOINT2D {
  double x = 0, y = 0;
};
struct _LPOINT {
  int32_t x = 0, y = 0, z = 0;
};
struct _FRECT {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct _LRECT {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct HxRotRect {
  double cx = 0, cy = 0, width = 0, height = 0, angle = 0;
  HxRotRect() = default;
  HxRotRect(double cx_, double cy_, double width_, double height_) : cx(cx_), cy(cy_), width(width_), height(height_) {}
};
#endif
