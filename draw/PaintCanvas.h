// The drawing backend of the style drawers: the device operations of the
// canvas (draw/Canvas.h) and the operations still given in style entries and
// GDI objects, done aliased through GDI on a device context (GdiCanvas) or
// anti-aliased through the GDI+ drawing object on the same device context
// (GdipCanvas). A drawer takes a PaintCanvas& and never asks which one it
// has; the caller chooses once (MakePaintCanvas).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "draw/Canvas.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/text/TextTypes.h"

struct _ARCPEN;
struct _POLBRUSH;
struct _PNTPAT;
class FeatureSource;
class GdiCanvas;
class HxGdiGraphics;

// The kinds of the end marks of lines (arrow heads, bars, dots, circles):
// a filled polygon, a white polygon outlined, a polyline, two separate
// lines, an outlined circle, a white circle outlined, a filled circle and a
// dot (always opaque). A circle's points are its box: left top, right bottom
// (GDI), and left top, width height (GDI+) in points 0 and 2.
struct MarkShapeKinds {
  enum Kind { kNone, kFilled, kWhite, kLine, kTwoLines, kCircleOutline, kWhiteCircle, kFilledCircle, kDot };
};

class PaintCanvas : public Canvas {
 public:
  // gdi: the GDI backend under the canvas (GdiCanvasOf answers it).
  explicit PaintCanvas(HDC dc, GdiCanvas* gdi = nullptr) : m_dc(dc), m_gdi(gdi) {}
  ~PaintCanvas() override = default;

  // The device context both backends draw on; the drawers keep their GDI
  // state (selected objects, clip, modes) on it.
  HDC Dc() const { return m_dc; }
  // Whether there is a device context to draw on.
  bool HasDevice() const { return m_dc != nullptr; }
  // Whether the canvas draws its pixels through a device context of its own
  // (a GDI backend); the export's canvas writes vectors instead.
  bool DrawsPixels() const { return m_gdi != nullptr; }
  // The device's horizontal resolution.
  int Dpi() const;

  // The aliased canvas on the same device context, for an entry that asks
  // for plain GDI drawing: the GDI backend under it, else the canvas itself.
  PaintCanvas& Aliased();
  class Picture;
  // A canvas of the same kind drawing into a picture of its own; GDI when
  // the anti-aliased one can't be made there.
  virtual std::unique_ptr<PaintCanvas> OnPicture(const Picture& picture) const = 0;
  // Whether this canvas draws anti-aliased (it is not its own aliased canvas).
  bool IsAntiAliased() { return &Aliased() != this; }
  // An anti-aliased canvas on the same device context over a drawing object
  // of its own, as MakeOwnAntiAliasedCanvas (below) makes it.
  std::unique_ptr<PaintCanvas> OwnAntiAliased(bool evenWhenOff = false) const;

  // How the canvas smooths: the smoothing mode of anti-aliased drawing
  // (GDI: 0, and a new mode is ignored), and whether symbols tiled on a grid
  // go to their exact fractional points as vectors (anti-aliased line or fill
  // drawing on; else rounded points).
  struct SmoothingState {
    int mode = 0;
    bool exactSymbols = false;
  };
  // The state before; the smoothing mode becomes mode unless that is
  // kKeepSmoothingMode.
  static constexpr int kKeepSmoothingMode = -1;
  virtual SmoothingState SwapSmoothing(int mode) = 0;
  int GetSmoothingMode() { return SwapSmoothing(kKeepSmoothingMode).mode; }
  // Answers the mode it replaces, for the caller to put back.
  int SetSmoothingMode(int mode) { return SwapSmoothing(mode).mode; }
  bool PlacesSymbolsExactly() { return SwapSmoothing(kKeepSmoothingMode).exactSymbols; }

  // One-pixel solid outlines (paths in a thin stroke, smoothed wherever
  // the canvas smooths).
  void StrokeSolidPolyline(const POINT* points, int count, COLORREF color);
  void StrokeSolidEllipse(int x, int y, int cx, int cy, COLORREF color);
  // The inside of a path filled with a paint and the outline of a path
  // drawn with a stroke. Within style figures (BeginStyleFigures) they are
  // the drawer's parts, as said there. Else: rings filled by the even-odd rule
  // (GDI: by the device's polygon fill, in the pen and fill mode selected in
  // the device context). A rectangle (right and bottom outside): a paint of
  // a brush entry by the device's pattern copy of the aliased fill (a
  // see-through paint put on with its background left out), a plain colour
  // as the device fills rectangles. On the drawing object, where the canvas
  // has one, in the smoothed fill when the paint asks for it. The painter's
  // device polylines are a stroke of the device's pen (CanvasStroke::
  // DevicePen): on the drawing object in the pen it has selected, else in
  // the device context's (the pen HoldLinePen holds, or one selected there).
  virtual void FillPath(const CanvasPath& path, const CanvasPaint& paint) = 0;
  virtual void StrokePath(const CanvasPath& path, const CanvasStroke& stroke) = 0;
  // A plain colour at an opacity, smoothed (blended) wherever the canvas
  // smooths; GDI puts it on opaque.
  static CanvasPaint SolidPaint(COLORREF colour, BYTE alpha);
  // The one-pixel frame inside (left, top, right, bottom).
  virtual void FillSolidFrame(int left, int top, int right, int bottom, COLORREF color, BYTE alpha) = 0;
  // The width of the rings an ellipse's aurora bands are filled in: finer
  // where the canvas smooths.
  int EllipseBandStep() { return IsAntiAliased() ? 2 : 3; }


