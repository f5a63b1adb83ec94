// Arrow heads and end marks on the export device: the map picture's shapes
// (ArcArrow::Shapes) worked out on a fine grid over the page and handed to
// the device with pen and brush entries of the arrow's colour and width.
#include <cmath>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/export/AuxCanvas.h"
#include "render/export/KvtAuxDev.h"
#include "render/paint/ArcArrow.h"
#include "style/StyleRecords.h"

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
  AuxCanvas grid(*dev);
  const double k = grid.GridDpi() / 25.4;  // grid pixels per millimetre
  const POINT a = grid.ToPixel(_FPOINT(x1, y1)), b = grid.ToPixel(_FPOINT(x2, y2));
  const ArcArrow onGrid(m_type, m_colour | (static_cast<unsigned>(m_alpha) << 24), m_widthRaw * k);
  _ARCPEN pen;
  pen.Style = PS_SOLID;
  pen.Color = m_colour;
  pen.Width = static_cast<float>(m_widthRaw > 0 ? m_widthRaw : 25.4 / grid.GridDpi());
  _POLBRUSH fill;
  fill.Color = m_colour;
  _POLBRUSH white;
  white.Color = 0xFFFFFF;
  auto device = [&](const std::vector<POINT>& pts) {
    std::vector<_FPOINT> out;
    for (const POINT& p : pts) out.push_back(grid.ToDevice(p.x, p.y));
    return out;
  };
  for (const Shape& s : onGrid.Shapes(size * k, a.x, a.y, b.x, b.y, 0)) {
    const std::vector<_FPOINT> p = device(s.points);
    const int n = static_cast<int>(p.size());
    const bool filled = s.kind == Shape::kFilled || s.kind == Shape::kFilledCircle || s.kind == Shape::kDot;
    const bool whiteFill = s.kind == Shape::kWhite || s.kind == Shape::kWhiteCircle;
    if (filled) dev->SelectStockObject(NULL_PEN);
    else dev->SetArcPen(&pen, nullptr);
    if (filled) dev->SetPolBrush(&fill, nullptr);
    else if (whiteFill) dev->SetPolBrush(&white, nullptr);
    else dev->SelectStockObject(NULL_BRUSH);
    switch (s.kind) {
      case Shape::kFilled:
      case Shape::kWhite: {
        const std::vector<BYTE> types(p.size(), 0);
        dev->Polygon(p.data(), n, types.data());
        break;
      }
      case Shape::kLine: dev->Polyline(p.data(), n); break;
      case Shape::kTwoLines:
        if (n >= 4) dev->Polyline(p.data(), 2), dev->Polyline(p.data() + 2, 2);
        break;
      case Shape::kCircleOutline:
      case Shape::kWhiteCircle:
      case Shape::kFilledCircle:
      case Shape::kDot:
        if (n >= 2) dev->Ellipse(p[0].x, p[0].y, p[1].x, p[1].y);
        break;
      case Shape::kNone: break;
    }
  }
}
