// The images block of the canvas: rings filled and clipped to, blends on a
// copy of the pixels below, turned devices and pictures of their own, on GDI
// and on the GDI+ drawing object.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/GdipCanvas.h"
#include "draw/HxGdiContext.h"
#include "draw/HxGdiGraphics.h"
#include "draw/HxGdiObjects.h"
#include "draw/StyleGdiPen.h"
#include "image/DibBlend.h"
#include "image/DibTransparent.h"
#include "image/RasterDibDraw.h"
#include "platform/gdi/Gdi.h"
#include "util/HxSysInfo.h"

// points holds the rings one after another, so this sum is also the length of that array: counts
// {4, 3} give 7.
int PaintCanvas::Rings::Total() const {
  int n = 0;
  for (int i = 0; i < rings; ++i) n += counts[i];
  return n;
}

// right and bottom are the largest coordinates themselves, not one past them, so a size taken from
// this box needs + 1.
RECT PaintCanvas::Rings::Bounds() const {
  RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int i = 0, n = Total(); i < n; ++i) {
    r.left = std::min<LONG>(r.left, points[i].x), r.top = std::min<LONG>(r.top, points[i].y);
    r.right = std::max<LONG>(r.right, points[i].x), r.bottom = std::max<LONG>(r.bottom, points[i].y);
  }
  return r;
}

namespace {

// The drawing object's nearest-neighbour sampling.
constexpr int kNearestInterpolation = 5;

// The device's pen as GetObject describes it; false when it cannot.
bool SelectedPen(HDC dc, LOGPEN& pen) {
  // The size must match exactly, so a pen that isn't described by a whole LOGPEN counts as
  // unknown.
  HGDIOBJ selected = GetCurrentObject(dc, OBJ_PEN);
  return selected && GetObject(selected, sizeof pen, &pen) == static_cast<int>(sizeof pen);
}

// The rings with what the device has selected, by the even-odd rule.
void EvenOddRings(HDC dc, const PaintCanvas::Rings& g) {
  // The fill mode belongs to the device, so the one found is put back for whatever draws next.
  const int mode = SetPolyFillMode(dc, ALTERNATE);
  PolyPolygon(dc, g.points, g.counts, g.rings);
  SetPolyFillMode(dc, mode);
}

// The null pen keeps PolyPolygon from outlining the rings, and the transparent background mode
// leaves the gaps of a hatched brush unpainted. Brush, pen and mode are put back afterwards, so
// the caller can delete its brush once this returns.
void FillRingsWith(HDC dc, const PaintCanvas::Rings& g, HBRUSH brush, bool transparent) {
  const int bkMode = transparent ? SetBkMode(dc, TRANSPARENT) : 0;
  HGDIOBJ old = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  EvenOddRings(dc, g);
  SelectObject(dc, oldPen);
  SelectObject(dc, old);
  if (transparent) SetBkMode(dc, bkMode);
}

// The rings as one closed figure each of an even-odd path (null when none is made).
Gdiplus::GraphicsPath* RingsPath(const PaintCanvas::Rings& g) {
  Gdiplus::GraphicsPath* path = HxGdiCreatePath(Gdiplus::FillModeAlternate);
  const POINT* ring = g.points;
  // ring steps through the shared point array by each ring's count: with counts {4, 3} the second
  // figure starts at points[4]. Starting and closing a figure per ring keeps the path from joining
  // one ring to the next. The caller deletes the path.
  for (int i = 0; path && i < g.rings; ring += g.counts[i], ++i) {
    HxGdiPathStartFigure(path);
    HxGdiPathAddLines(path, ring, g.counts[i]);
    HxGdiPathClose(path);
  }
  return path;
}

}  // namespace

// ---- GDI ----

void PaintCanvas::DeviceRings(const Rings& rings, RingsWith with) {
  // The pen is passed in either case; a null fill is what leaves the inside of the rings
  // unpainted.
  const CanvasPaint brush = CanvasPaint::DeviceBrush();
  const CanvasStroke pen = CanvasStroke::DevicePen(false);
  DrawPath(CanvasPath::Rings(rings.points, rings.counts, rings.rings), with == RingsWith::kPenAndBrush ? &brush : nullptr,
           &pen);
}

void GdiCanvas::FillRingsGdiBrush(const Rings& rings, HBRUSH brush, bool transparent) {
  FillRingsWith(Dc(), rings, brush, transparent);
}