  // The clip of one copy of a line pattern, pushed as PushClip pushes: the
  // even-odd polygon of rect (built within reach), with the caps' area added
  // and the joins' area flipped; within the clip the device had when the
  // copies began (BeginStyleFigures). PopClip puts back the clip before it.
  virtual void ClipPatternCopy(const POINT rect[5], const CanvasArea& caps, const CanvasArea& joins,
                               const RECT& reach) = 0;
  // A bitmap symbol: a packed DIB (bytes long, of which its header counts
  // counted; the entry's own image or a tinted copy) stretched into box (x,
  // y, w, h) at an opacity (0: opaque), turned by angle degrees about (x, y)
  // where the backend can, with the key colour left out by keyMode (1: on
  // every canvas; another mode but 0: where the canvas draws on its drawing
  // object); foreground recolours the dark colour of a 1-bit DIB to the
  // replacement.
  struct SymbolBitmap {
    const void* dib = nullptr;
    size_t bytes = 0, counted = 0;
    int box[4] = {};
    double angle = 0;
    int x = 0, y = 0;
    uint8_t alpha = 0;
    int keyMode = 0;
    COLORREF key = 0;
    bool foreground = false;
    COLORREF replacement = 0;
  };
  virtual void DrawSymbolBitmap(const SymbolBitmap& symbol) = 0;

