// Line-aligned texts and the walk along a polyline.
#include "render/export/LineTextLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "geom/Angle.h"
#include "render/export/KvtAuxDev.h"
#include "render/paint/TextDrawCtx.h"
#include "util/HxCharWidth.h"

// Spreads a text evenly along a polyline, one character at a time. Place works out positions and
// angles from the line's length and the text's width, and changes nothing; Draw takes its result,
// turns a copy of the base font for each character and passes it to DrawChar. DrawChar reads the
// turned font from lfWork, so Draw has to set that first, and Init must have supplied the device.
void LineTextLayout::Init(KvtAuxDev* dev, const LOGFONTW& lf, double angle, int mode) {
  pDev = dev;
  lfBase = lf;
  fAngle = angle;
  nMode = mode == 2 || mode == 3 ? mode : 1;
}

double LineTextLayout::Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

std::vector<LineTextLayout::Placement> LineTextLayout::Place(const _FPOINT* points, int count) const {
  std::vector<Placement> out;
  if (!pszText || !*pszText || !points || count < 2) return out;
  const std::u16string text(pszText);
  double total = 0;
  for (int k = 0; k + 1 < count; ++k) total += Distance(points[k + 1].x - points[k].x, points[k + 1].y - points[k].y);
  const int units = TextWidthUnits(text);
  if (!(total > 0) || units <= 0) return out;
  // The whole length is shared out, so a short text on a long line is spread wide rather than left
  // at one end.
  const double u = total / units;
  auto half = [&](char16_t c) { return HxIsFullWidthChar(c) ? u : u / 2; };
  double r = 0;
  size_t j = 0;
  for (int k = 0; k + 1 < count && j < text.size(); ++k) {
    const _FPOINT& p = points[k];
    const _FPOINT& q = points[k + 1];
    const double len = Distance(q.x - p.x, q.y - p.y);
    if (!(len > 0)) continue;
    r += len;
    for (;;) {
      if (j >= text.size()) break;
      // Centres lie half of each neighbour's cell apart; the first character sits half its own
      // cell from the start.
      const double step = half(text[j]) + (j > 0 ? half(text[j - 1]) : 0.0);
      // A rounding remainder at the very end still places the last character.
      if (r < step && !(k + 2 == count && step - r < 1e-9 * total)) break;
      // f is the share of the segment still ahead: with len 10, r 10 and step 2.5 it is 0.75, a
      // point 2.5 from p.
      const double f = std::max(0.0, (r - step) / len);
      Placement pl;
      pl.x = f * p.x + (1 - f) * q.x;
      pl.y = f * p.y + (1 - f) * q.y;
      // Measured from the segment's end back to its start; Draw takes the half turn off again.
      pl.angle = HxRound(DirectionAngle(p.x - q.x, p.y - q.y) * 180 / std::numbers::pi * 10);
      pl.index = static_cast<int>(j);
      out.push_back(pl);
      r -= step;
      ++j;
    }
  }
  return out;
}

void LineTextLayout::Draw(const _FPOINT* points, int count) {
  if (!pDev) return;
  for (const Placement& pl : Place(points, count)) {
    lfWork = lfBase;
    const int e = lfBase.lfEscapement + pl.angle - 1800 - HxRound(fAngle * 10);
    lfWork.lfEscapement = lfWork.lfOrientation = e;
    _AUXFONT font;
    pDev->MakeFontRecord(lfWork, font);
    pDev->SetFontRecord(font);
    DrawChar(pl.x, pl.y, pszText[pl.index]);
  }
}

void LineTextLayout::DrawChar(double x, double y, char16_t ch) {
  if (!pDev) return;
  const std::u16string one(1, ch);
  if (nMode == 3) {
    // Centred: the character's box, turned with it, has its middle on the point
    // (its reference corner is the top-left, y upwards on this device).
    _FPOINT ext;
    pDev->GetTextExtent(ext, one, 1);
    const double hw = ext.x / 2, hh = ext.y / 2;
    const double t = lfWork.lfEscapement * std::numbers::pi / 1800;
    const double s = lfWork.lfEscapement ? std::sin(t) : 0.0, c = lfWork.lfEscapement ? std::cos(t) : 1.0;
    // Unturned, a box 4 by 6 moves its corner by -2 and +3.
    x += -hw * c - hh * s;
    y += -hw * s + hh * c;
  }
  pDev->TextOut(_FPOINT(x, y), one, 1, 0.0);
}
