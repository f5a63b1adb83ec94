// Where an image goes: DrawImage fits the map quadrilateral to the pixel
// corners (in Web Mercator strips when the rows and the view disagree) and
// DrawImageXform turns a rectangle of its own about its device centre.
#include "render/paint/drawers/ImageDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "coord/CoordInfo.h"
#include "coord/MapViewTransform.h"
#include "coord/WebMercator.h"
#include "draw/GdiCanvas.h"
#include "draw/HxGdiDib.h"
#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "geom/FitParam.h"
#include "geom/HxAffine.h"
#include "image/DibPixels.h"
#include "image/ImageUtil.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/KvtPaintImageDib.h"

namespace {

constexpr double kStripDegrees = 0.2;
constexpr int kMaxStrips = 10;
constexpr COLORREF kFrameColour = 0xFF00FF;
constexpr int kFrameWidth = 3;

// t = 0 gives p and t = 1 gives q; z is not interpolated.
_FPOINT Lerp(const _FPOINT& p, const _FPOINT& q, double t) {
  _FPOINT r;
  r.x = (1 - t) * p.x + t * q.x;
  r.y = (1 - t) * p.y + t * q.y;
  return r;
}

// Rows [top, top + height) counted from the top, full width, as a new packed DIB (C heap).
BITMAPINFOHEADER* CutRows(const BITMAPINFOHEADER* image, int top, int height) {
  // A negative biHeight fails this test as well, so rows are cut from bottom-up images only.
  if (height < 1 || top < 0 || top + height > image->biHeight) return nullptr;
  const size_t table = sizeof(BITMAPINFOHEADER) + 4 * size_t(image->biClrUsed);
  // Rows are padded to whole 4-byte words: 5 pixels of 24 bits are 120 bits and take 16 bytes.
  const size_t stride = ((size_t(image->biWidth) * image->biBitCount + 31) / 32) * 4;
  auto* out = static_cast<BITMAPINFOHEADER*>(std::malloc(table + stride * height));
  if (!out) return nullptr;
  std::memcpy(out, image, table);
  out->biHeight = height;
  out->biSizeImage = static_cast<DWORD>(stride * height);
  // The pixels are expected right after the header and biClrUsed table entries. With 100 rows, a
  // strip of 10 from row 20 begins at stored row 70.
  const BYTE* bits = reinterpret_cast<const BYTE*>(image) + table;
  // Bottom-up: the strip's lowest row is stored row H - top - height.
  std::memcpy(reinterpret_cast<BYTE*>(out) + table, bits + stride * (image->biHeight - top - height), stride * height);
  return out;
}

// The engine needs both directions: the inverse takes the clip rectangle back to image pixels, the
// forward map places the result.
HxAffine AffineOf(const HxMatrix3& forward) {
  HxAffine a;
  a.forward = forward;
  a.inverse = forward;
  a.inverse.Invert();
  return a;
}

// A canvas without a GDI backend (the SVG canvas) takes the image whole:
// its pixels as a picture of the canvas's own laid on the device corners
// (d[1] top left, d[2] top right, d[0] bottom left), the transparent colour
// left out when the image has one, at the image's opacity when it blends.
void PutWholeImage(PaintCanvas& canvas, const BITMAPINFOHEADER* image, const _FPOINT* d, int transparency,
                   COLORREF transparentColor, int alphaMode, int alpha) {
  // CLR_INVALID leaves the colour key out of the conversion, since the transfer below applies it.
  // The result can be the image itself, hence the test before it is freed.
  BITMAPINFOHEADER* wide = DibTo32WithColourKey(image, CLR_INVALID);
  if (!wide) return;
  const int W = wide->biWidth, H = std::abs(wide->biHeight);
  std::unique_ptr<PaintCanvas::Picture> picture;
  if (wide->biBitCount == 32 && W > 0 && H > 0) picture = PaintCanvas::Picture::MakeExact(canvas, W, H);
  if (picture && picture->Header().biBitCount == 24) {
    const BYTE* from = HxGdiDibPixels(wide);
    auto* to = static_cast<BYTE*>(picture->Bits());
    for (int y = 0; y < H; ++y) {
      // Both rows are looked up from the top, so the two bitmaps may store their rows in different
      // orders. The copy drops the fourth byte of each pixel.
      const BYTE* row = DibTopDownRow(from, wide, y);
      BYTE* out = DibTopDownRow(to, &picture->Header(), y);
      for (int x = 0; x < W; ++x) std::memcpy(out + 3 * x, row + 4 * x, 3);
    }
    // Three corners fix a parallelogram, so a fourth point is never read and DrawImageXform can
    // pass just three.
    const POINT corners[3] = {{HxRound(d[1].x), HxRound(d[1].y)}, {HxRound(d[2].x), HxRound(d[2].y)},
                              {HxRound(d[0].x), HxRound(d[0].y)}};
    PaintCanvas::PictureTransfer t;
    t.w = t.sw = W, t.h = t.sh = H;
    t.corners = corners;
    t.keyed = transparency != 0;
    t.keyWord = transparentColor & 0xFFFFFF;
    // Only an alpha of 1 to 254 with an alpha mode set blends; anything else is put at 255.
    t.alpha = alphaMode != 0 && alpha > 0 && alpha < 255 ? static_cast<BYTE>(alpha) : 255;
    canvas.PutPicture(*picture, t);
  }
  if (wide != image) std::free(wide);
}

}  // namespace

