// ImageDrawer: raster pictures into the view. Placement (a map
// quadrilateral fitted to the pixel corners, in Web Mercator strips when the
// rows and the view disagree; or a rectangle turned about its device centre)
// hands an image-to-device map to the engine, which draws the visible part.
// What cannot be drawn is skipped. The image is borrowed and never written:
// colour-table effects work on a copy.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "util/HxRecords.h"

class HxAffine;
struct Block180Record;

// The arguments the image drawing hands from placement to its engine.
struct PaintImageArgs {
  const BITMAPINFOHEADER* image = nullptr;
  uint32_t color = 0;
  const Block180Record* block = nullptr;
  int transparency = 0;
  COLORREF transparentColor = 0;
  int alphaMode = 0;
  int alpha = 0;
  int flags = 0;
};

class ImageDrawer {
public:
  explicit ImageDrawer(const PaintDrawContext& ctx) : m_ctx(ctx) {}

  // quad: map corners lower-left, upper-left, upper-right, lower-right.
  void DrawImage(const BITMAPINFOHEADER* image, const _FPOINT quad[4], uint32_t imageColor,
                 const Block180Record* colorBlock, int transparency, COLORREF transparentColor, int alphaMode,
                 int alpha, int flags);
  // rect: centre and size in map units (its own angle is ignored); angle in radians.
  void DrawImageXform(const BITMAPINFOHEADER* image, const HxRotRect& rect, uint32_t imageColor,
                      const Block180Record* colorBlock, int transparency, COLORREF transparentColor, int alphaMode,
                      int alpha, int suspendRotation, double angle, int flags);
  // Draws the visible part of the image through the image-to-device map;
  // 1 when a visible part was found and the colour filter kept the image.
  int DrawImageEngine(const PaintImageArgs& args, const HxAffine& map, int snapUnitMagnification, int resetGdipClip);
  // The magenta frame of flag 0x1000 around a quadrilateral of map corners.
  void DrawImageFrame(const _FPOINT quad[4]);

private:
  const PaintDrawContext& m_ctx;
};
