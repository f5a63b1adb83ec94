// What the searches of a layer (at a point, in a circle, in an area) read of
// a display mode and of the layer's project. The project library fills them
// (KvtLayerServices::GetSearchProject); a layer without a project searches
// as the current layer, without a display mode and without the ellipse.
#pragma once

#include "platform/win/WinTypes.h"

// The element switches of one role of a display mode's mode record.
struct LayerSearchSwitches {
  BYTE ArcLine = 0;
  BYTE ArcVertex = 0;
  BYTE ArcAttrib = 0;
  BYTE TNode = 0;
  BYTE JNode = 0;
  BYTE NodeAttrib = 0;
  BYTE Pnt = 0;
  BYTE PntAttrib = 0;
};

// A display mode as the searches see it: the switches of the current layer
// (role 0, the project's base layer) and of the other layers (role 1).
struct LayerSearchMode {
  LayerSearchSwitches Role[2];
};

// The layer's standing in its project.
struct LayerSearchProject {
  int HasProject = 0;
  int Role = 0;     // 0 the base layer (or no project), 1 another layer
  int HasMode = 0;  // Mode holds the project's default display mode
  LayerSearchMode Mode;
  int ApertureMode = 0;  // 1: picks test an ellipse inside the tolerance box
};

// Option bits of the search at a point (KvtLayer::SearchAtPoint).
enum PickOption : unsigned {
  kPickBoundary = 0x1,         // a polygon's boundary holds the point
  kPickNotHidden = 0x2,        // no hidden elements
  kPickSelected = 0x4,         // selected elements only
  kPickIgnoreDisplay = 0x8,    // no display check and no key test
  kPickVisibleKeys = 0x10,     // render keys visible at the scale only
  kPickAllHits = 0x10000000,   // every hit (stops above 10000)
  kPickWinding = 0x20000000,   // the winding test where the crossing test says outside
  kPickSameLevel = 0x40000000, // other polygons of the level as well
  kPickExcluded = 0x80000000,  // excluded polygons take part
};

// Option bits of the search in a circle (KvtLayer::SearchByCircle).
enum CircleOption : unsigned {
  kCircleTouch = 0x1,        // touching the circle is enough
  kCircleDisplay = 0x2,      // display check
  kCircleSelected = 0x4,     // selected elements only
  kCircleVisibleKeys = 0x10, // render keys visible at the scale only
};

// Option bits of the search in an area (KvtLayer::SearchByPolygon).
enum AreaOption : unsigned {
  kAreaTouch = 0x1,          // touching the area is enough
  kAreaDisplay = 0x2,        // display check
  kAreaSelected = 0x4,       // selected elements only
  kAreaNoDisplayCheck = 0x8, // no display check at all
  kAreaVisibleKeys = 0x10,   // render keys visible at the scale only
  kAreaInclusive = 0x20,     // boundary positions count as inside
};

// Option bits of point location in polygons (KvtLayer::FindPolAtPoint,
// FindPolUnder, PolContainsPoint).
enum LocateOption : unsigned {
  kLocateBoundary = 0x1,             // a boundary point counts as inside
  kLocateExcludedOrdinary = 0x8000,  // an excluded polygon counts as ordinary
  kLocateWinding = 0x10000,          // the winding test where the crossing test says outside
};
