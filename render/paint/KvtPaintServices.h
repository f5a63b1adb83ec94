// What the map painter asks of libraries that are not linked below it: the
// display-mode document, the style drawing (pens, brushes, pattern lines,
// the GDI+ drawing object), page keywords, screen overlays, wide-area
// vector slots and the line-symbol library. Each is one virtual here; the
// defaults draw nothing and report nothing, and the library that provides
// the service installs an implementation at start-up (KvtPaintSetServices).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class HxGdiGraphics;
class KvtBase;
class KvtMgr;
class KvtPaint;
struct PaintDispMode;
struct _ARCPEN;
struct _POLBRUSH;

// A screen-fixed overlay drawn at the end of a paint.
class PaintScreenOverlay {
public:
  virtual ~PaintScreenOverlay() = default;
  virtual int IsReady() const = 0;
  virtual int IsVisibleAtScale(double scaleDenomi) const = 0;
  virtual void Draw(HDC dc, HxGdiGraphics* graphics, const _FRECT& rect, double factor) = 0;
};

class KvtPaintServices {
public:
  virtual ~KvtPaintServices() = default;

  // ---- display modes ---------------------------------------------------------------
  // A copy of the project's own display mode; with `captureVisible` its
  // per-layer list rebuilt from the project's visible layers (in the copy
  // only). 0 when the project has none. Default: an empty mode.
  virtual int ReadProjectDispMode(KvtMgr* project, int captureVisible, PaintDispMode& out);
  // A copy of a display-mode document. Default: 0 (nothing read).
  virtual int ReadDispMode(KvtBase* dispMode, PaintDispMode& out);

  // ---- style drawing -----------------------------------------------------------------
  // FillRectWithPolBrush. Default: a solid fill with the brush's colour.
  virtual void FillRectWithPolBrush(HxGdiGraphics* graphics, HDC dc, const _POLBRUSH* brush, const RECT& rect);
  // CreateArcPenObject. Default: a cosmetic solid pen of the entry's colour.
  virtual HPEN CreateArcPenObject(const _ARCPEN* pen, int dpi);
  // CreatePolBrushObject. Default: a solid brush of the entry's colour.
  virtual HBRUSH CreatePolBrushObject(const _POLBRUSH* brush, int flags, double hatchFactor);
  // DrawPatternLine; phase in and out. Default: nothing, 0.
  virtual int DrawPatternLine(HxGdiGraphics* graphics, HDC dc, const void* pattern, const POINT* points, int count,
                              double a, double b, int dpi, double* phase, int flags);
  // HxGdiGraphics::Polyline and PolylineBytes. Default: nothing, 0.
  virtual int GraphicsPolyline(HxGdiGraphics* graphics, const POINT* points, int count);
  virtual int GraphicsPolyPolyline(HxGdiGraphics* graphics, const POINT* points, const int* counts, int parts);
  // HxGdiGraphics::SetClipRect with combine mode 0. Default: nothing.
  virtual void GraphicsSetClipRect(HxGdiGraphics* graphics, int left, int top, int width, int height);
  // HxGdiGraphics::IsPolFill. Default: 0.
  virtual int GraphicsIsPolFill();

  // ---- projects and their members ---------------------------------------------------
  // ExpandPageKeywords. Default: the text unchanged.
  virtual std::u16string ExpandPageKeywords(const std::u16string& text, KvtMgr* project, double scaleDenomi);
  // The project's screen overlays, appended. Default: none.
  virtual int GetScreenOverlays(KvtMgr* project, std::vector<PaintScreenOverlay*>& out);
  // KvtWaLine::CountLayers of the project's wide-area vector slots. Default: 0.
  virtual int CountWvecLayers(KvtMgr* project);
  // KvtWaLine::GetMode. Default: 0.
  virtual int GetWvecMode(KvtMgr* project);
  // The vector-tile switch of the project's background-map object. Default: 0.
  virtual int HasVectorTiles(KvtMgr* project);
  // CLineSymbol::BindPaint. Default: nothing.
  virtual void BindLineSymbols(KvtPaint* painter);
};

// The installed services (never null: the defaults until one is set).
KvtPaintServices& KvtPaintGetServices();
// Installs `services` (not owned; null goes back to the defaults).
void KvtPaintSetServices(KvtPaintServices* services);
