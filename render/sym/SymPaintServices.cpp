/*
 * Draws library symbols along lines, at points and over polygons for the map painter. A drawing
 * call takes its own shared pointer to the library, lets a builder in the session's SymDrawState
 * fill the item list, paints that list with SymFlushItems and clears it afterwards. Point and
 * polygon symbols get their mask painted first. The three builders share one list, so one symbol
 * must be finished before the next is built. A polygon symbol is built once at the origin and
 * repeated by offsets.
 */
#include "render/sym/SymPaintServices.h"

#include <algorithm>
#include <cmath>

#include "coord/CoordInfo.h"
#include "draw/FeatureSource.h"
#include "geom/Outcode.h"
#include "geom/PolyMask.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "render/sym/SymPolygonFill.h"

void SymDrawState::Bind(const PaintDrawContext& ctx) {
  // Runs on each SymStateOf call because the clip box, pixel size and layer belong to the current
  // context. The builders keep pointers to members of this same object, so it must stay at one
  // address while they are in use.
  for (SymPartBuilder* b : {&line, &point, &polygon}) {
    b->m_pLayer = ctx.session.Source().Frame();
    b->m_pItems = &items;
    b->m_rcClip = ctx.view.MapClip();
    b->m_fPixel = ctx.view.ViewLenToMap(1, 1);
    b->m_pColours = &colours;
    b->m_fStretch = 1;
  }
}

SymDrawState& SymStateOf(const PaintDrawContext& ctx) {
  // A session without a state, or with one of another type, gets a new one. The session takes
  // ownership, and the raw pointer stays good because moving the unique_ptr does not move the
  // object.
  auto* state = dynamic_cast<SymDrawState*>(ctx.session.SymbolState());
  if (!state) {
    auto made = std::make_unique<SymDrawState>();
    state = made.get();
    ctx.session.SetSymbolState(std::move(made));
  }
  state->Bind(ctx);
  return *state;
}

SymPaintServices& SymGetPaintServices() {
  static SymPaintServices services;
  return services;
}

void SymPaintServices::SetLibrary(std::shared_ptr<const CLineSymbol> library) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_library = std::move(library);
}

// Hands out a copy of the pointer, so a drawing in progress keeps its library alive even if
// SetLibrary replaces it meanwhile.
std::shared_ptr<const CLineSymbol> SymPaintServices::Library() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_library;
}

int SymPaintServices::SetLineSymbolGdiPlus(int on) {
  if (!Library()) return 0;
  m_gdiPlus.store(on ? 1 : 0, std::memory_order_relaxed);
  return 1;
}

int SymNeedsDraw(int id, int printing, double layerScale, double viewScale) {
  if (!(static_cast<uint32_t>(id) & kSymTypeMask)) return 0;
  if (printing) return 1;
  // A map shown at more than twice the layer's own scale denominator is drawn
  // plainly. The ratio decides as it reads: a layer without a scale (0) or
  // with one that is not a number never asks for symbols; a view scale of 0
  // makes any positive layer scale's ratio infinite.
  if (viewScale == 0) return layerScale > 0 ? 1 : 0;
  // With a layer scale of 10000, a view at 20000 gives 0.5 and is drawn with symbols, while one at
  // 25000 gives 0.4 and is not. A ratio that is not a number fails the comparison and answers 0.
  return layerScale / viewScale >= 0.5 ? 1 : 0;
}

std::vector<_FPOINT> SymBaseLine(const _FPOINT* points, int count) {
  std::vector<_FPOINT> out;
  if (!points) return out;
  out.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    // Only x and y are compared, and just with the point kept last, so a closed line keeps its end
    // point although it equals the first. Three equal points leave one, and the result is then
    // emptied.
    if (!out.empty() && out.back().x == points[i].x && out.back().y == points[i].y) continue;
    out.push_back(_FPOINT{points[i].x, points[i].y, 0});
  }
  if (out.size() < 2) {
    out.clear();
    return out;
  }
  out.front().z = 1;
  out.back().z = 2;
  return out;
}

