// Images shown magnified: the visible part of a packed DIB cut out and
// enlarged by a whole factor before the warped drawing, so that the drawing
// stays sharp and never stretches more pixels than the view shows; the
// corners of the cut-out interpolated from the image's own four corners.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/win/WinTypes.h"
#include "render/paint/drawers/ImageDrawer.h"
#include "util/HxRecords.h"

class KvtPaint;
class WebMercatorXform;
struct Block180Record;

struct DibFree {
  void operator()(BITMAPINFOHEADER* dib) const { std::free(dib); }
};
using OwnedDib = std::unique_ptr<BITMAPINFOHEADER, DibFree>;

// The whole factor an image magnified r times is enlarged by: r floored,
// at most 256; 0 when r is not above 2 (the image is drawn whole).
int ImageEnlargeFactor(double r);

// The pixel rectangle (left, top, right, bottom, inclusive, rows from the
// top) of `visible` (image pixel positions) widened to whole pixels and
// kept inside the image: floor and ceil rounded half away from zero.
RECT ImageCropRect(const _FRECT& visible, int width, int height);

// The rectangle's pixels of an 8-, 16-, 24- or 32-bit packed DIB enlarged f
// times into a new packed DIB of the same depth and colour table; null for
// other depths, an empty rectangle or an output above 256 MiB.
OwnedDib CropEnlargeDib(const BITMAPINFOHEADER* dib, const RECT& crop, int f);

// The map corners (lower left, upper left, upper right, lower right) of a
// crop of a width x height image whose corners are `quad`: bilinear at the
// crop's fractional bounds; with the view's Web Mercator transform given,
// interpolated in Web Mercator (the corners being degrees).
void CropCorners(const _FPOINT quad[4], int width, int height, const RECT& crop, const WebMercatorXform* mercator,
                 _FPOINT out[4]);

// Draws the image magnified r times on its map corners with the drawing
// settings of `draw` (its image field is not used): cut down to the
// visible part and enlarged by the whole factor when r is above 2 (the
// enlarged copy freed after drawing), else, or when the copy cannot be
// made, drawn whole. 1 when the enlarged copy was drawn, 0 drawn whole.
int DrawImageEnlarged(KvtPaint& painter, const BITMAPINFOHEADER* dib, const _FPOINT quad[4], const _FRECT& visible,
                      double r, int enlarge, const PaintImageArgs& draw);

// The mask record the image drawing takes from a setting's two mask bytes
// and its eight colours (32 bytes, Windows colour values).
Block180Record ImageMaskRecord(BYTE bitMask, BYTE bitMaskC, const void* colours);
