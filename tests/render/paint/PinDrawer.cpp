/*
 * Draws pins at a size fixed by the dpi, whatever the map scale: the drawer maps its pins through
 * the view on each call and passes device points to DrawPins, which knows nothing of the map.
 */
#include "tests/render/paint/PinDrawer.h"

#include <utility>

#include "draw/PlainFigures.h"
#include "render/paint/PaintView.h"

void DrawPins(PaintCanvas& canvas, const std::vector<POINT>& at, const std::vector<std::u16string>& names, int dpi) {
  // Whole-number division, an inch taken as 25 mm: 96 dpi gives a stem of 15 pixels and a radius
  // of 3.
  const int stem = dpi * 4 / 25, r = dpi / 25;  // 4 mm and 1 mm
  LOGFONTW font{};
  font.lfHeight = -(dpi * 3 / 25);
  // Eleven characters and the closing zero.
  std::char_traits<char16_t>::copy(font.lfFaceName, u"DejaVu Sans", 12);
  PlainStyle line;
  line.pen = kPinStem;
  PlainStyle dot;
  dot.stroked = false, dot.filled = true, dot.fill = kPinDot;
  for (size_t i = 0; i < at.size(); ++i) {
    const POINT p = at[i], top{p.x, p.y - stem};
    const POINT ends[2] = {p, top};
    PlainLines(canvas, line, ends, 1);
    // The right and bottom edges are exclusive, so the added 1 keeps the dot centred on the stem:
    // 7 pixels across for a radius of 3.
    const RECT head{top.x - r, top.y - r, top.x + r + 1, top.y + r + 1};
    PlainEllipses(canvas, dot, &head, 1);
    // Points beyond the end of names get a pin without a label.
    if (i < names.size()) {
      const SIZE e = canvas.TextRunExtent(FaceOf(font), names[i]);
      canvas.DrawTextRun(FaceOf(font), kPinStem, top.x + 2 * r, top.y - e.cy / 2, names[i]);
    }
  }
}

PaintDrawer PinDrawer(std::vector<MapPin> pins) {
  return [pins = std::move(pins)](const PaintDrawArgs& a) {
    std::vector<POINT> at;
    std::vector<std::u16string> names;
    for (const MapPin& pin : pins) {
      POINT d;
      a.view.MapToView(pin.at, &d.x, &d.y);
      at.push_back(d);
      names.push_back(pin.name);
    }
    DrawPins(a.canvas, at, names, a.view.Dpi());
  };
}
