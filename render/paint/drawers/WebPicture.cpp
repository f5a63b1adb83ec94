/*
 * Finds the device rectangle a picture covers, resamples the picture into it through a warp grid
 * and hands the result to the painter as one image. For a source pixel the grid goes from device
 * to world, then to longitude/latitude, then through the place's pixelOf; the outline goes the
 * opposite way, into device space, and only bounds the work. Pixels of the rectangle that have no
 * source are masked and filled with a colour the draw then leaves out. The packed DIB overload
 * wraps its picture in a KvtImage and ends in the other one.
 */
#include "render/paint/drawers/WebPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "coord/CoordInfo.h"
#include "coord/WebCrs.h"
#include "image/DibPixels.h"
#include "image/KvtImage.h"
#include "image/WarpGrid.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintView.h"

namespace {

// The largest warped picture drawn at once (pixels).
constexpr int64_t kMaxWarpPixels = int64_t(1) << 26;
// Key colours tried for the pixels a picture leaves uncovered in its box.
constexpr COLORREF kKeys[] = {RGB(1, 254, 3), RGB(254, 3, 1), RGB(3, 1, 254), RGB(17, 251, 19), RGB(251, 19, 17)};

// A null or degree world already holds longitude/latitude, so the point passes through unchanged;
// false comes only from a failed conversion.
bool WorldToGeo(const CoordInfo* world, const _FPOINT& w, _FPOINT& geo) {
  if (!world || world->IsDeg()) {
    geo = w;
    return true;
  }
  return world->ToLonLat(w, geo) != 0;
}

bool GeoToWorld(const CoordInfo* world, const _FPOINT& geo, _FPOINT& w) {
  if (!world || world->IsDeg()) {
    w = geo;
    return true;
  }
  int zone = 0;
  return world->FromLonLat(geo, zone, w) != 0;
}

// Screens out NaN and infinity even where a conversion reported success: a single infinite point
// would stretch the bounding box to the clip's edge.
bool Finite(const _FPOINT& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// True when some pixel the mask leaves in has the colour (24-bit picture).
bool ColourUsed(const KvtImage& image, const std::vector<unsigned char>& outside, COLORREF c) {
  const BITMAPINFOHEADER* h = KvtImage::GetDib(&image);
  const BYTE* bits = KvtImage::GetBits(&image);
  const int w = h->biWidth, height = h->biHeight;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = DibTopDownRow(bits, h, y);
    for (int x = 0; x < w; ++x) {
      const BYTE* q = row + 3 * x;
      // The bytes of a 24-bit DIB pixel run blue, green, red, so red is compared with q[2].
      if (!outside[static_cast<size_t>(y) * w + x] && q[2] == GetRValue(c) && q[1] == GetGValue(c) &&
          q[0] == GetBValue(c))
        return true;
    }
  }
  return false;
}

// Recolours masked pixels only and, like ColourUsed, relies on three bytes a pixel.
void Paint(KvtImage& image, const std::vector<unsigned char>& outside, COLORREF c) {
  const BITMAPINFOHEADER* h = KvtImage::GetDib(&image);
  BYTE* bits = KvtImage::GetBits(&image);
  for (int y = 0; y < h->biHeight; ++y) {
    BYTE* row = DibTopDownRow(bits, h, y);
    for (int x = 0; x < h->biWidth; ++x)
      if (outside[static_cast<size_t>(y) * h->biWidth + x]) {
        row[3 * x] = GetBValue(c), row[3 * x + 1] = GetGValue(c), row[3 * x + 2] = GetRValue(c);
      }
  }
}

}  // namespace

std::vector<_FPOINT> WebBoxOutline(const _FRECT& box, int perSide,
                                   const std::function<bool(const _FPOINT& p, _FPOINT& geo)>& toGeo) {
  std::vector<_FPOINT> out;
  perSide = std::max(1, perSide);
  const _FPOINT c[4] = {{box.x1, box.y1}, {box.x1, box.y2}, {box.x2, box.y2}, {box.x2, box.y1}};
  for (int side = 0; side < 4; ++side)
    for (int k = 0; k < perSide; ++k) {
      // t stays below 1 because the end corner is the first point of the next side: perSide 4
      // gives t = 0, 0.25, 0.5 and 0.75, and at most 16 points for the box.
      const double t = double(k) / perSide;
      const _FPOINT& a = c[side];
      const _FPOINT& b = c[(side + 1) % 4];
      _FPOINT geo;
      if (toGeo(_FPOINT(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t), geo) && Finite(geo)) out.push_back(geo);
    }
  return out;
}

