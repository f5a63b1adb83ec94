// PictureDrawer: the picture elements of a project (draw codes 901 to 904,
// one picture level each; the print pages draw level 3). The visible
// pictures of the level are collected from the last project index to the
// first, sorted stably by draw order and drawn by their type: images,
// metafiles, palette legends, palette slaves, scale bars and compasses.
#pragma once

#include <vector>

#include "render/paint/PaintDrawers.h"

class CoordInfo;
class KvtPaint;
class KvtPicture;

// The pictures of one level in the order they are drawn (the collection
// and sort of the group drawing, without loading any content).
std::vector<KvtPicture*> CollectPicturesOfLevel(KvtPaint& painter, int level);
// Draws the pictures of the level onto the painter's device.
void DrawPicturesOfKind(KvtPaint& painter, int level);
// Draws one picture by its type, whatever its level.
void DrawPictureElement(KvtPaint& painter, KvtPicture& picture);

// The transparency code handed to the image drawing: the plain flag, or the
// extended code with bits 0xC0 when both are set.
int PictureTransparencyCode(const KvtPicture& picture);
// The flags of the unrotated image drawing: strips (0x100), CMYK (0x200),
// outline after strips when the status is 2 or more (0x1000).
int PictureImageFlags(const KvtPicture& picture, int cmyk);

// The scale of the compass symbol: the picture's paper size (ground size
// over the reference scale, in mm) over the symbol's design extent, the
// smaller of the two axes; 0 when the extent has no width or height.
double CompassFitScale(double width, double height, double refScale, const _FRECT& extent);
// The compass pattern (a vector symbol) as a copy turned by degrees and held
// at its box's centre, and its fit scale for a picture of width x height
// metres at the reference scale; 0 for another symbol kind or no fit.
int CompassSymbolEntry(const struct _PNTPAT& pattern, double rotation, double width, double height, double refScale,
                       struct _PNTPAT& turned, double& k);

// The meridian convergence in radians at a point of a plane-rectangular or
// UTM frame (from the transverse Mercator series); 0 for other frames.
double CompassConvergence(const CoordInfo& frame, const _FPOINT& point);

void RegisterPictureDrawers(PaintDrawers& table);