COLORREF SymPointColour(COLORREF own, const SymMaskOptions* options, int caller) {
  COLORREF use = options && options->drawColour >= 0 ? static_cast<COLORREF>(options->drawColour) : own;
  // The test is on the colour chosen so far, so black from the options gives way to the caller's
  // colour too.
  if (use == 0 && caller >= 0) use = static_cast<COLORREF>(caller);
  return use;
}

int SymPaintServices::NeedsSymbolDraw(const PaintDrawContext& ctx, int id) {
  const CoordInfo* frame = ctx.session.Source().Frame();
  // No frame counts as scale 0, which leaves symbols to printing alone.
  return SymNeedsDraw(id, ctx.session.Printing(), frame ? frame->GetScaleDenomi() : 0,
                      ctx.view.ScaleDenomiView());
}

int SymPaintServices::DrawLineSymbol(const PaintDrawContext& ctx, int id, const _FPOINT* points, int count,
                                     int colour) {
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib || !points || count < 2) return 0;
  _SYMARC base;
  base.points = SymBaseLine(points, count);
  if (base.Count() < 2) return 0;
  SymDrawState& st = SymStateOf(ctx);
  // SymStateOf has to come first: it binds the layer that MmToWorld converts with.
  base.UpdateBox(st.line.MmToWorld(1));
  const std::shared_ptr<const SymLibraryLists> lists = lib->Lists();
  // A list grown past its limit is drawn on the way, in the colour the
  // whole symbol gets (the look-up has set the definition's by then).
  auto colourOf = [&] { return colour >= 0 ? static_cast<COLORREF>(colour) : st.colours.draw; };
  // The callback refers to locals of this call, so it must be taken off the list before returning;
  // both exits below do so.
  st.items.onFlush = [&](SymItemList& full) { SymFlushItems(ctx, full, 1, colourOf(), nullptr, lib->GetPenSquare()); };
  const SYMDEF* def = st.line.DrawLine(*lists, base, id, lib->GetSinDev());
  if (!def) {
    st.items.onFlush = nullptr;
    return 0;
  }
  // Paints what is left in the list after any flushes on the way.
  SymFlushItems(ctx, st.items, 1, colourOf(), nullptr, lib->GetPenSquare());
  st.items.onFlush = nullptr;
  st.items.Clear();
  return 1;
}

int SymPaintServices::GetPntSymbolExtent(const PaintDrawContext& ctx, int id, const _FPOINT& at, _FRECT& out) {
  out = _FRECT();
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib) return 0;
  SymDrawState& st = SymStateOf(ctx);
  // The items are built just to be measured and are dropped again without being painted.
  const int r = st.point.GetPointExtent(*lib->Lists(), id, at, lib->GetSinDev(), out);
  st.items.Clear();
  return r;
}

int SymPaintServices::DrawPntSymbol(const PaintDrawContext& ctx, int id, const _FPOINT& at, double angle, int colour) {
  return DrawPntSymbolMasked(ctx, id, at, angle, nullptr, colour);
}

int SymPaintServices::DrawPntSymbolMasked(const PaintDrawContext& ctx, int id, const _FPOINT& at, double angle,
                                          const SymMaskOptions* options, int colour) {
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib) return 0;
  SymDrawState& st = SymStateOf(ctx);
  std::vector<_FPOINT> ring;
  const SYMDEF* def = st.point.DrawPoint(*lib->Lists(), id, at, angle, lib->GetSinDev(), &ring, nullptr);
  if (!def) return 0;
  // The mask goes down before the symbol that stands on it. No offset is passed because the items
  // were already built at the given position.
  SymDrawMask(ctx, st.items, *def, options, ring, nullptr, lib->GetPenSquare());
  SymFlushItems(ctx, st.items, 1, SymPointColour(def->DRAWCOLOR, options, colour), nullptr, lib->GetPenSquare());
  st.items.Clear();
  return 1;
}

