// The painter's view as the mapping of its device paths: MapToView's
// transform and rounding.
#pragma once

#include "geom/DevicePath.h"
#include "render/paint/PaintView.h"

inline POINT PaintViewToDevice(const void* view, const _FPOINT& world) {
  return static_cast<const PaintView*>(view)->DevicePoint(world);
}

inline DeviceMapping PaintViewMapping(const PaintView& view) {
  const MapViewTransform& xform = view.Transform();
  return DeviceMapping{&PaintViewToDevice, &view, xform.UsesWebMercator() ? nullptr : &xform.Affine()};
}
