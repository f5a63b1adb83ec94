/*
 * Fills 8-bit colour tables with fixed palettes and lets operations written for 24-bit pixels run
 * on palette images. The palette setters overwrite the descriptor's own table and update nColors
 * with it. RasterOnTrueColour carries the picture through a temporary 24-bit image, which it frees
 * whether or not a later step fails; it expects both descriptors to have headers.
 */
#include "image/RasterPalette.h"

#include "image/RasterCopy.h"
#include "image/RasterQuantize.h"

const BYTE kSystemColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

static RGBQUAD System(int i) {
  return RGBQUAD{kSystemColours[i][2], kSystemColours[i][1], kSystemColours[i][0], 0};
}

int RasterSetPalette16(RASTERDESC* d) {
  if (!d || !d->lpPalette || RasterBits(d) != 8) return 0;
  for (int i = 0; i < 8; ++i) d->lpPalette[i] = System(i);
  // Skips static colours 8 to 11, so entries 8 to 15 hold colours 12 to 19.
  for (int i = 8; i < 16; ++i) d->lpPalette[i] = System(i + 4);
  d->nColors = 16;
  RasterSyncSectionColors(d);
  return 16;
}

int RasterSetPalette256(RASTERDESC* d) {
  if (!d || !d->lpPalette || RasterBits(d) != 8) return 0;
  // Falling levels put white at index 10 and black at 225, the order CubeIndex counts on: levels
  // 5, 5, 5 give 225 - 215 = 10.
  static const BYTE kLevels[6] = {255, 204, 153, 102, 51, 0};
  int k = 0;
  for (int i = 0; i < 10; ++i) d->lpPalette[k++] = System(i);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) d->lpPalette[k++] = RGBQUAD{kLevels[b], kLevels[g], kLevels[r], 0};
  for (int i = 0; i < 20; ++i) {
    // The greys run from 16 to 16 + 12 * 19 = 244; black and white are already in the table.
    const BYTE v = static_cast<BYTE>(16 + 12 * i);
    d->lpPalette[k++] = RGBQUAD{v, v, v, 0};
  }
  for (int i = 10; i < 20; ++i) d->lpPalette[k++] = System(i);
  d->nColors = 256;
  RasterSyncSectionColors(d);
  return 256;
}

int RasterOnTrueColour(RasterTrueColourOp op, RASTERDESC* src, RASTERDESC* dst, void* context) {
  RASTERDESC work;
  if (RasterCreateImage(&work, src->lpHeader->biWidth, src->lpHeader->biHeight, 24) != RASTER_OK)
    return RASTER_ENOMEM;
  // Works on a copy, so the caller's region stays as set. The whole picture is expanded because
  // pixels outside the region must reach the destination too.
  RASTERDESC whole = *src;
  RasterSetRegion(&whole, 0, 0, src->lpHeader->biWidth - 1, src->lpHeader->biHeight - 1);
  int rc = RasterPaletteTo24(&whole, &work);
  if (rc == RASTER_OK) {
    RasterSetRegion(&work, src->nLeft, src->nTop, src->nRight, src->nBottom);
    // Source and destination are the same image here, so the operation must be able to work in
    // place.
    rc = op(&work, &work, context);
  }
  if (rc == RASTER_OK) {
    RasterSetRegion(&work, 0, 0, work.lpHeader->biWidth - 1, work.lpHeader->biHeight - 1);
    RASTERDESC target = *dst;
    RasterSetRegion(&target, 0, 0, dst->lpHeader->biWidth - 1, dst->lpHeader->biHeight - 1);
    rc = RasterQuantize256(256, &work, &target);
    // The quantizer was given a copy of the descriptor, so its colour count and flags have to be
    // carried back by hand.
    dst->nColors = target.nColors;
    dst->nFlags = target.nFlags;
  }
  RasterFreeImage(&work);
  return rc;
}