WebPicturePlace WebBoxPlace(const WebCrs& crs, const _FRECT& box, double width, double height, int perSide) {
  WebPicturePlace place;
  place.outline = WebBoxOutline(box, perSide, [&](const _FPOINT& q, _FPOINT& geo) { return crs.ToLonLat(q, geo); });
  // The function outlives this call, so it holds its own copies of crs and box; the outline's
  // lambda may use references because it is finished with at once.
  place.pixelOf = [crs, box, width, height](const _FPOINT& geo, _FPOINT& px) {
    _FPOINT q;
    if (!crs.FromLonLat(geo, q)) return false;
    px.x = (q.x - box.x1) / (box.x2 - box.x1) * width;
    // Rows count down from the box's upper edge: with y1 = 0, y2 = 100 and height 256, a q.y of 75
    // gives pixel row 64.
    px.y = (box.y2 - q.y) / (box.y2 - box.y1) * height;
    return true;
  };
  return place;
}

bool WebPictureDeviceRect(KvtPaint& p, const CoordInfo* world, const std::vector<_FPOINT>& outline, RECT& out) {
  const MapViewTransform& t = p.View().Transform();
  double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
  for (const _FPOINT& geo : outline) {
    _FPOINT w, d;
    if (!GeoToWorld(world, geo, w) || !Finite(w)) continue;
    t.WorldToDevice(w, &d.x, &d.y, nullptr);
    if (!Finite(d)) continue;
    x1 = std::min(x1, d.x), y1 = std::min(y1, d.y), x2 = std::max(x2, d.x), y2 = std::max(y2, d.y);
  }
  // If no outline point was usable, the bounds still hold their infinite start values and fail
  // here.
  if (!(x2 > x1) || !(y2 > y1)) return false;
  const _FRECT& clip = p.View().DeviceClip();
  x1 = std::max(x1, clip.x1), y1 = std::max(y1, clip.y1);
  x2 = std::min(x2, clip.x2), y2 = std::min(y2, clip.y2);
  if (!(x2 > x1) || !(y2 > y1)) return false;
  // Pixel i is in when its centre i + 0.5 is: i from ceil(x1 - 0.5) to below ceil(x2 - 0.5).
  out.left = static_cast<LONG>(std::ceil(x1 - 0.5));
  out.top = static_cast<LONG>(std::ceil(y1 - 0.5));
  // For example, x1 = 10.2 and x2 = 12.6 give 10 and 13, so pixels 10, 11 and 12 are in. With x2 =
  // 12.5 the result is 12: a centre exactly on the far edge is out, so two boxes sharing an edge
  // do not both take it.
  out.right = static_cast<LONG>(std::ceil(x2 - 0.5));
  out.bottom = static_cast<LONG>(std::ceil(y2 - 0.5));
  return out.right > out.left && out.bottom > out.top;
}

