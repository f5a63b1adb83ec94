// Aurora bands: a band of colour beside a polyline or inside an ellipse,
// shading band by band from a first colour and opacity at the line to a
// second at the far edge.
#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"

struct _ARCPEN;
struct _POLBRUSH;
class PaintCanvas;

// Pen entries: Width, Color to Color2, Alpha to Alpha2, Gamma, AuroraFlag.
// width is in device pixels (0: from the entry and the device resolution).
void DrawAuroraLine(PaintCanvas& canvas, const _ARCPEN* pen, const POINT* points, int count, int width);
// Brush entries: AuroraWidth, Color to ColorTP, Alpha to Alpha2, Gamma, AuroraFlag.
void DrawBrushAuroraAlong(PaintCanvas& canvas, const _POLBRUSH* brush, const POINT* points, int count, int width);
void DrawBrushAuroraEllipse(PaintCanvas& canvas, const _POLBRUSH* brush, int x, int y, int cx, int cy, int width);

// A band beside the polyline: positive widths on the right of the direction
// of travel (as seen on the device), negative on the left.
void DrawAuroraBand(PaintCanvas& canvas, const POINT* points, int count, int width, COLORREF color1, COLORREF color2,
                    int alpha1, int alpha2, int gamma);
// Bands inside the ellipse in (x, y, cx, cy) for positive widths, outside for negative.
void DrawAuroraEllipse(PaintCanvas& canvas, int x, int y, int cx, int cy, int width, COLORREF color1, COLORREF color2,
                       int alpha1, int alpha2, int gamma);
// A one-pixel solid polyline.
void DrawThinPolyline(PaintCanvas& canvas, const POINT* points, int count, COLORREF color);

// Band width step: baseStep, or width / 256 when width / baseStep passes 256.
int AuroraStep(int width, int baseStep);
// Cosines of 0..359 degrees in 0..359 and sines in 361..720; 360 and 721 repeat 0 and 361.
void CosSinTable(double table[722]);
// The ellipse in (x, y, cx, cy) at whole degrees, repeated points dropped;
// returns the index of the last point (0 and an empty list for a half axis of 1 or less).
int EllipsePolygon(const double table[722], int x, int y, int cx, int cy, std::vector<POINT>& out);
