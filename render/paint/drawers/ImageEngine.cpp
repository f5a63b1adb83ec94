// The image engine of the painter: the visible part of a packed DIB, its
// colour-table effects on a private copy, then one of four ways to draw it
// (GDI+ directly, a GDI world transform, a parallelogram blended through a
// copy of the background, an axis-parallel blit), with retries in pieces.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/Block180Record.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "geom/HxAffine.h"
#include "image/DibTransparent.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/ImageDrawer.h"
#include "render/paint/KvtPaintImageDib.h"
#include "util/HxRect.h"

namespace {

constexpr int kWorldPiece = 1000;
constexpr int kAxisPiece = 4096;
constexpr uint32_t kWhiteExact = 0x80FFFFFF;

_FPOINT Apply(const HxMatrix3& m, double x, double y) {
  _FPOINT p;
  m.Apply(x, y, p.x, p.y);
  return p;
}

// The clip rectangle of the engine: the painter's, limited to the device's bitmap.
_FRECT EngineClip(const PaintDrawContext& p) {
  _FRECT c = p.view.DeviceClip();
  SIZE size{};
  if (p.canvas.DeviceBitmapSize(size)) {
    c.x1 = std::max(c.x1, -2.0);
    c.y1 = std::max(c.y1, -2.0);
    c.x2 = std::min(c.x2, double(size.cx) + 2);
    c.y2 = std::min(c.y2, double(size.cy) + 2);
  }
  return c;
}

// The bounding box in pixel space of the clip rectangle taken back through the inverse map.
_FRECT ClipInImage(const _FRECT& clip, const HxMatrix3& inverse) {
  const _FPOINT c[4] = {Apply(inverse, clip.x1, clip.y1), Apply(inverse, clip.x1, clip.y2),
                        Apply(inverse, clip.x2, clip.y2), Apply(inverse, clip.x2, clip.y1)};
  _FRECT b(c[0].x, c[0].y, c[0].x, c[0].y);
  for (const _FPOINT& q : c) {
    b.x1 = std::min(b.x1, q.x), b.y1 = std::min(b.y1, q.y);
    b.x2 = std::max(b.x2, q.x), b.y2 = std::max(b.y2, q.y);
  }
  return b;
}

// The transparent word of the GDI blits and the GDI+ key colour.
uint32_t GdiTransparentWord(int transparency, COLORREF colour) {
  if (!transparency) return 0;
  if (transparency & 0x40) return (colour & 0xFFFFFF) | (uint32_t(0xC0 | (transparency & 0x3F)) << 24);
  return (colour & 0xFFFFFF) | 0x80000000u;
}

struct Engine {
  const PaintDrawContext& p;
  const PaintImageArgs& a;
  const HxAffine& m;
  PaintImageDib& dib;
  int W = 0, H = 0;
  _FRECT S, R;
  double g = 1.0;
  int alphaByte = 255;
  uint32_t gdiWord = 0;
  uint32_t gdipKey = 0;
  COLORREF colour = 0;

  PaintCanvas& canvas;

  Engine(const PaintDrawContext& painter, const PaintImageArgs& args, const HxAffine& map, PaintImageDib& image)
      : p(painter), a(args), m(map), dib(image), canvas(painter.canvas) {}

  bool GdipImageDraw() const { return canvas.IsAntiAliased() && HxGdiGraphics::IsImageDraw(); }
  bool Param31Off() const { return HxGdiGraphics::GetParam(31) == 0; }

  // The forward map with its linear part divided by k, as the device's transform.
  XFORM Transform(double k, double dx = 0, double dy = 0) const {
    const HxMatrix3& f = m.forward;
    return XFORM{float(f.m[0][0] / k), float(f.m[0][1] / k), float(f.m[1][0] / k),
                 float(f.m[1][1] / k), float(f.m[2][0] - dx), float(f.m[2][1] - dy)};
  }
  static CanvasTransform CanvasTurn(const XFORM& f) { return {f.eM11, f.eM12, f.eM21, f.eM22, f.eDx, f.eDy}; }

