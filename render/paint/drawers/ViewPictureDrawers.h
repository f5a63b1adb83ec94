// ViewPictureDrawers: the picture elements that show another document in
// their rectangle. A project picture (type 101) renders a view of its
// project with a nested painter into a memory bitmap, in one piece or in
// horizontal bands, and stretches the bitmap into place, opaque or with the
// key colour RGB(255, 254, 255) left out. A table picture (types 102, 103)
// draws the records of its table as a grid of cells.
//
// Both follow the view's rotation one of three ways: unrotated views place
// the element axis-parallel (mode 0); a rotated view keeps a picture whose
// rotation is suspended upright (mode -1) or turns it with the map through
// the device context's world transform (mode +1).
#pragma once

#include <cstddef>

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

class CoordInfo;
class KvtPaint;
class KvtPicture;
class KvtMgr;

// The picture's coordinate frame, as a frame of its own (no conversion).
void PictureFrameOf(const KvtPicture& picture, CoordInfo& out);

// Where an element lands on the device: the rotation mode, the device
// rectangle and whether it can be seen at all.
struct PicturePlacement {
  int mode = 0;  // 0 unrotated view, -1 upright, +1 turning with the map
  double angle = 0.0;  // the view's rotation in radians (view block angle plus rotation)
  _FRECT box;  // x1, y1 left-top, x2, y2 right-bottom on the device
  bool visible = false;
  bool turned = false;  // mode +1: the canvas's transform is pushed
};

// The placement of the extent in the painter's view; `suspended`: the
// picture's rotation is suspended; `integral`: an upright box is truncated
// to whole pixels. Mode +1 saves the device context and sets its world
// transform, undone by EndPicturePlacement.
PicturePlacement PlacePicture(KvtPaint& painter, const HxRotRect& extent, bool suspended, bool integral);
void EndPicturePlacement(KvtPaint& painter, const PicturePlacement& placement);

// Rows of a 24-bit band of the width within the band limit (a quarter of the
// free virtual memory, at most 512 MiB); at least 1.
int BandRowsForMemory(int width);
// The band limit in bytes that replaces the memory reading (0 restores it);
// lets the band form be seen on a small view.
void SetPictureBandLimit(size_t bytes);

// How deep project pictures are being drawn on this thread.
int ProjectPictureDepth();

void DrawProjectPicture(KvtPaint& painter, KvtPicture& picture);
void DrawNestedView(KvtPaint& painter, KvtPicture& picture, KvtMgr& project, const HxRotRect& view);
void DrawTablePicture(KvtPaint& painter, KvtPicture& picture);
