// The dispatch table of the draw codes: which drawing a code of the draw
// order asks for, project-wide or per layer. The dispatcher
// (KvtPaintDispatch.cpp) looks a code up here; the rows are fixed data,
// the drawers of other libraries fill the painter's PaintDrawers.
#pragma once

#include <cstdint>

#include "render/paint/DrawCode.h"
#include "render/paint/PaintDrawers.h"

// One drawing step of a row; it reads what it needs from the arguments.
using DrawCodeStep = void (*)(const PaintDrawArgs& args);

// Project-wide codes first..last: the step (which tests its display-mode switch).
struct ProjectWideCodeRow {
  DrawCode first;
  DrawCode last;
  DrawCodeStep draw;
};

// Per-layer codes first..last, with the code handed on (the current layer's
// twins less 1000 in the ordinary dispatch, unchanged layer by layer).
struct LayerCodeRow {
  DrawCode first;
  DrawCode last;
  int8_t group;         // offset of the element group in the display block; -1: none
  uint8_t switches;     // bit i: byte i of the group; one of them on, or none asked (DrawOrderItem only)
  PaintKind kind;         // the element-kind bracket of DrawOrderItem
  PaintKind kindByLayer;  // the bracket of DrawOrderItemByLayer
  bool (*when)(const PaintDrawArgs& args);  // a condition both dispatchers test first; null: none
  DrawCodeStep draw;
};

// The row of a project-wide code, or null.
const ProjectWideCodeRow* FindProjectWideCode(int code);
// The row of a per-layer element code, or null (codes that draw nothing per layer).
const LayerCodeRow* FindLayerCode(int code);
// Whether DrawOrderItem walks the layers for a draw-order code.
bool HasLayerPass(int code);