  // The whole image stretched on a drawing object through the transform.
  int GdipStretch(PaintCanvas& on, const XFORM& transform, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                  int alpha, bool nearest, bool resetClip) {
    ImageOnDrawingObject d;
    d.dib = dib.Whole();  // null: nothing drawn, the drawing object's state handled as for an image
    d.bytes = dib.WholeBytes();
    d.transform = CanvasTurn(transform);
    d.x = dx, d.y = dy, d.w = dw, d.h = dh;
    d.sx = sx, d.sy = sy, d.sw = sw, d.sh = sh;
    d.alpha = alpha, d.key = gdipKey, d.colour = colour;
    d.nearest = nearest, d.resetClip = resetClip;
    return DrawImageOnDrawingObject(on, d);
  }

  // A blit of the image's pixels (or a section's) onto a canvas.
  static int Blit(PaintCanvas& on, PaintCanvas::DibBlit::Kind kind, int x1, int y1, int x2, int y2,
                  const BITMAPINFOHEADER* head, double sx1, double sy1, double sx2, double sy2, int alpha,
                  uint32_t word, COLORREF colour, int flags, const void* bits) {
    PaintCanvas::DibBlit b;
    b.kind = kind;
    b.x1 = x1, b.y1 = y1, b.x2 = x2, b.y2 = y2;
    b.dib = head, b.bits = bits;
    b.sx1 = sx1, b.sy1 = sy1, b.sx2 = sx2, b.sy2 = sy2;
    b.alpha = alpha, b.colourWord = word, b.lineColour = colour, b.flags = flags;
    return on.PutDib(b);
  }
  int BlitImage(PaintCanvas::DibBlit::Kind kind, int x1, int y1, int x2, int y2, double sx1, double sy1, double sx2,
                double sy2, int flags) {
    return Blit(canvas, kind, x1, y1, x2, y2, dib.Head(), sx1, sy1, sx2, sy2, alphaByte, gdiWord, colour, flags,
                dib.Bits());
  }

  // Step 6: GDI+ draws the image through M.
  int TryGdipDirect(int resetClip) {
    if (DibKeyTolerance(gdiWord) || (a.flags & 0x200) || !GdipImageDraw() || a.alphaMode == 2) return 0;
    if (g > 1 && !(a.alphaMode != 0 && alphaByte > 0 && alphaByte < 255) && !Param31Off()) return 0;
    const bool nearest = g >= 2 || (a.flags & 0x20);
    const int grow = g <= 1 ? 1 : 0;
    // The whole pixels holding R (it is fractional when not snapped), the
    // same window as source and as destination: truncating its ends left
    // the last visible column and row out.
    const int x1 = std::max(0, int(std::floor(R.x1))), y1 = std::max(0, int(std::floor(R.y1)));
    const int w = std::min(W, int(std::ceil(R.x2))) - x1, h = std::min(H, int(std::ceil(R.y2))) - y1;
    return GdipStretch(canvas, Transform(1.0), x1, y1, w + grow, h + grow, x1, y1, w, h, alphaByte, nearest,
                       resetClip != 0);
  }

  int WorldBlitWhole(int X1, int Y1, int X2, int Y2, double K) {
    if (a.alphaMode == 1 && a.transparency && canvas.IsAntiAliased())
      return GdipStretch(canvas, Transform(K), X1, Y1, X2 - X1 + 1, Y2 - Y1 + 1, int(S.x1), int(S.y1),
                         HxRound(S.x2 - S.x1), HxRound(S.y2 - S.y1), alphaByte, true, false);
    if (a.flags & 0x200)
      return Blit(canvas, PaintCanvas::DibBlit::kCmyk, X1, Y1, X2, Y2, dib.Head(), S.x1, H - S.y2, S.x2, H - S.y1, 0,
                  0, 0, 0, dib.Bits());
    return BlitImage(PaintCanvas::DibBlit::kTransparent, X1, Y1, X2, Y2, S.x1, H - S.y2, S.x2, H - S.y1, 0);
  }