// Without a brush nothing is drawn. A blend that is asked for but can't be done falls through to
// the plain fill, so the rings still appear, only opaque. A canvas with no GDI canvas behind it
// takes the smooth fill instead.
void PaintCanvas::FillRingsAliased(const Rings& rings, const CanvasPaint& paint, bool blend) {
  const PaintGdiBrush brush(GdiPaintBrush(paint));
  if (!brush || (blend && BlendRingsAliased(rings, paint))) return;
  if (GdiCanvas* gdi = GdiCanvasOf(*this)) gdi->FillRingsGdiBrush(rings, brush.get(), paint.seeThrough);
  else FillRingsSmoothly(rings, paint);
}


void GdiCanvas::ClipTo(const RECT& b) {
  // The box goes in as a path because paths take logical coordinates and so follow the device's
  // world transform, while a clip region is taken in device units. RGN_COPY replaces the earlier
  // clip instead of narrowing it.
  HDC dc = Dc();
  if (!dc) return;
  BeginPath(dc);
  Rectangle(dc, b.left, b.top, b.right, b.bottom);
  EndPath(dc);
  SelectClipPath(dc, RGN_COPY);
}

// The order of the cases decides when several apply: corners win over alpha, and alpha over the
// key. So a skewed picture is copied from its origin without alpha or key, and a translucent one
// ignores both the key and the source size.
void GdiCanvas::PutPicture(const Picture& picture, const PictureTransfer& t) {
  if (t.corners) {
    PlgBlt(Dc(), t.corners, picture.Dc(), 0, 0, t.sw, t.sh, nullptr, 0, 0);
  } else if (t.alpha != 255) {
    BlendTile(t.x, t.y, t.w, t.h, picture.Dc(), t.sx, t.sy, t.alpha);
  } else if (!t.keyed) {
    // The DIB's rows are stored bottom-up: the source y counts from the last row.
    const int stored = picture.Header().biHeight - t.sy - t.sh;
    // With 100 rows, sy 10 and sh 20, stored is 70: rows 70 to 89 counted from the bottom are rows
    // 10 to 29 counted from the top.
    DibStretchBlt(Dc(), t.x, t.y, t.w, t.h, t.sx, stored, t.sw, t.sh, picture.Bits(), &picture.Header(),
                  DIB_RGB_COLORS);
  } else {
    StretchBltTransparentTiled(Dc(), t.x, t.y, t.w, t.h, picture.Dc(), t.sx, t.sy, t.sw, t.sh,
                               static_cast<int>(t.keyWord));
  }
}


// A canvas with no GDI canvas behind it draws nothing and returns 0; CopyDib keeps the same rule.
int PaintCanvas::PutDib(const DibBlit& blit) {
  GdiCanvas* gdi = GdiCanvasOf(*this);
  return gdi ? gdi->BlitDib(blit) : 0;
}

int PaintCanvas::CopyDib(int x, int y, int w, int h, const BITMAPINFOHEADER* dib, int sx, int sy, int sw, int sh,
                         const void* bits) {
  GdiCanvas* gdi = GdiCanvasOf(*this);
  return gdi ? gdi->StretchDibCopy(x, y, w, h, dib, sx, sy, sw, sh, bits) : 0;
}

int GdiCanvas::BlitDib(const DibBlit& b) {
  switch (b.kind) {
    case DibBlit::kCmyk: return DrawCmykDib(Dc(), b.x1, b.y1, b.x2, b.y2, b.dib, b.sx1, b.sy1, b.sx2, b.sy2, b.flags, b.bits);
    case DibBlit::kBlended:
      return DrawDibBlended(Dc(), b.x1, b.y1, b.x2, b.y2, b.dib, b.sx1, b.sy1, b.sx2, b.sy2, b.alpha, b.colourWord,
                            b.lineColour, b.flags, b.bits);
    // Leaves the switch for the shared return below, so a kind without a case of its own is drawn
    // as transparent too.
    case DibBlit::kTransparent: break;
  }
  return DrawDibTransparent(Dc(), b.x1, b.y1, b.x2, b.y2, b.dib, b.sx1, b.sy1, b.sx2, b.sy2, b.alpha, b.colourWord,
                            b.lineColour, b.flags, b.bits);
}

int GdiCanvas::StretchDibCopy(int x, int y, int w, int h, const BITMAPINFOHEADER* dib, int sx, int sy, int sw, int sh,
                              const void* bits) {
  return StretchDibToDc(Dc(), x, y, w, h, dib, sx, sy, sw, sh, 0, bits);
}

// ---- GDI+ ----

