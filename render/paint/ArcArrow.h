// End marks of lines in device coordinates: arrow heads, bars, dots, circles,
// squares and strokes, chosen by a shape code (0 draws nothing). Made on the
// caller's stack for one style, drawn through a canvas (anti-aliased while
// the line-drawing switch is on).
#pragma once

#include <vector>

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"


class ArcArrow {
 public:
  // type: the code modulo 100; colour: 0xAABBGGRR, the top byte an alpha for
  // the drawing object (0 opaque); width: pen width in device units.
  ArcArrow(int type, unsigned int colour, double width);
  // Code 0 (draws nothing) in red, width 0.
  ArcArrow() : ArcArrow(0, 0x0000FF, 0) {}
  // Takes the three values again, as the constructor does.
  void Set(int type, unsigned int colour, double width) { *this = ArcArrow(type, colour, width); }
  // 1 when the whole code is one of the defined shape codes.
  static int IsValidType(int code);
  // The defined shape codes in ascending order, and their number (33).
  static const int* Codes(int* count);
  // Copies the codes into out (room for 33) and answers their number.
  static int CopyCodes(int* out);

  // The mark for the segment P1 -> P2 (P2 the tip) with sides of size device
  // units; position 0 start, 1 middle, 2 end (changes nothing); shift pulls
  // the tip back towards P1 (negative: past P2).
  void Draw(PaintCanvas& canvas, double size, double x1, double y1, double x2, double y2, int position, double shift);

  // The outline points of the polygonal shapes, for tests and for callers that
  // draw them themselves: false for shapes that are not one polygon or line.
  struct Shape : MarkShapeKinds {
    Kind kind = kNone;
    std::vector<POINT> points;  // polygon or line points; the circle's box as left, top, right, bottom
  };
  // The shapes the code draws for the segment (after the shift), in order.
  std::vector<Shape> Shapes(double size, double x1, double y1, double x2, double y2, double shift) const;

  int Type() const { return m_type; }
  int Width() const { return m_width; }
  int Alpha() const { return m_alpha; }
  COLORREF Colour() const { return m_colour; }

 private:
  int m_type;
  int m_alpha;
  COLORREF m_colour;
  int m_width;
  double m_widthRaw;
};
