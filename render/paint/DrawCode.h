// The draw codes of a display mode's draw order: each names one kind of
// content the painter draws. Codes 1000 to 1999 are the current (base)
// layer's twins of the per-layer codes 0 to 999.
#pragma once

#include <cstdint>

enum class DrawCode : uint16_t {
  kNone = 0,  // no code: the value of an unset entry

  // ---- project-wide ---------------------------------------------------------------------
  kGrid = 2,              // grid or graticule (display mode Grid)
  kWaiFirst = 21,         // wide-area image catalogues, first pass (Wai)
  kWaiSecond = 22,        // wide-area image catalogues, second pass (Wai)
  kHeightMesh = 31,       // elevation mesh
  kTin1 = 32,             // triangulated networks
  kTin2 = 33,             // triangulated networks
  kTin3 = 34,             // triangulated networks
  kTiles = 41,            // tile and web-map backgrounds, background-map sets, overlay images
  kBackProjects = 51,     // place of the background projects (BackProject bit 8)
  kHiliteArea = 601,      // highlight area
  kMarkers = 602,         // markers and the marker layer
  kHiliteLine = 603,      // highlight line
  kHiliteItems = 604,     // highlighted items
  kPictures1 = 901,       // picture group 1 (BkPicture)
  kPictures2 = 902,       // picture group 2
  kPictures3 = 903,       // picture group 3
  kPictures4 = 904,       // picture group 4
  kOverlayShapes = 8001,  // quick shapes, drawing layers, arrows
  kScaleBar = 8101,       // scale bar
  kD2ScaleBar = 8102,     // second scale-bar graphic
  kEditShapes = 8201,     // editing shapes

  // ---- wide-area vector slots (801 to 899, display mode WaLine) -----------------------------
  kWideArea = 801,         // wide-area vector layers (the slot font colour applies)
  kWideAreaInOrder = 821,  // wide-area vector layers; the code of the slots drawn in their order
  kWideAreaLast = 899,     // wide-area vector layers; the last code of the range

  // ---- whole walks ------------------------------------------------------------------------
  kLayerByLayer = 9001,  // all layer contents layer by layer (only in the layer-by-layer walk)
  kAlignedTexts = 9999,  // collected label texts, aligned (ChukiAlign)

  // ---- per-layer, every layer but the current one ---------------------------------------------
  kLayerFrame = 1,       // layer extent frames
  kArcs = 101,           // arcs: lines, vertices, arrows
  kArcCircles = 111,     // arc labels, first pass (circle fields)
  kArcCharts = 113,      // arc charts
  kArcLabels = 121,      // arc labels, second pass
  kNodes = 201,          // nodes
  kNodeCircles = 211,    // node labels, first pass (circle fields)
  kNodeCharts = 213,     // node charts
  kNodeLabels = 221,     // node labels, second pass
  kPolygons1 = 301,      // polygons of fill level 0
  kPolygons2 = 302,      // polygons of fill level 1
  kPolygons3 = 303,      // polygons of fill level 2
  kPolygons4 = 304,      // polygons of fill level 3
  kPolygonReserved = 311,  // nothing (reserved polygon code)
  kPolygonRows = 312,    // polygon rows
  kPolygonCharts = 313,  // polygon charts
  kPolygonLabels = 321,  // polygons, last pass: labels
  kPoints = 401,         // points
  kPointCircles = 411,   // point labels, first pass (circle fields)
  kPointCharts = 413,    // point charts
  kPointLabels = 421,    // point labels, second pass
  kMapLink = 511,        // map-link image layer
  kMapLink2 = 512,       // map-link image layer, second kind
  kMeshCells = 523,      // mesh cells (tile-layer titles)
  kItemMarks1 = 701,     // item marks, lists 2 and 3
  kItemMarks2 = 702,     // item marks, lists 0 and 1
  kItemMarks3 = 703,     // item marks, lists 4 and 5
  kItemMarks4 = 704,     // item marks, lists 6 and 7

  // ---- the current layer's twins (the per-layer code + 1000) -----------------------------------
  kCurrentLayerFrame = 1001,
  kCurrentArcs = 1101,
  kCurrentArcCircles = 1111,
  kCurrentArcCharts = 1113,
  kCurrentArcLabels = 1121,
  kCurrentNodes = 1201,
  kCurrentNodeCircles = 1211,
  kCurrentNodeCharts = 1213,
  kCurrentNodeLabels = 1221,
  kCurrentPolygons1 = 1301,
  kCurrentPolygons2 = 1302,
  kCurrentPolygons3 = 1303,
  kCurrentPolygons4 = 1304,
  kCurrentPolygonReserved = 1311,
  kCurrentPolygonRows = 1312,
  kCurrentPolygonCharts = 1313,
  kCurrentPolygonLabels = 1321,
  kCurrentPoints = 1401,
  kCurrentPointCircles = 1411,
  kCurrentPointCharts = 1413,
  kCurrentPointLabels = 1421,
  kCurrentMapLink = 1511,
  kCurrentMapLink2 = 1512,
  kCurrentMeshCells = 1523,  // also the layer-by-layer walk's code of the mesh cells
  kCurrentItemMarks1 = 1701,
  kCurrentItemMarks2 = 1702,
  kCurrentItemMarks3 = 1703,
  kCurrentItemMarks4 = 1704,
  kGcp = 1991,   // ground control points and mesh labels, current layer only
  kGcp2 = 1992,  // ground control points and mesh labels, current layer only
};

namespace draw_code {
// What the current layer's twin adds to a per-layer code.
inline constexpr int kCurrentLayerOffset = 1000;

constexpr int Value(DrawCode code) { return static_cast<int>(code); }
constexpr DrawCode Of(int code) { return static_cast<DrawCode>(static_cast<uint16_t>(code)); }
constexpr bool InRange(int code, DrawCode first, DrawCode last) { return code >= Value(first) && code <= Value(last); }
// The current layer's twin of a per-layer code.
constexpr DrawCode CurrentTwin(DrawCode code) { return Of(Value(code) + kCurrentLayerOffset); }
// Codes 1000 to 1999 draw the current layer.
constexpr bool IsCurrentLayerCode(int code) {
  return code >= kCurrentLayerOffset && code < 2 * kCurrentLayerOffset;
}
// The per-layer code of a current-layer twin; other codes unchanged.
constexpr int ElementCodeOf(int code) { return IsCurrentLayerCode(code) ? code - kCurrentLayerOffset : code; }

static_assert(CurrentTwin(DrawCode::kPolygonLabels) == DrawCode::kCurrentPolygonLabels);
static_assert(CurrentTwin(DrawCode::kItemMarks4) == DrawCode::kCurrentItemMarks4);
}  // namespace draw_code
