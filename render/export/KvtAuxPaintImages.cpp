// Raster images on the export device: an image placed by a map rectangle
// goes out by its four device corners, cut to the pixels the device clip
// shows when it is not turned, with the palette of a bit-plane image
// recoloured on a copy (the caller's DIB is never written); and the current
// layer's background image (codes 511 and 512).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

#include "coord/CoordInfo.h"
#include "doc/Block180Record.h"
#include "draw/FeatureSource.h"
#include "image/KvtImage.h"
#include "platform/gdi/GdiTypes.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintSession.h"
#include "render/paint/drawers/ImageEnlarge.h"

namespace {

// Rows and palette of a packed DIB.
size_t PaletteEntries(const BITMAPINFOHEADER& h) {
  // An image of more than 8 bits a pixel counts as having no palette. A biClrUsed of 0 stands for
  // the full table, so a 4-bit image then has 16 entries.
  if (h.biBitCount > 8) return 0;
  return h.biClrUsed ? h.biClrUsed : (size_t{1} << h.biBitCount);
}

size_t DibBytes(const BITMAPINFOHEADER& h) {
  // A DIB row is padded to whole 32-bit words. A width of 10 at 24 bits is 240 bits, which makes 8
  // words or 32 bytes.
  const size_t row = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  // The height is negative in a top-down DIB, so its absolute value gives the row count. Header,
  // palette and rows are taken as one continuous block.
  return h.biSize + PaletteEntries(h) * 4 + row * static_cast<size_t>(std::abs(static_cast<long>(h.biHeight)));
}

struct FreeDib {
  // The blocks come from malloc, so they must go back through free and not through delete.
  void operator()(BITMAPINFOHEADER* d) const { std::free(d); }
};
using DibCopy = std::unique_ptr<BITMAPINFOHEADER, FreeDib>;

// The result is empty when malloc fails. Callers test it before they use it.
DibCopy CopyDib(const BITMAPINFOHEADER& dib) {
  const size_t n = DibBytes(dib);
  auto* copy = static_cast<BITMAPINFOHEADER*>(std::malloc(n));
  if (copy) std::memcpy(copy, &dib, n);
  return DibCopy(copy);
}

// The affine map of pixel points to device points, from three images.
struct PixelMap {
  _FPOINT o, ex, ey;  // the device point of pixel (0, 0) and of one pixel along x and y
  // Solves the 2 x 2 system of ex and ey by Cramer's rule. It fails when the two axes are parallel
  // or of zero length, and the negated comparison also turns away a determinant that is NaN.
  bool Inverse(const _FPOINT& d, _FPOINT& px) const {
    const double det = ex.x * ey.y - ex.y * ey.x;
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
    const double dx = d.x - o.x, dy = d.y - o.y;
    px = _FPOINT((dx * ey.y - dy * ey.x) / det, (ex.x * dy - ex.y * dx) / det, 0);
    return true;
  }
};

}  // namespace

// Changes the palette in place, so a caller that doesn't own the DIB must pass a copy. It returns
// 1 when the palette was worked on, and 0 when there is no explicit palette or both masks are
// empty.
int KvtAuxApplyBitPlanes(BITMAPINFOHEADER& dib, const Block180Record& planes) {
  const size_t used = PaletteEntries(dib);
  if (dib.biBitCount > 8 || dib.biClrUsed == 0 || used > 256 || (!planes.BitMask && !planes.BitMaskC)) return 0;
  // The palette starts biSize bytes into the block, so longer header versions work too.
  auto* palette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(&dib) + dib.biSize);
  if (planes.BitMask) {
    // An index with masked bits takes the colour of the index without them: with BitMask 4, entry
    // 6 takes the colour of entry 2. The entry read has no masked bit and so is never rewritten
    // here, which makes the order of the loop harmless.
    for (size_t i = 0; i < used; ++i)
      if (i & planes.BitMask) palette[i] = palette[i & ~static_cast<size_t>(planes.BitMask)];
  }
  // This runs after the mask step, so a plane's own colour wins over a colour copied there.
  for (int j = 0; j < 8; ++j) {
    if (!(planes.BitMaskC & (1 << j))) continue;
    const COLORREF c = static_cast<COLORREF>(planes.Colors[j]);
    // Plane j owns the indexes whose highest set bit is j: plane 2 covers 4 to 7, cut at the
    // palette's end. The ranges don't overlap, and index 0 belongs to no plane.
    for (size_t i = size_t{1} << j; i < (size_t{2} << j) && i < used; ++i) {
      palette[i].rgbRed = GetRValue(c), palette[i].rgbGreen = GetGValue(c), palette[i].rgbBlue = GetBValue(c);
    }
  }
  return 1;
}

