// AreaSymbolDrawers: the one area drawer and the one point-symbol drawer of
// every document. A layer's polygons (PolygonFill) and a shape document's
// areas (ShapeFeatureDrawer: rings, rectangles, circles) are filled and
// outlined by DrawArea; a layer's node and point symbols (PointDrawer) and
// a shape's icons by DrawPointSymbol. What differs between the documents
// is the caller's: where the device points come from (a layer's rings
// accumulated, clipped and thinned; a shape's vertices or the painter's
// polygon buffer), the pen (the one the layer holds in the device context,
// or the shape's own entry), and the units and map ratio of the sizes.
#pragma once

#include <vector>

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "render/paint/drawers/PaintDrawContext.h"

struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;
class KvtPaint;
struct PaintSymbolSizeLimit;
class StyleBlock;
struct FeatureView;

// ---- areas ------------------------------------------------------------------

// One area on the device: closed rings of device points filled by the
// even-odd rule, or the ellipse of a box (its right and bottom included).
// A gradient brush spans the first ring, or the box's two corners.
struct DeviceArea {
  bool ellipse = false;
  // The ellipse's right and bottom edges left out on the device.
  bool openEdges = false;
  PaintCanvas::Rings rings;
  RECT box{};
  POINT corners[2]{};  // the ellipse's box, the points its brush spans

  static DeviceArea Rings(const POINT* points, const INT* counts, int count);
  static DeviceArea Ellipse(int left, int top, int right, int bottom);
};

// How a document has its areas drawn.
struct AreaStyle {
  // The brush entry (null: not filled).
  const _POLBRUSH* brush = nullptr;
  // The outline: the pen the caller holds in the device context (a
  // layer's pass, its brush drawn by kind: plain brushes in the device's
  // brush, aurora bands, symbol tilings, the drawing object's brushes beside
  // smoothed lines, else aliased), or else the area's own pen entry at dpi
  // (null: none), the area one figure filled on the drawing object
  // whenever the canvas has one. An ellipse is always such a figure.
  bool devicePen = false;
  const _ARCPEN* pen = nullptr;
  int dpi = 96;
  // The brush fitted: smoothed hatches magnified by hatchScale; the aliased
  // hatches and patterns grown by gdiRate (the drawing resolution over the
  // device's) when scaledHatches, a see-through solid entry dithered when
  // ditherSeeThrough.
  double hatchScale = 1.0;
  double gdiRate = 1.0;
  bool scaledHatches = true;
  bool ditherSeeThrough = false;
  // The brush in its entry's plain colour, spanning nothing (a gradient's first colour).
  bool unfitted = false;
  // A layer's pass: whether the drawing object fills beside the lines (it
  // smooths them too), and the device width of an aurora band.
  bool smoothedLines = false;
  int auroraBand = 1;
  // An area in its own pen: the figure on the drawing object whenever the
  // canvas has one (else only where its fill switch is on), on a
  // transparent background in the device (else the background colour's),
  // and only outlined there when outlineOnly (another road filled it).
  bool figureAlways = true;
  bool figureTransparent = true;
  bool outlineOnly = false;
};

// Fills and outlines the area; 1 when it was drawn, 0 for no ring, and, in
// the device pen, on a canvas without a device and for a hollow brush or
// one outside the view's scale range.
int DrawArea(const PaintDrawContext& ctx, const DeviceArea& area, const AreaStyle& style);

// The device area of a shape's ring, rectangle (points 0 and 1) or circle
// (about point 0 through point 1): each vertex to its device point, the
// ring closed, or (polygonBuffer) the ring through the painter's polygon
// buffer, thinned as the painter's polygons are; out keeps the points
// and the counts its area names. False for too few points.
struct ShapeArea {
  std::vector<POINT> points;
  INT count = 0;
  DeviceArea area;
};
bool ShapeDeviceArea(KvtPaint& p, const FeatureView& f, bool polygonBuffer, ShapeArea& out);

// ---- point symbols --------------------------------------------------------

// How a point's symbol is sized on the device.
struct SymbolSizing {
  int dpi = 96;
  // The symbol's width in millimetres on the device (0: a vector symbol's
  // frame at its factor, a bitmap's own pixels at 96 dpi), times ratio (a
  // size kept on the map).
  double sizeMm = 0;
  double ratio = 1.0;
  // Degrees the symbol is turned by, more than its own.
  double turn = 0;
  // The colour a recolourable symbol takes (kNoRecolor: its own).
  int recolor = -1;
  // The project's symbol size limits (null: none), and the largest side in
  // device pixels a stored scale may ask of a bitmap (0: none).
  const PaintSymbolSizeLimit* limits = nullptr;
  double maxSide = 0;
};

// Draws the entry's vector symbol or bitmap centred at its hot spot on the
// device point; false when it is not drawn (an empty bitmap, below or above
// the limits that hide it, larger than maxSide). box (may be null) gets the
// device box drawn (x, y, w, h; w and h 0 when unknown).
bool DrawPointSymbol(PaintCanvas& canvas, const _PNTPAT& entry, POINT at, const SymbolSizing& how, int box[4]);

// A document's icon (a DIB) as a point-pattern entry: white transparent,
// centred, at scale, at its opacity (0 to 255; -1 the icon's own); false
// when the block holds no bitmap header.
bool IconPointEntry(const StyleBlock& icon, double scale, int alpha, _PNTPAT& entry);
