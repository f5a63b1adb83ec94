// The symbols and marks of the nodes and points of a layer (codes 201, 401).
#include "render/paint/drawers/PointDrawer.h"

#include <algorithm>
#include <cmath>
#include "db/KvtDb.h"
#include "db/KvtDbValueRecords.h"
#include "draw/FeatureSource.h"
#include "draw/HxGdiGraphics.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/AreaSymbolDrawers.h"

namespace {
// These bits are read from a point's flags. In DrawMarks, kFlagBkColour is tested first, then the
// selection, then kFlagPen102, so a node carrying several of them takes the pen of the first that
// applies.
constexpr uint32_t kFlagSelected = 0x1;
constexpr uint32_t kFlagPen102 = 0x4;
constexpr uint32_t kFlagBkColour = 0x10000000;

// Callers pass 2 for nodes and 3 for points, then halve the value and multiply it by pixels per
// millimetre, so it serves as a mark's full width in millimetres.
double Metric(const PaintDrawContext& p, int index) { return p.session.SysSettings().symbolMetric[index]; }

// The symbol switches of a node (by its type) or a point.
bool SymbolsOn(const PaintKindSetup& k, const BYTE* group, int arcCount) {
  // A point layer uses LDShape[0] for marks and [1] for symbols. A node layer uses [0] for marks
  // of nodes with one arc, [1] for marks of the other nodes and [2] for the symbols of both.
  if (k.kind == KIND_PNT) return group[0] && k.disp->LDShape[1];
  return (arcCount == 1 ? group[0] : group[1]) && k.disp->LDShape[2];
}
// A node without arcs goes with group[1] and LDShape[1], like a node with several, because only an
// arc count of exactly 1 is singled out.
bool MarksOn(const PaintKindSetup& k, const BYTE* group, int arcCount) {
  if (k.kind == KIND_PNT) return group[0] && k.disp->LDShape[0];
  return arcCount == 1 ? (group[0] && k.disp->LDShape[0]) : (group[1] && k.disp->LDShape[1]);
}

}  // namespace

void PointDrawer::DrawSymbols(const BYTE* group) {
  const PaintKindSetup& k = m_k;
  const double ratio = k.SizeRatio(m_ctx.view), mm = m_ctx.view.Dpi() / 25.4;
  const bool marksSelected = !k.bk && !k.disp->NoMark;
  // Zero until the first selected element needs pen 101; the pen is then kept for the rest of the
  // pass and dropped after the loop.
  int selPen = 0;
  for (PaintPointWalk walk(*m_k.source, m_k.kind, m_ctx.view.MapClip(), false, PaintSymbolKeyField(k));
       const PaintPoint* p = walk.Next();) {
    // Leaves by break, not return, so that the pen held so far is still dropped.
    if (PaintPollCancel(m_ctx, walk.Visited())) break;
    const int id = p->id;
    if (!SymbolsOn(k, group, p->arcs)) continue;
    const PaintCanvas::GroupScope item(m_ctx.canvas, PaintCanvas::Group::Element(m_ctx.session.Source(), k.kind, id));
    PaintPointStyle st;
    if (!PaintPointSymbolStyle(m_ctx.view, k, p->feature->style, id, st)) continue;
    int x, y;
    m_ctx.view.MapToView(p->pos, &x, &y);
    const COLORREF c = PaintResolveSymbolColor(m_ctx.settings, st.key, st.colour);
    const int recolor = c == 0xFFFFFFFF ? kNoRecolor : static_cast<int>(c & 0xFFFFFF);
    const double turn = st.rotation + (m_ctx.session.RotSymbol() ? m_ctx.view.RotationDeg() : 0.0);
    // Left, top, width and height. The width stays 0 unless DrawPointSymbol fills it in, and the
    // selection frame below is drawn only for a width above 0.
    int box[4] = {x, y, 0, 0};
    // A library symbol ends the element here: it leaves its item mark but gets no selection frame,
    // even when it was passed over as out of view.
    if (st.librarySymbol && DrawLibrarySymbol(st, p->pos, turn, c)) {
      PaintAddItemMark(m_ctx, k.kind, p->flags, p->pos);
      continue;
    }
    if (st.kind == kStyleImageSymbol || st.kind == kStyleImageDib) {
      SymbolSizing size;
      size.dpi = m_ctx.view.Dpi();
      size.sizeMm = st.size;
      size.ratio = ratio;
      size.turn = turn;
      size.recolor = recolor;
      size.limits = &m_ctx.session.SysSettings().symbolSizeLimit;
      if (!DrawPointSymbol(m_ctx.canvas, st.pat, POINT{x, y}, size, box)) continue;
    } else if (marksSelected && (p->flags & kFlagSelected)) {
      if (!selPen) selPen = PaintHoldPenForKey(m_ctx, 101);
      // At 254 dpi there are 10 pixels to the millimetre, so a metric of 3 gives a radius of 15.
      // The rectangle runs from x - 15 to x + 16 because its right and bottom edges are exclusive,
      // which keeps the circle centred on x.
      const int r = std::max(1, HxRound(Metric(m_ctx, k.kind == KIND_NODE ? 2 : 3) / 2 * mm));
      m_ctx.canvas.BeginDeviceFigures(PaintCanvas::DeviceFigures::kOutlines);
      m_ctx.canvas.DeviceEllipse(RECT{x - r, y - r, x + r + 1, y + r + 1});
      m_ctx.canvas.EndDeviceFigures();
    }
    if (st.kind != kStyleImageNone && marksSelected && (p->flags & kFlagSelected) && box[2] > 0) {
      if (!selPen) selPen = PaintHoldPenForKey(m_ctx, 101);
      else m_ctx.canvas.UseDevicePen(selPen);
      m_ctx.canvas.BeginDeviceFigures(PaintCanvas::DeviceFigures::kOutlines);
      m_ctx.canvas.DeviceRect(RECT{box[0], box[1], box[0] + box[2], box[1] + box[3]});
      m_ctx.canvas.EndDeviceFigures();
    }
    PaintAddItemMark(m_ctx, k.kind, p->flags, p->pos);
  }
  m_ctx.canvas.DropDevicePen(selPen);
}

