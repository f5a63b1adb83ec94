// Web Mercator on a normalised plane (the world is -1..1 x -1..1) and its
// mapping onto a device rectangle; the setting that allows it.
#pragma once

#include "geom/HxMatrix3.h"
#include "util/HxRecords.h"

class CoordInfo;

// Setting "UseWebMercator" of section "WebMercator" (default 1).
int UseWebMercator();
// The frame's Web Mercator flag for a degree frame, else 0 (also for none).
int IsLayerWebMercator(const CoordInfo* frame);
int UseWebMercatorFor(const CoordInfo* frame);

constexpr double kWebMercatorMaxLat = 85.05112877980658;
double ClampWebMercatorLat(double lat);
double WebMercatorY(double lat);
// Newton's method, at most 100 steps; results stay within the clamp.
double WebMercatorLatFromY(double y);
// Spherical Mercator in metres on a sphere of 6378137 m, scaled by cos(trueScaleLat).
void MercatorMetersAt(const _FPOINT& in, _FPOINT& out, double trueScaleLat);
// Its inverse at true scale on the equator (Web Mercator metres to degrees).
void LonLatFromMercatorMeters(const _FPOINT& in, _FPOINT& out);

class WebMercatorXform {
public:
  double sy = 0.0;
  double sx = 1.0;
  _FRECT projectedView;
  _FRECT device;
  double xScale = 1.0;
  double yScale = 1.0;
  double xOffset = 0.0;
  double yOffset = 0.0;
  double angle = 0.0;
  HxMatrix3 forward;
  HxMatrix3 inverse;

  WebMercatorXform();
  void Project(const _FPOINT& p, double* x, double* y, double* z) const;
  void Unproject(const _FPOINT& p, double* x, double* y, double* z) const;
  // Non-zero when the device transform could be inverted.
  int SetView(const HxRotRect& view, const _FRECT& deviceRect, double viewAngle, int flip);
  void WorldToDevice(const _FPOINT& p, double* x, double* y, double* z) const;
  void DeviceToWorld(const _FPOINT& p, double* x, double* y, double* z) const;
  POINT WorldToDevicePoint(const _FPOINT& p) const;
  void CopyFrom(const WebMercatorXform& other) { *this = other; }
  void ProjectRect(const _FRECT& degrees, _FRECT& out) const;
  void ExtentToProjected(double width, double height, double* w, double* h, const _FPOINT* centre) const;
  void ProjectedToExtent(double width, double height, double* w, double* h, const _FPOINT* centre) const;
  double LatFromY(double y) const { return WebMercatorLatFromY(y / sy); }

  // Resizes the projected rectangle of a degree rectangle about its centre (or
  // about the given centre) to the target's proportions: mode 1 keeps its
  // width, mode 2 its height, other modes the one that makes it fit. Answers
  // the remaining aspect error (target ratio / output ratio, 1 when exact).
  double FitAspect(const _FRECT& degrees, const _FRECT& target, _FRECT& out, int mode) const;
  double FitAspectAt(const _FRECT& degrees, const _FPOINT& centre, const _FRECT& target, _FRECT& out,
                     int mode) const;
  // Fits a view (centre, width and height in degrees) to a paper size in mm
  // and a scale denominator, measured on the sphere of 6378137 m. Mode 0
  // takes the paper size from the scale, mode 2 resizes the view to the
  // scale, other modes keep the view; the paper then takes the view's
  // proportions, view and paper shrink together when both outgrew the given
  // paper, and the resulting scale denominator is left in scale. 0 for a
  // degenerate view or paper or a non-positive scale in modes 0 and 2.
  int FitPaper(const _FPOINT& centre, double& width, double& height, double& paperWidth, double& paperHeight,
               double& scale, int mode) const;
};

// FitAspect repeated (mode 0 at most 100 times) until the aspect is exact or
// stops improving; answers the last aspect error.
double WebMercatorFitAspect(const WebMercatorXform& xf, const _FRECT& degrees, const _FRECT& target, _FRECT& out,
                            int mode);
double WebMercatorFitAspectAt(const WebMercatorXform& xf, const _FRECT& degrees, const _FPOINT& centre,
                              const _FRECT& target, _FRECT& out, int mode);
// The scale denominator of a view width in degrees printed on a paper width
// in mm, at a centre latitude; 0 when either width is not positive.
double WebMercatorScaleDenominator(double widthDegrees, double paperWidthMm, double centreLat);
