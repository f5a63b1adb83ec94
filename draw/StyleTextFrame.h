// The frame around an annotation text: an underline, a box, a circle, a
// rounded or a pointed box, single or doubled, or a text-box symbol of the
// render parameters stretched over the text; or, in region mode, the
// frame's area as a region instead of a drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/PaintCanvas.h"
#include "platform/gdi/GdiTypes.h"
#include "style/StyleRecords.h"
class HxResModuleList;
class OutlineFigures;
class RenderParams;

// The style record the text painter builds for a framed text.
#pragma pack(push, 4)
struct TextFrameStyle {
  uint32_t Size;        // 104
  int32_t Kind;         // frame kind
  uint32_t LineStyle;   // pen style; 0x1000000 or above: no line
  COLORREF LineColor;
  float LineWidth;      // mm
  int32_t FillColor;    // negative: no fill
  float Gap;            // mm between the lines of a doubled frame
  uint8_t Painter1[50];  // the text painter's (leader points and offsets)
  uint8_t Square;        // a symbol frame is made square
  uint8_t Painter2[5];
  uint8_t FillAlpha;
  uint8_t Painter3[19];
};
#pragma pack(pop)
static_assert(sizeof(TextFrameStyle) == 104 && offsetof(TextFrameStyle, Gap) == 24 &&
                  offsetof(TextFrameStyle, Square) == 78 && offsetof(TextFrameStyle, FillAlpha) == 84,
              "the text frame style record is 104 bytes");

// Kinds 0 to 10 are drawn here; larger kinds name text-box entries.
bool IsBuiltinFrameKind(int kind);
// The built-in kinds, 0 to 10 in order, appended to out.
void ListBuiltinFrameKinds(std::vector<int>& out);
// The frame picture of the resources (bitmap 9008) stretched into the middle
// half of rect; 0 and nothing drawn when the resources hold none (the
// program's own do not).
int DrawFramePreviewBitmap(PaintCanvas& canvas, const RECT& rect, const HxResModuleList& resources);
int DrawFramePreviewBitmap(PaintCanvas& canvas, const RECT& rect);

class TextFrame {
 public:
  TextFrame();
  ~TextFrame();
  TextFrame(const TextFrame&) = delete;
  TextFrame& operator=(const TextFrame&) = delete;

  // Ignored unless the record's size is 104.
  void SetStyle(const TextFrameStyle* style, RenderParams* params);
  void SetScale(double scale) { m_scale = scale; }
  // 1: Draw builds the frame's region instead of drawing.
  void SetMode(int mode) { m_regionMode = mode; }
  // corners: top-left, top-right, bottom-right, bottom-left of the text
  // rectangle in device pixels; dpi 0 takes the device's.
  void Draw(PaintCanvas& canvas, const POINT corners[4], int dpi);
  // The area of the last region-mode draw (empty: none), handed over.
  CanvasArea TakeArea();
  // Draw over an axis-parallel rectangle (right and bottom its last pixels).
  void DrawInRect(PaintCanvas& canvas, const RECT& rect, int dpi);
  // A sample of the frame inside rect, as a style list shows it: inset by
  // 0.3 mm and 2.5 pixels, built-in kinds with a gap of 1.5 mm at half the
  // resolution (circles in a centred square), symbol frames over the middle
  // half with a gap of 3 pixels. The frame's own gap stays.
  void DrawSample(PaintCanvas& canvas, const RECT& rect, int dpi);
  // A leader that starts at the text cut where it first leaves the circle
  // of kind 3 (the outer circle of kind 8), taken as a 64-point polygon:
  // the part inside is dropped and the crossing becomes the first point. 1
  // when cut; 0, and the leader as it was, for other kinds or a leader that
  // never crosses. dpi 0 is 96.
  int ClipLeaderToCircle(const POINT corners[4], std::vector<POINT>& leader, int dpi) const;

  int Kind() const { return m_kind; }
  const _ARCPEN& Pen() const { return m_pen; }

 private:
  void DrawSymbolFrame(PaintCanvas& canvas, const POINT c[4], int dpi);
  void SetArea(CanvasArea area);
  void PolygonFrame(OutlineFigures& out, const POINT* points, int n, bool doubled, double gap);
  void Underline(OutlineFigures& out, const POINT c[4], bool doubled, double gap);
  void Circle(OutlineFigures& out, const POINT c[4], bool doubled, double gap);
  void RoundedBox(OutlineFigures& out, const POINT c[4], bool doubled, double gap);
  void PointedBox(OutlineFigures& out, const POINT c[4], bool doubled, double gap);

  int m_kind = 0;
  _ARCPEN m_pen;
  int m_fill = 0;
  int m_dpi = 96;
  double m_gap = 1.5;
  uint8_t m_fillAlpha = 0;
  double m_scale = 1.0;
  RenderParams* m_params = nullptr;
  TextFrameStyle m_style{};
  CanvasArea m_area;
  int m_regionMode = 0;
};
