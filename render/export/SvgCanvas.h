// SvgCanvas: the canvas of the SVG export. The drawers work in device pixels
// with y downwards; this canvas lays a fine pixel grid over the device's page
// millimetres (y upwards) and writes every operation as the SVG writer's
// elements: outlines and fills with the pen and brush entries the drawer
// gives (dashes, caps and joins as the entries say), clips to rings as clip
// paths, transforms applied to every point it writes, images and bitmaps as
// embedded PNG pictures, text runs as texts. The frames, symbols and figures
// of the export are thereby those of the map picture.
#pragma once

#include <memory>
#include <vector>

#include "draw/PaintCanvas.h"
#include "draw/PlainFigures.h"
#include "style/StyleRecords.h"
#include "util/HxRecords.h"

class KvtAuxDev;

class SvgCanvas final : public PaintCanvas {
 public:
  // Pixels at dpi; the pixel (0, 0) is the device point origin.
  static constexpr int kDefaultDpi = 2540;
  // The drawers keep their text state (the selected font, the text and
  // background colours and modes, the alignment) on a device context: a
  // small memory context of the canvas's own holds that state; nothing is
  // drawn into it.
  SvgCanvas(KvtAuxDev& dev, int dpi = kDefaultDpi, _FPOINT origin = _FPOINT(0, 0));
  ~SvgCanvas() override;

  int GridDpi() const { return m_dpi; }
  // Device millimetres to grid pixels (rounded) and back, without the
  // transforms pushed.
  POINT ToPixel(const _FPOINT& p) const;
  _FPOINT ToDevice(double x, double y) const;

  // The device's own figures (an ellipse or a rectangle in the device's pen
  // and brush) take their boxes' right and bottom edges in, the rectangle
  // as its outline; rings in the device's pen go out as their outlines,
  // each closed. Other paths go out as the device's lines and shapes in
  // the stroke's pen (its dashes, caps and joins) and the paint's brush; a
  // rounded rectangle with its corners rounded, an ellipse that is no
  // circle (or is turned by a transform) as its outline of short chords.
  void DrawPath(const CanvasPath& path, const CanvasPaint* fill, const CanvasStroke* stroke) override;
  // A rectangle's clip becomes the device's clip rectangle within the one
  // it had (what lies wholly outside is left out) and a clip path of the
  // rectangle; rings and ellipses become clip paths.
  void PushClip(const CanvasPath& area) override;
  void PopClip() override;
  // Every point written after a push goes through the transform (composed
  // with the ones pushed before); texts turn with it.
  void PushTransform(const CanvasTransform& transform) override;
  void PopTransform() override;
  // Pixels go out as an embedded picture over their box.
  void DrawImage(const CanvasImage& image, int x, int y) override;
  void DrawImage(const KvtImage& image, const RECT& dest) override;
  // A vector drawing keeps no pixels to read back.
  bool ReadPixels(int, int, int, int, COLORREF*) const override { return false; }

  // The drawers' GDI objects have no form on the vector device: there is no
  // GDI backend under it (GdiCanvasOf answers null), so metafiles, images
  // on a drawing object and the device's clip (PlayMetafile,
  // DrawImageOnDrawingObject, ClipDeviceTo) draw and change nothing here.
  std::unique_ptr<PaintCanvas> OnPicture(const Picture&) const override {
    return std::make_unique<SvgCanvas>(m_dev, m_dpi, m_origin);
  }
  // The drawing is smoothed by whatever shows it: symbols go to their exact points.
  SmoothingState SwapSmoothing(int) override { return SmoothingState{0, true}; }

  // A paint's opacity is the fill's; a brush entry's rectangle takes its
  // right and bottom edge in as the entry's own fill does.
  void FillPath(const CanvasPath& path, const CanvasPaint& paint) override;
  void FillSolidFrame(int left, int top, int right, int bottom, COLORREF color, BYTE alpha) override;

  // A copy's clip is a clip path: the rectangle, the caps added and the
  // joins flipped (one even-odd path of them all).
  void ClipPatternCopy(const POINT* rect, const CanvasArea& caps, const CanvasArea& joins, const RECT&) override;
  // The device takes every figure's pen and brush with the figure, the
  // parts of pattern copies and symbols too; a single point of a polyline
  // is a dot of the pen's width. A stroke of the device's pen draws the
  // polylines in the device's current pen.
  void StrokePath(const CanvasPath& path, const CanvasStroke& stroke) override;
  // A bitmap symbol is an embedded picture over its box, turned about its
  // point, the key colour left out (transparent) when asked.
  void DrawSymbolBitmap(const SymbolBitmap& symbol) override;