int DrawImageOnDrawingObject(PaintCanvas& canvas, const ImageOnDrawingObject& d) {
  // 0 comes back both for a canvas without a drawing object and, from DrawImageOnGraphics, for a
  // missing DIB.
  auto* smooth = dynamic_cast<GdipCanvas*>(&canvas);
  return smooth ? smooth->DrawImageOnGraphics(d) : 0;
}

int GdipCanvas::DrawImageOnGraphics(const ImageOnDrawingObject& d) {
  HxGdiGraphics* gr = m_graphics;
  const int savedMode = gr->GetInterpolationMode();
  if (d.nearest) gr->SetInterpolationMode(kNearestInterpolation);
  const CanvasTransform& f = d.transform;
  // A turn takes the place of the given transform; the two are not combined.
  if (d.turnDegrees != 0) gr->RotateAt(d.turnDegrees, d.turnX, d.turnY, 0);
  else gr->SetTransform(f.m11, f.m12, f.m21, f.m22, f.dx, f.dy);
  const auto* dib = static_cast<const BITMAPINFOHEADER*>(d.dib);
  const int result = !dib ? 0 : gr->StretchDib(dib, d.x, d.y, d.w, d.h, d.sx, d.sy, d.sw, d.sh, d.alpha, d.key, d.colour, d.bytes);
  if (d.resetClip) gr->ResetClip();
  // The transform ends as the identity, not as it was found, so a caller that had set one must set
  // it again. Only the sampling mode is saved and restored.
  gr->ResetTransform();
  gr->SetInterpolationMode(savedMode);
  return result;
}

void ClipDeviceTo(PaintCanvas& canvas, const RECT& b) {
  GdiCanvas* gdi = GdiCanvasOf(canvas);
  if (!gdi) return;
  gdi->ClipTo(b);
  // The drawing object keeps a clip apart from the device context's, so both are set. Mode 0 is
  // GDI+'s replace mode, matching the RGN_COPY in ClipTo.
  if (auto* smooth = dynamic_cast<GdipCanvas*>(&canvas))
    smooth->Graphics().SetClipRect(b.left, b.top, b.right - b.left, b.bottom - b.top, 0);
}

// The GDI canvas takes the area in its own shape; the drawing object is narrowed only for boxes, a
// rounded one by its full rectangle. One flag is stored per push, whether or not the drawing
// object was clipped, so that PopClip knows what its matching push did.
void GdipCanvas::PushClip(const CanvasPath& area) {
  m_gdi.PushClip(area);
  const bool rect = area.kind == CanvasPath::kRect || area.kind == CanvasPath::kRoundRect;
  if (rect) {
    const RECT& b = area.box;
    m_graphics->SetClipRect(b.left, b.top, b.right - b.left, b.bottom - b.top, Gdiplus::CombineModeIntersect);
  }
  m_graphicsClips.push_back(rect);
}

void GdipCanvas::PopClip() {
  if (!m_graphicsClips.empty() && m_graphicsClips.back()) m_graphics->ResetClip();
  if (!m_graphicsClips.empty()) m_graphicsClips.pop_back();
  m_gdi.PopClip();
}

// False tells the caller that this road did not draw the rings, so it can take another. The two
// filling roads need a paint; the outline uses the pen selected in the device.
bool GdipCanvas::DrawRings(const Rings& rings, RingsRoad road, const CanvasPaint* paint) {
  switch (road) {
    case RingsRoad::kBlendAliased: return paint && BlendRings(rings, *paint);
    case RingsRoad::kFillSmoothly: return paint && FillRingsOnDrawingObject(rings, *paint);
    case RingsRoad::kOutlineSmoothly: return OutlineRingsOnDrawingObject(rings);
  }
  return false;
}

// Fills the rings opaquely on a copy of the pixels below, then blends the whole copy back. Outside
// the rings a pixel is blended with itself and keeps its colour; inside, a fill of 200 over 100 at
// alpha 128 gives about 150. The false returns come before anything reaches the device, so a
// caller may still fill the rings another way.
bool GdipCanvas::BlendRings(const Rings& g, const CanvasPaint& paint) {
  const RECT box = g.Bounds();
  // Bounds includes its last column and row: points from x 10 to 14 cover 5 pixels.
  const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  if (w <= 0 || h <= 0) return false;
  GdiMemoryTile tile(Dc(), w, h);
  if (!tile.Ok()) return false;
  const PaintGdiBrush brush(GdiPaintBrush(paint));
  if (!brush) return false;
  // The copy must be taken before the fill, or the blend would have no background to show through.
  BitBlt(tile.mem, 0, 0, w, h, Dc(), box.left, box.top, SRCCOPY);
  std::vector<POINT> moved(g.points, g.points + g.Total());
  // The tile's origin is the box's corner, so with box.left 10 a point at x 12 moves to 2. The
  // caller's points stay unchanged because a copy is moved.
  for (POINT& q : moved) q.x -= box.left, q.y -= box.top;
  FillRingsWith(tile.mem, Rings{moved.data(), g.counts, g.rings}, brush.get(), paint.seeThrough);
  BlendTile(box.left, box.top, w, h, tile.mem, 0, 0, paint.alpha);
  return true;
}

