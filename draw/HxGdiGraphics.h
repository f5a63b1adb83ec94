// The drawing object of the GDI+ layer: one GDI+ graphics on a device context
// or an image, a selected pen, brush and font, and drawing operations in
// integer device coordinates. Every operation reports 1 on success and 0 on
// failure (no graphics, a missing pen or brush, a GDI+ error), so that a
// painter can fall back to GDI for a single call. Pens, brushes, paths, fonts
// and bitmaps stay the caller's; the object owns its graphics and images.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/gdiplus/GdipTypes.h"

namespace Gdiplus {
class Graphics;
class Image;
class Bitmap;
class Pen;
class Brush;
class Font;
class GraphicsPath;
}  // namespace Gdiplus

class HxGdiGraphics {
 public:
  HxGdiGraphics() = default;
  // Takes the graphics (and the images, when given) and deletes them with itself.
  explicit HxGdiGraphics(Gdiplus::Graphics* graphics, Gdiplus::Image* target = nullptr,
                         Gdiplus::Image* second = nullptr);
  ~HxGdiGraphics();
  HxGdiGraphics(const HxGdiGraphics&) = delete;
  HxGdiGraphics& operator=(const HxGdiGraphics&) = delete;

  Gdiplus::Graphics* GetGraphics() const { return m_graphics.get(); }
  Gdiplus::Image* GetTargetImage() const { return m_target.get(); }
  // The status of the last GDI+ call an operation made (0 Ok).
  int GetStatus() const { return m_status; }

  // Switches and parameters of the process-wide context.
  static int IsLineDraw();
  static int IsPolFill();
  static int IsImageDraw();
  static int IsAntiAliasFont();
  static int IsNoPrint();
  static int GetParam(int n);
  static int GetConsoleCodePage();

  // Selection and state.
  Gdiplus::Pen* SelectPen(Gdiplus::Pen* pen);
  Gdiplus::Brush* SelectBrush(Gdiplus::Brush* brush);
  Gdiplus::Font* SelectFont(Gdiplus::Font* font);
  void Flush();
  int SetSmoothingMode(int mode);
  int SetTextRenderingHint(int hint);
  int SetCompositingQuality(int quality);
  // This object's mode only: the process default is set at start-up.
  int SetInterpolationMode(int mode);
  int GetSmoothingMode() const;
  int GetTextRenderingHint() const;
  int GetCompositingQuality() const;
  int GetInterpolationMode() const;
  HDC GetHdc();
  void ReleaseHdc(HDC dc);
  // The graphics' own last status; -1 without graphics.
  int GetLastStatus() const;

  // Lines.
  int DrawLine(int x1, int y1, int x2, int y2);
  int DrawLineWith(Gdiplus::Pen* pen, int x1, int y1, int x2, int y2);
  int Polyline(const POINT* points, int count);
  int DrawPolyline(Gdiplus::Pen* pen, const POINT* points, int count);
  // Parts of counts[i] points each, one after the other; reports 1.
  int PolylineBytes(const POINT* points, const int* counts, int parts);
  int PolylineBytesWith(Gdiplus::Pen* pen, const POINT* points, const int* counts, int parts);
  // The polyline moved sideways by offset pixels; the line itself when the
  // offset can't be made or turns a ring inside out.
  int DrawOffsetPolyline(Gdiplus::Pen* pen, const POINT* points, int count, int offset);
  // Bit 0 of sides: the +offset side, bit 1: the -offset side. Sides 0 draws
  // nothing and reports 0.
  int DrawOffsetPolylineSides(Gdiplus::Pen* pen, const POINT* points, int count, int offset, int sides);
  int DrawOffsetPolylineSel(const POINT* points, int count, int offset);
  int DrawOffsetPolylineSidesSel(const POINT* points, int count, int offset, int sides);

