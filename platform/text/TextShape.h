// Text shaped with HarfBuzz into positioned glyphs along a baseline. A face
// whose name begins with "@" lays CJK characters out with their vertical
// forms, turned 90 degrees counter-clockwise, and Latin as usual, so that the
// run drawn with an escapement of 270 degrees reads downwards with CJK upright
// and Latin turned, as the Windows vertical fonts do.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/TextFace.h"

struct TextGlyph {
  uint32_t index = 0;
  double x = 0;  // origin along the baseline, pixels from the run's start
  double y = 0;  // below the baseline, pixels
  bool bSideways = false;
  uint32_t cluster = 0;  // the UTF-16 offset of the character it came from
};

struct TextRun {
  std::vector<TextGlyph> glyphs;
  double advance = 0;  // pixels along the baseline
};

// Shapes text; the advance of character i (UTF-16 offset) may be forced by dx
// (as ExtTextOut's spacing array gives them).
TextRun TextShape(const TextFace& face, std::u16string_view text, const int* dx = nullptr);
// Whether a character stands upright in vertical text (CJK and full-width forms).
bool TextIsUpright(char32_t c);
// The extent of a text as the device's text extent answers it: the advance
// of the shaped run rounded, and the font's height. Measured without a
// device: a face is all it takes.
SIZE TextRunExtent(const TextFace& face, std::u16string_view text);
// The same for a logical font; {0, 0} when no font can be found for it.
SIZE TextRunExtent(const LOGFONTW& font, std::u16string_view text);
// The ink box of a run in its own frame (x along the baseline, y down), pixels.
void TextInkBox(const TextFace& face, const TextRun& run, double box[4]);