int SymLayOutPolSymbol(const PaintDrawContext& ctx, const CLineSymbol& lib, int id, int polygon, double angle,
                       int sinDev, SymPolLayout& out) {
  out = SymPolLayout();
  const std::shared_ptr<const SymLibraryLists> lists = lib.Lists();
  // The id is looked up before the polygon, so an unknown symbol answers 0 even when the polygon
  // is gone too.
  const SymFound found = CLineSymbol::FindSymbol(*lists, id, 0);
  if (!found.def) return 0;
  const SYMDEF& def = *found.def;
  const LayerFeatureSource& source = ctx.session.Source();
  const _POL* pol = source.Polygon(polygon, 1);
  if (!pol || pol->Status == 0) return 1;
  HxArray<_FPOINT> boundary;
  if (!source.PolygonPoints(polygon, boundary, 1, 0) || boundary.GetSize() < 3) return 1;
  SymDrawState& st = SymStateOf(ctx);
  SymPartBuilder& b = st.polygon;
  // The symbol once at the origin.
  _FRECT box;
  if (!b.DrawPoint(*lists, id, _FPOINT(), angle, sinDev, &out.ring, &box)) return 0;
  SymFillArea area;
  area.box = pol->Box;
  PolyMask mask;
  // The inner point is needed to lay out the positions. Without one the items already built are
  // dropped, as nothing will be drawn from them.
  if (!mask.FindInnerPoint(boundary.GetData(), nullptr, static_cast<int>(boundary.GetSize()), &area.inner)) {
    st.items.Clear();
    return 1;
  }
  area.inside = [&source, polygon](const _FPOINT& p) { return source.PolygonContains(p, polygon, 0) > 0; };
  if (def.MATMODE == kSymMatRnd) {
    source.PolygonArea(polygon, area.area, 1, 0);
    // The sign of the area is dropped so that the direction of the boundary does not matter.
    // mmSquare is the map area of a square millimetre: with 10 units to the millimetre on both
    // axes it is 100.
    area.area = std::fabs(area.area);
    double sx = 1, sy = 1;
    b.MmToWorldXY(1, sx, sy);
    area.mmSquare = std::fabs(sx * sy);
  }
  double sx = b.MmToWorld(def.DXY.x), sy = b.MmToWorld(def.DXY.y);
  if (def.MATMODE == kSymMatCrs) {
    // The steps change but their product stays: 10 by 10 becomes 7.07 by 14.14, both covering 100.
    sx *= std::sqrt(2.0) / 2;
    sy *= std::sqrt(2.0);
  }
  PolSymbolPositions(box, area, def.DXY.x, def.DXY.y, sx, sy, def.MATMODE, out.positions);
  // The definition is set last, so the earlier returns of 1 leave it null. The lists are kept
  // beside it because they hold the definition it points to.
  out.def = &def;
  out.lists = lists;
  return 1;
}

int SymPaintServices::DrawPolSymbol(const PaintDrawContext& ctx, int id, int polygon, double angle, int colour) {
  const std::shared_ptr<const CLineSymbol> lib = Library();
  if (!lib || !ctx.layer) return 0;
  SymPolLayout layout;
  if (!SymLayOutPolSymbol(ctx, *lib, id, polygon, angle, lib->GetSinDev(), layout)) return 0;
  SymDrawState& st = SymStateOf(ctx);
  if (layout.def) {
    // Unlike for points, a caller's colour of 0 or more replaces the definition's whatever that
    // is.
    const COLORREF use = colour >= 0 ? static_cast<COLORREF>(colour) : layout.def->DRAWCOLOR;
    for (const _FPOINT& at : layout.positions) {
      // Mask and symbol are painted position by position, so where symbols overlap the mask of a
      // later one covers part of an earlier one.
      if (!layout.ring.empty()) SymDrawMask(ctx, st.items, *layout.def, nullptr, layout.ring, &at, lib->GetPenSquare());
      SymFlushItems(ctx, st.items, 1, use, &at, lib->GetPenSquare());
    }
  }
  st.items.Clear();
  return 1;
}
