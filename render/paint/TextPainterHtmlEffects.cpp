// HTML texts drawn with the label effects: the shadow layers and the edge
// are whole copies of the laid-out text, offset on the device, in the ramp
// greys and the effect colour, under the text itself.
#include <algorithm>
#include <cstdlib>

#include "draw/PaintCanvas.h"
#include "render/paint/TextPainter.h"

void TextPainter::DrawHtmlText(PaintCanvas& canvas, POINT pt, const std::u16string& text, const LOGFONTW& lf,
                               double dAngle, int nAlign, int bDraw, POINT* quad, int flags) {
  if (!bDraw) {
    POINT corners[4];
    PlaceHtmlText(canvas, pt, text, lf, dAngle, nAlign, 0, corners);
    if (quad) std::copy(corners, corners + 4, quad);
    return;
  }
  const unsigned effect = static_cast<unsigned>(flags);
  const bool edgeOn = (effect & 0x80000000u) != 0;
  const bool shadowOn = (effect & 0x07000000u) != 0;
  if (canvas.HasDevice() && (edgeOn || shadowOn)) {
    // The line height the widths are taken from: the font's cell as the
    // device measures it, else the asked height.
    int H = std::abs(static_cast<int>(lf.lfHeight));
    if (bHeightCalc)
      if (const SIZE cell = canvas.SelectedFontExtent(u"X"); cell.cy > 0) H = cell.cy;
    const COLORREF crText = canvas.TextColour();
    const COLORREF crEffect =
        (effect & 0x10000000u) ? ContrastColor(crText) : static_cast<COLORREF>(effect & 0xFFFFFFu);
    const int shadow = ShadowDepth(H, flags);
    for (int n = shadow; n >= 1; --n) {
      canvas.SetTextColour(ShadowRamp(n, shadow));
      PlaceHtmlText(canvas, POINT{pt.x + n, pt.y + n}, text, lf, dAngle, nAlign, 1, nullptr);
    }
    if (edgeOn) {
      const int edge = EdgeWidth(H);
      canvas.SetTextColour(crEffect);
      for (int i = -edge; i <= edge; ++i)
        for (int j = -edge; j <= edge; ++j) PlaceHtmlText(canvas, POINT{pt.x - i, pt.y - j}, text, lf, dAngle, nAlign, 1, nullptr);
    }
    canvas.SetTextColour(crText);
  }
  PlaceHtmlText(canvas, pt, text, lf, dAngle, nAlign, 1, nullptr);
}
