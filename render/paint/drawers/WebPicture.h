// Web map pictures (WMS answers, WMTS and z/x/y tiles) drawn where their
// pixels lie: each device pixel the picture covers takes the picture's pixel
// at its exact place, found through longitude/latitude from the view's
// device space into the picture's own system (warped on a grid fine enough
// that no pixel is more than a quarter pixel off), so a Web Mercator or
// projected picture lands right in a degree view and the other way round.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class CoordInfo;
class KvtImage;
class KvtPaint;
class WebCrs;

// Where a picture lies: its edge as longitude/latitude points (sampled
// finely enough that the view's bounding box of them is the picture's), and
// where a longitude/latitude falls in its pixels (edges, x right, y down).
struct WebPicturePlace {
  std::vector<_FPOINT> outline;
  std::function<bool(const _FPOINT& geo, _FPOINT& pixel)> pixelOf;
};

// The outline of a box of a system as `perSide` points a side, through toGeo;
// points toGeo refuses are left out.
std::vector<_FPOINT> WebBoxOutline(const _FRECT& box, int perSide,
                                   const std::function<bool(const _FPOINT& p, _FPOINT& geo)>& toGeo);

// The place of a picture of width x height pixels that covers a box of a
// web client's system edge to edge (a WMS answer), its outline perSide
// points a side.
WebPicturePlace WebBoxPlace(const WebCrs& crs, const _FRECT& box, double width, double height, int perSide);

struct WebPictureStyle {
  int transparency = 0;
  COLORREF transparentColor = 0xFFFFFF;
  int alphaMode = 0;
  int alpha = 0;
  int flags = 0;            // DrawImage's flags
  bool throughGdi = false;  // detach the drawing object while drawing
};

// Draws the picture through the painter's present transform, whose world
// coordinates are in `world`'s frame (null: longitude/latitude). 1 drawn, 0
// nothing of it in the view, -1 it could not be drawn (reason set).
int DrawWebPicture(KvtPaint& p, const CoordInfo* world, const KvtImage& picture, const WebPicturePlace& place,
                   const WebPictureStyle& style, std::u16string* reason = nullptr);
int DrawWebPicture(KvtPaint& p, const CoordInfo* world, const BITMAPINFOHEADER* picture,
                   const WebPicturePlace& place, const WebPictureStyle& style, std::u16string* reason = nullptr);

// The device pixels (x1, y1 inclusive, x2, y2 exclusive) whose centres lie in
// the view's box of the outline, within the clip; false when none.
bool WebPictureDeviceRect(KvtPaint& p, const CoordInfo* world, const std::vector<_FPOINT>& outline, RECT& out);