// Cuts the image into strips when a strip flag applies and calls itself for each one; otherwise it
// fits one affine map to the whole quadrilateral and hands it to the engine. A canvas without GDI
// takes the image whole, without a fit.
void ImageDrawer::DrawImage(const BITMAPINFOHEADER* image, const _FPOINT quad[4], uint32_t imageColor,
                         const Block180Record* colorBlock, int transparency, COLORREF transparentColor, int alphaMode,
                         int alpha, int flags) {
  if (!PaintImageHeaderOk(image) || !quad || !m_ctx.canvas.HasDevice()) return;
  const int W = image->biWidth, H = image->biHeight;
  const CoordInfo* frame = m_ctx.session.Source().Frame();
  const bool degreeStrips = (flags & 0x100) && frame && IsLayerWebMercator(frame);
  const bool mercatorStrips = !degreeStrips && (flags & 0x400) && !m_ctx.view.Transform().UsesWebMercator();
  if (degreeStrips || mercatorStrips) {
    // The longer side edge sets the count: 1.5 gives 7 strips, 5 gives 25 and is limited to 10,
    // and anything below 0.4 is drawn in one piece.
    const double e = std::max(std::fabs(quad[0].y - quad[1].y), std::fabs(quad[2].y - quad[3].y));
    int n = static_cast<int>(e / kStripDegrees);
    if (n > 1) {
      n = std::min(n, kMaxStrips);
      _FPOINT q[4];
      for (int i = 0; i < 4; ++i) {
        q[i] = quad[i];
        // Projected corners make the strips equal in Mercator height instead of in degrees; each
        // strip's corners are taken back to map coordinates before it is drawn.
        if (mercatorStrips) m_ctx.view.Transform().Mercator().Project(quad[i], &q[i].x, &q[i].y, &q[i].z);
      }
      // Without its strip flag the nested call does not cut the same way again, and without 0x1000
      // it does not frame every strip. The frame is drawn once after the loop.
      const int cleared = flags & ~(degreeStrips ? 0x1100 : 0x1400);
      for (int k = n - 1; k >= 0; --k) {
        const double t0 = double(k) / n, t1 = double(k + 1) / n;
        _FPOINT s[4] = {Lerp(q[0], q[1], t0), Lerp(q[0], q[1], t1), Lerp(q[3], q[2], t1), Lerp(q[3], q[2], t0)};
        // The point is copied for the call because the results are written over the same point.
        if (mercatorStrips)
          for (_FPOINT& c : s) m_ctx.view.Transform().Mercator().Unproject(_FPOINT(c), &c.x, &c.y, &c.z);
        // t runs upwards from the lower edge while rows count down from the top: with H = 100 and
        // n = 4, strip 3 starts at row 0 and strip 2 at row 25.
        const int top = static_cast<int>(H - t1 * H);
        const int height = std::min(H / n, H - top - 1);
        BITMAPINFOHEADER* strip = CutRows(image, top, height);
        if (!strip) continue;
        DrawImage(strip, s, imageColor, colorBlock, transparency, transparentColor, alphaMode, alpha, cleared);
        std::free(strip);
      }
      if (flags & 0x1000) DrawImageFrame(quad);
      return;
    }
  }
  std::vector<_FPOINT> src(4), dst(4);
  // Pixel corners in the order of the quad, lower left first. Row 0 is the top, so the lower
  // corners have y = H.
  src[0] = _FPOINT(0, H), src[1] = _FPOINT(0, 0), src[2] = _FPOINT(W, 0), src[3] = _FPOINT(W, H);
  for (int i = 0; i < 4; ++i) m_ctx.view.Transform().WorldToDevice(quad[i], &dst[i].x, &dst[i].y, &dst[i].z);
  if (!GdiCanvasOf(m_ctx.canvas)) {
    PutWholeImage(m_ctx.canvas, image, dst.data(), transparency, transparentColor, alphaMode, alpha);
    if (flags & 0x1000) DrawImageFrame(quad);
    return;
  }
  FitParam fit;
  // Six coefficients cannot meet four arbitrary corners exactly, so a quad that is no
  // parallelogram is only approximated.
  if (!FitAffine(src, dst, fit, nullptr, 0) || fit.type != 2) return;
  HxMatrix3 m;
  // Points are row vectors here: device x is coef[0] * x + coef[1] * y + coef[2], with the offsets
  // in the third matrix row.
  m.m[0][0] = fit.coef[0], m.m[1][0] = fit.coef[1], m.m[2][0] = fit.coef[2];
  m.m[0][1] = fit.coef[3], m.m[1][1] = fit.coef[4], m.m[2][1] = fit.coef[5];
  const HxAffine map = AffineOf(m);
  const PaintImageArgs args{image, imageColor, colorBlock, transparency, transparentColor, alphaMode, alpha, flags};
  // The engine returns 0 when nothing is visible or the colour filter drops the image, and then no
  // frame is drawn either.
  if (DrawImageEngine(args, map, 1, 0) && (flags & 0x1000)) DrawImageFrame(quad);
}

