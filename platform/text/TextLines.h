// Line breaking of GDI-style text layout: paragraphs end at CR, LF or CR LF;
// with word breaking a line breaks after spaces and between CJK characters
// (not before closing or after opening punctuation), and a word wider than
// the line stays whole.
#pragma once

#include <string_view>
#include <vector>

#include "platform/text/TextFace.h"

struct TextLine {
  size_t start = 0;
  size_t length = 0;  // without the spaces the line ended at
  double width = 0;   // pixels
};

std::vector<TextLine> TextBreakLines(const TextFace& face, std::u16string_view text, double maxWidth,
                                     bool bWordBreak, bool bSingleLine);
