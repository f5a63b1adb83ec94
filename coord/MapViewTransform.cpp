/*
 * Sends each point conversion through one of two parts: the Web Mercator one when m_useWebMercator
 * is set, the affine one otherwise. SetView or SetViewDeg prepares the parts before points are
 * converted, and both directions test the same flag, so a point returns through the part it went
 * out by.
 */
#include "coord/MapViewTransform.h"

#include "coord/CoordInfo.h"

void MapViewTransform::SetView(const HxRotRect& view, const _FRECT& device, double angle, int flip) {
  m_affine.SetViewRect(view, device, angle, flip);
  m_useWebMercator = 0;
  m_angle = angle;
}

void MapViewTransform::SetViewDeg(const HxRotRect& view, const _FRECT& device, double angle, int flip,
                                  const CoordInfo* frame, int options) {
  double mx = 0.0, my = 0.0;
  const _FPOINT centre(view.cx, view.cy);
  // Each axis gets its own metres per degree, since at latitude 60 a degree of longitude is about
  // half as long as one of latitude. Without a frame, with an empty view or after a failed
  // measurement, plain degrees are used.
  if (frame && view.width != 0.0 && view.height != 0.0 && frame->DegLengthToMeters(view.width, &mx, nullptr, &centre) &&
      frame->DegLengthToMeters(view.height, nullptr, &my, &centre)) {
    m_affine.SetViewRectXY(view, device, angle, mx / view.width, my / view.height, flip);
  } else {
    m_affine.SetViewRect(view, device, angle, flip);
  }
  m_mercator.SetView(view, device, angle, flip);
  if (options & 1) m_useWebMercator = UseWebMercator();
  m_angle = angle;
}

void MapViewTransform::WorldToDevice(const _FPOINT& p, double* x, double* y, double* z) const {
  if (m_useWebMercator) {
    m_mercator.WorldToDevice(p, x, y, z);
    return;
  }
  _FPOINT out;
  m_affine.Forward(p, out);
  *x = out.x;
  *y = out.y;
  if (z) *z = p.z;
}

void MapViewTransform::DeviceToWorld(const _FPOINT& p, double* x, double* y, double* z) const {
  if (m_useWebMercator) {
    m_mercator.DeviceToWorld(p, x, y, z);
    return;
  }
  _FPOINT out;
  m_affine.Inverse(p, out);
  *x = out.x;
  *y = out.y;
  if (z) *z = p.z;
}

POINT MapViewTransform::WorldToDevicePoint(const _FPOINT& p) const {
  if (m_useWebMercator) return m_mercator.WorldToDevicePoint(p);
  return m_affine.ForwardToPoint(p.x, p.y);
}

void MapViewTransform::CopyFrom(const MapViewTransform& other) {
  if (this != &other) *this = other;
}
