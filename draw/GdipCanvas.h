// The anti-aliased canvas: drawing through the GDI+ drawing object on a
// device context (pixel centres, smoothing, opacity), as the settings switch
// it on per kind (lines, fills); an operation GDI+ can't do, or whose switch
// is off, goes to GDI on the same device context.
#pragma once

#include <memory>
#include <vector>

#include "draw/GdiCanvas.h"
#include "draw/PaintCanvas.h"
#include "style/StyleRecords.h"

namespace Gdiplus {
class Pen;
class Brush;
}  // namespace Gdiplus

// A packed DIB (bytes long) stretched on the drawing object through the
// affine transform from (sx, sy, sw, sh) into (x, y,
// w, h) at alpha, leaving out the ARGB key (0: none), a 1-bit image's dark
// colour as colour; nearest-neighbour sampling when asked, the drawing
// object's clip reset after when asked; its transform and sampling are put
// back.
struct ImageOnDrawingObject {
  const void* dib = nullptr;
  size_t bytes = 0;
  CanvasTransform transform{};
  int x = 0, y = 0, w = 0, h = 0;
  int sx = 0, sy = 0, sw = 0, sh = 0;
  int alpha = 255;
  uint32_t key = 0;
  COLORREF colour = 0;
  bool nearest = false;
  bool resetClip = false;
  // With turnDegrees set, the image turned that many degrees clockwise
  // about (turnX, turnY) by the drawing object's own rotation instead of
  // transform.
  float turnDegrees = 0, turnX = 0, turnY = 0;
};

// The device's clip becomes the rectangle (left, top)-(right, bottom),
// right and bottom outside, whatever it was (the painter's view and a
// picture's footprint); the drawing object's clip rectangle follows. Nothing
// on a canvas without a device context of its own (the export's).
void ClipDeviceTo(PaintCanvas& canvas, const RECT& box);

// The image drawn on the canvas's drawing object; the drawing's answer, 0 on
// a canvas without a drawing object (the caller then draws on the device).
int DrawImageOnDrawingObject(PaintCanvas& canvas, const ImageOnDrawingObject& d);

class GdipCanvas final : public PaintCanvas {
 public:
  // The drawing object stays the caller's.
  GdipCanvas(HxGdiGraphics& graphics, HDC dc);
  // The canvas owns the drawing object.
  GdipCanvas(std::unique_ptr<HxGdiGraphics> graphics, HDC dc);
  ~GdipCanvas() override;

  HxGdiGraphics& Graphics() const { return *m_graphics; }

