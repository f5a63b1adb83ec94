/*
 * Draws a shaped run in at most two cairo batches, one per glyph orientation, because the face is
 * applied to the context for a whole batch at a time, and outlines the decoration bars.
 */
#include "platform/text/TextRender.h"

#include <cairo.h>

#include <vector>

void TextDrawRun(cairo_t* cr, const TextFace& face, const TextRun& run, bool bAliased) {
  std::vector<cairo_glyph_t> flat, sideways;
  for (const TextGlyph& g : run.glyphs) (g.bSideways ? sideways : flat).push_back({g.index, g.x, g.y});
  cairo_save(cr);
  if (!flat.empty()) {
    face.Apply(cr, false, bAliased);
    cairo_show_glyphs(cr, flat.data(), int(flat.size()));
  }
  if (!sideways.empty()) {
    face.Apply(cr, true, bAliased);
    cairo_show_glyphs(cr, sideways.data(), int(sideways.size()));
  }
  cairo_restore(cr);
}

void TextAddDecorations(cairo_t* cr, const TextFace& face, double advance) {
  const LOGFONTW& lf = face.LogFont();
  // The bars only extend the current path; nothing shows until the caller fills it.
  if (lf.lfUnderline) cairo_rectangle(cr, 0, face.UnderlinePos(), advance, face.UnderlineSize());
  if (lf.lfStrikeOut) cairo_rectangle(cr, 0, face.StrikePos(), advance, face.StrikeSize());
}
