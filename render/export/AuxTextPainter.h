// The text painter's export form: texts of one or more lines with their
// label boxes (frame, margin, leader) on the export device, in page
// millimetres with y upwards. The box geometry is the raster painter's
// (render/paint/TextBoxGeometry.h), the frames are drawn by the shared frame
// drawer through SvgCanvas.
#pragma once

#include <string>
#include <vector>

#include "render/export/KvtAuxDev.h"
#include "util/HxRecords.h"

struct _TEXTBOXSTYLE;
class RenderParams;

// The arguments of TextPainter::DrawTextAux.
struct TextAuxArgs {
  _FPOINT anchor;             // device point
  std::u16string text;        // lines parted by "\n" (a "\r" before it is dropped)
  _AUXFONT font;              // height and width in mm
  double pitch = 0.0;         // advance of a full-width character (0: the height)
  double spacing = 0.0;       // extra space after each full-width character
  int sizeGiven = 0;          // the size came from a size value
  double angle = 0.0;         // degrees, counter-clockwise
  int align = 0;              // low two bits left/centre/right; 4 middle, 8 bottom
  const _TEXTBOXSTYLE* box = nullptr;
  RenderParams* renderParams = nullptr;
  double boxScale = 1.0;
  double frameScale = 1.0;
  double viewAngle = 0.0;     // the view's part of the angle, turning the box offsets
  int fontNo = 0;
  double lineSpacing = 1.1;   // line step over the height (0: 1.1)
  int html = 0;
  double extra = 0.0;
};

// One line of a laid-out text: its anchor (top edge, the text's horizontal
// alignment) and its characters.
struct AuxTextLine {
  _FPOINT anchor;
  std::u16string text;
};

// A text laid out at its anchor: the lines, and the quadrilateral the text
// covers (bottom-left, top-left, top-right, bottom-right).
struct AuxTextLayout {
  std::vector<AuxTextLine> lines;
  _FPOINT quad[4];
  double width = 0.0, height = 0.0;
};

// The text's lines: parted at "\n", a "\r" before it dropped; an empty text has none.
std::vector<std::u16string> SplitTextLines(const std::u16string& text);
AuxTextLayout LayoutAuxText(const TextAuxArgs& a, const _FPOINT& at);
