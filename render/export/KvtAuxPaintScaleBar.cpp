// Scale-bar pictures (kind 11) on the export device: the bar of the
// picture's box drawn as vector graphics by the scale-bar class.
#include <algorithm>
#include <cmath>

#include "draw/HxScaleBar.h"
#include "print/KvtPicture.h"
#include "render/export/KvtAuxPaint.h"

_FRECT KvtAuxPaint::ScaleBarBox(const _FPOINT c[4], int rotated) {
  if (rotated) {
    // A turned map keeps the picture's size: the box is not grown to the turned corners.
    const double w = std::hypot(c[3].x - c[0].x, c[3].y - c[0].y), h = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y);
    const double cx = (c[0].x + c[2].x) / 2, cy = (c[0].y + c[2].y) / 2;
    return _FRECT(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
  }
  _FRECT box(c[0].x, c[0].y, c[0].x, c[0].y);
  for (int i = 1; i < 4; ++i) {
    box.x1 = std::min(box.x1, c[i].x), box.x2 = std::max(box.x2, c[i].x);
    box.y1 = std::min(box.y1, c[i].y), box.y2 = std::max(box.y2, c[i].y);
  }
  return box;
}

void KvtAuxPaint::DrawScaleBarPicture(KvtPicture& picture) {
  HxRotRect r;
  if (IsCancelled() || !m_pDev || !picture.GetRotRect(r)) return;
  _FRECT visible;
  if (!GetVisiblePixels(r, 0, 0.0, _FRECT(0, 0, 1000, 1000), visible, nullptr)) return;
  _FPOINT c[4];
  RotRectToDevice(r, c);
  const _FRECT box = ScaleBarBox(c, m_view.RotationDeg() != 0);
  if (m_nDpi <= 0) return;
  HxScaleBar bar;
  bar.SetValid(TRUE);
  bar.DrawAux(m_pDev, box, ScaleDenomi() / 1000 / (m_nDpi / 25.4), m_nDpi);
}
