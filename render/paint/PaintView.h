// PaintView: what a painter's picture shows and how the map reaches the
// device. The view and clip rectangles, the world-to-device transform of the
// base frame and of the layer in hand, rotation, the scale denominators, dpi
// and the minimum step; a plain value, copied to keep or compare a view.
#pragma once

#include "coord/MapViewTransform.h"
#include "util/HxRecords.h"

class CoordInfo;
class KvtLayer;
struct ScaleDispControl;

class PaintView {
public:
  // ---- set-up -----------------------------------------------------------------------------
  // The rectangles handed to the painter (null: kept as they are).
  void SetRects(const HxRotRect* view, const _FRECT* viewRect, const _FRECT* clipRect);
  // The device's dpi and the dpi drawn at (<= 0: the device's); rate > 0 is
  // the ratio of the two that pixel sizes of patterns scale with.
  void SetDpi(int dpi, int deviceDpi);
  void SetLogPixelsRate(double rate) { m_fLogPixelsRate = rate; }
  // Rotation in radians; the view scale, its rounded range and the scale
  // sizes are measured against.
  void SetRotation(double radians);
  void RotateBy(double radians);
  void SetScale(double scaleDenomi);
  void SetScaleRange(double lo, double hi) { m_fScaleLo = lo, m_fScaleHi = hi; }
  void SetScaleDenomiView(double scale) { m_fScaleDenomiView = scale; }
  void SetLayerScaleDenomi(double scale) { m_fLayerScaleDenomi = scale; }
  void SetRefScale(double scale) { m_fRefScale = scale; }
  void SetMapRotation(double degrees) { m_fMapRotation = degrees; }
  void SetCheckScale(int check) { m_bCheckScale = check; }
  void SetMapClip(const _FRECT& clip) { m_rcMapClip = clip; }
  void SetMinSteps(double x, double y) { m_fMinStepX = x, m_fMinStepY = y; }
  // The map extent of the picture: the world clip box of the base frame.
  void TakeMapExtent() { m_rcMapExtent = m_rcMapClip; }

  // ---- transform --------------------------------------------------------------------------
  // The transform of the base frame (a degree frame draws in Web Mercator
  // when the frame says so); the layer transform follows, then the clip box.
  void SetBaseFrame(const CoordInfo& base);
  // The layer transform back to the base frame's.
  MapViewTransform& ResetToBase();
  // The layer transform for a view whose corners were converted into the
  // frame of another coordinate system.
  void SetConvertedFrame(const _FPOINT corners[4], const CoordInfo& frame, const CoordInfo* base);
  // The world clip box and corners of the device clip, and the box doubled about its centre.
  void RefreshMapClip();
  // The world size of one device pixel at the centre of the view (x quartered when printing).
  void RefreshMinSteps(int printing);

  // ---- world and device -------------------------------------------------------------------
  int ViewToMap(const _FPOINT& device, _FPOINT& world) const;
  int MapToViewF(const _FPOINT& world, _FPOINT& device) const;
  int MapToView(const _FPOINT& world, int* x, int* y) const;
  // MapToView's device point, computed in line where the transform is
  // affine (the paint loop's one transform per vertex).
  POINT DevicePoint(const _FPOINT& world) const {
    if (!m_xform.UsesWebMercator()) return m_xform.Affine().ForwardToPoint(world.x, world.y);
    int x, y;
    MapToView(world, &x, &y);
    return POINT{x, y};
  }
  double ViewLenToMap(double len, int alongX) const;
  double MapLenToView(double len, int alongX) const;
  // A symbol width of mm millimetres in device pixels (at least 1): fixed
  // widths at the dpi, else through the layer's frame at the view scale.
  int SymbolScaleFactor(double mm, const CoordInfo* frame, int fixWidth, double widthFactor) const;
  int IsScaleVisible(const ScaleDispControl* rec) const;
  // The world box of a device rectangle; corners (5) get its world corners,
  // the first with z = 1 when the box is turned, the fifth closing the ring.
  void CalcClipRect(const _FRECT& device, _FRECT& world, _FPOINT* corners) const;
  // The part of an image (pixels img) that reaches the device clip, placed
  // by map corners or by a rectangle turned by angle; 0 when none does.
  int GetProjectedRect(const _FPOINT q[4], const _FRECT& img, _FRECT& out, double* scale) const;
  int GetProjectedBounds(const HxRotRect& p, int flag, double angle, const _FRECT& img, _FRECT& out,
                         double* scale) const;

  // ---- read access ------------------------------------------------------------------------
  const HxRotRect& RotView() const { return m_rrView; }
  const _FRECT& DeviceView() const { return m_rcView; }
  const _FRECT& DeviceClip() const { return m_rcClip; }
  const _FRECT& MapClip() const { return m_rcMapClip; }
  const _FRECT& MapClipOuter() const { return m_rcMapClipOuter; }
  const _FPOINT* MapClipCorners() const { return m_ptClip; }
  const _FRECT& MapExtent() const { return m_rcMapExtent; }
  const MapViewTransform& Transform() const { return m_xform; }
  MapViewTransform& Transform() { return m_xform; }
  double Rotation() const { return m_fRotation; }
  double RotationDeg() const { return m_fRotationDeg; }
  double ScaleDenomi() const { return m_fScaleDenomi; }
  double ScaleDenomiView() const { return m_fScaleDenomiView; }
  double LayerScaleDenomi() const { return m_fLayerScaleDenomi; }
  double ScaleHi() const { return m_fScaleHi; }
  double ScaleLo() const { return m_fScaleLo; }
  double RefScale() const { return m_fRefScale; }
  double MapRotation() const { return m_fMapRotation; }
  int Dpi() const { return m_nDpi; }
  int DeviceDpi() const { return m_nDeviceDpi; }
  double LogPixelsRate() const { return m_fLogPixelsRate; }
  double MinStepPx() const { return m_fMinStepPx; }
  double MinStepX() const { return m_fMinStepX; }
  double MinStepY() const { return m_fMinStepY; }
  int IsWebMercator() const { return m_bWebMercator; }
  int CheckScale() const { return m_bCheckScale; }

private:
  HxRotRect m_rrView;
  _FRECT m_rcView;
  _FRECT m_rcClip;
  _FRECT m_rcMapClip;
  _FRECT m_rcMapClipOuter;
  _FPOINT m_ptClip[5];
  _FRECT m_rcMapExtent;
  MapViewTransform m_xform;      // the layer in hand
  MapViewTransform m_xformView;  // the base frame
  double m_fRotation = 0.0;
  double m_fRotationDeg = 0.0;
  double m_fScaleDenomi = 0.0;
  double m_fScaleDenomiView = 0.0;
  double m_fLayerScaleDenomi = 0.0;
  double m_fScaleHi = 0.0;
  double m_fScaleLo = 0.0;
  double m_fRefScale = 0.0;     // > 0: the reference scale denominator sizes are scaled against
  double m_fMapRotation = 0.0;  // extra rotation of a printed map, degrees
  int m_nDpi = 96;
  int m_nDeviceDpi = 96;
  double m_fLogPixelsRate = 0.0;
  double m_fMinStepPx = 0.0;
  double m_fMinStepX = 0.0, m_fMinStepY = 0.0;
  int m_bWebMercator = 0;  // the view is drawn in Web Mercator
  int m_bCheckScale = 0;   // scale ranges of records are checked
};
