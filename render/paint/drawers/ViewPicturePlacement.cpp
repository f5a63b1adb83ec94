/*
 * Turns a picture's map extent into a device box by expressing it as fractions of the view and
 * scaling these onto the device rectangle. The same fractions decide visibility, even where the
 * box itself comes from projected corners. A picture turning with the map leaves a transform
 * pushed on the canvas, so each placement has to be paired with its end call, also when the
 * picture turns out not visible.
 */
#include <cmath>

#include "draw/PaintCanvas.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/ViewPictureDrawers.h"

namespace {

struct Fractions {
  double x0, x1, y0, y1;
};

// Divides by the view's size, which PlacePicture has checked to be above zero.
Fractions FractionsIn(const _FRECT& r, const _FRECT& view) {
  const double w = view.x2 - view.x1, h = view.y2 - view.y1;
  return {(r.x1 - view.x1) / w, (r.x2 - view.x1) / w, (r.y1 - view.y1) / h, (r.y2 - view.y1) / h};
}

// The fractions on the device rectangle (map y upwards, device y downwards).
_FRECT DeviceBox(const Fractions& f, const _FRECT& d) {
  // The y fractions swap ends: an extent touching the view's top has y1 = 1, which gives d.y1, the
  // device's upper edge.
  const double dw = d.x2 - d.x1, dh = d.y2 - d.y1;
  return _FRECT(HxRound(d.x1 + dw * f.x0), HxRound(d.y1 + dh * (1 - f.y1)), HxRound(d.x1 + dw * f.x1),
                HxRound(d.y1 + dh * (1 - f.y0)));
}

_FRECT Unturned(const HxRotRect& r) {
  return _FRECT(r.cx - r.width / 2, r.cy - r.height / 2, r.cx + r.width / 2, r.cy + r.height / 2);
}

}  // namespace

PicturePlacement PlacePicture(KvtPaint& painter, const HxRotRect& extent, bool suspended, bool integral) {
  PicturePlacement out;
  const HxRotRect& v = painter.View().RotView();
  const _FRECT& d = painter.View().DeviceView();
  // The early result has visible and turned false, so ending it pops nothing.
  if (!(v.width > 0) || !(v.height > 0)) return out;
  out.angle = v.angle + painter.View().Rotation();
  out.mode = out.angle == 0 ? 0 : (suspended ? -1 : 1);
  Fractions f{};
  if (out.mode == 0) {
    f = FractionsIn(Unturned(extent), Unturned(v));
    out.box = DeviceBox(f, d);
  } else if (out.mode == -1) {
    _FRECT bounds, viewBounds;
    extent.GetBounds(bounds);
    v.GetBounds(viewBounds);
    // These fractions of the bounding boxes serve only the visibility test below.
    f = FractionsIn(bounds, viewBounds);
    _FPOINT corners[4], c[4], centre;
    extent.GetCorners(corners);
    for (int i = 0; i < 4; ++i) painter.MapToViewF(corners[i], c[i]);
    painter.MapToViewF(_FPOINT(extent.cx, extent.cy), centre);
    // Distances between projected corners do not depend on the rotation, so half of each gives an
    // upright box about the projected centre.
    const double w = std::hypot(c[3].x - c[0].x, c[3].y - c[0].y) / 2;
    const double h = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y) / 2;
    out.box = _FRECT(centre.x - w, centre.y - h, centre.x + w, centre.y + h);
    if (integral) out.box = _FRECT(std::trunc(out.box.x1), std::trunc(out.box.y1), std::trunc(out.box.x2),
                                   std::trunc(out.box.y2));
  } else {
    // The device turns by -a about the centre of D; the view is taken twice
    // as large, so that what the rotation brings into sight is kept.
    CanvasTransform xf;
    xf.m11 = static_cast<float>(std::cos(-out.angle));
    xf.m12 = static_cast<float>(std::sin(-out.angle));
    xf.m21 = static_cast<float>(-std::sin(-out.angle));
    xf.m22 = static_cast<float>(std::cos(-out.angle));
    xf.dx = static_cast<float>((d.x1 + d.x2) / 2);
    xf.dy = static_cast<float>((d.y1 + d.y2) / 2);
    painter.Canvas().PushTransform(xf);
    out.turned = true;
    const double dw = d.x2 - d.x1, dh = d.y2 - d.y1;
    // Centred on the origin, because the transform moves the origin to the device centre. Both
    // rectangles are doubled, so the scale stays: an extent centred in the view has its middle at
    // fraction 0.5, thus at 0.
    const _FRECT turned(-dw, -dh, dw, dh);
    const _FRECT twice(v.cx - v.width, v.cy - v.height, v.cx + v.width, v.cy + v.height);
    f = FractionsIn(Unturned(extent), twice);
    out.box = DeviceBox(f, turned);
  }
  out.visible = f.x1 >= 0 && f.x0 <= 1 && f.y1 >= 0 && f.y0 <= 1;
  return out;
}

void EndPicturePlacement(KvtPaint& painter, const PicturePlacement& placement) {
  if (placement.mode == 1 && placement.turned) painter.Canvas().PopTransform();
}
