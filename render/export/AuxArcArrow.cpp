// Arrow heads and end marks on the export device: the map painter's own
// drawing of the arrow (ArcArrow::Draw) on the SVG canvas's fine grid over
// the page, in the arrow's colour and width.
#include <cmath>

#include "render/export/KvtAuxDev.h"
#include "render/export/SvgCanvas.h"
#include "render/paint/ArcArrow.h"

void ArcArrow::DrawAux(KvtAuxDev* dev, double size, double x1, double y1, double x2, double y2, int,
                       double offset) const {
  if (!dev || m_type == 0) return;
  if (offset != 0) {
    const double dx = x1 - x2, dy = y1 - y2, len = std::hypot(dx, dy);
    if (len > 0) {
      const double ux = dx / len * offset, uy = dy / len * offset;
      x1 += ux, y1 += uy, x2 += ux, y2 += uy;
    }
  }
  SvgCanvas grid(*dev);
  const double k = grid.GridDpi() / 25.4;  // grid pixels per millimetre
  const POINT a = grid.ToPixel(_FPOINT(x1, y1)), b = grid.ToPixel(_FPOINT(x2, y2));
  ArcArrow onGrid(m_type, m_colour | (static_cast<unsigned>(m_alpha) << 24), m_widthRaw * k);
  onGrid.Draw(grid, size * k, a.x, a.y, b.x, b.y, 0, 0);
}