// Gives true when the symbol was drawn or lies outside the view, and false when it isn't needed,
// has no extent or fails to draw; the caller then goes on with the plain style.
bool PointDrawer::DrawLibrarySymbol(const PaintPointStyle& st, const _FPOINT& pos, double angle, COLORREF colour) {
  KvtPaintServices& services = KvtPaintGetServices();
  const int id = st.pat.ExPat;
  if (!services.NeedsSymbolDraw(m_ctx, id)) return false;
  _FRECT extent;
  // A symbol whose extent misses the view is done without drawing.
  if (services.GetPntSymbolExtent(m_ctx, id, pos, extent) != 1) return false;
  if (RectOutcode(extent, m_ctx.view.MapClip()) != 0) return true;
  const int c = colour == 0xFFFFFFFF ? -1 : static_cast<int>(colour & 0xFFFFFF);
  return services.DrawPntSymbol(m_ctx, id, pos, angle, c) == 1;
}

// One figure block spans the whole walk while the pen changes per element, so a cancelled walk
// must still reach EndDeviceFigures.
void PointDrawer::DrawMarks(const BYTE* group) {
  const PaintKindSetup& k = m_k;
  const double mm = m_ctx.view.Dpi() / 25.4;
  const double h = Metric(m_ctx, k.kind == KIND_NODE ? 2 : 3) / 2 * mm;
  // With h = 9 this gives 7.5 + 0.5 = 8, a square 17 pixels wide beside a circle of 19.
  const double t = h * 2.5 / 3 + 0.5;  // half side of a terminal node's square
  m_ctx.canvas.BeginDeviceFigures(PaintCanvas::DeviceFigures::kOutlines);
  for (PaintPointWalk walk(*m_k.source, m_k.kind, m_ctx.view.MapClip()); const PaintPoint* p = walk.Next();) {
    if (PaintPollCancel(m_ctx, walk.Visited())) break;
    const int id = p->id;
    if (!MarksOn(k, group, p->arcs)) continue;
    const PaintCanvas::GroupScope item(m_ctx.canvas, PaintCanvas::Group::Element(m_ctx.session.Source(), k.kind, id));
    if (k.rp && k.fields[kRenderKeyField] >= 0) {
      const _PNTPAT* pat = PaintFindRowPntPat(m_ctx.view, k.table, k.fields[kRenderKeyField], id, k.rp);
      // A mark is hidden along with its image symbol when that is out of its scale range. A row
      // without a pattern, or whose pattern has no image, keeps its mark.
      if (pat && (PntPatImageKind(pat) & kStyleImageKindMask) && !m_ctx.view.IsScaleVisible(&pat->ScaleDispControl)) continue;
    }
    const bool terminal = k.kind == KIND_NODE && p->arcs == 1;
    int key;
    // Key 0 means no pen is held and device pen 0 is used. A foreground node with flags 0x5 gets
    // 101, but 102 when NoMark suppresses the selection.
    if (k.kind == KIND_PNT) key = (!k.bk && !k.disp->NoMark && (p->flags & kFlagSelected)) ? 101 : 0;
    else if (p->flags & kFlagBkColour) key = 101;
    else if (k.bk || k.disp->NoMark || !(p->flags & kFlagSelected))
      key = (!k.bk && (p->flags & kFlagPen102)) ? 102 : terminal ? (k.bk ? 124 : 122) : (k.bk ? 123 : 121);
    else key = 101;
    int pen = key ? PaintHoldPenForKey(m_ctx, key) : 0;
    if (!key) m_ctx.canvas.UseDevicePen(0);
    // The key test leaves out unselected points, which keep device pen 0 whatever this flag says.
    if ((p->flags & kFlagBkColour) && key) {
      // The background pen: pen 101's style, the node pen's width, brush 200's colour.
      const _ARCPEN* e101 = m_ctx.session.ProjectRenderParams() ? RenderParams::FindArcPen(m_ctx.session.ProjectRenderParams(), 101, 1) : nullptr;
      const _ARCPEN* node = m_ctx.session.ProjectRenderParams() ? RenderParams::FindArcPen(m_ctx.session.ProjectRenderParams(), k.bk ? 123 : 121, 1) : nullptr;
      const _POLBRUSH* b200 = PaintFindPolBrush(m_ctx, 200);
      if (e101) {
        _ARCPEN bg = *e101;
        if (node) bg.Width = node->Width;
        if (b200) bg.Color = b200->Color;
        // The pen held for key 101 is released before its replacement takes over the variable,
        // since the drop at the end of the step releases only one. Without an entry for pen 101,
        // the held pen stays.
        m_ctx.canvas.DropDevicePen(pen);
        pen = m_ctx.canvas.HoldDevicePen(ArcPenStroke(bg, m_ctx.view.Dpi(), CanvasStroke::kNever, false));
      }
    }
    int x, y;
    m_ctx.view.MapToView(p->pos, &x, &y);
    if (terminal) {
      const int r = HxRound(t);
      m_ctx.canvas.DeviceRect(RECT{x - r, y - r, x + r + 1, y + r + 1});
    } else {
      const int r = std::max(1, HxRound(h));
      m_ctx.canvas.DeviceEllipse(RECT{x - r, y - r, x + r + 1, y + r + 1});
    }
    m_ctx.canvas.DropDevicePen(pen);
    if (!SymbolsOn(k, group, p->arcs)) PaintAddItemMark(m_ctx, k.kind, p->flags, p->pos);  // else the symbol pass did
  }
  m_ctx.canvas.EndDeviceFigures();
}

void PointDrawer::DrawCircles(const _FIELDROLES& roles) {
  // The walk covers every element instead of the view's clip, as a circle can reach into the view
  // from a centre outside it.
  for (PaintPointWalk walk(*m_k.source, m_k.kind, FeatureBoxEverywhere(), false, PaintSymbolKeyField(m_k));
       const PaintPoint* p = walk.Next();) {
    if (PaintPollCancel(m_ctx, walk.Visited())) break;
    const int id = p->id;
    PaintPointStyle st;
    if (!PaintPointSymbolStyle(m_ctx.view, m_k, p->feature->style, id, st)) continue;  // out of its scale range
    PaintDrawElementCircles(m_ctx, m_k.source->LabelRow(m_k.kind, id), p->pos, roles);
  }
}