  // Paths, transforms and images are GDI's on the same device context
  // (aliased), but for polylines whose stroke asks to be smoothed: those go
  // on the drawing object while it can draw them. The drawing object is
  // clipped to a rectangle as the device is, and left without a clip when
  // that rectangle's clip is popped.
  void DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) override;
  void PushClip(const CanvasPath& area) override;
  void PopClip() override;
  void PushTransform(const CanvasTransform& transform) override { m_gdi.PushTransform(transform); }
  void PopTransform() override { m_gdi.PopTransform(); }
  void DrawImage(const CanvasImage& image, int x, int y) override { m_gdi.DrawImage(image, x, y); }
  void DrawImage(const KvtImage& image, const RECT& dest) override { m_gdi.DrawImage(image, dest); }
  bool ReadPixels(int x, int y, int w, int h, COLORREF* out) const override { return m_gdi.ReadPixels(x, y, w, h, out); }

  std::unique_ptr<PaintCanvas> OnPicture(const Picture& picture) const override;
  SmoothingState SwapSmoothing(int mode) override;

  void FillPath(const CanvasPath& path, const CanvasPaint& paint) override;
  void FillSolidFrame(int left, int top, int right, int bottom, COLORREF color, BYTE alpha) override;

  void ClipPatternCopy(const POINT rect[5], const CanvasArea& caps, const CanvasArea& joins,
                       const RECT& reach) override;
  void StrokePath(const CanvasPath& path, const CanvasStroke& stroke) override;

  void DrawSymbolBitmap(const SymbolBitmap& symbol) override;

  // Text is GDI's on the same device context but for smoothed pieces, which
  // go on the drawing object.
  void DrawText(const TextRun& run) override;
  RECT MeasureText(const TextRun& run) override { return m_gdi.MeasureText(run); }
  // The drawing object the canvas draws on.
  HxGdiGraphics* DrawingObject() const { return m_graphics; }
  // The style figures' state is the device context's.
  void DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* points, int count, COLORREF color, int alpha,
                     int width) override;
  void StrokeOffsetPolyline(const CanvasStroke& pen, const POINT* points, int count, int offset, int sides) override;
  void StrokeClippedLine(const CanvasStroke& pen, POINT from, POINT to, const RECT& clip) override;
  void DrawPaintedEllipse(const PaintedEllipse& e) override;
  bool UseLinePen(const CanvasStroke* pen, bool transparent) override;
  void DrawFigure(const Figure& figure, const FigureStyle& style) override;

  // Images: the device's rings, clips, turns and text boxes are GDI's on the
  // same device context; fills of entries, smoothed outlines, blends and
  // pictures go to the drawing object.
  bool DrawRings(const Rings& rings, RingsRoad road, const CanvasPaint* paint) override;
  void PutPicture(const Picture& picture, const PictureTransfer& t) override;
  // The image of DrawImageOnDrawingObject on the drawing object.
  int DrawImageOnGraphics(const ImageOnDrawingObject& d);
  void DrawChartFace(const ChartFace& face, const ChartFill* fill, const ChartPen* pen) override;

 private:
  // The held pen of UseLinePen: held (true on the drawing object), and released.
  bool HoldPen(const CanvasStroke& pen, bool transparent);
  void ReleasePen();
  // The roads of DrawRings.
  bool BlendRings(const Rings& rings, const CanvasPaint& paint);
  bool FillRingsOnDrawingObject(const Rings& rings, const CanvasPaint& paint);
  bool OutlineRingsOnDrawingObject(const Rings& rings);
  // A piece of a label smoothed (TextRun::kSmoothed).
  void SmoothedPiece(const TextRun& piece);
  // A chart face's gradient fill and its outline on the drawing object.
  void FillChartFace(const ChartFace& face, const ChartFill& fill);
  void OutlineChartFace(const ChartFace& face, const ChartPen& pen);
  struct PenDeleter {
    void operator()(Gdiplus::Pen* pen) const;
  };
  struct BrushDeleter {
    void operator()(Gdiplus::Brush* brush) const;
  };

  // A w x h tile of a memory device context blended on through the drawing
  // object with a constant alpha (by GDI when the drawing object can't).
  void BlendTile(int x, int y, int w, int h, HDC source, int sourceX, int sourceY, BYTE alpha);
  // A fill that is a part of a pattern copy or a symbol drawn as one; false
  // for other fills.
  bool FillPart(const CanvasPath& path, const CanvasPaint& paint);
  // The painter's polylines in the pen selected on the drawing object
  // (other figures in the device context's pen).
  void StrokeInDrawingObjectPen(const CanvasPath& path, const CanvasStroke& stroke);
  // The rings (or, filled, the ellipses) of a path filled and outlined on
  // the drawing object when the stroke and the fill (an aliased-only one
  // being none) are smoothed here; false when they are not (nothing drawn).
  bool OutlineSmoothly(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke);
  // Whether a stroke is smoothed here now: as it asks, by the line switch.
  static bool Smooths(const CanvasStroke& stroke);
  // Whether a paint is filled smoothed here now: as it asks, by the fill switch.
  static bool SmoothsFill(const CanvasPaint& paint);
  // The polylines of a path smoothed in its stroke; false when the stroke
  // is not drawn smoothed here (nothing drawn).
  bool StrokeSmoothly(const CanvasPath& path, const CanvasStroke& stroke);
  // The pen of a stroke's smoothed line: the one made for the last stroke
  // while the strokes make the same pen (the arcs of a layer mostly share theirs).
  Gdiplus::Pen* StrokePen(const CanvasStroke& stroke);

  std::unique_ptr<HxGdiGraphics> m_owned;
  HxGdiGraphics* m_graphics;
  GdiCanvas m_gdi;
  // The pen the drawing object holds for the painter's polylines, and the one it had.
  std::unique_ptr<Gdiplus::Pen, PenDeleter> m_linePen;
  Gdiplus::Pen* m_oldLinePen = nullptr;
  bool m_lineOnGdi = false, m_lineOnGraphics = false;
  // The pen StrokePen made last and the stroke it was made of.
  std::unique_ptr<Gdiplus::Pen, PenDeleter> m_strokePen;
  CanvasStroke m_strokePenOf;
  // For each clip pushed, whether the drawing object was clipped with it.
  std::vector<bool> m_graphicsClips;
};
