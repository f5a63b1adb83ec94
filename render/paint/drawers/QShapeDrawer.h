// QShapeDrawer: the overlay of draw code 8001. The project's quick shapes and
// drawing layers, then the quick-shape sets the request hands the paint
// (shapes a page added, a shared quick-shape file, the object's local
// shapes). One set is drawn element by element in list order: polylines with
// optional arrow heads, rectangles, circles and polygons with pen and fill,
// texts with shadow or halo, point patterns of the render parameters, spots.
#pragma once

#include "platform/gdi/GdiTypes.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/ShapeFeatureDrawer.h"

class KvtQShape;
class RenderParams;

// Kind switches of DrawQShapes: all four unless bit 0x80; then 0x40 lines,
// 0x20 areas, 0x10 points (spots and patterns), 0x08 texts.
enum : int {
  kQShapeKindsGiven = 0x80,
  kQShapeKindLines = 0x40,
  kQShapeKindAreas = 0x20,
  kQShapeKindPoints = 0x10,
  kQShapeKindTexts = 0x08,
};

// Draw code 8001.
void DrawOverlayShapes(const PaintDrawArgs& a);
// One set with the kind switches and render parameters (null: the set's own,
// else the project's of the set's title).
void DrawQShapes(const PaintDrawArgs& a, KvtQShape* set, int kinds, RenderParams* params);

void RegisterQShapeDrawers(PaintDrawers& table);
