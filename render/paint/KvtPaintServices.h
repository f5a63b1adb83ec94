// What the map painter hands to others through one replaceable object: the
// reading of the project's display mode, brush fills and polylines through
// the drawing object (the defaults call the display-mode document and the
// style drawing; tests put recording fakes in their place), and what the
// libraries not yet linked below the painter provide: page keywords, screen
// overlays, wide-area vector slots and the line-symbol library, whose
// defaults draw nothing and report nothing until the library that provides
// the service provides an implementation that start-up sets on the service
// record (EngineServices::Paint, util/EngineServices.h).
#pragma once

#include <string>
#include <vector>

#include "draw/PaintCanvas.h"
#include "draw/PaintScreenOverlay.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/win/WinTypes.h"
#include "util/HxRecords.h"

class KvtMgr;
class KvtPaint;
struct PaintDispMode;
struct PaintDrawContext;
struct _POLBRUSH;

class KvtPaintServices {
public:
  virtual ~KvtPaintServices() = default;

  // ---- display modes ---------------------------------------------------------------
  // A copy of the project's own display mode; with `captureVisible` its
  // per-layer list rebuilt from the project's visible layers (in the copy
  // only). 0 when the project has none. Default: ReadProjectPaintDispMode.
  virtual int ReadProjectDispMode(KvtMgr* project, int captureVisible, PaintDispMode& out);

  // ---- style drawing -----------------------------------------------------------------
  // The background and other brush fills. Default: the style drawing's FillRectWithPolBrush.
  virtual void FillRectWithPolBrush(PaintCanvas& canvas, const _POLBRUSH* brush, const RECT& rect);
  // The painter's polylines (a path of polylines) through the drawing
  // object. Default: the canvas's stroke in the drawing object's pen.
  virtual void StrokeSmoothPolylines(PaintCanvas& canvas, const CanvasPath& lines);

  // ---- projects and their members ---------------------------------------------------
  // The page keywords of the text (print/PageKeywords.h) against the project and the scale.
  virtual std::u16string ExpandPageKeywords(const std::u16string& text, KvtMgr* project, double scaleDenomi);
  // The project's screen overlays, appended. Default: KvtMgr::GetScreenOverlays.
  virtual int GetScreenOverlays(KvtMgr* project, std::vector<PaintScreenOverlay*>& out);
  // KvtWaLine::CountLayers of the project's wide-area vector slots (0 without a project).
  virtual int CountWvecLayers(KvtMgr* project);
  // KvtWaLine::GetLayerOrder of the project's slot set (0 without a project).
  virtual int GetWvecMode(KvtMgr* project);
  // The vector-tile switch of the project's background-map object: 1 when its
  // vector-kind byte is non-zero.
  virtual int HasVectorTiles(KvtMgr* project);
  // CLineSymbol::BindPaint. Default: nothing.
  virtual void BindLineSymbols(KvtPaint* painter);

  // ---- line symbols ------------------------------------------------------------------
  // The element drawing asks these for a style id that names a library
  // symbol (a pen's Line2D, a point pattern's ExPat, a brush's ExBrush) and
  // draws its plain style when they answer 0, as the defaults always do.
  // 1 when the id is drawn as a symbol at the view's scale.
  virtual int NeedsSymbolDraw(const PaintDrawContext& ctx, int id);
  // The symbol along the polyline (map points) in a colour (below 0: the symbol's own).
  virtual int DrawLineSymbol(const PaintDrawContext& ctx, int id, const _FPOINT* points, int count, int colour);
  // The point symbol at a map point turned by degrees; a colour of 0 or more
  // replaces the symbol's black.
  virtual int DrawPntSymbol(const PaintDrawContext& ctx, int id, const _FPOINT& at, double angle, int colour);
  // The map rectangle the point symbol covers at a point (1), else 0 and a zero rectangle.
  virtual int GetPntSymbolExtent(const PaintDrawContext& ctx, int id, const _FPOINT& at, _FRECT& out);
  // The polygon symbol repeated over a polygon of the context's layer.
  virtual int DrawPolSymbol(const PaintDrawContext& ctx, int id, int polygon, double angle, int colour);
  // Hands the line-symbol library its GDI+ switch (LineSymbolGDIP): 0 draws
  // the symbols without smoothing even on a drawing object. 1 when there is a
  // library to take it; the defaults have none and answer 0.
  virtual int SetLineSymbolGdiPlus(int /*on*/) { return 0; }

  // ---- legend samples ----
  // A symbol drawn at its true size into a legend cell of a canvas
  // (the cell already less its margin): a line through device points, a
  // point symbol centred in the cell, a polygon symbol repeated over it. A
  // colour below 0 is the symbol's own. 1 when drawn; the defaults draw
  // nothing and answer 0.
  virtual int DrawLineSample(PaintCanvas& canvas, const RECT& cell, int id, const POINT* points, int count,
                             int colour);
  virtual int DrawPntSample(PaintCanvas& canvas, const RECT& cell, int id, int colour);
  virtual int DrawPolSample(PaintCanvas& canvas, const RECT& cell, int id, int colour);
};

// The services of the service record (EngineServices::Paint); used unset, a
// failure is reported and the defaults answer.
KvtPaintServices& KvtPaintGetServices();
// The answers of a program in which no library adds page keywords, screen
// overlays, wide-area slots or line symbols (those draw nothing); start-up
// sets them on the record until those libraries provide their own.
KvtPaintServices& KvtPaintDefaultServices();