bool GdipCanvas::FillRingsOnDrawingObject(const Rings& g, const CanvasPaint& paint) {
  Gdiplus::Brush* brush = HxGdiCreatePaintBrush(paint);
  if (!brush) return false;
  Gdiplus::GraphicsPath* path = RingsPath(g);
  if (path) m_graphics->FillPath(brush, path);
  HxGdiDeletePath(path);
  HxGdiDeleteBrush(brush);
  // True means that a path was made and handed to FillPath; the outcome of the fill itself is not
  // checked.
  return path != nullptr;
}

bool GdipCanvas::OutlineRingsOnDrawingObject(const Rings& g) {
  LOGPEN pen{};
  if (!SelectedPen(Dc(), pen)) return false;
  // A null pen has nothing to draw, which counts as done; false would send the caller to another
  // road for no outline.
  if ((pen.lopnStyle & PS_STYLE_MASK) == PS_NULL) return true;
  // Dashed and wider pens are refused. Widths 0 and 1 both mean one pixel, hence the fixed 1.0f
  // below.
  if ((pen.lopnStyle & PS_STYLE_MASK) != PS_SOLID || pen.lopnWidth.x > 1) return false;
  Gdiplus::Pen* smooth = HxGdiCreatePen(ColorToArgb(pen.lopnColor), 1.0f, PS_SOLID);
  Gdiplus::GraphicsPath* path = smooth ? RingsPath(g) : nullptr;
  if (path) m_graphics->DrawPath(smooth, path);
  HxGdiDeletePath(path);
  HxGdiDeletePen(smooth);
  return path != nullptr;
}

void GdipCanvas::PutPicture(const Picture& picture, const PictureTransfer& t) {
  // Skewed pictures are GDI's.
  if (t.corners) {
    m_gdi.PutPicture(picture, t);
    return;
  }
  // Translucency is tested before onDrawingObject, so such a picture is blended through BlendTile
  // whichever was asked for.
  if (t.alpha != 255) {
    BlendTile(t.x, t.y, t.w, t.h, picture.Dc(), t.sx, t.sy, t.alpha);
    return;
  }
  if (!t.onDrawingObject) {
    m_gdi.PutPicture(picture, t);
    return;
  }
  // The drawing object reads the bitmap while no device context holds it.
  HDC mem = picture.Dc();
  HBITMAP stand = CreateCompatibleBitmap(mem, 1, 1);
  HGDIOBJ bitmap = SelectObject(mem, stand);
  Gdiplus::Bitmap* image = HxGdiBitmapFromHbitmap(static_cast<HBITMAP>(bitmap), nullptr);
  SelectObject(mem, bitmap);
  DeleteObject(stand);
  if (!image) return;
  const uint32_t key = t.keyed ? t.keyWord : 0;
  if (t.ownDrawingObject) {
    // A drawing object of its own, so that the device's world transform applies.
    std::unique_ptr<HxGdiGraphics> turned(HxGdiContext::Get()->CreateGraphics(Dc()));
    if (turned) turned->DrawImageAttr(image, t.x, t.y, t.w, t.h, t.sx, t.sy, t.sw, t.sh, 255, key);
  } else {
    m_graphics->DrawImageAttr(image, t.x, t.y, t.w, t.h, t.sx, t.sy, t.sw, t.sh, 255, key);
  }
  HxGdiDeleteBitmap(image);
}

// ---- a picture of its own ----