// Gets the affine map by sending pixels (0,0), (1,0) and (0,1) to the device and taking
// differences. Pixel (0,0) is the top left of P; v is subtracted because pixel rows run down while
// map y runs up. P.angle plays no part here, the caller passes its turn in a.
int KvtAuxPaint::PixelTransform(const HxRotRect& P, int rotFlag, double a, double sx, double sy, _FPOINT& o,
                                _FPOINT& ex, _FPOINT& ey) const {
  // The turn is in radians, so the view's degrees are converted first. Without rotFlag only -a
  // counts.
  const double phi = rotFlag ? (m_lookup ? m_lookup->View().RotView().angle : 0.0) + m_view.RotationDeg() * std::numbers::pi / 180 - a
                             : -a;
  _FPOINT c;
  MapToDevice(_FPOINT(P.cx, P.cy, 0), c);
  // The turn is made in device space, about the device point of P's centre, after MapToDevice has
  // applied the view.
  const double cs = std::cos(phi), sn = std::sin(phi);
  auto toDevice = [&](double u, double v) {
    _FPOINT d;
    MapToDevice(_FPOINT(P.cx - P.width / 2 + u * sx, P.cy + P.height / 2 - v * sy, 0), d);
    const double x = d.x - c.x, y = d.y - c.y;
    return _FPOINT(c.x + x * cs - y * sn, c.y + x * sn + y * cs, 0);
  };
  o = toDevice(0, 0);
  const _FPOINT px = toDevice(1, 0), py = toDevice(0, 1);
  ex = _FPOINT(px.x - o.x, px.y - o.y, 0);
  ey = _FPOINT(py.x - o.x, py.y - o.y, 0);
  return std::isfinite(o.x) && std::isfinite(o.y);
}

// Maps the four corners of the device clip back to pixels and cuts their bounding box to R. With a
// turned view the box can hold pixels that lie outside the clip, but it leaves out none that are
// inside.
int KvtAuxPaint::GetVisiblePixels(const HxRotRect& P, int rotFlag, double a, const _FRECT& R, _FRECT& out,
                                  double* perPixel) const {
  // R.x2 and R.y2 divide P's size below, so they must be above zero. They act as the pixel counts
  // across P: a width of 200 with R.x2 at 1000 gives 0.2 map units a pixel.
  if (!(R.x2 > 0) || !(R.y2 > 0)) return 0;
  PixelMap m;
  if (!PixelTransform(P, rotFlag, a, P.width / R.x2, P.height / R.y2, m.o, m.ex, m.ey)) return 0;
  _FPOINT corners[4];
  m_rcDevClip.GetCorners(corners);
  _FRECT box;
  for (int i = 0; i < 4; ++i) {
    _FPOINT px;
    if (!m.Inverse(corners[i], px)) return 0;
    // The first corner seeds the box, so that no made-up start value can widen it.
    if (i == 0) box = _FRECT(px.x, px.y, px.x, px.y);
    box.x1 = std::min(box.x1, px.x), box.y1 = std::min(box.y1, px.y);
    box.x2 = std::max(box.x2, px.x), box.y2 = std::max(box.y2, px.y);
  }
  out = _FRECT(std::max(box.x1, R.x1), std::max(box.y1, R.y1), std::min(box.x2, R.x2), std::min(box.y2, R.y2));
  if (perPixel) {
    const double dx = m.ex.x * (R.x2 - R.x1) + m.ey.x * (R.y2 - R.y1);
    const double dy = m.ex.y * (R.x2 - R.x1) + m.ey.y * (R.y2 - R.y1);
    *perPixel = std::fabs(R.x2 - R.x1) > 0 ? std::hypot(dx, dy) / std::fabs(R.x2 - R.x1) : 0.0;
  }
  // A clip that only touches the image's edge leaves an empty rectangle and counts as not visible.
  return out.x1 < out.x2 && out.y1 < out.y2 ? 1 : 0;
}

