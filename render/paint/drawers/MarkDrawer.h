// MarkDrawer: what a map page puts on top of the data for one request: the
// frames of the layers' extents, selection and item marks, the numbered flag
// marks with their balloons, the marker layer, and the highlights of a search
// (a polyline, a polygon, a circle). Filled ellipses and the circle fields of
// nodes and points are drawn here too (the highlight circle is one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "platform/gdi/GdiTypes.h"
#include "render/paint/PaintDrawers.h"

struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;
struct PaintDrawContext;

// The geometry of one numbered balloon for a device point, a text extent and dpi.
struct MarkerBalloon {
  int stem = 0;    // the stem length, 3 mm
  int margin = 0;  // the text margin, 1 mm
  RECT box{};      // the rounded rectangle
  int corner = 0;  // the corner ellipse's width and height
  POINT stemTop{}, stemEnd{};
  RECT dot{};      // the dot on the point
  POINT text{};    // the top-left corner of the text
};
MarkerBalloon MarkerBalloonAt(POINT at, SIZE text, int dpi);
// The text of a numbered flag mark: two digits at least.
std::u16string FlagMarkText(int number);
// Draws one balloon through the canvas: its frame, stem and dot in the plain
// style, the text in the font and colour.
void DrawMarkerBalloon(PaintCanvas& canvas, POINT at, const std::u16string& text, const LOGFONTW& font,
                       COLORREF color, const PlainStyle& style, int dpi);

// A point-pattern symbol at a device point by the symbol scale rule: a bitmap
// at dpi / 96 x factor, a vector symbol at factor with the dpi; any other
// entry (no image, an extended pattern) draws nothing and answers false.
bool DrawMarkSymbol(const PaintDrawContext& ctx, const _PNTPAT* entry, int x, int y, double factor, int blank);

// The device box of a circle field or highlight circle (corner 1 the smaller
// x and y), filled with a brush entry and outlined with a pen entry (either
// may be null). Always 1.
int DrawFilledEllipse(const PaintDrawContext& ctx, POINT c1, POINT c2, const _POLBRUSH* brush, const _ARCPEN* pen);
// The centre a centred path gradient gets for a device box.
POINT FilledEllipseCentre(POINT c1, POINT c2);

// The square device box of a circle field in a turned view: about the
// element's device position, the distance to its turned corner over root 2
// on each side, truncated.
void CircleFieldDeviceBox(POINT centre, POINT corner, POINT& c1, POINT& c2);

// The stored value of a Circle field.
inline constexpr int kCircleFieldSize = 492;
inline constexpr int kCircleRadiusAt = 464;

// The pen, brush and radius (metres) of a stored Circle value of n bytes;
// false for a value that is short, of another size or not finite.
bool CircleFieldValue(const uint8_t* value, size_t n, _ARCPEN& pen, _POLBRUSH& brush, double& radius);

// The drawers of the operations above, registered for their draw codes.
void RegisterMarkDrawers(PaintDrawers& table);
