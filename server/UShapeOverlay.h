// The overlay shapes of "KvtSv1.Auto": simple marks a page puts over its
// pictures in map coordinates (polylines, rectangles, circles, symbols,
// texts), kept for the life of the object and drawn after the map with the
// fixed pens and colours of GDI, placed as if the view were not turned.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

class PaintCanvas;

// Type 1 or 4 polyline, 2 rectangle, 3 circle (radius in point.z), 9 text,
// 10 + k symbol of kind k.
struct UShape {
  int type = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  _FPOINT point;
  std::vector<_FPOINT> vertices;
  std::u16string text;
  double size = 0;  // symbol size or text height, mm at 96 dpi
};

// Map to pixel of the unturned view: centre (cx, cy), extent (dx, dy) on a
// picture of width x height pixels.
struct UShapeTransform {
  double sx = 1, sy = -1, left = 0, bottom = 0;
  int height = 0;
  UShapeTransform(double cx, double cy, double dx, double dy, int width, int height);
  POINT MapToPixel(const _FPOINT& p) const;
  int MapLengthToPixels(double length) const;
};

// Log lines of the drawing (the caller writes them at its debug level).
using UShapeLog = std::function<void(const std::u16string&)>;

class UShapeOverlay {
public:
  void AddLines(int type);
  // false when there is no shape to take the vertex.
  bool AddPos(double x, double y);
  void AddCircle(double cx, double cy, double r);
  void AddSym(double x, double y, int kind, double size);
  void AddText(double x, double y, const std::u16string& text, double size);
  void AddRect(double x0, double y0, double x1, double y1);
  void EraseAll() { m_shapes.clear(); }
  const std::vector<UShape>& Shapes() const { return m_shapes; }

  // Every shape in the order added, aliased on the canvas.
  void Draw(PaintCanvas& canvas, const UShapeTransform& t, const UShapeLog& log) const;

private:
  std::vector<UShape> m_shapes;
};

// The 16 x 16 marker of symbol kind 13, top-left at (x, y), drawn opaque.
void DrawUShapeMarker(PaintCanvas& canvas, int x, int y);
