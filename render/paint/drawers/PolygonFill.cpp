// The fill of the accumulated polygon rings: the layer's pass through the
// area drawer, in the pen the pass holds.
#include "render/paint/drawers/PolygonFill.h"

#include <cmath>

#include "render/paint/KvtPaintPolState.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/AreaSymbolDrawers.h"
#include "style/StyleRecords.h"

namespace {

double MapSizeRatio(const PaintDrawContext& p) {
  return (p.view.ScaleDenomiView() > 0 && p.view.LayerScaleDenomi() > 0)
             ? p.view.LayerScaleDenomi() / p.view.ScaleDenomiView()
             : 1.0;
}

}  // namespace

int PolAuroraWidth(float auroraWidthMm, int sizeFix, int dpi, double ratio) {
  double w = std::floor(auroraWidthMm * dpi / 25.4 + 0.5);
  if (!sizeFix && ratio > 0) w = std::floor(w * ratio + 0.5);
  if (!(w >= 1)) return 1;
  return w > 100000 ? 100000 : static_cast<int>(w);
}

int FillPolygonRings(const PaintDrawContext& p, const PolFillState& s, const POINT* points, const INT* counts, int rings) {
  AreaStyle style;
  style.brush = s.pBrush;
  style.devicePen = true;
  // Hatches and tiles scaled as the view's resolution asks (unless the
  // settings turn that off), a see-through solid one dithered.
  style.gdiRate = p.view.LogPixelsRate();
  style.scaledHatches = !p.settings.m_bHatchMagOff;
  style.hatchScale = p.settings.m_bHatchMagOff ? 1.0 : style.gdiRate;
  style.ditherSeeThrough = true;
  style.smoothedLines = s.bGdip != 0;
  if (s.pBrush && s.pBrush->Pattern == kPatternAurora) {
    const int dpi = p.view.Dpi() > 0 ? p.view.Dpi() : 96;
    style.auroraBand = PolAuroraWidth(s.pBrush->AuroraWidth, s.pBrush->SizeFix, dpi, MapSizeRatio(p));
  }
  return DrawArea(p, DeviceArea::Rings(points, counts, rings), style);
}
