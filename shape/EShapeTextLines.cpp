// A multi-line text drawn or measured character by character, turned, with
// an optional halo and shadow, and its turned box.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/text/TextGdi.h"
#include "shape/EShapeText.h"
#include "util/HxCharWidth.h"
#include "util/HxRecords.h"

namespace {

// At most 4095 units, tabs as blanks, split at line feeds (a carriage
// return ends a line's text); after 254 line feeds the rest is the last line.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::u16string s = text.substr(0, 4095);
  std::replace(s.begin(), s.end(), u'\t', u' ');
  std::vector<std::u16string> lines;
  size_t start = 0;
  // 254 split lines plus the remainder make the limit of 255.
  while (lines.size() < 254) {
    const size_t lf = s.find(u'\n', start);
    if (lf == std::u16string::npos) break;
    std::u16string line = s.substr(start, lf - start);
    // "a\r\nb" gives "a" and "b"; anything between a carriage return and the line feed is dropped.
    if (const size_t cr = line.find(u'\r'); cr != std::u16string::npos) line.resize(cr);
    lines.push_back(line);
    start = lf + 1;
  }
  std::u16string last = s.substr(start);
  if (lines.size() < 254)
    if (const size_t cr = last.find(u'\r'); cr != std::u16string::npos) last.resize(cr);
  lines.push_back(last);
  return lines;
}

double CharExtent(HDC dc, char16_t c) {
  SIZE size{};
  const WCHAR w = static_cast<WCHAR>(c);
  GetTextExtentPoint32W(dc, &w, 1, &size);
  return size.cx;
}

// The share of the spacing or pitch a character takes: half for a half-width one.
double Share(char16_t c, double amount) { return HxIsFullWidthChar(c) ? amount : amount / 2; }

// Spacing stands between characters, so the share added after the last one is taken off again.
// With spacing 4, two half-width characters add 2 + 2 - 2 = 2 pixels.
double LineWidth(HDC dc, const std::u16string& line, double pitch, double spacing) {
  if (line.empty()) return 0;
  double w = 0;
  if (pitch > 0) {
    for (char16_t c : line) w += Share(c, pitch) + Share(c, spacing);
  } else {
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<const WCHAR*>(line.data()), static_cast<int>(line.size()), &size);
    w = size.cx;
    for (char16_t c : line) w += Share(c, spacing);
  }
  return w - Share(line.back(), spacing);
}

void Char(HDC dc, double x, double y, char16_t c) {
  const WCHAR w = static_cast<WCHAR>(c);
  TextOutW(dc, static_cast<int>(x), static_cast<int>(y), &w, 1);
}

}  // namespace

void EShapeDrawTextLines(HDC dc, double x, double y, const std::u16string& text, double g, double pitch,
                         double spacing, double angle, int align, COLORREF halo, double shadow, int draw,
                         _FPOINT corners[4]) {
  const std::vector<std::u16string> lines = SplitLines(text);
  const int n = static_cast<int>(lines.size());
  const double theta = angle * M_PI / 180.0;
  const double s = angle == 0 ? 0.0 : std::sin(theta), c = angle == 0 ? 1.0 : std::cos(theta);
  // The step from one line to the next is 1.1 times the character height: 22 pixels for a height
  // of 20.
  const double P = 1.1 * g;
  double sx = x, sy = y;
  // Moves the first line back by the other lines' steps, at right angles to the text. For three
  // lines of height 20 at angle 0, bottom alignment moves it up 44; dyOf then takes off one
  // height, so the last line ends at y.
  if (n > 1) {
    if (align & 4) {
      sx += HxRound(-s * P) * (n - 1) / 2;
      sy += HxRound(-c * P) * (n - 1) / 2;
    } else if (align & 8) {
      sx += HxRound(-s * P) * (n - 1);
      sy += HxRound(-c * P) * (n - 1);
    }
  }
  // Kept because the shadow and halo change the device's text colour.
  const COLORREF colour = dc ? GetTextColor(dc) : 0;
  const bool haloOn = (halo >> 24) != 0, shadowOn = shadow >= 1;
  // For a height of 60 the halo reaches int(60 / 50 + 1) = 2 pixels. Both widths stay 0 when
  // measuring.
  const int w = draw && haloOn ? static_cast<int>(g / 50 + 1) : 0;
  const int D = draw && shadowOn ? static_cast<int>(g * shadow * 0.02 + 1.5) : 0;
  auto dxOf = [align](double width) { return (align & 1) ? width / 2 : (align & 2) ? width : 0.0; };
  auto dyOf = [align](double height) {
    const int t = static_cast<int>(height);
    return (align & 4) ? t / 2 : (align & 8) ? t : 0;
  };
  double W = 0;
  for (int k = 0; k < n; ++k) {
    const std::u16string& line = lines[static_cast<size_t>(k)];
    const double lx = sx + k * P * s, ly = sy + k * P * c;
    const double width = LineWidth(dc, line, pitch, spacing);
    W = std::max(W, width);
    const double dx = dxOf(width), dy = dyOf(g);
    // Turns the alignment offset by the angle; at angle 0 it is simply lx - dx and ly - dy.
    double px = lx - c * dx - s * dy, py = ly + s * dx - c * dy;
    for (char16_t ch : line) {
      const double advance =
          pitch > 0 ? Share(ch, pitch) + Share(ch, spacing) : CharExtent(dc, ch) + Share(ch, spacing);
      if (draw) {
        // Drawn from the farthest copy to the nearest, so the darker ones lie on top. With D = 2
        // the greys are 192, then 128.
        for (int i = D; i >= 1; --i) {
          const int grey = 64 + 128 * i / D;
          SetTextColor(dc, RGB(grey, grey, grey));
          Char(dc, px + i, py + i, ch);
        }
        if (w) {
          SetTextColor(dc, halo & 0xFFFFFF);
          // Stamps the character over a square of 2w + 1 pixels a side, nine times for w = 1; the
          // character itself then covers the middle.
          for (int i = -w; i <= w; ++i)
            for (int j = -w; j <= w; ++j) Char(dc, px - i, py - j, ch);
        }
        if (D || w) SetTextColor(dc, colour);
        Char(dc, px, py, ch);
      }
      px += advance * c;
      // Device y grows downwards, so subtracting makes a positive angle turn counter-clockwise.
      py -= advance * s;
    }
  }
  if (!corners) return;
  // The whole block's height, 20 + 22 * 2 = 64 for three lines of height 20. The corners are
  // worked out from the caller's x and y, not from the shifted first line.
  const double T = n == 1 ? g : g + P * (n - 1);
  const double dx = dxOf(W), dy = dyOf(T);
  const _FPOINT A(x - c * dx - s * dy, y + s * dx - c * dy, 0);
  const double H = g * (1.1 * (n - 1) + 1);
  // Corner 0 lies below corner 1, the block's top left; 2 and 3 are the same two moved along the
  // text by the widest line.
  corners[0] = _FPOINT(A.x + H * s, A.y + H * c, 0);
  corners[1] = A;
  corners[2] = _FPOINT(A.x + W * c, A.y - W * s, 0);
  corners[3] = _FPOINT(corners[0].x + W * c, corners[0].y - W * s, 0);
}
