// CellGridDrawer: the cell grids of draw code 2: standard grid squares of
// longitude and latitude (levels 1 to 3), map sheets of a plane zone (scales
// 2500, 1000, 500) and UTM grid references of the view's zones, each cell
// bounded by straight lines and labelled with its code in one corner.
#pragma once

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "render/paint/PaintDrawers.h"

struct PaintDispMode;

// The label of a grid square whose south-west corner is (lon, lat).
std::u16string MeshCellLabel(int level, double lon, double lat);

// Where a cell's label goes: the text alignment and the anchor, from the
// device corners of the cell (south-west, north-west, north-east,
// south-east, centre) and the label position setting; odd: an odd UTM zone.
struct CellLabelPlace {
  int align = 0;
  POINT at{};
};
CellLabelPlace CellLabelPlacement(int labelPos, bool utm, bool odd, const POINT corners[5], SIZE text);

// Draws the cell grid of a grid type 5 to 16; false for other types.
bool DrawCellGrid(const PaintDrawArgs& a, const PaintDispMode& mode, int gridType);