  // Texts are measured in their fonts (runs without a device, metrics in
  // the state context) and go out as the device's texts: an anchored run
  // from its anchor with the device's alignment of it, turned with the font;
  // a cell's text as a run placed in its box (a block as written one run a
  // line). The text painter's runs in the state context's selected font go
  // out as the device's texts (the effects as copies in their colours, a
  // smoothed piece as its run at its opacity); a leader is a solid line and
  // keeps no region out (the device has none); turning is the font's own.
  void DrawText(const TextRun& run) override;
  RECT MeasureText(const TextRun& run) override;
  // Marks are outlines and fills of the device in the mark's colour.
  void DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* points, int count, COLORREF color, int alpha,
                     int width) override;
  // The lines laid beside the polyline as the map painter lays them
  // (draw/OffsetPolyline.h); the line itself where a side can't be made.
  void StrokeOffsetPolyline(const CanvasStroke& pen, const POINT* points, int count, int offset, int sides) override;
  // The line inside a clip path of the rectangle.
  void StrokeClippedLine(const CanvasStroke& pen, POINT from, POINT to, const RECT& clip) override;
  void DrawPaintedEllipse(const PaintedEllipse& e) override;
  // The device's own polylines take the pen entry (a release keeps the
  // device's pen); no device context draws here.
  bool UseLinePen(const CanvasStroke* pen, bool) override {
    if (!pen) return false;
    const _ARCPEN entry = EntryOf(*pen);
    UsePen(&entry);
    return false;
  }
  // Figures go out with the entries or the colour as the device's pen and brush.
  void DrawFigure(const Figure& figure, const FigureStyle& style) override;

  // Images: the rings' own roads all draw here: blended at the paint's
  // opacity, filled with brush entries as shapes (one even-odd shape of
  // them all), outlined in the device's pen. Pictures as embedded pictures
  // over their boxes (or the parallelogram of their corners), the key colour
  // left out.
  bool DrawRings(const Rings& rings, RingsRoad road, const CanvasPaint* paint) override;
  void PutPicture(const Picture& picture, const PictureTransfer& t) override;
  // A chart's face filled in its colour (a gradient's middle, else its
  // first colour) and outlined in its pen.
  void DrawChartFace(const ChartFace& face, const ChartFill* fill, const ChartPen* pen) override;

  // A layer's group is the device's layer group (data-layer), an element's
  // its element group (data-kind, data-id, data-group) inside it; the
  // device opens a group with the first output in it, so a group with
  // nothing drawn leaves none.
  void BeginGroup(const Group& group) override;
  void EndGroup() override;

 private:
  void UsePathStyle(const CanvasPaint* fill, const CanvasStroke* stroke);
  void UsePlainStyle(const PlainStyle& style);
  void UsePen(const _ARCPEN* pen);
  // A block of lines as written, each a run from the left of box, a line
  // height below the one before; on the background when opaque.
  void TextBlock(const CanvasFace& face, COLORREF colour, const RECT& box, std::u16string_view text, bool opaque,
                 COLORREF background);
  // The layouts of DrawText.
  void AnchoredRun(const CanvasFace& font, COLORREF color, CanvasTextAnchor anchor, int x, int y,
                   std::u16string_view text);
  void SelectedFontEffects(int x, int y, std::u16string_view text, const TextEffects& effects);
  void TextInBox(const CanvasFace& font, COLORREF colour, const RECT& box, std::u16string_view text,
                 const CanvasTextBox& layout);
  // The rings' own roads.
  void FillRings(const Rings& rings, const CanvasPaint& paint);
  void OutlineRings(const Rings& rings);
  // A run from its anchor as the device's text: the device's alignment (0
  // its top left corner, 1 centred, 2 right; 8 the bottom, 24 the base line).
  void OutRun(const CanvasFace& face, COLORREF color, int x, int y, std::u16string_view text, int align);
  // The pen entry a stroke goes out as: the entry it was resolved from, else
  // a pen of its colour, width, dashes, caps and joins on the grid.
  _ARCPEN EntryOf(const CanvasStroke& stroke) const;
  // A polyline in the pen of an entry.
  void EntryLine(const _ARCPEN& pen, const POINT* points, int count);
  void UseSolidPen(COLORREF color);
  void UseBrush(const _POLBRUSH* brush);
  // The brush entry a paint was resolved from, or a solid one of its colour.
  void UsePaint(const CanvasPaint* paint);
  void UseSolidBrush(COLORREF color);
  // The point (x, y) of the grid through the transforms, in device millimetres.
  _FPOINT Out(double x, double y) const;
  void Line(const POINT* points, int count);
  void Shape(const POINT* points, int count);
  // Rings of device millimetres (a marked vertex starts the next) in the pen and brush selected.
  void Shapes(const std::vector<_FPOINT>& points, const std::vector<BYTE>& starts);
  void EllipseBox(double x, double y, double w, double h);
  // The outline of the ellipse of a box as points of the grid.
  static std::vector<_FPOINT> EllipseOutline(double x, double y, double w, double h);
  // The figures of a path in the pen and brush selected; a rectangle's right
  // and bottom edge inset pixels in.
  void PathFigures(const CanvasPath& path, int inset);
  void FigureShape(const Figure& figure);
  // The ring of a path's figure (rings, rectangles, ellipses) in device
  // millimetres, appended with its first vertex marked.
  void AppendArea(const CanvasPath& path, std::vector<_FPOINT>& points, std::vector<BYTE>& starts) const;
  // A packed DIB (any depth) over the parallelogram of its top left, top
  // right and bottom left corners on the grid, the key colour (COLORREF)
  // left out when keyed, at an opacity.
  void DibOver(const BITMAPINFOHEADER* dib, const _FPOINT corners[3], bool keyed, COLORREF key, double opacity);
  // The device's opacity for the figures drawn while it lives.
  class Opacity;

  struct StateDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    explicit StateDc(int dpi);
    ~StateDc();
  };
  SvgCanvas(KvtAuxDev& dev, int dpi, _FPOINT origin, std::unique_ptr<StateDc> state);
  std::unique_ptr<StateDc> m_state;
  KvtAuxDev& m_dev;
  int m_dpi;
  _FPOINT m_origin;
  // The clips PushClip made: whether the device's clip rectangle was
  // replaced (and what it was), whether a clip path was begun.
  struct DeviceClip {
    bool replaced;
    int on;
    _FRECT box;
    bool path;
  };
  std::vector<DeviceClip> m_rectClips;
  // The transforms pushed, each composed with those before it.
  std::vector<CanvasTransform> m_transforms;
  // The groups begun and not ended.
  std::vector<Group::Kind> m_groups;
};
