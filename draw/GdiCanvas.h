// The aliased canvas: every drawing operation through GDI on one device
// context, in GDI's conventions (integer pixel edges, no smoothing, no
// opacity in fills).
#pragma once

#include <vector>

#include "draw/PaintCanvas.h"

class GdiCanvas final : public PaintCanvas {
 public:
  explicit GdiCanvas(HDC dc) : PaintCanvas(dc, this) {}
  ~GdiCanvas() override;

  // The canvas's device operations.
  void DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) override;
  void PushClip(const CanvasPath& area) override;
  void PopClip() override;
  // The device's clip kept as it is, for PopClip to put back (a push that
  // clips no further).
  void KeepClip();
  // The device's clip replaced by a rectangle (ClipDeviceTo).
  void ClipTo(const RECT& box);
  void PushTransform(const CanvasTransform& transform) override;
  void PopTransform() override;
  void DrawImage(const CanvasImage& image, int x, int y) override;
  void DrawImage(const KvtImage& image, const RECT& dest) override;
  bool ReadPixels(int x, int y, int w, int h, COLORREF* out) const override;

  std::unique_ptr<PaintCanvas> OnPicture(const Picture& picture) const override;
  SmoothingState SwapSmoothing(int) override { return {}; }

  void FillPath(const CanvasPath& path, const CanvasPaint& paint) override;
  void FillSolidFrame(int left, int top, int right, int bottom, COLORREF color, BYTE alpha) override;

  void ClipPatternCopy(const POINT rect[5], const CanvasArea& caps, const CanvasArea& joins,
                       const RECT& reach) override;
  void StrokePath(const CanvasPath& path, const CanvasStroke& stroke) override;

  void DrawSymbolBitmap(const SymbolBitmap& symbol) override;

  // Text: runs in a face, texts in boxes and the text painter's road (a
  // smoothed piece is its run with its effects: no drawing object).
  void DrawText(const TextRun& run) override;
  RECT MeasureText(const TextRun& run) override;
  void DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* points, int count, COLORREF color, int alpha,
                     int width) override;
  void StrokeOffsetPolyline(const CanvasStroke& pen, const POINT* points, int count, int offset, int sides) override;
  void StrokeClippedLine(const CanvasStroke& pen, POINT from, POINT to, const RECT& clip) override;
  void DrawPaintedEllipse(const PaintedEllipse& e) override;
  bool UseLinePen(const CanvasStroke* pen, bool transparent) override;
  void DrawFigure(const Figure& figure, const FigureStyle& style) override;


  // Images: rings, clips, turned devices, pictures of their own.
  // No road of its own: the device's.
  bool DrawRings(const Rings&, RingsRoad, const CanvasPaint*) override { return false; }
  void PutPicture(const Picture& picture, const PictureTransfer& t) override;
  void DrawChartFace(const ChartFace& face, const ChartFill* fill, const ChartPen* pen) override;


  // ---- GDI objects of the caller's own on the device context ----
  // The device context's state of a style drawer's figures and of the
  // painter's device figures (PaintCanvas::BeginStyleFigures and
  // BeginDeviceFigures say which), put back by the ends.
  void BeginStyleState(StyleFigures kind);
  void EndStyleState();
  // Whether a path is a part of the style figures of the kind begun last
  // (and not ended): a polyline, a ring or an ellipse drawn in them.
  bool IsPartOf(StyleFigures kind, const CanvasPath& path) const {
    return !m_styleStates.empty() && m_styleStates.back().kind == kind &&
           (path.kind == CanvasPath::kPolyline || path.kind == CanvasPath::kRings ||
            path.kind == CanvasPath::kEllipses);
  }
  void BeginDeviceState(DeviceFigures kind);
  void EndDeviceState();
  // A chart's leader line on the device (PaintCanvas::StrokeLeaderLine).
  void StrokeLeaderOnDevice(const LeaderLine& line);
  // A w x h tile of a memory device context blended on with a constant alpha.
  void BlendTile(int x, int y, int w, int h, HDC source, int sourceX, int sourceY, BYTE alpha);
  // GDI outlines a chart's faces as it fills them, in the pen of a record
  // (null: none) selected from BeginChartOutline to EndChartOutline, which
  // selects the black pen (black set, as a pie slice leaves it) or the pen
  // before; the drawing object outlines each face itself.
  void BeginChartOutline(const LOGPEN* pen);
  void EndChartOutline(bool black);
  // The pens and brushes the painter's device polylines and polygons draw
  // with (PaintCanvas::HoldDevicePen and friends): made from a stroke or a
  // paint, selected and kept under a hold number (0: GDI refused it, nothing
  // selected) until let go; hold 0 selects the black pen or no pen, and no
  // brush. Letting go selects the black pen, or no brush, first.
  int KeepFigurePen(const CanvasStroke& stroke);
  void SelectFigurePen(int hold, NoDevicePen none);
  void LetFigurePenGo(int hold);
  int KeepFigureBrush(const CanvasPaint& paint);
  void SelectFigureBrush(int hold);
  void LetFigureBrushGo(int hold);
  // The device's clip less a region (the canvas takes the region and deletes
  // it; null: the clip stays) until UnclipOutside puts the clip before back;
  // not nested. A label's leader keeps out of its frame this way.
  void ClipOutside(HRGN region);
  void UnclipOutside();
  // The rings filled with the caller's GDI brush (made and deleted by the
  // caller) and no pen, on a transparent background when asked; the
  // device's state is put back.
  void FillRingsGdiBrush(const Rings& rings, HBRUSH brush, bool transparent);
  // The rectangle (left, top)-(right, bottom), right and bottom outside,
  // painted by the device's pattern copy with the caller's GDI brush (made
  // and deleted by the caller).
  void PatternFillRectBrush(const RECT& box, HBRUSH brush);
  // The same in the brush of a paint, made for it (nothing where GDI refuses it).
  void PatternFillPaintRect(const RECT& box, const CanvasPaint& paint);
  // The rectangle by the device's whiteness, and by its pattern copy in one
  // colour (PaintCanvas::ClearRect and PatternFillRect on a device context).
  void ClearDeviceRect(const RECT& box);
  void PatternFillDeviceRect(const RECT& box, COLORREF colour);
  // The image engine's blits on the device (PaintCanvas::PutDib, CopyDib).
  int BlitDib(const DibBlit& blit);
  int StretchDibCopy(int x, int y, int w, int h, const BITMAPINFOHEADER* dib, int sx, int sy, int sw, int sh,
                     const void* bits);

 private:
  // The clips PushClip replaced (null: the device had none), and the saved
  // states of the device PopTransform goes back to (0: none saved).
  std::vector<HRGN> m_clips;
  std::vector<int> m_transforms;
  HRGN m_clipOutside = nullptr;
  HRGN m_clipBefore = nullptr;
  HPEN m_linePen = nullptr;
  bool m_lineHeld = false;
  int m_lineBkMode = 0;
  HGDIOBJ m_figuresOld = nullptr;
  int m_figuresBkMode = 0;
  bool m_figures = false;
  HPEN m_chartPen = nullptr;
  // The kept pens and brushes of the device figures, hold n at n - 1 (null: let go).
  std::vector<HGDIOBJ> m_figurePens, m_figureBrushes;
  HGDIOBJ m_chartOldPen = nullptr;
  // The part counts of the painter's polylines as the device takes them.
  std::vector<DWORD> m_partCounts;
  // What BeginStyleFigures replaced, innermost last; the clip (null: none)
  // only for pattern copies.
  struct StyleState {
    StyleFigures kind;
    HGDIOBJ pen, brush;
    int bkMode, fillMode;
    HRGN clip;
  };
  std::vector<StyleState> m_styleStates;

  HRGN StyleClip() const;
  // The held pen of UseLinePen: held, and released.
  void HoldPen(const CanvasStroke& pen, bool transparent);
  void ReleasePen();
  // The layouts of DrawText and MeasureText.
  SIZE RunExtent(const CanvasFace& font, std::u16string_view text);
  void AnchoredRun(const CanvasFace& font, COLORREF color, CanvasTextAnchor anchor, int x, int y,
                   std::u16string_view text);
  void SelectedFontEffects(int x, int y, std::u16string_view text, const TextEffects& effects);
  void TextInBox(const CanvasFace& font, COLORREF colour, const RECT& box, std::u16string_view text,
                 const CanvasTextBox& layout);
  RECT MeasureInBox(const CanvasFace& font, const RECT& box, std::u16string_view text, const CanvasTextBox& layout);
  // The parts of a pattern copy, of a vector symbol placed directly and of
  // one fitted to a size (their style figures).
  void StrokePatternPart(const CanvasStroke& pen, const CanvasPath& path);
  void FillPatternPart(const CanvasPaint& paint, const CanvasPath& path);
  void StrokeSymbolPart(const CanvasStroke& pen, const CanvasPath& path);
  // A path in the pen the device context has (a stroke of the device's pen).
  void StrokeInDevicePen(const CanvasPath& path, const CanvasStroke& stroke);
  void FillSymbolPart(const CanvasPaint& paint, const CanvasPath& path);
  void StrokeFittedPart(const CanvasStroke& pen, const CanvasPath& path);
  void FillFittedPart(const CanvasPaint& paint, const CanvasPath& path);
};

