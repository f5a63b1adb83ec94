// The painter's view as the mapping of its device paths: MapToView's
// transform and rounding.
#pragma once

#include "geom/DevicePath.h"
#include "render/paint/KvtPaint.h"

inline POINT PaintMapToDevice(const void* painter, const _FPOINT& world) {
  int x, y;
  static_cast<const KvtPaint*>(painter)->MapToView(world, &x, &y);
  return POINT{x, y};
}

inline POINT PaintViewToDevice(const void* view, const _FPOINT& world) {
  int x, y;
  static_cast<const PaintView*>(view)->MapToView(world, &x, &y);
  return POINT{x, y};
}

inline DeviceMapping PaintViewMapping(const PaintView& view) { return DeviceMapping{&PaintViewToDevice, &view}; }
