// The drawers of the painter's operations that other libraries provide
// (grid, tiles, pictures, furniture, highlights, wide-area slots ...): one
// named entry per operation, empty until a library registers its drawer.
// An empty entry draws nothing.
//
// Threads: every painter holds its own PaintDrawers, copied at construction
// from the start-up defaults. The defaults are written only at start-up
// (RegisterDefault, before any paint begins) and only read afterwards; a
// painter's own table is written only by whoever owns that painter. No
// paint ever writes a table another paint reads.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "draw/FeatureSource.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "render/paint/DrawCode.h"
#include "render/paint/PaintSlots.h"
#include "util/HxRecords.h"

class HxGdiGraphics;
class PaintCanvas;
class KvtDb;
class KvtPaint;
class MapViewTransform;
class PaintSession;
class PaintView;

// The operations a drawer can be registered for, with what `arg` and the
// other fields of PaintDrawArgs carry for each.
enum class PaintOp : uint8_t {
  kGrid,               // code 2
  kWaiLayers,          // codes 21, 22; arg: order 0 or 1
  kWaiImage,           // the wide-area images of PaintWaiOnly
  kHeightMesh,         // code 31
  kTin,                // codes 32 to 34
  kWebTiles,           // code 41, first
  kCjbkLinkLayers,     // code 41, second
  kWmsLayers,          // code 41, third
  kCjbkMap,            // code 41, fourth
  kOverlayImages,      // code 41, last
  kHiliteArea,         // code 601
  kMarkers,            // code 602, first
  kMarkerLayer,        // code 602, then
  kHiliteLine,         // code 603
  kHiliteItems,        // code 604
  kPictures,           // codes 901 to 904; arg: picture kind 0 to 3
  kOverlayShapes,      // code 8001
  kDrawingLayers,      // code 8001, run by the overlay-shape drawer; arg: 0 the CJShape
                       // layers, 1 the DKShape layers (other: the mode's drawing-layer byte)
  kScaleBar,           // code 8101; arg: the scale-bar mode
  kD2ScaleBar,         // code 8102
  kEditShapes,         // code 8201
  kLayerFrame,         // code 1; group, other
  kPolygonRows,        // code 312; other
  kMapLinkLayer,       // codes 511, 512; group, other, elementCode
  kMeshCellLabels,     // codes 523, 1523; group, other, elementCode
  kItemMarks,          // codes 701 to 704; points (a list of the painter's mark lists), arg: style 0 or 1
  kGcp,                // codes 1991, 1992; elementCode
  kHeightMeshValues,   // codes 1991, 1992, after the control points
  kVectorTiles,        // codes 801 to 899
  kWvecSlots,          // codes 801 to 899, slots of mode 0; wvecSlots
  kWvecSlotsInOrder,   // codes 801 to 899, slots drawn in order; wvecSlots
  kCircleField,        // one circle field of an element: id, world, table, arg: the field
  kBeginKind,          // opens the bracket of an element kind; arg: a PaintKind
  kEndKind,            // closes it
  kPageMarks,          // after the draw order and the credit: the marks the caller puts over the map
  kCount
};
inline constexpr size_t kPaintOpCount = static_cast<size_t>(PaintOp::kCount);

// The element kinds whose drawing PaintOp::kBeginKind and kEndKind bracket.
enum class PaintKind : uint8_t { kNone = 0, kText = 1, kSymbol = 2, kArc = 3, kPolygon = 4, kPicture = 5 };

// What a drawer is handed: the paint session and its canvas and view, the
// code being drawn and the operation's own arguments.
struct PaintDrawArgs {
  KvtPaint& painter;             // the painter: its operations and the drawing backend
  const PaintView& view;         // what the picture shows; world to device of the layer being drawn
  PaintSession& session;         // project, display mode, layer and the state of this paint
  PaintCanvas& canvas;           // the drawing backend: the only road to the picture's pixels
  int code = 0;                  // the draw-order code being drawn (the layer-by-layer walk: 9001)
  int elementCode = 0;           // per-layer: the code handed to the element drawing
  int arg = 0;                   // see PaintOp
  const BYTE* group = nullptr;   // per-layer: the element group of the display block
  int other = 0;                 // per-layer: 1 an ordinary layer, 0 the base layer
  PaintSlot* slot = nullptr;     // per-layer: the layer's slot of the polygon drawing
  std::vector<POINT>* points = nullptr;  // item marks: one of the painter's mark lists
  PaintSlots* wvecSlots = nullptr;       // wide-area slots: the project's slot array
  int id = 0;                    // circle field: the element,
  _FPOINT world{};               // its map position
  FeatureLabelRow row;           // and its attribute row
};

// The one drawer signature.
using PaintDrawer = std::function<void(const PaintDrawArgs&)>;

class PaintDrawers {
public:
  // A copy of the start-up defaults.
  PaintDrawers();

  // Fills (or, with an empty drawer, empties) this table's entry.
  void Register(PaintOp op, PaintDrawer drawer);
  // 1 when the entry's drawer ran, 0 when the entry is empty (nothing drawn).
  int Run(PaintOp op, const PaintDrawArgs& args) const;
  bool Has(PaintOp op) const { return static_cast<bool>(m_drawers[Index(op)]); }
  const PaintDrawer& Entry(PaintOp op) const { return m_drawers[Index(op)]; }

  // Start-up only: the entry every painter made afterwards copies.
  static void RegisterDefault(PaintOp op, PaintDrawer drawer);

private:
  static size_t Index(PaintOp op) { return static_cast<size_t>(op); }
  std::array<PaintDrawer, kPaintOpCount> m_drawers;
};
