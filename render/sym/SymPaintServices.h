// The line-symbol library on the map painter: the painter's services for
// symbols (installed from the server's start-up), the per-painter drawing
// state they keep in the painter's session, and the output of the item list
// through the painter's canvas (anti-aliased through the drawing object when
// the painter draws lines with it, GDI otherwise).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintSession.h"
#include "render/sym/CLineSymbol.h"
#include "render/sym/SymItemList.h"
#include "render/sym/SymPartBuilder.h"

struct PaintDrawContext;

// A caller's changes to a definition's mask: negative values take the definition's.
struct SymMaskOptions {
  int mode = -1;
  int drawColour = -1;
  int maskColour = -1;
  double boxWidth = -1;
  double shapeWidth = -1;
  double outlineWidth = 0;  // pixels
};

// Everything that changes while one painter draws symbols.
class SymDrawState : public PaintLibraryState {
public:
  SymItemList items;
  SymPartBuilder line, point, polygon;
  SymBuildColours colours;
  // Binds the three builders to the context's layer, clip box and this item list.
  void Bind(const PaintDrawContext& ctx);
};

// The painter's state, made on first use.
SymDrawState& SymStateOf(const PaintDrawContext& ctx);

// Output of the items of one pass in a colour, moved by an offset.
void SymFlushItems(const PaintDrawContext& ctx, const SymItemList& items, int pass, COLORREF colour,
                   const _FPOINT* offset, int penSquare);
// The mask under a point or polygon symbol (box, thickened shapes, user mask).
void SymDrawMask(const PaintDrawContext& ctx, const SymItemList& items, const SYMDEF& def,
                 const SymMaskOptions* options, const std::vector<_FPOINT>& ring, const _FPOINT* at, int penSquare);
// The line a symbol is drawn along: repeated points left out, end marks 1
// and 2 in z on the first and last points; empty with fewer than two left.
std::vector<_FPOINT> SymBaseLine(const _FPOINT* points, int count);
// Whether an id is drawn as a symbol: type bits set, and printing or a map
// shown at no more than twice the layer's own scale denominator.
int SymNeedsDraw(int id, int printing, double layerScale, double viewScale);
// The colour of a point symbol: the options' colour, else the definition's;
// the caller's colour stands in only for black.
COLORREF SymPointColour(COLORREF own, const SymMaskOptions* options, int caller);

// Half the width cut from each end of a polyline (the width as a length in
// the points' units); empty when the polyline is not longer than the width.
std::vector<_FPOINT> TrimPolyline(const _FPOINT* points, int count, double width);

// A polygon symbol laid out over a polygon of the context's source: the
// symbol's items built once at the origin (in the painter's item list), the
// ring of its mask and the positions it is repeated at, the definition
// (null: nothing to draw) and the lists that hold it.
struct SymPolLayout {
  const SYMDEF* def = nullptr;
  std::shared_ptr<const SymLibraryLists> lists;
  std::vector<_FPOINT> ring, positions;
};
// 0 when the symbol is not in the library or cannot be built; 1 otherwise
// (a polygon that is gone, too small or without an inner point leaves the
// layout without a definition). Waves are drawn with `sinDev` segments.
int SymLayOutPolSymbol(const PaintDrawContext& ctx, const CLineSymbol& lib, int id, int polygon, double angle,
                       int sinDev, SymPolLayout& out);

class SymPaintServices : public KvtPaintServices {
public:
  int NeedsSymbolDraw(const PaintDrawContext& ctx, int id) override;
  int DrawLineSymbol(const PaintDrawContext& ctx, int id, const _FPOINT* points, int count, int colour) override;
  int DrawPntSymbol(const PaintDrawContext& ctx, int id, const _FPOINT& at, double angle, int colour) override;
  int GetPntSymbolExtent(const PaintDrawContext& ctx, int id, const _FPOINT& at, _FRECT& out) override;
  int DrawPolSymbol(const PaintDrawContext& ctx, int id, int polygon, double angle, int colour) override;
  int DrawLineSample(PaintCanvas& canvas, const RECT& cell, int id, const POINT* points, int count,
                     int colour) override;
  int DrawPntSample(PaintCanvas& canvas, const RECT& cell, int id, int colour) override;
  int DrawPolSample(PaintCanvas& canvas, const RECT& cell, int id, int colour) override;

  // The same with a caller's mask options.
  int DrawPntSymbolMasked(const PaintDrawContext& ctx, int id, const _FPOINT& at, double angle,
                          const SymMaskOptions* options, int colour);

  // The library the services draw with (none: they answer 0).
  void SetLibrary(std::shared_ptr<const CLineSymbol> library);
  std::shared_ptr<const CLineSymbol> Library() const;
  // The library's GDI+ switch, which every painter hands on from the
  // settings; kept when there is no library.
  int SetLineSymbolGdiPlus(int on) override;
  int LineSymbolGdiPlus() const { return m_gdiPlus.load(std::memory_order_relaxed); }

private:
  mutable std::mutex m_lock;  // guards the pointer only
  std::shared_ptr<const CLineSymbol> m_library;
  std::atomic<int> m_gdiPlus{1};
};

// The one instance that start-up puts on the service record.
SymPaintServices& SymGetPaintServices();
