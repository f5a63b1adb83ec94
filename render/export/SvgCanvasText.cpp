// The text painter's road on the export device: runs in the state
// context's selected font as the device's texts.
#include "draw/GdiCanvas.h"
#include "platform/gdi/Gdi.h"
#include "render/export/SvgCanvas.h"

void SvgCanvas::SelectedFontEffects(int x, int y, std::u16string_view text, const TextEffects& e) {
  const CanvasFace font = FaceOf(TextFont());
  const CanvasTextAnchor align = TextAnchorOf(GetTextAlign(Dc()));
  for (int n = e.shadow; n >= 1; --n) DrawAlignedTextRun(font, e.ShadowRamp(n, e.shadow), align, x + n, y + n, text);
  for (int i = -e.edge; i <= e.edge && e.edge > 0; ++i)
    for (int j = -e.edge; j <= e.edge; ++j) DrawAlignedTextRun(font, e.edgeColour, align, x - i, y - j, text);
  DrawAlignedTextRun(font, TextColour(), align, x, y, text);
}