  // Outlines and fills (x, y, width, height; angles in degrees, clockwise).
  int DrawRect(int x, int y, int w, int h);
  int DrawRectWith(Gdiplus::Pen* pen, int x, int y, int w, int h);
  int FillRectSel(int x, int y, int w, int h);
  int FillRect(Gdiplus::Brush* brush, int x, int y, int w, int h);
  int DrawEllipse(int x, int y, int w, int h);
  int DrawEllipseWith(Gdiplus::Pen* pen, int x, int y, int w, int h);
  int FillEllipse(int x, int y, int w, int h);
  int FillEllipseWith(Gdiplus::Brush* brush, int x, int y, int w, int h);
  int DrawPieSel(int x, int y, int w, int h, float start, float sweep);
  int DrawPie(Gdiplus::Pen* pen, int x, int y, int w, int h, float start, float sweep);
  int FillPieSel(int x, int y, int w, int h, float start, float sweep);
  int FillPie(Gdiplus::Brush* brush, int x, int y, int w, int h, float start, float sweep);
  int DrawArc(int x, int y, int w, int h, float start, float sweep);
  int DrawArcWith(Gdiplus::Pen* pen, int x, int y, int w, int h, float start, float sweep);
  int FillRectF(float x, float y, float w, float h);
  int FillRectFWith(Gdiplus::Brush* brush, float x, float y, float w, float h);
  int FillPolygonSel(const POINT* points, int count);
  int FillPolygon(Gdiplus::Brush* brush, const POINT* points, int count);
  int FillPolygonSelMode(const POINT* points, int count, int fillMode);
  int FillPolygonWith(Gdiplus::Brush* brush, const POINT* points, int count, int fillMode);
  int DrawPath(Gdiplus::Pen* pen, Gdiplus::GraphicsPath* path);
  int DrawPathSel(Gdiplus::GraphicsPath* path);
  int FillPath(Gdiplus::Brush* brush, Gdiplus::GraphicsPath* path);
  int FillPathSel(Gdiplus::GraphicsPath* path);

  // Text at (x, y) without wrapping; 0 for a null or empty text.
  int DrawString(Gdiplus::Font* font, Gdiplus::Brush* brush, int x, int y, const WCHAR* text);
  int DrawStringSel(int x, int y, const WCHAR* text);

  // Images (HxGdiDib.cpp).
  int DrawImage(Gdiplus::Image* image, int x, int y, int w, int h);
  int DrawImageRectF(Gdiplus::Image* image, float x, float y, float w, float h);
  // (sx, sy, sw, sh) of the bitmap into (dx, dy, dw, dh); alpha 1..254
  // translucent; transparent's top byte switches on its RRGGBB colour key.
  int DrawImageAttr(Gdiplus::Bitmap* bitmap, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                    int alpha, uint32_t transparent);
  // The window (sx, sy, sw, sh) of a packed DIB (y from the top) into the
  // destination; foreground colours the black of 1-bit DIBs. dibBytes: the
  // size of the block holding the DIB, 0 when the header is to be trusted.
  // Strongly shrunk windows are thinned first, by this object's own
  // interpolation mode (HxGdiPreReduceSize); a DIB the layer does not use
  // (HxGdiDibUsable) draws nothing and answers 0.
  int StretchDib(const BITMAPINFOHEADER* dib, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                 int alpha, uint32_t transparent, COLORREF foreground, size_t dibBytes = 0);
  int StretchDibWhole(const BITMAPINFOHEADER* dib, int dx, int dy, int dw, int dh, int alpha);
  int StretchDibAlpha(const BITMAPINFOHEADER* dib, int dx, int dy, int dw, int dh, int alpha,
                      uint32_t transparent);

  // Clip and transform.
  int SetClipRect(int x, int y, int w, int h, int combineMode);
  int SetClipPolygon(const POINT* points, int count, int combineMode);
  int SetClipRgn(HRGN region, int combineMode);
  int ResetClip();
  int ResetTransform();
  // Replaces the world transform by a rotation of angle degrees about (x, y).
  int RotateAt(float angle, float x, float y, int order);
  int SetTransform(float m11, float m12, float m21, float m22, float dx, float dy);
  int RotateTransform(float angle, int order);
  int TranslateTransform(float dx, float dy, int order);

 private:
  int Done(int status);
  int Lines(Gdiplus::Pen* pen, const POINT* points, int count);
  const Gdiplus::Point* AsGdipPoints(const POINT* points, int count);
  int OffsetSide(Gdiplus::Pen* pen, const POINT* points, int count, double shift, int* drawnPlain);

  std::unique_ptr<Gdiplus::Graphics> m_graphics;
  std::unique_ptr<Gdiplus::Image> m_target;
  std::unique_ptr<Gdiplus::Image> m_second;
  Gdiplus::Pen* m_pen = nullptr;
  Gdiplus::Brush* m_brush = nullptr;
  Gdiplus::Font* m_font = nullptr;
  int m_status = 0;
  std::vector<Gdiplus::Point> m_points;  // AsGdipPoints's buffer
};
