// Legend samples: a symbol drawn into a cell of a canvas at its true
// size on the screen. Each call binds the cell and keeps its own builder and
// item list, so legends drawn on several threads never meet; samples draw no
// masks.
#include <cmath>
#include <memory>

#include "draw/PaintCanvas.h"
#include "render/sym/SymDcOutput.h"
#include "render/sym/SymPaintServices.h"
#include "render/sym/SymPolygonFill.h"

namespace {

// The state of one sample: the cell's binding, a builder in millimetres.
struct SampleState {
  SymDcBinding binding;
  SymItemList items;
  SymBuildColours colours;
  SymPartBuilder builder;

  SampleState(PaintCanvas& canvas, const RECT& cell, const CLineSymbol& lib) : binding(SymBindLegendDc(canvas, cell)) {
    binding.penSquare = lib.GetPenSquare();
    builder.m_pLayer = nullptr;  // millimetres are the map unit
    builder.m_pItems = &items;
    builder.m_pColours = &colours;
    builder.m_rcClip = _FRECT();  // no clipping
    builder.m_fStretch = 1;
  }
  void Flush(COLORREF colour, const _FPOINT* offset) { SymFlushShapesDc(binding, items, 1, colour, offset, nullptr); }
  // The symbol once at the origin, unturned, and its box.
  const SYMDEF* AtOrigin(const CLineSymbol& lib, int id, _FRECT& box) {
    return builder.DrawPoint(*lib.Lists(), id, _FPOINT(), 0, lib.GetSinDev(), nullptr, &box);
  }
};

// A sample state with the symbol built once at the origin; null when there is no library, cell or symbol.
std::unique_ptr<SampleState> AtOrigin(const std::shared_ptr<const CLineSymbol>& lib, PaintCanvas& canvas,
                                      const RECT& cell, int id, _FRECT& box, const SYMDEF*& def) {
  if (!lib || !canvas.HasDevice()) return nullptr;
  auto st = std::make_unique<SampleState>(canvas, cell, *lib);
  def = st->AtOrigin(*lib, id, box);
  if (!def) return nullptr;
  return st;
}

COLORREF SampleColour(int caller, COLORREF own) { return caller >= 0 ? static_cast<COLORREF>(caller) : own; }

}  // namespace

int SymPaintServices::DrawLineSample(PaintCanvas& canvas, const RECT& cell, int id, const POINT* points, int count,
                                     int colour) {
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib || !canvas.HasDevice() || !points || count < 2) return 0;
  SampleState st(canvas, cell, *lib);
  // The device points in cell millimetres, repeated points kept, no end marks.
  _SYMARC base;
  for (int i = 0; i < count; ++i) {
    _FPOINT p = st.binding.DeviceToSymbol(_FPOINT(points[i].x, points[i].y, 0), nullptr);
    p.z = 0;
    base.points.push_back(p);
  }
  base.UpdateBox(1);
  const SYMDEF* def = nullptr;
  st.items.onFlush = [&](SymItemList& full) {
    SymFlushShapesDc(st.binding, full, 1, SampleColour(colour, st.colours.draw), nullptr, nullptr);
  };
  def = st.builder.DrawLine(*lib->Lists(), base, id, lib->GetSinDev());
  st.items.onFlush = nullptr;
  if (!def) return 0;
  st.Flush(SampleColour(colour, def->DRAWCOLOR), nullptr);
  return 1;
}

int SymPaintServices::DrawPntSample(PaintCanvas& canvas, const RECT& cell, int id, int colour) {
  _FRECT box;
  const SYMDEF* def = nullptr;
  const std::unique_ptr<SampleState> st = AtOrigin(Library(), canvas, cell, id, box, def);
  if (!st) return 0;
  // The symbol's box centred in the cell.
  const _FPOINT offset(st->binding.cell[0] - (box.x1 + box.x2) / 2, st->binding.cell[1] - (box.y1 + box.y2) / 2);
  st->Flush(SampleColour(colour, def->DRAWCOLOR), &offset);
  return 1;
}

int SymPaintServices::DrawPolSample(PaintCanvas& canvas, const RECT& cell, int id, int colour) {
  _FRECT box;
  const SYMDEF* def = nullptr;
  const std::unique_ptr<SampleState> st = AtOrigin(Library(), canvas, cell, id, box, def);
  if (!st) return 0;
  double sx = def->DXY.x, sy = def->DXY.y;
  if (def->MATMODE == kSymMatCrs) {
    sx *= std::sqrt(2.0) / 2;
    sy *= std::sqrt(2.0);
  }
  const double g = def->DXY.x != 0 && def->DXY.y != 0 ? std::sqrt(std::fabs(def->DXY.y / def->DXY.x)) : 0;
  std::vector<_FPOINT> positions;
  if (!SampleSymbolPositions(box, st->binding.CellBox(), def->DXY.x, def->DXY.y, sx, sy, g, def->MATMODE, positions))
    return 0;
  const COLORREF use = SampleColour(colour, def->DRAWCOLOR);
  for (const _FPOINT& at : positions) st->Flush(use, &at);
  return 1;
}