void KvtAuxPaint::RotRectToDevice(const HxRotRect& r, _FPOINT out[4]) const {
  _FPOINT c[4];
  r.GetCorners(c);
  for (int i = 0; i < 4; ++i) MapToDevice(_FPOINT(c[i].x, c[i].y, 0), out[i]);
}

void KvtAuxPaint::DrawImage(const BITMAPINFOHEADER* dib, const HxRotRect& P, const Block180Record* planes, int rotFlag,
                            double a, const std::u16string& title, const std::u16string& path) {
  if (IsCancelled() || !m_pDev || !m_pDev->CanOutImage() || !dib || dib->biSize < sizeof(BITMAPINFOHEADER)) return;
  const int W = dib->biWidth, H = std::abs(static_cast<int>(dib->biHeight));
  if (W <= 0 || H <= 0 || !(P.width > 0) || !(P.height > 0)) return;
  _FRECT visible;
  if (!GetVisiblePixels(P, rotFlag, a, _FRECT(0, 0, W, H), visible, nullptr)) return;
  // The bounds become inclusive pixel indexes. For a fully visible image visible.x2 equals W,
  // which is one past the last column, hence the limit of W - 1: a width of 100 gives 0 to 99.
  const int x0 = static_cast<int>(std::floor(visible.x1)), x1 = std::min(static_cast<int>(std::floor(visible.x2)), W - 1);
  const int y0 = static_cast<int>(std::floor(visible.y1)), y1 = std::min(static_cast<int>(std::floor(visible.y2)), H - 1);
  if (!(x0 < x1) || !(y0 < y1)) return;
  // The palette is recoloured on a copy: the caller's DIB stays as it is.
  DibCopy recoloured;
  // These are the conditions KvtAuxApplyBitPlanes tests itself. Testing them first spares the copy
  // when no colour would change.
  if (planes && dib->biBitCount <= 8 && dib->biClrUsed > 0 && dib->biClrUsed <= 256 &&
      (planes->BitMask || planes->BitMaskC)) {
    recoloured = CopyDib(*dib);
    if (!recoloured) return;
    KvtAuxApplyBitPlanes(*recoloured, *planes);
  }
  const BITMAPINFOHEADER* src = recoloured ? recoloured.get() : dib;
  _FPOINT corners[4];
  // A turned image goes out whole, since the cut below works on pixel rows and columns parallel to
  // P's sides. The recoloured copy stays owned here until OutImage has returned.
  if (P.angle != 0) {
    HxRotRect whole = P;
    whole.angle = -P.angle - a;
    RotRectToDevice(whole, corners);
    m_pDev->OutImage(src, corners, title, path);
    return;
  }
  // The visible part: a copy cut to the inclusive pixel rectangle, placed by its share of P.
  DibCopy cropSource = recoloured ? std::move(recoloured) : CopyDib(*dib);
  if (!cropSource) return;
  KvtImage whole;
  // The image takes over the block, which is why the caller's DIB had to be copied first. What
  // SetDib hands back is freed here. From this line on src must not be used, as its block may now
  // belong to the image.
  std::free(KvtImage::SetDib(&whole, cropSource.release()));
  std::unique_ptr<KvtImage> part(whole.Crop(x0, y0, x1, y1));
  if (!part || !KvtImage::GetDib(part.get())) return;
  // Shares of the full image, with 1 added because x1 and y1 are inclusive. For W = 100 and
  // columns 20 to 59, fl is 0.2 and fr is 0.6: the centre moves left by 0.1 of the width and the
  // width shrinks to 0.4.
  const double fl = double(x0) / W, fr = (x1 + 1.0) / W, ft = double(y0) / H, fb = (y1 + 1.0) / H;
  HxRotRect q = P;
  q.cx += ((fl + fr) / 2 - 0.5) * P.width;
  // Subtracted because rows count down from the top. If just the upper half shows, the middle of
  // the shares is 0.25 and the centre moves up by a quarter of the height.
  q.cy -= ((ft + fb) / 2 - 0.5) * P.height;
  q.width *= fr - fl;
  q.height *= fb - ft;
  q.angle = -a;
  RotRectToDevice(q, corners);
  m_pDev->OutImage(KvtImage::GetDib(part.get()), corners, title, path);
}

