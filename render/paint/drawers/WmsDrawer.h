// The project's OGC WMS layers, then its WMTS layers, behind the map (draw
// code 41, the third of its drawers).
#pragma once

#include <vector>

#include "util/HxRecords.h"

class CoordInfo;
class PaintDrawers;
struct PaintDrawArgs;

// One GetMap piece of a view: its box in the request's coordinates and its size.
struct WmsPiece {
  _FRECT box;
  int width = 0;
  int height = 0;
};

// The pieces of a w x h request of box at most maxPx pixels a side, row 0
// the southernmost, columns west to east (one piece when none is too big).
std::vector<WmsPiece> SplitWmsRequest(const _FRECT& box, int w, int h, int maxPx);
// The request size of a view of w x h pixels: with aspect on, the box's shape is kept.
void WmsRequestSize(const _FRECT& box, int aspect, int& w, int& h);
// The four corners (device order lower-left, upper-left, upper-right,
// lower-right, given in the base frame) converted into the frame of the
// request; false when no conversion applies (the corners are kept).
bool ConvertWmsCorners(const CoordInfo& base, const CoordInfo& target, _FPOINT corners[4]);

void DrawWmsLayers(const PaintDrawArgs& a);
void RegisterWmsDrawers(PaintDrawers& table);