// The GDI backend under a canvas (itself, or the one the anti-aliased
// canvas draws through on the same device context), for the canvas's own
// operations and for code that draws on the device context itself (the
// print frame); null on a canvas without a device context of its own to
// draw on (the export's).
GdiCanvas* GdiCanvasOf(PaintCanvas& canvas);

// The GDI region of an area (null when it is empty or none can be made).
HRGN GdiAreaRegion(const CanvasArea& area);

// The device's pen of a stroke (null when GDI refuses it): a cosmetic pen of
// its dash for a thin line, a geometric one with its caps, joins, paint and
// dash lengths for a wide one.
HPEN GdiStrokePen(const CanvasStroke& stroke);
// The device's brush of a paint's aliased fill (null when GDI refuses it).
HBRUSH GdiPaintBrush(const CanvasPaint& paint);
// Whether GDI makes the pen of a stroke and the brush of a paint.
bool GdiTakesStroke(const CanvasStroke& stroke);
bool GdiTakesPaint(const CanvasPaint& paint);

// Selects an object made for one part (or the fallback when none was made)
// and deletes it when the part is done.
class GdiPartObject {
 public:
  GdiPartObject(HDC dc, HGDIOBJ object, HGDIOBJ fallback);
  ~GdiPartObject();
  GdiPartObject(const GdiPartObject&) = delete;
  GdiPartObject& operator=(const GdiPartObject&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_object;
  HGDIOBJ m_old;
};

// A see-through paint over rect (right and bottom outside): its aliased
// fill (a solid one as the dither screen) drawn on its background colour in memory, over the whole
// rectangle or only the ellipse inscribed in it, and copied on with that
// colour keyed out, so that the target shows between the pattern's lines.
void GdiFillTransparentPattern(HDC dc, const CanvasPaint& paint, const RECT& rect, bool ellipse);

// A memory context with a compatible bitmap of w x h selected, released with it.
struct GdiMemoryTile {
  GdiMemoryTile(HDC dc, int w, int h);
  ~GdiMemoryTile();
  GdiMemoryTile(const GdiMemoryTile&) = delete;
  GdiMemoryTile& operator=(const GdiMemoryTile&) = delete;
  bool Ok() const { return mem && bm; }
  HDC mem;
  HBITMAP bm;
  HGDIOBJ old = nullptr;
};

// The ellipse of a symbol's circle box (x, y, w, h) grown by grow on every side.
void GdiEllipseBox(HDC dc, const int box[4], int grow);

// The GDI pen and brush of a style table's pen and brush entries, for
// devices drawn by GDI directly (null for a null entry or where GDI refuses
// it; the caller deletes them): the pen of the entry's stroke at dpi (96 when
// not positive), and the brush of the entry's paint with the flags of
// draw/StyleGdiPen.h at ratio, the drawing resolution over the device's own
// (0 when unknown).
HPEN CreateArcPenObject(const _ARCPEN* pen, int dpi);
HBRUSH CreatePolBrushObject(const _POLBRUSH* brush, int flags, double ratio);
