// MetafileDrawer: a metafile picture over a rectangle of the map, placed in
// the unrotated view and turned about its device centre; played through
// GDI+ when a GDI+ metafile can be made, else by the metafile player onto
// the device context.
#pragma once

#include "render/paint/drawers/PaintDrawContext.h"
#include "util/HxRecords.h"

class WinEnhMetaFile;

class MetafileDrawer {
public:
  explicit MetafileDrawer(const PaintDrawContext& ctx) : m_ctx(ctx) {}

  // Flags: 1 GDI+ may be used, 2 clear the background first, 4 GDI+ even with image drawing off.
  void DrawMetafile(WinEnhMetaFile* metafile, const HxRotRect& rect, int suspendRotation, double angle, int flags);

private:
  const PaintDrawContext& m_ctx;
};