  // Source bounds of piece (i, j) of an n x m cut of S and its destination
  // between the corners (X1, Y1) and (X2, Y2).
  struct Piece {
    double px1, py1, px2, py2;
    int left, top, right, bottom;
  };
  Piece PieceOf(int i, int j, int nx, int ny, double X1, double Y1, double X2, double Y2) const {
    Piece c;
    const double w = S.x2 - S.x1, h = S.y2 - S.y1;
    c.px1 = S.x1 + i * w / nx;
    c.px2 = std::min(S.x1 + (i + 1) * w / nx, S.x2);
    c.py1 = S.y1 + j * h / ny;
    c.py2 = std::min(S.y1 + (j + 1) * h / ny, S.y2);
    const double u1 = w > 0 ? (c.px1 - S.x1) / w : 0, u2 = w > 0 ? (c.px2 - S.x1) / w : 1;
    const double v1 = h > 0 ? (c.py1 - S.y1) / h : 0, v2 = h > 0 ? (c.py2 - S.y1) / h : 1;
    c.left = int((1 - u1) * X1 + u1 * X2);
    c.right = int(std::ceil((1 - u2) * X1 + u2 * X2));
    c.top = int((1 - v1) * Y1 + v1 * Y2);
    c.bottom = int(std::ceil((1 - v2) * Y1 + v2 * Y2));
    return c;
  }

  // Step 8.1: a GDI world transform turns a blit made at the magnification K.
  void DrawWorldTransform() {
    const double K = g > 0 ? g : 1.0;
    canvas.PushTransform(CanvasTurn(Transform(K)));
    const int X1 = int(std::floor(S.x1 * K + 1e-10)), Y1 = int(std::floor(S.y1 * K + 1e-10));
    // The destination is inclusive: its last pixel is the one before the
    // source's far edge at the magnification, so the whole source fills it.
    const int X2 = std::max(X1, int(std::ceil(S.x2 * K - 1e-10)) - 1);
    const int Y2 = std::max(Y1, int(std::ceil(S.y2 * K - 1e-10)) - 1);
    if (!WorldBlitWhole(X1, Y1, X2, Y2, K) && X2 - X1 > kWorldPiece && Y2 - Y1 > kWorldPiece) {
      const int nx = (X2 - X1) / kWorldPiece + 1, ny = (Y2 - Y1) / kWorldPiece + 1;
      bool ok = true;
      for (int j = 0; j < ny && ok; ++j)
        for (int i = 0; i < nx && ok; ++i) {
          const Piece c = PieceOf(i, j, nx, ny, X1, Y1, X2, Y2);
          ok = BlitImage(PaintCanvas::DibBlit::kTransparent, c.left, c.top, c.right, c.bottom, c.px1, H - c.py2, c.px2,
                         H - c.py1, 0) != 0;
        }
    }
    canvas.PopTransform();
  }

  // Step 8.2: alpha mode 2 through a white image section blended onto a copy of the background.
  void DrawParallelogram(bool gdipServes) {
    const _FPOINT P0 = Apply(m.forward, S.x1, S.y2), P1 = Apply(m.forward, S.x1, S.y1);
    const _FPOINT P2 = Apply(m.forward, S.x2, S.y1), P3 = Apply(m.forward, S.x2, S.y2);
    const double bx1 = std::min({P0.x, P1.x, P2.x, P3.x}), by1 = std::min({P0.y, P1.y, P2.y, P3.y});
    const double bx2 = std::max({P0.x, P1.x, P2.x, P3.x}), by2 = std::max({P0.y, P1.y, P2.y, P3.y});
    const RECT D{int(std::floor(bx1)), int(std::floor(by1)), int(std::ceil(bx2)), int(std::ceil(by2))};
    const int w = D.right - D.left, h = D.bottom - D.top;
    if (w <= 0 || h <= 0) return;
    const std::unique_ptr<PaintCanvas::Picture> back = PaintCanvas::Picture::MakeExact(canvas, w, h);
    const std::unique_ptr<PaintCanvas::Picture> image = back ? PaintCanvas::Picture::MakeExact(canvas, w, h) : nullptr;
    if (!image) return;
    back->CopyFrom(canvas, D.left, D.top);
    image->FillWhite();
    if (gdipServes) DrawIntoSectionGdip(*image, bx1, by1);
    else DrawIntoSectionPlg(*image, P0, P1, P2, D);
    // The blends read the sections as packed DIBs.
    Blit(back->Canvas(), PaintCanvas::DibBlit::kTransparent, 0, 0, w - 1, h - 1, &image->Header(), 0, 0, w - 1, h - 1,
         alphaByte, kWhiteExact, colour, 1, image->Bits());
    Blit(canvas, PaintCanvas::DibBlit::kTransparent, D.left, D.top, D.right - 1, D.bottom - 1, &back->Header(), 0, 0,
         w - 1, h - 1, 255, 0, colour, 0, back->Bits());
  }

