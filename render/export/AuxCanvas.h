// AuxCanvas: the style drawers' canvas over the export device. The shared
// drawers (text frames, vector point symbols) work in device pixels with y
// downwards; this canvas lays a fine pixel grid over the device's page
// millimetres (y upwards) and hands every outline, fill and symbol part to
// the device with the pen and brush entries the drawer gives, so that the
// frames and symbols of the export are those of the map picture.
#pragma once

#include <memory>
#include <vector>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

class KvtAuxDev;

class AuxCanvas final : public PaintCanvas {
 public:
  // Pixels at dpi; the pixel (0, 0) is the device point origin.
  static constexpr int kDefaultDpi = 2540;
  // The drawers keep their GDI state on a device context: a small memory
  // context of the canvas's own stands in for the page.
  AuxCanvas(KvtAuxDev& dev, int dpi = kDefaultDpi, _FPOINT origin = _FPOINT(0, 0));
  ~AuxCanvas() override;

  int GridDpi() const { return m_dpi; }
  // Device millimetres to grid pixels (rounded) and back.
  POINT ToPixel(const _FPOINT& p) const;
  _FPOINT ToDevice(double x, double y) const;

  // The device's own figures (an ellipse or a rectangle in the device's pen
  // and brush) take their boxes' right and bottom edges in, the rectangle
  // as its outline; rings in the device's pen go out as their outlines,
  // each closed. Other paths go out as the device's lines and shapes in
  // a solid pen of the stroke's width (the device has no dashes here, nor rounded corners: a
  // rounded rectangle is the rectangle). A rectangle's clip becomes the
  // device's clip rectangle within the one it had; rings clip nothing, nor
  // are turns of a device context kept. A vector device keeps no pixels:
  // images and pixels are neither put nor read back.
  void DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) override;
  void PushClip(const CanvasPath& area) override;
  void PopClip() override;
  void PushTransform(const CanvasTransform&) override {}
  void PopTransform() override {}
  void DrawImage(const CanvasImage&, int, int) override {}
  void DrawImage(const KvtImage&, const RECT&) override {}
  bool ReadPixels(int, int, int, int, COLORREF*) const override { return false; }

  // The drawers' GDI objects have no form on the vector device: there is no
  // GDI backend under it (GdiCanvasOf answers null).
  std::unique_ptr<PaintCanvas> OnPicture(const Picture&) const override {
    return std::make_unique<AuxCanvas>(m_dev, m_dpi, m_origin);
  }
  SmoothingState SwapSmoothing(int) override { return SmoothingState{0, true}; }

  // The device fills opaque; a brush entry's rectangle takes its right and
  // bottom edge in as the entry's own fill does.
  void FillPath(const CanvasPath& path, const CanvasPaint& paint) override;
  void FillSolidFrame(int left, int top, int right, int bottom, COLORREF color, BYTE alpha) override;

  // A copy's clip has no form on the device: it replaces no clip.
  void ClipPatternCopy(const POINT*, const CanvasArea&, const CanvasArea&, const RECT&) override {
    m_rectClips.push_back(DeviceClip{false, 0, _FRECT()});
  }
  // The device takes every figure's pen and brush with the figure, the
  // parts of pattern copies and symbols too; a single point of a polyline
  // is a dot of the pen's width. A stroke of the device's pen draws the
  // polylines in the device's current pen.
  void StrokePath(const CanvasPath& path, const CanvasStroke& stroke) override;
  // Bitmap symbols are images on this device: the DIB goes out over its box.
  void DrawSymbolBitmap(const SymbolBitmap& symbol) override;

  // Texts are measured in their fonts (runs without a device, metrics in
  // the state context) and go out as the device's texts, hanging from their
  // top left corner: an anchored run's anchor moved to the run's top left
  // corner by its measures, turned with the font; a cell's text as a run
  // placed in its box; a block measured in the state context's fonts, out
  // one run a line. The text painter's runs in the state context's selected
  // font go out as the device's texts (the effects as copies in their
  // colours, a smoothed piece as its run); turning is the font's own.
  void DrawText(const TextRun& run) override;
  RECT MeasureText(const TextRun& run) override;
  // Marks are outlines and fills of the device in the mark's colour.
  void DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* points, int count, COLORREF color, int alpha,
                     int width) override;
  // The device has no offset lines: the pen's line itself.
  void StrokeOffsetPolyline(const CanvasStroke& pen, const POINT* points, int count, int, int) override {
    EntryLine(EntryOf(pen), points, count);
  }
  void StrokeClippedLine(const CanvasStroke& pen, POINT from, POINT to, const RECT&) override {
    const POINT line[2] = {from, to};
    EntryLine(EntryOf(pen), line, 2);
  }
  void DrawPaintedEllipse(const PaintedEllipse& e) override;
  // The device's own polylines take the pen entry; no device context draws here.
  bool UseLinePen(const CanvasStroke* pen, bool) override {
    if (!pen) return false;
    const _ARCPEN entry = EntryOf(*pen);
    UsePen(&entry);
    return false;
  }
  // Figures go out with the entries or the colour as the device's pen and brush.
  void DrawFigure(const Figure& figure, const FigureStyle& style) override;
  // Images: the rings' outlines as lines (the device context's pen and brush
  // are not the vector device's), fills of brush entries as shapes, a cell's
  // text as a run placed in its box. GDI brushes, blends, clips to rings,
  // turns of a device context and pictures of the painter's own have no
  // form on the vector device and draw nothing.
  // Of the rings' own roads only the fill is drawn (as shapes of the entry).
  bool DrawRings(const Rings& rings, RingsRoad road, const CanvasPaint* paint) override;
  void PutPicture(const Picture&, const PictureTransfer&) override {}
  // The export paints no charts.
  void DrawChartFace(const ChartFace&, const ChartFill*, const ChartPen*) override {}

 private:
  void UsePathStyle(const CanvasPaint* fill, const CanvasStroke* stroke);
  void UsePlainStyle(const PlainStyle& style);
  void UsePen(const _ARCPEN* pen);
  // A run from its top left corner as the device's text.
  // A block of lines as written, each a run from the left of box, a line
  // height below the one before; on the background when opaque.
  void TextBlock(const CanvasFace& face, COLORREF colour, const RECT& box, std::u16string_view text, bool opaque,
                 COLORREF background);
  // The layouts of DrawText and MeasureText.
  void AnchoredRun(const CanvasFace& font, COLORREF color, CanvasTextAnchor anchor, int x, int y,
                   std::u16string_view text);
  void SelectedFontEffects(int x, int y, std::u16string_view text, const TextEffects& effects);
  void TextInBox(const CanvasFace& font, COLORREF colour, const RECT& box, std::u16string_view text,
                 const CanvasTextBox& layout);
  void OutRun(const CanvasFace& face, COLORREF color, int x, int y, std::u16string_view text);
  // The pen entry a stroke goes out as: the entry it was resolved from, else
  // a solid pen of its colour and width on the grid.
  _ARCPEN EntryOf(const CanvasStroke& stroke) const;
  // A polyline in the pen of an entry.
  void EntryLine(const _ARCPEN& pen, const POINT* points, int count);
  void UseSolidPen(COLORREF color);
  void UseBrush(const _POLBRUSH* brush);
  // The brush entry a paint was resolved from, or a solid one of its colour.
  void UsePaint(const CanvasPaint* paint);
  void UseSolidBrush(COLORREF color);
  void Line(const POINT* points, int count);
  void Shape(const POINT* points, int count);
  void EllipseBox(int x, int y, int w, int h);
  // The figures of a path in the pen and brush selected; a rectangle's right
  // and bottom edge inset pixels in.
  void PathFigures(const CanvasPath& path, int inset);
  void FigureShape(const Figure& figure);

  struct StateDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    StateDc();
    ~StateDc();
  };
  AuxCanvas(KvtAuxDev& dev, int dpi, _FPOINT origin, std::unique_ptr<StateDc> state);
  std::unique_ptr<StateDc> m_state;
  KvtAuxDev& m_dev;
  int m_dpi;
  _FPOINT m_origin;
  // The device's clips PushClip replaced (rings replace none).
  struct DeviceClip {
    bool replaced;
    int on;
    _FRECT box;
  };
  std::vector<DeviceClip> m_rectClips;
};