  // Text runs: a text in a face (turned by the face's escapement) and a
  // colour, drawn on a transparent background from its top left corner; the
  // face's measures. DrawText and MeasureText with an anchored run.
  SIZE TextRunExtent(const CanvasFace& font, std::u16string_view text) {
    TextRun run;
    run.font = font, run.text = text;
    const RECT r = MeasureText(run);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  // The measures are the device context's, whichever canvas draws.
  CanvasFaceMetrics TextRunMetrics(const CanvasFace& font);
  void DrawTextRun(const CanvasFace& font, COLORREF color, int x, int y, std::u16string_view text) {
    DrawAlignedTextRun(font, color, CanvasTextAnchor{}, x, y, text);
  }

  // The rectangle painted white: by the device's whiteness where the canvas
  // has a device context, else as a plain white rectangle.
  void ClearRect(const RECT& box);

  // The painter's device polylines (lines: no brush) or polygons (fills: no
  // pen) on a transparent background, or outlines in the device pen (no
  // brush, the background mode kept), from BeginDeviceFigures to
  // EndDeviceFigures, which puts back what the device context had.
  enum class DeviceFigures { kLines, kFills, kOutlines };
  // The state is the device context's: a canvas without one (the export's)
  // has none to keep.
  void BeginDeviceFigures(DeviceFigures kind);
  void EndDeviceFigures();
  // The ellipse and the rectangle of a box (right and bottom outside) in the
  // device pen and brush: DrawPath in CanvasPaint::DeviceBrush and
  // CanvasStroke::DevicePen.
  void DeviceEllipse(const RECT& box);
  void DeviceRect(const RECT& box);
  // The pen and brush those figures draw in, made by the canvas from device
  // values: HoldDevicePen makes the device's pen of a stroke, selects it and
  // keeps it until DropDevicePen, which selects the black pen and lets it
  // go; the hold number it answers (0: the device refuses the stroke and
  // nothing is selected) selects it again in UseDevicePen, where 0 stands
  // for the black pen or no pen. The brushes of paints likewise (0: no
  // brush; DropDeviceBrush selects no brush). A canvas without a device
  // context of its own keeps and selects nothing: its hold numbers only say
  // whether the device would take the stroke or paint.
  enum class NoDevicePen { kBlack, kNone };
  int HoldDevicePen(const CanvasStroke& stroke);
  void UseDevicePen(int hold, NoDevicePen none = NoDevicePen::kBlack);
  void DropDevicePen(int hold);
  int HoldDeviceBrush(const CanvasPaint& paint);
  void UseDeviceBrush(int hold);
  void DropDeviceBrush(int hold);

  // An end mark of a line in a colour, an alpha (0 opaque; GDI draws
  // opaque) and a pen width in pixels; GDI+ draws it while its line switch is on.
  virtual void DrawMarkShape(MarkShapeKinds::Kind kind, const POINT* points, int count, COLORREF color, int alpha,
                             int width) = 0;

  // A polyline in a stroke moved sideways by offset pixels (positive: to the
  // right going along), or with sides (bit 0 right, bit 1 left; 0: one line
  // at the offset) the lines at that distance on the sides, smoothed as the
  // stroke asks.
  virtual void StrokeOffsetPolyline(const CanvasStroke& pen, const POINT* points, int count, int offset,
                                    int sides) = 0;
  // A straight line in a stroke on a transparent background; smoothed as
  // the stroke asks, inside clip (the aliased line ignores the clip).
  virtual void StrokeClippedLine(const CanvasStroke& pen, POINT from, POINT to, const RECT& clip) = 0;

  // The ellipse of the box (x1, y1)-(x2, y2), ends included, filled with a
  // paint and outlined with a stroke (either may be null), on the drawing
  // object while its fill switch is on. Aliased, a see-through paint is
  // painted on its background off-screen (over the picture's device size,
  // viewWidth x viewHeight, when the ellipse is not smaller) and put on with
  // the background left out; a paint's opacity blends the fill.
  struct PaintedEllipse {
    const CanvasPaint* fill;
    const CanvasStroke* pen;
    int x1, y1, x2, y2;
    int viewWidth, viewHeight;
  };
  virtual void DrawPaintedEllipse(const PaintedEllipse& e) = 0;

  // The pen the painter's device polylines draw with: a stroke, held until
  // ReleaseLinePen, on the drawing object when the stroke is smoothed there,
  // else in the device context (on a transparent background when asked; the
  // background mode is put back with the pen). True when the drawing object
  // holds it (the polylines then go there).
  // UseLinePen holds a stroke (a pen) or releases the one held (null).
  virtual bool UseLinePen(const CanvasStroke* pen, bool transparent) = 0;
  bool HoldLinePen(const CanvasStroke& pen, bool transparent) { return UseLinePen(&pen, transparent); }
  void ReleaseLinePen() { UseLinePen(nullptr, false); }

  // The state text and fills are drawn in, kept on the device context both
  // backends draw on: the background mode (OPAQUE fills behind text, hatches
  // and dashes with the background colour) and colour, the text colour and
  // the font the text painter's runs take (made and deleted by the caller;
  // null selects nothing). Each Set answers the state it replaces, for the
  // caller to put back.
  int BackgroundMode() const;
  int SetBackgroundMode(int mode);
  COLORREF SetBackgroundColour(COLORREF colour);
  COLORREF TextColour() const;
  COLORREF SetTextColour(COLORREF colour);
  HGDIOBJ UseTextFont(HGDIOBJ font);
  // The description of the font the device has selected now.
  LOGFONTW TextFont() const;
  // The description of the stock GUI font, the base of the fonts of the
  // map's furniture (marks, grid axes, markers).
  static LOGFONTW GuiFont();
  // A text run as DrawTextRun from a point anchored on the run instead of
  // its top left corner.
  void DrawAlignedTextRun(const CanvasFace& font, COLORREF color, CanvasTextAnchor anchor, int x, int y,
                          std::u16string_view text) {
    TextRun run;
    run.font = font, run.colour = color, run.anchor = anchor, run.x = x, run.y = y, run.text = text;
    DrawText(run);
  }


  // A figure of an overlay: rings of device points (rings of count points
  // each, every one closed as given, drawn one after the other), or the
  // ellipse or the rectangle of a box, given as the drawing object takes it
  // (x, y, w, h) and as GDI does (gdiBox, right and bottom outside).
  struct Figure {
    enum Kind { kRing, kEllipse, kRect };
    Kind kind = kRing;
    const POINT* points = nullptr;
    int count = 0;
    int rings = 1;
    int x = 0, y = 0, w = 0, h = 0;
    RECT gdiBox{};
  };
  // A figure filled with a paint and outlined with a stroke (either null:
  // left out). On the drawing object, when the canvas has one and always is
  // set or its fill switch is on, in the smoothed fill and line; else
  // aliased, on a transparent background when asked, and nothing is drawn
  // without a stroke when aliasedNeedsPen is set (the inside was filled by
  // another road). The device context's state is put back.
  struct FigureStyle {
    const CanvasPaint* fill = nullptr;
    const CanvasStroke* pen = nullptr;
    bool always = false;
    bool transparent = false;
    bool aliasedNeedsPen = false;
  };
  virtual void DrawFigure(const Figure& figure, const FigureStyle& style) = 0;
  // A figure in one opaque colour, filled or outlined with a solid pen width
  // pixels wide; on the drawing object whenever the canvas has one: DrawFigure
  // always, in a plain paint or a thin solid stroke of the colour.
  struct SolidFigureStyle {
    COLORREF colour = 0;
    bool filled = true;
    int width = 1;
  };
  void DrawSolidFigure(const Figure& figure, const SolidFigureStyle& style);

  // The extent of a block of text lines as written (CanvasTextBox::
  // asWritten) in a font, as the device's text box lays it out.
  SIZE TextBlockExtent(const CanvasFace& font, std::u16string_view text);

  // ---- Text: the text painter's road ---------------------------------------
  // The text painter draws labels in the device's text state: the font
  // selected with UseTextFont, the text colour, the background mode and
  // colour and the text alignment, all kept on the device context.

  // A run in the selected font as the device's own text output draws it
  // (from the alignment's anchor, on the background when the mode is OPAQUE),
  // and its extent; the run drawn is DrawSelectedFontEffects without effects.
  SIZE SelectedFontExtent(std::u16string_view text);
  void DrawSelectedFontRun(int x, int y, std::u16string_view text) { DrawSelectedFontEffects(x, y, text, TextEffects{}); }

  // The effects of a label's run: shadow layers from shadow pixels down and
  // right up to one, each in the ramp from the dark colour (nearest) to the
  // light one (farthest), then copies of the run edge pixels around it in
  // the edge colour, all under the run itself.
  struct TextEffects {
    int edge = 0;
    int shadow = 0;
    COLORREF edgeColour = 0;
    BYTE shadowDark[3] = {64, 64, 64};
    BYTE shadowLight[3] = {192, 192, 192};
    // The opacity of the smoothed road's shadow layers.
    BYTE shadowAlpha = 60;
    // Shadow layer n of depth (n = depth the farthest, the light colour).
    COLORREF ShadowRamp(int n, int depth) const;
  };

  // ---- Text: one operation draws every text, one measures it ----
  // A text and how it is laid out:
  // - kAnchored: a run in font and colour on a transparent background from
  //   (x, y) at its anchor (DrawTextRun, DrawAlignedTextRun); measured, the
  //   run's extent from (0, 0).
  // - kInBox: a text in font and colour laid out in box by boxLayout (a
  //   table's cell, the credit, a block of lines; DrawTextInBox); measured,
  //   the box the text takes laid out so. The device's state is put back.
  // - kSelectedFont: the run with its effects in the device's selected font
  //   and text colour from (x, y) at the device's alignment (the text
  //   painter's road); the text colour is put back. Measured, the extent.
  // - kSmoothed: a piece of a label smoothed: written with its effects
  //   off-screen at a height where small fonts keep their shape and drawn
  //   onto the device through the drawing object shrunk back, turned by the
  //   font's orientation, with an opacity (alpha, 0: opaque). Vertical faces
  //   ('@') go through a memory device in the face; halfWidthTurn turns a
  //   piece starting with a half-width character a quarter, italicVertical
  //   writes a full-width italic piece in the horizontal italic face turned,
  //   parentheses upright. Sizes the settings keep on the device, pieces too
  //   large for one off-screen picture and canvases without a drawing object
  //   draw it as kSelectedFont instead. extent: the text's extent in the
  //   device's selected font, where the caller has measured it (cx negative:
  //   not measured).
  struct TextRun {
    enum Layout { kAnchored, kInBox, kSelectedFont, kSmoothed };
    Layout layout = kAnchored;
    int x = 0, y = 0;
    std::u16string_view text;
    CanvasFace font{};
    COLORREF colour = 0;
    CanvasTextAnchor anchor{};
    RECT box{};
    CanvasTextBox boxLayout{};
    TextEffects effects;
    int alpha = 0;
    int dpi = 96;
    bool halfWidthTurn = false;
    bool italicVertical = false;
    SIZE extent{-1, -1};
  };
  virtual void DrawText(const TextRun& run) = 0;
  virtual RECT MeasureText(const TextRun& run) = 0;

  // The run with its effects in the selected font and the text colour
  // (kSelectedFont).
  void DrawSelectedFontEffects(int x, int y, std::u16string_view text, const TextEffects& effects) {
    TextRun run;
    run.layout = TextRun::kSelectedFont, run.x = x, run.y = y, run.text = text, run.effects = effects;
    DrawText(run);
  }
  // A piece of a label smoothed (kSmoothed; the layout is set here).
  using SmoothedText = TextRun;
  void DrawSmoothedText(const SmoothedText& piece) {
    TextRun run = piece;
    run.layout = TextRun::kSmoothed;
    DrawText(run);
  }

  // Text drawn turned goes between PushTransform and PopTransform.
  // The height in pixels of the picture the device draws on (0: none).
  int DevicePictureHeight() const;

  // The pen of the device context's own figures: selects pen (null: the
  // black stock pen) and answers the one it replaces, for the caller to put
  // back (BlackDevicePen does both).
  HGDIOBJ SelectDevicePen(HGDIOBJ pen);

  // ---- end of text ----------------------------------------------------------
  // ---- images: rings of fills, clips to them, blends, turned devices and
  // pictures of their own (nested paints) put onto the canvas ----

  // Rings of device points (counts[i] points each, every one closed as
  // given) filled by the even-odd rule.
  struct Rings {
    const POINT* points = nullptr;
    const INT* counts = nullptr;
    int rings = 0;
    int Total() const;
    // The smallest and largest x and y of the points (both included).
    RECT Bounds() const;
  };
  // The rings in the device's own pen and brush (kPenAndBrush) or outlined
  // in its pen alone (kPen): DrawPath in CanvasPaint::DeviceBrush and
  // CanvasStroke::DevicePen; the device's fill mode is put back.
  enum class RingsWith { kPenAndBrush, kPen };
  void DeviceRings(const Rings& rings, RingsWith with);
  // The rings drawn on a road of their own, answering whether that road
  // drew them (else the caller draws them as the device does):
  // - kBlendAliased: filled with a paint's aliased fill and no pen (on a
  //   transparent background for a see-through paint) on a copy of the
  //   pixels under the rings' box and blended back at the paint's opacity;
  //   false where the canvas blends nothing (GDI: the caller fills opaque)
  //   or no copy can be made.
  // - kFillSmoothly: filled with a paint's smoothed fill on the drawing
  //   object along one path; false when the canvas has no drawing object or
  //   it makes no brush of the paint.
  // - kOutlineSmoothly: outlined on the drawing object in the device's pen
  //   when that is a plain pen (solid and at most one pixel wide; the null
  //   pen draws nothing), so that a smoothed fill meets a smoothed border;
  //   false for other pens and on a canvas without a drawing object. The
  //   paint is not read (it may be null).
  enum class RingsRoad { kBlendAliased, kFillSmoothly, kOutlineSmoothly };
  virtual bool DrawRings(const Rings& rings, RingsRoad road, const CanvasPaint* paint) = 0;
  bool BlendRingsAliased(const Rings& rings, const CanvasPaint& paint) {
    return DrawRings(rings, RingsRoad::kBlendAliased, &paint);
  }
  bool FillRingsSmoothly(const Rings& rings, const CanvasPaint& paint) {
    return DrawRings(rings, RingsRoad::kFillSmoothly, &paint);
  }
  bool OutlineRingsSmoothly(const Rings& rings) { return DrawRings(rings, RingsRoad::kOutlineSmoothly, nullptr); }
  // The rings filled with a paint's aliased fill and no pen, as a polygon
  // pass fills them where the drawing object does not: blended at the
  // paint's opacity when blend is set and the canvas blends it, else the
  // device's brush of the paint (on a transparent background for a
  // see-through paint; a canvas without a device context of its own fills
  // the paint itself); nothing where the device refuses the paint.
  void FillRingsAliased(const Rings& rings, const CanvasPaint& paint, bool blend);

  // A picture of its own (declared above): the canvas's pixels of an
  // off-screen paint. A painter attached to one of its canvases paints into
  // it; PutPicture puts it onto a canvas.
  // Puts (sx, sy, sw, sh) of the picture (sy counting from the top) into
  // (x, y, w, h): keyed leaves out the key colour (0x80 in the top byte of
  // the word of the transfers). On the drawing object when the canvas has
  // one and onDrawingObject is set, there on a drawing object of its own
  // when ownDrawingObject is set (the device's turn then applies); else a
  // copy or a keyed stretch of the device. With an opacity below 255 the
  // w x h pixels at (sx, sy) are blended on unstretched at that opacity
  // instead, on the drawing object where the canvas has one.
  struct PictureTransfer {
    int x = 0, y = 0, w = 0, h = 0;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    bool keyed = false;
    uint32_t keyWord = 0;
    bool onDrawingObject = true;
    bool ownDrawingObject = false;
    BYTE alpha = 255;
    // The top left, top right and bottom left corners of a parallelogram the
    // picture's (0, 0, sw, sh) goes into instead (the device's PlgBlt).
    const POINT* corners = nullptr;
  };
  virtual void PutPicture(const Picture& picture, const PictureTransfer& t) = 0;

  // The size of the bitmap the device draws into; false when it has none.
  bool DeviceBitmapSize(SIZE& size) const;

  // A text in a font and colour laid out in box (kInBox), and the box it
  // takes laid out so.
  void DrawTextInBox(const CanvasFace& font, COLORREF colour, const RECT& box, std::u16string_view text,
                     const CanvasTextBox& layout) {
    DrawText(InBox(font, colour, box, text, layout));
  }
  RECT MeasureTextInBox(const CanvasFace& font, const RECT& box, std::u16string_view text,
                        const CanvasTextBox& layout) {
    return MeasureText(InBox(font, 0, box, text, layout));
  }
  static TextRun InBox(const CanvasFace& font, COLORREF colour, const RECT& box, std::u16string_view text,
                       const CanvasTextBox& layout) {
    TextRun run;
    run.layout = TextRun::kInBox, run.font = font, run.colour = colour, run.box = box, run.text = text;
    run.boxLayout = layout;
    return run;
  }
  // The rectangle (left, top)-(right, bottom), right and bottom outside,
  // painted in one colour by the device's pattern copy (an opaque fill of
  // the rectangle on a canvas without a device context).
  void PatternFillRect(const RECT& box, COLORREF colour);
  // The same in the device's brush of a paint (nothing on a canvas without
  // a device context, nor where the device refuses the paint).
  void PatternFillRect(const RECT& box, const CanvasPaint& paint);

  // ---- leaders that keep out of their frames ----

  // The device's clip less an area (an empty one: the clip stays) until
  // UnclipOutside puts the clip before back; not nested. A label's leader
  // keeps out of its frame this way; a canvas without a device context
  // clips nothing.
  void ClipOutside(const CanvasArea& area);
  void UnclipOutside();
  // A chart's leader: a polyline in the geometric pen of a pen-style word
  // (the PS_* type, dash and end cap bits), a width in pixels and a colour
  // (the black pen when that pen can't be made), kept outside an area (null
  // or empty: none) within the device's clip, which is put back after. A
  // canvas without a device context draws it plainly in its colour and width.
  struct LeaderLine {
    DWORD style = 0;
    int width = 1;
    COLORREF colour = 0;
    const POINT* points = nullptr;
    int count = 0;
    const CanvasArea* outside = nullptr;
  };
  void StrokeLeaderLine(const LeaderLine& line);

  // ---- the image engine's blits on the device context ----

  // A packed DIB (bits: its pixels, null when they follow the header) put
  // on the device: the source (sx1, sy1)-(sx2, sy2) in rows from the bottom
  // into (x1, y1)-(x2, y2), both corners included; kTransparent and
  // kBlended at alpha leaving out the colour of the transparent word
  // (kBlended sampling straight onto the pixels), kCmyk turning CMYK pixels
  // to RGB. The blit's answer (0: not drawn, and on a canvas without a
  // device context of its own).
  struct DibBlit {
    enum Kind { kTransparent, kBlended, kCmyk };
    Kind kind = kTransparent;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const BITMAPINFOHEADER* dib = nullptr;
    const void* bits = nullptr;
    double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    int alpha = 255;
    uint32_t colourWord = 0;
    COLORREF lineColour = 0;
    int flags = 0;
  };
  int PutDib(const DibBlit& blit);
  // (sx, sy, sw, sh) of a packed DIB (rows from the bottom) copied into
  // (x, y, w, h) (0, nothing copied, on a canvas without a device context).
  int CopyDib(int x, int y, int w, int h, const BITMAPINFOHEADER* dib, int sx, int sy, int sw, int sh,
              const void* bits);

  // ---- charts: the faces of the pie and bar charts ----

  // A face: a polygon, the slice of a box's ellipse (on the drawing object
  // from start over sweep degrees clockwise from east; on GDI the pie of the
  // box, one pixel taller, counter-clockwise from the radial through
  // radialTo to the one through radialFrom) or the box's ellipse.
  struct ChartFace {
    enum Kind { kPolygon, kSlice, kEllipse };
    Kind kind = kPolygon;
    const POINT* points = nullptr;
    int count = 0;
    RECT box{};
    float start = 0, sweep = 0;
    POINT radialFrom{}, radialTo{};
  };
  // A face's fill: one colour on GDI; on the drawing object a linear
  // gradient over box at angle degrees with gamma correction when asked,
  // from one colour to another or, with a middle, from the edge colour to
  // the middle at half way and back.
  struct ChartFill {
    COLORREF solid = 0;
    RECT box{};
    uint32_t from = 0, to = 0, middle = 0;  // ARGB
    bool hasMiddle = false;
    float angle = 0;
    int gamma = 0;
  };
  // The pen of a face's outline on the drawing object (an ARGB colour, a
  // width and a dash style).
  struct ChartPen {
    uint32_t argb = 0;
    float width = 1;
    int style = 0;
  };
  // The face filled (on GDI in the outline's pen too, by the device's
  // polygon, pie and ellipse) and, on the drawing object, then outlined in
  // a pen; either may be null (left out).
  virtual void DrawChartFace(const ChartFace& face, const ChartFill* fill, const ChartPen* pen) = 0;
  // On an aliased canvas GDI outlines the faces as it fills them, in the pen
  // of a record (null: none) selected from BeginChartPen to EndChartPen,
  // which selects the black pen (black set, as a pie slice leaves it) or the
  // pen before; elsewhere each face is outlined by DrawChartFace's pen and
  // these do nothing.
  void BeginChartPen(const LOGPEN* pen);
  void EndChartPen(bool black);

  // ---- line symbols: the shapes of a symbol's items in solid colours ----
  // One shape of a line symbol as the symbol library draws its items on a
  // legend cell, in device points. kArea: a polygon in colour (GDI outlines
  // it one pixel in the same colour). kLine: a polyline width pixels wide
  // (unrounded; at least one) in colour, with penStyle (a PS_ style) the
  // geometric pen of that style, else solid. kMaskArea: the same pen on a
  // polygon filled in fill (the drawing object fills it, then strokes it
  // closed). kEllipse: the ellipse of box, right and bottom included, filled
  // in colour, or with outlined its outline width pixels wide. kMaskEllipse:
  // the same ellipse filled in fill and outlined width pixels wide in colour.
  // kCover: box grown by a pixel on the top and left, filled in colour.
  struct SymbolShape {
    enum Kind { kArea, kLine, kMaskArea, kEllipse, kMaskEllipse, kCover };
    Kind kind = kArea;
    const POINT* points = nullptr;
    int count = 0;
    RECT box{};
    COLORREF colour = 0;
    COLORREF fill = 0;
    double width = 1;
    int penStyle = 0;
    bool outlined = false;
  };
  // Drawn as the canvas's paths, in strokes and paints smoothed wherever
  // the canvas smooths (the drawing object's ellipse outlines and lines
  // take penStyle too).
  void DrawSymbolShape(const SymbolShape& shape);
  // The device's vertical resolution (Dpi is the horizontal one).
  int DpiY() const;


  // ---- stretching: how the device's stretches of images drop pixels ----

  // The device's stretch mode (COLORONCOLOR: rows and columns dropped whole,
  // HALFTONE: averaged, ...), kept on the device context; answers the mode
  // it replaces, for the caller to put back.
  int SetStretchMode(int mode);

  // ---- style drawers: the device state their figures are drawn in ----

  // From BeginStyleFigures to EndStyleFigures the device draws a style
  // drawer's figures in the state of their kind; the end puts back what the
  // device had (pushes nest). kFittedParts: the pen, brush and background
  // mode put back, nothing selected. kSymbolParts: the same with the null pen
  // and brush selected (each part selects its own).
  // kAuroraBands: the null pen and alternate filling, the pen and fill mode
  // put back. kPatternCopies: the black pen and no brush, the pen, brush,
  // background mode and clip put back; the copies are clipped within that
  // clip (ClipPatternCopy).
  //
  // The paths of the innermost kinds are parts. Of a pattern copy: a
  // polyline or an ellipse stroked (on the drawing object, unsmoothed, where
  // the canvas has one), a ring or an ellipse filled with a paint (its
  // smoothed fill there, on a transparent background here). Of a vector
  // symbol placed directly: the polyline or the ellipse stroked, the ring or
  // the ellipse filled, each smoothed as the stroke or paint asks, a single
  // point as a pixel in its colour; a plain colour that no brush entry gave
  // (the white knock-out silhouette) is filled aliased on a transparent
  // background in the null pen. Of a vector symbol fitted to a size: the
  // polyline (however few its points) or the ellipse stroked, on the drawing
  // object where the canvas has one in the smoothing it has; the ring (of
  // three points or more) or the ellipse filled, there unsmoothed, here on a
  // transparent background in the null pen, which the later parts keep.
  enum class StyleFigures { kFittedParts, kSymbolParts, kAuroraBands, kPatternCopies };
  // The state is the device context's, as the device figures' is.
  void BeginStyleFigures(StyleFigures kind);
  void EndStyleFigures();
  // BeginStyleFigures for as long as it lives.
  class StyleFiguresScope {
   public:
    StyleFiguresScope(PaintCanvas& canvas, StyleFigures kind) : m_canvas(canvas) { canvas.BeginStyleFigures(kind); }
    ~StyleFiguresScope() { m_canvas.EndStyleFigures(); }
    StyleFiguresScope(const StyleFiguresScope&) = delete;
    StyleFiguresScope& operator=(const StyleFiguresScope&) = delete;

   private:
    PaintCanvas& m_canvas;
  };
  // The smallest rectangle round the device's clip (the whole device when
  // it has none).
  RECT ClipBounds() const;

  // ---- groups: which layer and which element the drawing that follows is of ----

  // A layer (its source) or one element of it (kind 1 arc, 2 node, 3
  // polygon, 4 point, and its ID) begins; EndGroup ends the group begun
  // last. Element groups nest in their layer's. Pixel canvases keep no
  // groups; a vector canvas writes the drawing of a group inside it (and
  // reads from the source what it names the group by).
  struct Group {
    enum Kind { kLayer, kElement };
    Kind kind = kLayer;
    const FeatureSource* source = nullptr;
    int elementKind = 0;
    int id = 0;
    static Group Layer(const FeatureSource& source) { return {kLayer, &source, 0, 0}; }
    static Group Element(const FeatureSource& source, int kind, int id) { return {kElement, &source, kind, id}; }
  };
  virtual void BeginGroup(const Group& /*group*/) {}
  virtual void EndGroup() {}
  // BeginGroup for as long as it lives.
  class GroupScope {
   public:
    GroupScope(PaintCanvas& canvas, const Group& group) : m_canvas(canvas) { canvas.BeginGroup(group); }
    ~GroupScope() { m_canvas.EndGroup(); }
    GroupScope(const GroupScope&) = delete;
    GroupScope& operator=(const GroupScope&) = delete;

   private:
    PaintCanvas& m_canvas;
  };

 protected:
  // Whether the style figures begun last (and not ended) are of a kind.
  bool InStyleFigures(StyleFigures kind) const { return !m_styleFigures.empty() && m_styleFigures.back() == kind; }

 public:
  // The areas the canvas's clips take (ClipPatternCopy, ClipOutside), built
  // from figures in device pixels; each region is its caller's (a
  // PaintGdiRegion holds one), null when none could be made. A polygon
  // filled by fillMode (ALTERNATE or WINDING), only its part within `within`
  // when that is given; the ellipse in the box (left, top)-(right, bottom),
  // right and bottom outside; a and b united, both taken (either may be
  // null: the other is the union).
  static HRGN PolygonRegion(const POINT* points, int count, int fillMode, const RECT* within = nullptr);
  static HRGN EllipseRegion(int left, int top, int right, int bottom);
  static HRGN RegionUnion(HRGN a, HRGN b);

 private:
  friend GdiCanvas* GdiCanvasOf(PaintCanvas& canvas);
  HDC m_dc;
  GdiCanvas* m_gdi;
  std::vector<StyleFigures> m_styleFigures;
};

// The path of a style drawer's part: the ellipse of box (x, y, w, h) when
// one is given, else the polyline (to stroke) or the ring (to fill) of
// count points.
inline CanvasPath PartLine(const POINT* points, int count, const int* box) {
  if (box) return CanvasPath::Ellipse(RECT{box[0], box[1], box[0] + box[2], box[1] + box[3]});
  return CanvasPath::Polyline(points, count);
}
inline CanvasPath PartRing(const POINT* points, int count, const int* box) {
  if (box) return CanvasPath::Ellipse(RECT{box[0], box[1], box[0] + box[2], box[1] + box[3]});
  return CanvasPath::Ring(points, count);
}

// The face of a font description, and the description of a face.
CanvasFace FaceOf(const LOGFONTW& font);
LOGFONTW LogFontOf(const CanvasFace& face);
// The anchor of the device's text alignment flags (TA_LEFT, TA_CENTER,
// TA_BASELINE, ...), and the flags of an anchor; the box layout as the
// device's text box flags (DT_CENTER, DT_VCENTER, DT_WORDBREAK, ...; its
// background is the device's background mode and colour).
CanvasTextAnchor TextAnchorOf(UINT deviceAlign);
UINT DeviceTextAlign(CanvasTextAnchor anchor);
UINT DeviceTextFormat(const CanvasTextBox& layout);

// A font made from its description and selected on a canvas's device for
// the text painter's runs while it lives (nothing selected when it can't be
// made); the font before it is put back.
class PaintTextFont {
 public:
  PaintTextFont(PaintCanvas& canvas, const LOGFONTW& font);
  ~PaintTextFont();
  PaintTextFont(const PaintTextFont&) = delete;
  PaintTextFont& operator=(const PaintTextFont&) = delete;

