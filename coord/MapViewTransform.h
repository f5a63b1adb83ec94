// The view transform of a map painter: world coordinates of a view to device
// pixels and back, through an affine part (plane frames and plain degrees) or
// a Web Mercator part (degree frames marked Web Mercator, when allowed); a
// plain value, copied without allocating.
#pragma once

#include "coord/WebMercator.h"
#include "geom/HxAffine.h"

class CoordInfo;

class MapViewTransform {
public:
  MapViewTransform() = default;

  void SetView(const HxRotRect& view, const _FRECT& device, double angle, int flip);
  // Bit 0 of options: the frame is marked Web Mercator.
  void SetViewDeg(const HxRotRect& view, const _FRECT& device, double angle, int flip, const CoordInfo* frame,
                  int options);
  void WorldToDevice(const _FPOINT& p, double* x, double* y, double* z) const;
  void DeviceToWorld(const _FPOINT& p, double* x, double* y, double* z) const;
  POINT WorldToDevicePoint(const _FPOINT& p) const;
  void CopyFrom(const MapViewTransform& other);
  // WebMercatorXform::FitPaper with ground lengths measured by the frame
  // (or on the Web Mercator sphere when this transform draws Web Mercator).
  int FitPaper(const CoordInfo* frame, const _FPOINT& centre, double& width, double& height, double& paperWidth,
               double& paperHeight, double& scale, int mode) const;

  HxAffine& Affine() { return m_affine; }
  const HxAffine& Affine() const { return m_affine; }
  WebMercatorXform& Mercator() { return m_mercator; }
  const WebMercatorXform& Mercator() const { return m_mercator; }
  int UsesWebMercator() const { return m_useWebMercator; }
  double GetAngle() const { return m_angle; }

private:
  HxAffine m_affine;
  WebMercatorXform m_mercator;
  int m_useWebMercator = 0;
  double m_angle = 0.0;
};
