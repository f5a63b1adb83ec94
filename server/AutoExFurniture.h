// The index map fitted into a box, the map rectangle the fitted picture
// covers, and the scale-bar picture of a scale.
#pragma once

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class KvtImage;

struct IndexMapFit {
  double f = 0;   // the picture's factor
  int dw = 0, dh = 0;  // its drawn size
  int x = 0, y = 0;    // where it is drawn, centred
};

IndexMapFit FitIndexMap(int imageWidth, int imageHeight, int width, int height);
// The image's map rectangle widened about its centre to the whole box.
_FRECT IndexMapRect(const _FRECT& imageRect, int width, int height, const IndexMapFit& fit);
// A width x height scale bar for the scale on the background (null when it
// cannot be made): a light halo behind a dark bar.
KvtImage* MakeScaleBarPicture(double scale, int width, int height, COLORREF background);