HBITMAP CreateFittingDibSection(HDC dc, int& width, int& height, BITMAPINFOHEADER* header, void** bits,
                                bool keepWidth) {
  if (width <= 0 || height <= 0) return nullptr;
  auto halve = [&] {
    if (!keepWidth) width /= 2;
    height /= 2;
  };
  HxReadMemoryStatus();
  // The pixels may take at most a quarter of the available address space, at 3 bytes each. With
  // 2,000,000,000 bytes available, 20000 x 20000 needs 1,200,000,000 and is halved to 10000 x
  // 10000, which needs 300,000,000.
  const ULONGLONG quarter = HxAvailVirtual() / 4;
  while (width > 1 && height > 1 && 3ULL * width * height > quarter) halve();
  // Each failed attempt halves the size and tries again. A side of 1 ends the loop, so a picture
  // one pixel wide or high gives null.
  while (width > 1 && height > 1) {
    BITMAPINFO info{};
    // The positive height stores the rows bottom-up, which the source row in GdiCanvas::PutPicture
    // depends on.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    if (HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0); bitmap && pixels) {
      if (header) *header = info.bmiHeader;
      if (bits) *bits = pixels;
      return bitmap;
    } else if (bitmap) {
      DeleteObject(bitmap);
    }
    halve();
  }
  return nullptr;
}

std::unique_ptr<PaintCanvas::Picture> PaintCanvas::Picture::Make(const PaintCanvas& like, int& width, int& height,
                                                                 bool keepWidth) {
  std::unique_ptr<Picture> p(new Picture);
  p->m_bitmap = CreateFittingDibSection(like.Dc(), width, height, &p->m_header, &p->m_bits, keepWidth);
  // On an early return the destructor frees whatever has been made so far.
  if (!p->m_bitmap) return nullptr;
  p->m_dc = CreateCompatibleDC(like.Dc());
  if (!p->m_dc) return nullptr;
  p->m_old = SelectObject(p->m_dc, p->m_bitmap);
  return p;
}

PaintCanvas::Picture::~Picture() {
  // The canvas draws on m_dc, so it goes first. The bitmap must then leave the context, since GDI
  // won't delete one that is still selected.
  m_canvas.reset();
  if (m_dc) {
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
  }
  if (m_bitmap) DeleteObject(m_bitmap);
}

// Unlike Make, this never shrinks the picture: it has the asked size or there is none.
std::unique_ptr<PaintCanvas::Picture> PaintCanvas::Picture::MakeExact(const PaintCanvas& like, int width, int height) {
  std::unique_ptr<Picture> p(new Picture);
  BITMAPINFO info{};
  p->m_bitmap = MakeDibSection(like.Dc(), width, height, 24, &info, &p->m_bits);
  if (!p->m_bitmap || !p->m_bits) return nullptr;
  p->m_header = info.bmiHeader;
  p->m_dc = CreateCompatibleDC(like.Dc());
  if (!p->m_dc) return nullptr;
  p->m_old = SelectObject(p->m_dc, p->m_bitmap);
  return p;
}

void PaintCanvas::Picture::CopyFrom(const PaintCanvas& canvas, int x, int y) {
  BitBlt(m_dc, 0, 0, m_header.biWidth, m_header.biHeight, canvas.Dc(), x, y, SRCCOPY);
}

PaintCanvas& PaintCanvas::Picture::Canvas() {
  if (!m_canvas) m_canvas = std::make_unique<GdiCanvas>(m_dc);
  return *m_canvas;
}

bool PaintCanvas::DeviceBitmapSize(SIZE& size) const {
  HGDIOBJ selected = m_dc ? GetCurrentObject(m_dc, OBJ_BITMAP) : nullptr;
  BITMAP bm{};
  // size is left untouched when the device has no bitmap to describe.
  if (!selected || GetObject(selected, sizeof bm, &bm) <= 0) return false;
  size = SIZE{bm.bmWidth, bm.bmHeight};
  return true;
}

void PaintCanvas::Picture::Fill(COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(m_dc, brush);
  PatBlt(m_dc, 0, 0, m_header.biWidth, m_header.biHeight, PATCOPY);
  SelectObject(m_dc, old);
  DeleteObject(brush);
}

void PaintCanvas::Picture::FillWhite() { PatBlt(m_dc, 0, 0, m_header.biWidth, m_header.biHeight, WHITENESS); }

void PaintCanvas::Picture::SetPatternOrigin(int x, int y) { SetBrushOrgEx(m_dc, x, y, nullptr); }

// The brush must be out of its device context by the time this runs, as GDI doesn't delete a
// selected one.
void PaintBrushDeleter::operator()(std::remove_pointer_t<HBRUSH>* brush) const {
  if (brush) DeleteObject(brush);
}

void PaintRegionDeleter::operator()(std::remove_pointer_t<HRGN>* region) const {
  if (region) DeleteObject(region);
}
