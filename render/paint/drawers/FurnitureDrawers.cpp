/*
 * Gathers the register functions of twelve drawer families into one table and, for start-up,
 * passes that table's filled entries on as the defaults, so a family added to
 * RegisterFurnitureDrawers reaches both uses.
 */
#include "render/paint/drawers/FurnitureDrawers.h"

#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/DrawingLayerDrawer.h"
#include "render/paint/drawers/EShapeDrawer.h"
#include "render/paint/drawers/GcpDrawer.h"
#include "render/paint/drawers/GridDrawer.h"
#include "render/paint/drawers/HeightMeshDrawer.h"
#include "render/paint/drawers/KmlLinkDrawer.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "render/paint/drawers/PictureDrawer.h"
#include "render/paint/drawers/QShapeDrawer.h"
#include "render/paint/drawers/ScaleBarDrawer.h"
#include "render/paint/drawers/WebTileDrawer.h"
#include "render/paint/drawers/WmsDrawer.h"

void RegisterFurnitureDrawers(PaintDrawers& table) {
  RegisterMarkDrawers(table);
  RegisterGcpDrawers(table);
  RegisterGridDrawers(table);
  RegisterScaleBarDrawers(table);
  RegisterDrawingLayerDrawers(table);
  RegisterPictureDrawers(table);
  RegisterQShapeDrawers(table);
  RegisterWebTileDrawers(table);
  RegisterKmlLinkDrawers(table);
  RegisterEShapeDrawers(table);
  RegisterHeightMeshDrawers(table);
  RegisterWmsDrawers(table);
}

void RegisterFurnitureDefaults() {
  PaintDrawers table;
  RegisterFurnitureDrawers(table);
  // Operations for which the local table has no drawer are skipped; otherwise their default would
  // be set from an empty entry. The table itself is scratch and ends with the function.
  for (size_t i = 0; i < kPaintOpCount; ++i) {
    const auto op = static_cast<PaintOp>(i);
    if (table.Has(op)) PaintDrawers::RegisterDefault(op, table.Entry(op));
  }
}