  void DrawIntoSectionGdip(PaintCanvas::Picture& image, double bx1, double by1) {
    // A drawing object of its own on the section, as the paint draws on one.
    const std::unique_ptr<PaintCanvas> own = image.Canvas().OwnAntiAliased(true);
    if (!own) return;
    const int x = int(R.x1), y = int(R.y1), w = int(R.x2 - R.x1), h = int(R.y2 - R.y1);
    GdipStretch(*own, Transform(1.0, bx1, by1), x, y, w, h, x, y, w, h, 255, false, false);
  }

  void DrawIntoSectionPlg(PaintCanvas::Picture& image, const _FPOINT& P0, const _FPOINT& P1, const _FPOINT& P2,
                          const RECT& D) {
    // One pixel beyond the visible part, but never beyond the image.
    const int w = std::min(int(R.x2 - R.x1 + 1), W - int(R.x1)), h = std::min(int(R.y2 - R.y1 + 1), H - int(R.y1));
    if (w <= 0 || h <= 0) return;
    const std::unique_ptr<PaintCanvas::Picture> third = PaintCanvas::Picture::MakeExact(canvas, w, h);
    if (!third) return;
    third->Canvas().CopyDib(0, 0, w, h, dib.Head(), int(R.x1), int(H - R.y2), w, h, dib.Bits());
    const POINT pts[3] = {{HxRound(P1.x) - D.left, HxRound(P1.y) - D.top},
                          {HxRound(P2.x) - D.left, HxRound(P2.y) - D.top},
                          {HxRound(P0.x) - D.left, HxRound(P0.y) - D.top}};
    PaintCanvas::PictureTransfer skewed;
    skewed.corners = pts;
    skewed.sw = w, skewed.sh = h;
    image.Canvas().PutPicture(*third, skewed);
  }

  int AxisBlit(int x1, int y1, int x2, int y2, double sx1, double sy1, double sx2, double sy2) {
    if (a.flags & 0x200)
      return Blit(canvas, PaintCanvas::DibBlit::kCmyk, x1, y1, x2, y2, dib.Head(), sx1, sy1, sx2, sy2, 0, 0, 0, 0,
                  dib.Bits());
    return BlitImage(PaintCanvas::DibBlit::kBlended, x1, y1, x2, y2, sx1, sy1, sx2, sy2, a.alphaMode == 2 ? 1 : 0);
  }