std::u16string KvtAuxJpegPath(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"/\\");
  const size_t dot = path.find_last_of(u'.');
  // A dot counts as the start of an extension only after the last slash: "a/scan.tif" becomes
  // "a/scan.jpg", while "maps.v2/scan" becomes "maps.v2/scan.jpg".
  const std::u16string stem = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)
                                  ? path.substr(0, dot)
                                  : path;
  return stem + u".jpg";
}

void KvtAuxPaint::DrawLayerImage(const BYTE* group, int code) {
  KvtLayer* layer = m_lookup ? m_lookup->GetLayer() : nullptr;
  if (IsCancelled() || !m_pDev || !m_pDev->CanOutImage() || !group || !group[1] || !layer) return;
  BYTE display = 0, level = 0;
  m_lookup->GetLayerImageDisp(layer, &display, &level);
  // Code 511 draws an image of level 0 and code 512 one of any other level, so a layer's image
  // goes out under just one of the two codes.
  if (!display || (code == 512 && level == 0) || (code == 511 && level != 0)) return;
  const LayerFeatureSource& source = m_lookup->Session().Source();
  const FeatureSourceImage image = source.BackgroundImage(1);
  const BITMAPINFOHEADER* dib = image.dib;
  const CoordInfo* frame = source.Frame();
  if (!dib || !frame) return;
  const KvtImage* doc = image.document;
  HxRotRect P;
  // The extent comes from the image document when there is one, otherwise from the frame of the
  // layer.
  if (doc ? !doc->GetRotRect(P) : !frame->GetRotRect(P)) return;
  // A turned extent is drawn from an axis-parallel copy, unless the device turns sizes itself.
  std::unique_ptr<KvtImage> upright;
  if (doc && P.angle != 0 && !(m_pDev->GetDeviceKind() == 202 && m_pDev->GetScaleFlag() == 0)) {
    upright.reset(doc->Unrotate());
    // The pixels and P are replaced together, because the copy has its own extent. Without a
    // usable copy the turned original goes to DrawImage, which then places it whole. The copy must
    // live until DrawImage returns, since dib points into it.
    if (upright && KvtImage::GetDib(upright.get()) && upright->GetRotRect(P)) dib = KvtImage::GetDib(upright.get());
  }
  m_pDev->SetCurrentLayer(&source);
  const LayerBkImage& record = source.BackgroundImageRecord();
  const std::u16string path = doc && doc->GetCompress() == 1 ? KvtAuxJpegPath(record.ImagePath) : record.ImagePath;
  const Block180Record planes =
      ImageMaskRecord(record.BitMaskBlock.BitMask, record.BitMaskBlock.Second, record.BitMaskBlock.Data);
  DrawImage(dib, P, &planes, 0, 0.0, doc ? std::u16string(doc->GetTitle()) : std::u16string(), path);
}