void ImageDrawer::DrawImageFrame(const _FPOINT quad[4]) {
  POINT pts[5];
  for (int i = 0; i < 4; ++i) m_ctx.view.MapToView(quad[i], &pts[i].x, &pts[i].y);
  pts[4] = pts[0];
  PlainStyle frame;
  frame.penWidth = kFrameWidth, frame.pen = kFrameColour;
  PlainPolyline(m_ctx.canvas, frame, pts, 5);
}

namespace {

// The turn about a device point in world units: the view's scale taken out
// before the turn and put back after it.
HxMatrix3 TurnAbout(const HxAffine& view, const _FPOINT& centre, double turn) {
  // The products apply from left to right. Turning in device pixels would skew the picture
  // wherever the view's x and y scales differ.
  return HxMatrix3::Translate(-centre.x, -centre.y)
      .Multiply(view.unscale)
      .Multiply(HxMatrix3::Rotate(turn))
      .Multiply(view.scale)
      .Multiply(HxMatrix3::Translate(centre.x, centre.y));
}

}  // namespace

void ImageDrawer::DrawImageXform(const BITMAPINFOHEADER* image, const HxRotRect& rect, uint32_t imageColor,
                              const Block180Record* colorBlock, int transparency, COLORREF transparentColor,
                              int alphaMode, int alpha, int suspendRotation, double angle, int flags) {
  if (!PaintImageHeaderOk(image) || !(rect.width > 0) || !(rect.height > 0) || !m_ctx.canvas.HasDevice()) return;
  const int W = image->biWidth, H = image->biHeight;
  _FPOINT c;
  m_ctx.view.Transform().WorldToDevice(_FPOINT(rect.cx, rect.cy), &c.x, &c.y, &c.z);
  // With rotation suspended the view's own angles enter the turn; otherwise just the caller's
  // angle counts.
  const double turn = suspendRotation ? m_ctx.view.RotView().angle + m_ctx.view.Rotation() - angle : -angle;
  // Pixel (0, 0) lands on the rectangle's upper left corner, and the negative scale turns rows
  // downwards. For a centre of (50, 20), a size of 10 by 4 and an image of 100 by 40, pixel (100,
  // 40) lands on (55, 18). The view's map and the turn follow, and the centre stays in place.
  const HxMatrix3 m = HxMatrix3::Scale(rect.width / W, -rect.height / H)
                          .Multiply(HxMatrix3::Translate(rect.cx - rect.width / 2, rect.cy + rect.height / 2))
                          .Multiply(m_ctx.view.Transform().Affine().forward)
                          .Multiply(TurnAbout(m_ctx.view.Transform().Affine(), c, turn));
  if (!GdiCanvasOf(m_ctx.canvas)) {
    // The pixel grid's top left, top right and bottom left corners through m.
    _FPOINT d[3];
    m.Apply(0, H, d[0].x, d[0].y);
    m.Apply(0, 0, d[1].x, d[1].y);
    m.Apply(W, 0, d[2].x, d[2].y);
    PutWholeImage(m_ctx.canvas, image, d, transparency, transparentColor, alphaMode, alpha);
    return;
  }
  const PaintImageArgs args{image, imageColor, colorBlock, transparency, transparentColor, alphaMode, alpha, flags};
  // Unlike DrawImage, this keeps the measured magnification unsnapped and asks for the GDI+ clip
  // to be reset.
  DrawImageEngine(args, AffineOf(m), 0, 1);
}
