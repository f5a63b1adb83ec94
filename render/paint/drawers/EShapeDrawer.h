// The editing-shape overlay (draw code 8201): the elements of the project's
// editing-shape document over the map, in slot order, as the editing-shape
// source hands them out with the styles of its render parameters and their
// shape layers' defaults: polylines with their arrowheads, polygons,
// ellipses and point symbols drawn by the shape drawing
// (ShapeFeatureDrawer.h, ShapeEntryKinds.h), texts, and a label beside each
// from its key pairs.
#pragma once

#include <string>

#include "util/HxRecords.h"

class EShapeLayer;
class KvtEShapeElm;
class PaintDrawers;
struct PaintDrawArgs;

// Fills the table's entry for the editing shapes.
void RegisterEShapeDrawers(PaintDrawers& table);
// The whole overlay.
void DrawEditShapes(const PaintDrawArgs& a);

// The label of an element: the values of its pairs flagged 2, in order,
// joined by line feeds.
std::u16string EShapeLabelText(const KvtEShapeElm& element);
// The point at half the length of the longest visible run of a polyline
// (lengths in metres of the frame's units); false when nothing shows.
bool EShapeLineLabelAnchor(const _FPOINT* points, int count, const _FRECT& clip, double unitX, double unitY,
                           _FPOINT& anchor);