  // Step 9: an axis-parallel blit between the rounded images of two corners.
  void DrawAxisParallel() {
    const double xe = std::min(double(W - 1), S.x2), ye = std::min(double(H - 1), S.y2);
    const POINT d1 = m.ForwardToPoint(S.x1, S.y1), d2 = m.ForwardToPoint(xe + 1, ye + 1);
    // A part seen only inside the last column or row (a band across the
    // image's far edge) would give an inverted source: it takes its own span.
    // The blits take the source's far edges, not its last pixels: the last
    // column and row run to xe + 1 and ye + 1, as the destination does.
    const double sx2 = S.x1 > xe ? S.x2 : xe + 1;
    const double sy1 = S.y1 > ye ? H - S.y2 : H - 1 - ye, sy2 = H - S.y1;
    // The blits' destination corners are inclusive pixels. At one pixel per
    // pixel the far corner is the pixel before the far edge, or the image
    // would be drawn one pixel wider and higher than it is (every pixel but
    // the first a fraction off); magnified images keep the far edge.
    const int shrink = g == 1.0 ? 1 : 0;
    const int x2 = std::max(d1.x, d2.x - shrink), y2 = std::max(d1.y, d2.y - shrink);
    if (AxisBlit(d1.x, d1.y, x2, y2, S.x1, sy1, sx2, sy2)) return;
    const int width = x2 - d1.x, height = y2 - d1.y;
    if (width <= kAxisPiece || height <= kAxisPiece) return;
    const int nx = width / kAxisPiece + 1, ny = height / kAxisPiece + 1;
    const _FRECT whole = S;
    S.x2 = xe, S.y2 = ye;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const Piece c = PieceOf(i, j, nx, ny, d1.x, d1.y, x2, y2);
        if (!AxisBlit(c.left, c.top, c.right, c.bottom, c.px1, H - 1 - c.py2, c.px2, H - 1 - c.py1)) {
          S = whole;
          return;
        }
      }
    S = whole;
  }

  int Run(int snapUnit, int resetClip) {
    const _FRECT box = ClipInImage(EngineClip(p), m.inverse);
    if (!RectIntersect(S, box, _FRECT(0, 0, W, H))) return 0;
    R = PaintImageSnapSource(S, W, H, p.settings.m_nImageUltraFine);
    if (R.x1 >= R.x2 || R.y1 >= R.y2) return 0;
    dib.ApplyTableEffects(a.block, (a.color >> 24) == 0xFE);
    colour = a.color;
    if ((a.color >> 24) == 0) {
      COLORREF c = a.color;
      if (p.session.FilterColor(&c) == 1) return 0;
      colour = c & 0xFFFFFF;
    }
    const _FPOINT q1 = Apply(m.forward, R.x1, R.y1), q2 = Apply(m.forward, R.x2, R.y1);
    g = std::hypot(q2.x - q1.x, q2.y - q1.y) / std::fabs(R.x2 - R.x1);
    if (snapUnit) g = PaintImageUnitMagnification(g);
    p.session.SetImagesDrawn(p.session.ImagesDrawn() + 1);
    if (TryGdipDirect(resetClip)) {
      p.session.SetImageWay(1);
      return 1;
    }
    const bool gdipServes = a.alphaMode == 2 && GdipImageDraw() && (g <= 1 || Param31Off());
    if (m.IsRotatedOrFlipped() || gdipServes) {
      if (a.alphaMode == 0 || a.alphaMode == 1) {
        p.session.SetImageWay(2);
        DrawWorldTransform();
      } else {
        p.session.SetImageWay(3);
        DrawParallelogram(gdipServes);
      }
      return 1;
    }
    p.session.SetImageWay(4);
    DrawAxisParallel();
    return 1;
  }
};

}  // namespace

int ImageDrawer::DrawImageEngine(const PaintImageArgs& args, const HxAffine& map, int snapUnitMagnification,
                              int resetGdipClip) {
  if (!m_ctx.canvas.HasDevice() || !PaintImageHeaderOk(args.image)) return 0;
  PaintImageDib dib(args.image);
  Engine e(m_ctx, args, map, dib);
  e.W = args.image->biWidth;
  e.H = args.image->biHeight;
  e.alphaByte = args.alphaMode == 0 ? 255 : (args.alpha & 0xFF);
  e.gdiWord = GdiTransparentWord(args.transparency, args.transparentColor);
  e.gdipKey = args.transparency ? ColorToArgb(args.transparentColor) : 0;
  m_ctx.session.SetImageWay(0);
  return e.Run(snapUnitMagnification, resetGdipClip);
}
