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
