// The line-symbol library bound to a canvas: a legend cell in pixels on
// which symbol millimetres are drawn at their true size on the screen (the
// monitor's pixels per millimetre, else the device's resolution), y growing
// upwards from the cell's lower left corner. The item list is drawn through
// the canvas's symbol shapes, aliased or on a drawing object when the
// process's GDI+ layer is on; the two masks under point symbols (the mask
// box and the thickened shapes) draw through the canvas too, aliased or on
// a drawing object as their caller asks.
#pragma once

#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "render/sym/SymItemList.h"

class PaintCanvas;

struct SymDcBinding {
  PaintCanvas* canvas = nullptr;
  _FPOINT scale{1, 1, 0};  // pixels per millimetre
  double zoom = 1;
  double left = 0, top = 0, right = 0, bottom = 0;  // the device rectangle
  // The cell in symbol millimetres: centre, width, height (and a fifth value, 0).
  double cell[5] = {0, 0, 0, 0, 0};
  // The editor's grid (kept, drawn by nothing): a legend's values.
  int gridFlags = 0;
  double gridStep = 0.1;
  COLORREF gridLine = 0x8000, gridDot = 0xC8C8C8;
  int gdiPlus = 1;    // the library's own switch
  int penSquare = 0;  // "LineSymbol" / "PenSquare"

  // Millimetres as pixels (the horizontal scale for both axes).
  double MmToPixels(double mm) const { return mm * scale.x * zoom; }
  POINT SymbolToDevice(const _FPOINT& p, const _FPOINT* offset) const;
  _FPOINT DeviceToSymbol(const _FPOINT& p, const _FPOINT* offset) const;
  // The cell as a millimetre rectangle.
  _FRECT CellBox() const;
  // Whether a box, moved by the offset, lies wholly beyond one edge of the cell.
  bool BoxOutside(const _FRECT& box, const _FPOINT* offset) const;
  // 1 when output goes through GDI+: the library's switch and the process's master switch.
  int UseGdiPlus() const;
};

// A selection drawn in a second colour (the editor's; -1 none).
struct SymDcSelection {
  int part = -1;
  int line = -1;
  COLORREF colour = 0;
};

// The binding of a device rectangle at a magnification, optionally over a
// symbol rectangle in millimetres (else the rectangle measured in
// millimetres), with the monitor's pixels per millimetre when they are known
// (else the device's resolution).
SymDcBinding SymBindDc(PaintCanvas& canvas, const RECT& rect, double zoom, const _FRECT* symbolRect, const _FPOINT* monitor);
// The binding a legend cell gets: the process's monitor value, magnification 1.
SymDcBinding SymBindLegendDc(PaintCanvas& canvas, const RECT& rect);
// The scale the binding takes when the monitor's size is not known: the
// device's logical resolution.
_FPOINT SymDeviceScale(const PaintCanvas& canvas);

// The items of a pass in a colour, moved by an offset (millimetres), on the
// binding's canvas: through a drawing object when the library's switch and
// the process's are on (the canvas's own, or one made on its device), else
// aliased. Always 1.
int SymFlushShapesDc(const SymDcBinding& b, const SymItemList& items, int pass, COLORREF colour,
                     const _FPOINT* offset, const SymDcSelection* selection);

// The mask box (a closed five-point outline in millimetres) grown by
// `boxWidth` mm, filled (RCT) and/or outlined `outlineWidth` mm wide (LINE),
// on the canvas's drawing object when gdip is set (its own, else one made on
// its device for the call), else aliased. 0 without a device, or on the
// GDI+ road without a drawing object.
int SymDrawMaskBoxDc(const SymDcBinding& b, COLORREF colour, const std::vector<_FPOINT>& ring, const _FPOINT* at,
                     double boxWidth, int mode, double outlineWidth, bool gdip);
// Every shape of pass 1 drawn `shapeWidth` mm wider on each side, clipped
// to the cell, on the road gdip names as for the box; 0 as for the box.
int SymDrawMaskShapesDc(const SymDcBinding& b, const SymItemList& items, COLORREF colour, const _FPOINT* at,
                        double shapeWidth, bool gdip);
