/*
 * Turns text into positioned glyphs and measures the result. For a vertical face TextShape cuts
 * the text into stretches of upright and other characters; ShapePiece shapes each with HarfBuzz
 * and appends it where the run's advance stands, so pieces must come in text order. Font units
 * become pixels by one scale for y and another, with the face's width scale, for x, and TextInkBox
 * applies the same pair to glyph extents. TextRunExtent asks the face's store of rounded advances
 * before it shapes anything.
 */
#include "platform/text/TextShape.h"

#include <hb.h>

#include <algorithm>
#include <cmath>

namespace {

// Decodes the code point at s[i], which must exist, and sets len to the units it takes. D842 DFB7
// gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7. An unpaired surrogate comes back as itself with
// len 1, so a caller's walk still moves on.
char32_t CodeAt(std::u16string_view s, size_t i, size_t& len) {
  const char16_t c = s[i];
  len = 1;
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
    len = 2;
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  return c;
}

// Shapes one piece [from, to) of the text, appending glyphs at pen x.
void ShapePiece(const TextFace& face, std::u16string_view text, size_t from, size_t to, bool bUpright,
                TextRun& run) {
  hb_buffer_t* buf = hb_buffer_create();
  // HarfBuzz gets the whole text with the piece marked inside it, so the neighbours serve as
  // context and the clusters are offsets into the whole text, not into the piece.
  hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), unsigned(from),
                      int(to - from));
  hb_buffer_guess_segment_properties(buf);
  // The guess also supplies script and language, so it comes first and only its direction is
  // overridden. A right-to-left guess is kept for a piece that is not upright.
  if (bUpright) hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
  else if (HB_DIRECTION_IS_VERTICAL(hb_buffer_get_direction(buf))) hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_shape(face.HbFont(), buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  const double s = face.EmPx() / face.UnitsPerEm();
  const double xs = s * face.WidthScale();
  const TEXTMETRICW& tm = face.Metrics();
  // The vertical column's centre line sits in the middle of the cell.
  const double mid = (tm.tmDescent - tm.tmAscent) / 2.0;
  for (unsigned i = 0; i < n; ++i) {
    TextGlyph g;
    g.index = info[i].codepoint;
    g.cluster = info[i].cluster;
    if (bUpright) {
      // Vertical frame (x right, y down, pen on the column's centre line)
      // turned counter-clockwise: down becomes along the baseline, right becomes up.
      const double vx = pos[i].x_offset * xs, vy = -pos[i].y_offset * s;
      g.x = run.advance + vy;
      // With an ascent of 16 and a descent of 4, mid is -6, halfway between -16 and 4.
      g.y = mid - vx;
      g.bSideways = true;
      // HarfBuzz's y axis points up, so a top-to-bottom advance is negative: -1000 units at s =
      // 0.02 move the pen 20 pixels forward.
      run.advance += -pos[i].y_advance * s;
    } else {
      g.x = run.advance + pos[i].x_offset * xs;
      g.y = -pos[i].y_offset * s;
      run.advance += pos[i].x_advance * xs;
    }
    run.glyphs.push_back(g);
  }
  hb_buffer_destroy(buf);
}

}  // namespace

bool TextIsUpright(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

TextRun TextShape(const TextFace& face, std::u16string_view text, const int* dx) {
  TextRun run;
  if (text.empty()) return run;
  if (!face.IsVertical()) {
    ShapePiece(face, text, 0, text.size(), false, run);
  } else {
    size_t i = 0;
    while (i < text.size()) {
      size_t len = 0;
      const bool up = TextIsUpright(CodeAt(text, i, len));
      size_t j = i + len;
      // Extends the piece while the orientation stays the same: two Latin letters and then two CJK
      // characters give [0, 2) and [2, 4).
      while (j < text.size()) {
        size_t l2 = 0;
        if (TextIsUpright(CodeAt(text, j, l2)) != up) break;
        j += l2;
      }
      ShapePiece(face, text, i, j, up, run);
      i = j;
    }
  }
  if (dx) {
    // Forced advances: each cluster starts where the spacing array puts it,
    // keeping the glyph's own offset within its cluster.
    std::vector<double> start(text.size() + 1, 0);
    // dx needs an entry for every UTF-16 unit, both halves of a surrogate pair included. Entries
    // 10, 12, 8 give starts 0, 10, 22 and a run advance of 30.
    for (size_t k = 0; k < text.size(); ++k) start[k + 1] = start[k] + dx[k];
    std::vector<double> natural(text.size(), -1);
    for (const TextGlyph& g : run.glyphs)
      if (g.cluster < text.size() && natural[g.cluster] < 0) natural[g.cluster] = g.x;
    // A second pass, since the natural starts must be collected before any glyph moves.
    for (TextGlyph& g : run.glyphs)
      if (g.cluster < text.size()) g.x = g.x - natural[g.cluster] + start[g.cluster];
    run.advance = start[text.size()];
  }
  return run;
}

SIZE TextRunExtent(const TextFace& face, std::u16string_view text) {
  long advance = 0;
  if (!face.Advances().Find(text, advance)) {
    advance = std::lround(TextShape(face, text).advance);
    face.Advances().Keep(text, advance);
  }
  return SIZE{LONG(advance), face.Metrics().tmHeight};
}

SIZE TextRunExtent(const LOGFONTW& font, std::u16string_view text) {
  const auto face = TextFace::FromLogFont(font);
  return face ? TextRunExtent(*face, text) : SIZE{0, 0};
}

void TextInkBox(const TextFace& face, const TextRun& run, double box[4]) {
  bool any = false;
  const double s = face.EmPx() / face.UnitsPerEm();
  const double xs = s * face.WidthScale();
  for (const TextGlyph& g : run.glyphs) {
    hb_glyph_extents_t e;
    // A glyph without ink, such as a space, is skipped so that it does not stretch the box to its
    // origin.
    if (!hb_font_get_glyph_extents(face.HbFont(), g.index, &e) || e.width == 0) continue;
    double x0 = e.x_bearing * xs, x1 = (e.x_bearing + e.width) * xs;
    // The extents have y up and a height that is negative downwards: a bearing of 700 and a height
    // of -700 span -700 * s to 0 here.
    double y0 = -e.y_bearing * s, y1 = -(e.y_bearing + e.height) * s;
    if (g.bSideways) {
      // Turned counter-clockwise: glyph x goes up, glyph y-down goes along.
      const double a0 = y0, a1 = y1, b0 = -x1, b1 = -x0;
      x0 = a0; x1 = a1; y0 = b0; y1 = b1;
    }
    const double l = g.x + std::min(x0, x1), r = g.x + std::max(x0, x1);
    const double t = g.y + std::min(y0, y1), b = g.y + std::max(y0, y1);
    // The first inked glyph seeds the box; starting from zeros would always pull the run's origin
    // into it.
    if (!any) { box[0] = l; box[1] = t; box[2] = r; box[3] = b; any = true; }
    box[0] = std::min(box[0], l); box[1] = std::min(box[1], t);
    box[2] = std::max(box[2], r); box[3] = std::max(box[3], b);
  }
  if (!any) box[0] = box[1] = box[2] = box[3] = 0;
}
