// An arc's label written character by character along the arc: centred on
// the middle of the line measured along its length (or beside it), each
// character turned to the segment under it, spread at a fixed pitch and
// pressed closer when the line is too short.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

// The text as laid out: cut to 255 units, and a single character padded with
// an ideographic space on both sides, so that it falls on the middle.
std::u16string CurvedTextPrepare(std::u16string_view text);

// The label height and width in device units held within the project's
// limits (minimum m, maximum M, 0: none): false when the text is not drawn.
bool CurvedTextFitHeight(double& h, double& w, double m, double M, bool minFix, bool maxFix);

// The point at distance d (millimetres; negative: backwards) from vertex a
// along the device polyline P with segment lengths L (millimetres), and the
// direction z (radians) of the segment there; 0 when d runs past an end (the
// end point, with the end segment's direction folded into [-pi/2, pi/2]).
int PolylinePositionAt(const std::vector<_FPOINT>& P, const std::vector<double>& L, int a, double d, double& x,
                       double& y, double& z);

struct CurvedTextInput {
  std::vector<_FPOINT> device;  // the arc in device coordinates
  std::u16string text;          // prepared (CurvedTextPrepare)
  SIZE extent{0, 0};            // of the whole text in the label font
  int dpi = 96;
  bool vertical = false;        // a vertical face ("@...")
  double spacing = 0;           // the gap between characters, a share of the character size
  double offset = 0;            // millimetres beside the line
  std::u16string side;          // "L", "R" (either case) or on the line
  double angle0 = 0;            // degrees added to every character
};

struct CurvedGlyph {
  std::u16string text;  // one character (both units of a pair)
  double x = 0, y = 0;  // its centre on the line
  double angle = 0;     // degrees, counter-clockwise
  POINT topLeft{};      // where its turned cell's top-left corner goes
};

// The characters' places; empty when nothing is drawn (a line shorter than 1 mm ...).
// `middle` (when given) takes the middle of the line the characters centre on,
// `line` that line itself (beside the arc by the side offset, the middle a vertex).
std::vector<CurvedGlyph> LayOutCurvedText(const CurvedTextInput& in, _FPOINT* middle = nullptr,
                                          std::vector<_FPOINT>* line = nullptr);

class PaintCanvas;
struct PaintDrawContext;

// A label height (negative: a character height) and width in device units.
struct CurvedTextSize {
  double height = 0, width = 0;
};

// An arc's label along its map polyline (count points): the font, colour and
// base angle (degrees) as the arc's record gives them, the spacing, offset
// (millimetres) and side of its table. The size goes through the text scale
// and the project's limits, the view rotation is added when labels follow it.
// 1 when the text was drawn, 0 when nothing was. The setting [NTXWCmd]
// LADEBUG (read on every call) shows the layout under the text. `size`, when
// given, is the height and width in device units that the record's text size
// gives before they were cut to whole units in lf: the scale takes them.
int DrawCurvedText(const PaintDrawContext& ctx, const _FPOINT* points, int count, std::u16string_view text,
                   LOGFONTW lf, COLORREF color, double baseAngle, double spacing, double offset,
                   std::u16string_view side, const CurvedTextSize* size = nullptr);

// Draws the glyphs through the canvas as text runs, lf turned per character,
// in the colour. With `debugMiddle` the layout is shown as well: a green dot
// of 4 pixels' radius on the middle and a green square of 4 pixels' half
// side on each character's place, under its character.
void DrawCurvedGlyphs(PaintCanvas& canvas, const LOGFONTW& lf, COLORREF color, const std::vector<CurvedGlyph>& glyphs,
                      const _FPOINT* debugMiddle = nullptr);
