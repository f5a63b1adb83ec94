// The scale bar on the export device: the map painter's own bar (Draw) on
// the SVG canvas, in pixels of the export's resolution over the page.
#include <algorithm>
#include <cmath>

#include "draw/HxScaleBar.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/SvgCanvas.h"
#include "util/HxRecords.h"

namespace {
constexpr double kMaxPixels = 1e8;  // a box this many pixels from the page origin is no page
}  // namespace

void HxScaleBar::DrawAux(KvtAuxDev* dev, const _FRECT& box, double g, int dpi) {
  if (!m_nValid || !dev || dpi <= 0 || !(g > 0.0) || !std::isfinite(g)) return;
  // The canvas's pixel (0, 0) is the page's origin, y downwards.
  const double k = dpi / 25.4;
  const double edges[4] = {box.x1 * k, box.x2 * k, -box.y2 * k, -box.y1 * k};
  for (double e : edges)
    if (!std::isfinite(e) || std::abs(e) > kMaxPixels) return;
  RECT r{static_cast<LONG>(std::lround(std::min(edges[0], edges[1]))),
         static_cast<LONG>(std::lround(std::min(edges[2], edges[3]))),
         static_cast<LONG>(std::lround(std::max(edges[0], edges[1]))),
         static_cast<LONG>(std::lround(std::max(edges[2], edges[3])))};
  SvgCanvas canvas(*dev, dpi);
  Draw(canvas, r, g, dpi, nullptr);
}