 private:
  PaintCanvas& m_canvas;
  HGDIOBJ m_font;
  HGDIOBJ m_old;
};

// A font made from its description and kept, not selected, until it is made
// again or goes: callers of the text painter keep one from label to label.
struct PaintKeptFont {
  HFONT h = nullptr;
  PaintKeptFont() = default;
  PaintKeptFont(const PaintKeptFont&) = delete;
  PaintKeptFont& operator=(const PaintKeptFont&) = delete;
  ~PaintKeptFont();
  // The font of the description (null when it can't be made).
  void Make(const LOGFONTW& font);
  // The font as the canvas selects it (UseTextFont).
  HGDIOBJ Object() const;
};

// The device pen black on a canvas while it lives (the painter's device
// polylines draw in it), the pen before it put back.
class BlackDevicePen {
 public:
  explicit BlackDevicePen(PaintCanvas& canvas) : m_canvas(canvas), m_old(canvas.SelectDevicePen(nullptr)) {}
  ~BlackDevicePen() { m_canvas.SelectDevicePen(m_old); }
  BlackDevicePen(const BlackDevicePen&) = delete;
  BlackDevicePen& operator=(const BlackDevicePen&) = delete;

 private:
  PaintCanvas& m_canvas;
  HGDIOBJ m_old;
};

// The off-screen size of one smoothed piece of text: scale k, picture width
// and height, width ratio r.
struct TextOffscreenSize {
  double k = 1;
  int bw = 0, bh = 0;
  double r = 1;
};
TextOffscreenSize TextOffscreenMeasure(int dpi, const LOGFONTW& lf, SIZE extent, int edge, int shadow);

// The canvas the drawing settings ask for: anti-aliased on the drawing
// object when one is given, else GDI on the device context.
std::unique_ptr<PaintCanvas> MakePaintCanvas(HxGdiGraphics* graphics, HDC dc);
// The same as the settings ask for on dc alone: anti-aliased over a drawing
// object of its own when drawing objects are on and one can be made there,
// else GDI.
std::unique_ptr<PaintCanvas> MakePaintCanvas(HDC dc);
// An anti-aliased canvas over a drawing object of its own on dc, whatever
// the paint draws with; null when drawing objects are off (unless
// evenWhenOff: a drawer already drawing on one) or none can be made.
std::unique_ptr<PaintCanvas> MakeOwnAntiAliasedCanvas(HDC dc, bool evenWhenOff = false);

// ---- images: a picture of its own ----

// A 24-bit picture (rows stored bottom-up) of at most width x height pixels
// selected into a memory device context like the canvas's: both sides
// halved while it would take more than a quarter of the free virtual memory
// or cannot be made (with keepWidth only the height). Null when nothing
// above 1 x 1 can be made; width and height say what was made.
class PaintCanvas::Picture {
 public:
  static std::unique_ptr<Picture> Make(const PaintCanvas& like, int& width, int& height, bool keepWidth = false);
  // Exactly width x height pixels, null when they can't be had.
  static std::unique_ptr<Picture> MakeExact(const PaintCanvas& like, int width, int height);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The device context the picture's canvases draw on.
  HDC Dc() const { return m_dc; }
  HBITMAP Bitmap() const { return m_bitmap; }
  const BITMAPINFOHEADER& Header() const { return m_header; }
  void* Bits() const { return m_bits; }
  // The whole picture in one colour (white through the device's whiteness).
  void Fill(COLORREF colour);
  void FillWhite();
  // Where 8 x 8 hatches and patterns start, so that they carry on across
  // pictures painted side by side.
  void SetPatternOrigin(int x, int y);
  // The pixels of canvas at (x, y) and right and below it copied in.
  void CopyFrom(const PaintCanvas& canvas, int x, int y);
  // The aliased canvas that draws into the picture.
  PaintCanvas& Canvas();

 private:
  Picture() = default;
  std::unique_ptr<PaintCanvas> m_canvas;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  BITMAPINFOHEADER m_header{};
  void* m_bits = nullptr;
};

// A GDI brush a canvas operation makes of a paint, deleted with its holder.
struct PaintBrushDeleter {
  void operator()(std::remove_pointer_t<HBRUSH>* brush) const;
};
using PaintGdiBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, PaintBrushDeleter>;
// A GDI region a canvas operation makes of an area (a frame's area a leader
// keeps out of), deleted with its holder.
struct PaintRegionDeleter {
  void operator()(std::remove_pointer_t<HRGN>* region) const;
};
using PaintGdiRegion = std::unique_ptr<std::remove_pointer_t<HRGN>, PaintRegionDeleter>;

// The 24-bit DIB section Picture::Make makes, without a device context:
// the sizes made handed back, null when nothing above 1 x 1 can be made.
HBITMAP CreateFittingDibSection(HDC dc, int& width, int& height, BITMAPINFOHEADER* header, void** bits,
                                bool keepWidth = false);
