// Puts a shaped run on a cairo context whose user space is the run's frame:
// origin at the start of the baseline, x along it, y down. The source of the
// context paints the glyphs.
#pragma once

#include "platform/text/TextShape.h"

void TextDrawRun(cairo_t* cr, const TextFace& face, const TextRun& run, bool bAliased);
// Adds the underline and strike-out bars the font asks for to the path.
void TextAddDecorations(cairo_t* cr, const TextFace& face, double advance);