int DrawWebPicture(KvtPaint& p, const CoordInfo* world, const KvtImage& picture, const WebPicturePlace& place,
                   const WebPictureStyle& style, std::u16string* reason) {
  auto refuse = [&](const char16_t* why) {
    if (reason) *reason = why;
    return -1;
  };
  const int W = picture.GetWidth(), H = KvtImage::GetHeight(&picture);
  if (W <= 0 || H <= 0 || !place.pixelOf) return refuse(u"the picture is empty");
  RECT r;
  if (!WebPictureDeviceRect(p, world, place.outline, r)) return 0;
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The product is taken in 64 bits; the limit equals 8192 x 8192 and also keeps the int product w
  // * h further down from overflowing.
  if (int64_t(w) * h > kMaxWarpPixels) return refuse(u"the picture would be too large to place");
  const MapViewTransform& t = p.View().Transform();
  WarpGrid grid;
  // Grid coordinates start at the rectangle's corner, hence the added r.left and r.top. False
  // tells the grid that this point has no source pixel.
  const auto exact = [&](double x, double y, double& sx, double& sy) {
    _FPOINT w2, geo, px;
    t.DeviceToWorld(_FPOINT(r.left + x, r.top + y), &w2.x, &w2.y, nullptr);
    if (!Finite(w2) || !WorldToGeo(world, w2, geo) || !place.pixelOf(geo, px) || !Finite(px)) return false;
    sx = px.x, sy = px.y;
    return true;
  };
  if (!grid.Build(w, h, exact)) return refuse(u"the picture cannot be placed");
  std::vector<unsigned char> outside;
  int missed = 0;
  // With transparency asked for, uncovered pixels take the caller's transparent colour and drop
  // out with it. Otherwise the first key colour is only a first try, checked below once the
  // covered pixels are known.
  const COLORREF firstFill = style.transparency ? (style.transparentColor & 0xFFFFFF) : kKeys[0];
  std::unique_ptr<KvtImage> placed = WarpImageByGrid(picture, grid, firstFill, missed, &outside);
  if (!placed) return refuse(u"no memory is left for the picture");
  // The rectangle bounds the outline, so it can overlap the clip while the picture itself does
  // not; that counts as not in view, not as a failure.
  if (missed == w * h) return 0;
  WebPictureStyle s = style;
  if (missed > 0 && !style.transparency) {
    // The pixels the picture leaves uncovered in its box show what is beneath.
    COLORREF key = kKeys[0];
    for (COLORREF candidate : kKeys)
      if (!ColourUsed(*placed, outside, key = candidate)) break;
    // The warp already filled the masked pixels with firstFill, so they are repainted only when a
    // later candidate was chosen.
    if (key != firstFill) Paint(*placed, outside, key);
    s.transparency = 1;
    s.transparentColor = key;
  }
  _FPOINT quad[4];
  // Corners run lower left, upper left, upper right, lower right, and go to map coordinates
  // because DrawImage is given its place as a map quad.
  const _FPOINT device[4] = {{double(r.left), double(r.bottom)},
                             {double(r.left), double(r.top)},
                             {double(r.right), double(r.top)},
                             {double(r.right), double(r.bottom)}};
  for (int i = 0; i < 4; ++i) p.ViewToMap(device[i], quad[i]);
  if (s.throughGdi) p.PushGraphics();
  p.DrawImage(KvtImage::GetDib(placed.get()), quad, 0xFFFFFF, nullptr, s.transparency, s.transparentColor,
              s.alphaMode, s.alpha, s.flags);
  // Has to match the PushGraphics above, so no return may come between the two.
  if (s.throughGdi) p.PopGraphics();
  return 1;
}

int DrawWebPicture(KvtPaint& p, const CoordInfo* world, const BITMAPINFOHEADER* picture,
                   const WebPicturePlace& place, const WebPictureStyle& style, std::u16string* reason) {
  const size_t bytes = GetPackedDibSize(picture);
  if (!picture || bytes == 0) {
    if (reason) *reason = u"the picture is empty";
    return -1;
  }
  // The draw only reads the picture: a DIB the image takes as it is (no
  // palette count to fill in) is lent to it for the draw, and only one that
  // taking would change is copied first (the caller's DIB may be shared).
  if (picture->biBitCount > 8 || picture->biClrUsed != 0) {
    struct Lent {
      KvtImage image;
      // Detaching before the image member is destroyed keeps the image from releasing a DIB that
      // belongs to the caller.
      ~Lent() { KvtImage::DetachDib(&image); }
    } lent;
    KvtImage::SetDib(&lent.image, const_cast<BITMAPINFOHEADER*>(picture));
    return DrawWebPicture(p, world, lent.image, place, style, reason);
  }
  BITMAPINFOHEADER* copy = DuplicatePackedDib(picture);
  if (!copy) {
    if (reason) *reason = u"no memory is left for the picture";
    return -1;
  }
  KvtImage image;
  // The image holds the copy from here on; what SetDib hands back is the DIB it held before, which
  // is freed.
  std::free(KvtImage::SetDib(&image, copy));
  return DrawWebPicture(p, world, image, place, style, reason);
}
