// The symbol pass of nodes and points on the export device (codes 201 and
// 401): each element's render-key vector symbol, sized and turned as on the
// map picture and drawn by the shared symbol drawer over the device canvas,
// and the selection frame or circle of selected elements of the current
// layer; and the circle pass (codes 211 and 411): the elements' Circle fields.
#include <algorithm>
#include <cmath>
#include <utility>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "render/export/SvgCanvas.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "render/paint/drawers/PointDrawer.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"

namespace {
constexpr uint32_t kSelected = 0x1;
constexpr int kPollStep = 1024;
constexpr int kGridDpi = SvgCanvas::kDefaultDpi;

bool SymbolsOn(const PaintKindSetup& k, const BYTE* group, int arcCount) {
  if (k.kind == KIND_PNT) return group[0] && k.disp->LDShape[1];
  return (arcCount == 1 ? group[0] : group[1]) && k.disp->LDShape[2];
}
}  // namespace

void KvtAuxPaint::DrawPointSymbols(const BYTE* group, int other, int kind) {
  PaintKindSetup k;
  if (!group || !m_lookup || !k.Load(*m_lookup, kind, other)) return;
  const bool nodes = kind == KIND_NODE;
  const bool anyOn = nodes ? (group[0] || group[1]) && k.disp->LDShape[2] : group[0] && k.disp->LDShape[1];
  if (!anyOn) return;
  const LayerFeatureSource& source = *k.source;
  const int n = PaintElementCount(*k.source, kind);
  if (n <= 0) return;
  const PaintDrawContext ctx = m_lookup->DrawContext();
  RenderParams* rp = m_pMgr ? m_pMgr->GetRenderParams() : nullptr;
  const KvtSysEnv* env = m_pMgr ? m_pMgr->GetSysEnv() : nullptr;
  const double metric = env ? env->SymbolMetric[nodes ? 2 : 3] : 2.5;
  const double h = metric / 2, t = metric / 2 * 2.5 / 3 + 0.5;
  const double ratio = k.SizeRatio(m_lookup->View());
  const bool marksSelected = !other && !k.disp->NoMark;
  SvgCanvas canvas(*m_pDev, kGridDpi);
  auto selectionPen = [&] {
    m_pDev->SelectStockObject(NULL_BRUSH);
    if (const _ARCPEN* pen = rp ? RenderParams::FindArcPen(rp, 101, 1) : nullptr) m_pDev->SetArcPen(pen, nullptr);
    else m_pDev->SelectStockObject(BLACK_PEN);
  };
  m_pDev->SetBkMode(1);
  if (nodes) m_pDev->SelectStockObject(NULL_BRUSH);
  ClearPolyline();
  ResetPenPos();
  const _FRECT wide = MapClipWide();
  for (PaintPointWalk walk(*k.source, kind, wide); const PaintPoint* p = walk.Next();) {
    if ((walk.Visited() & (kPollStep - 1)) == 1 && IsCancelled()) break;
    const int id = p->id;
    if (!SymbolsOn(k, group, p->arcs)) continue;
    PaintPointStyle st;
    if (!PaintPointSymbolStyle(m_lookup->View(), k, id, st)) continue;  // out of its scale range
    _FPOINT d;
    MapToDevice(p->pos, d);
    const bool selected = marksSelected && (p->flags & kSelected);
    // A vector symbol takes the element's colour; a library symbol the
    // settings' symbol colour, and the element's where the pattern takes one.
    const int recolor = st.colour == 0xFFFFFFFF ? kNoRecolor : static_cast<int>(st.colour & 0xFFFFFF);
    int libraryColour = ctx.settings.m_clrSym == 0xFFFFFFFF ? -1 : static_cast<int>(ctx.settings.m_clrSym & 0xFFFFFF);
    if ((st.pat.RecolorFlags & 1) && st.colour != 0xFFFFFFFF) libraryColour = recolor;
    const double turn = st.rotation + (ctx.session.RotSymbol() ? m_view.RotationDeg() : 0.0);
    if (st.librarySymbol && k.disp->LDAttrib[3]) {
      const _ARCPEN* outline = selected && rp ? RenderParams::FindArcPen(rp, 101, 1) : nullptr;
      AnnounceItem(source, nodes ? 2 : 4, id);
      // The library draws in map coordinates, which the view turns: a symbol that
      // does not follow the map's rotation is turned back by it.
      const double angle = ctx.session.RotSymbol() ? st.rotation : st.rotation - m_view.RotationDeg();
      const int done = DrawLibraryPointSymbol(st.pat.ExPat, p->pos, angle, outline, libraryColour);
      EndItem();
      if (done) continue;
    }
    if (st.kind == kStyleImageSymbol) {
      _PNTPAT drawn;
      double scale = 0, px = 0;
      if (!PaintSizeVectorSymbol(st, ratio, kGridDpi, env, turn, drawn, scale, px)) continue;
      const double half = px / 2 * 25.4 / kGridDpi;  // mm
      const _FRECT box(d.x - half, d.y - half, d.x + half, d.y + half);
      if (d.x + half < m_rcDevClip.x1 || d.x - half > m_rcDevClip.x2 || d.y + half < m_rcDevClip.y1 ||
          d.y - half > m_rcDevClip.y2)
        continue;
      AnnounceItem(source, nodes ? 2 : 4, id);
      const POINT at = canvas.ToPixel(d);
      DrawPntPatSymbol(canvas, &drawn, at.x, at.y, scale, kGridDpi, 0, 1.0, recolor, 0);
      if (selected) {
        selectionPen();
        m_pDev->Rectangle(box.x1, box.y1, box.x2, box.y2);
      }
      EndItem();
      continue;
    }
    // A bitmap symbol has no vector form on the device: nothing of it is
    // drawn, but a selected node gets its selection frame of the bitmap's size
    // as the map picture draws it (its size value, else 96 pixels an inch).
    if (st.kind == kStyleImageDib) {
      const uint64_t pixels = PntPatPixelSize(&st.pat, 96.0);
      const double bw = static_cast<double>(pixels & 0xFFFFFFFFu), bh = static_cast<double>(pixels >> 32);
      if (!nodes || !selected || bw <= 0 || bh <= 0) continue;
      const double width = (st.size > 0 ? st.size : bw * 25.4 / 96) * ratio;
      const double hw = width / 2, hh = width * bh / bw / 2;
      if (d.x + hw < m_rcDevClip.x1 || d.x - hw > m_rcDevClip.x2 || d.y + hh < m_rcDevClip.y1 ||
          d.y - hh > m_rcDevClip.y2)
        continue;
      AnnounceItem(source, 2, id);
      selectionPen();
      m_pDev->Rectangle(d.x - hw, d.y - hh, d.x + hw, d.y + hh);
      EndItem();
      continue;
    }
    if (st.kind != kStyleImageNone || !selected) continue;
    AnnounceItem(source, nodes ? 2 : 4, id);
    selectionPen();
    if (nodes && p->arcs == 1) m_pDev->Rectangle(d.x - t, d.y - t, d.x + t, d.y + t);
    else m_pDev->Ellipse(d.x - h, d.y - h, d.x + h, d.y + h);
    FlushPolyline();
    EndItem();
  }
  if (nodes) m_pDev->SelectStockObject(NULL_PEN);
}

int KvtAuxPaint::DrawCircleField(int id, const _FPOINT& world, KvtDb* table, int field) {
  const CoordInfo* frame = m_lookup ? m_lookup->Session().Source().Frame() : nullptr;
  if (!table || !frame || !m_pDev) return 0;
  _DBFIELD_DATA data;
  if (!table->GetData(field, id, &data, 10) || !data.pValue || !data.pField ||
      data.pField->GetValueSize() < kCircleFieldSize)
    return 0;
  _ARCPEN pen;
  _POLBRUSH brush;
  double radius = 0, dx = 0, dy = 0;
  if (!CircleFieldValue(static_cast<const uint8_t*>(data.pValue), static_cast<size_t>(data.pField->GetValueSize()),
                        pen, brush, radius))
    return 0;
  _FPOINT at = world;
  if (!frame->MetersToDegLength(radius, &dx, &dy, &at) || !std::isfinite(dx) || !std::isfinite(dy)) return 0;
  if (PointOutcodeXY(world.x - dx, world.y + dy, m_rcMapClip) & PointOutcodeXY(world.x + dx, world.y - dy, m_rcMapClip))
    return 1;
  _FPOINT a, b;
  MapToDevice(_FPOINT(world.x - dx, world.y - dy, world.z), a);
  MapToDevice(_FPOINT(world.x + dx, world.y + dy, world.z), b);
  if (a.y > b.y) std::swap(a.y, b.y);
  if (a.x > b.x) std::swap(a.x, b.x);
  const _FRECT& page = m_rcPage;
  if (a.x < std::min(page.x1, page.x2) && a.y < std::min(page.y1, page.y2) && b.x > std::max(page.x1, page.x2) &&
      b.y > std::max(page.y1, page.y2)) {
    // The circle covers the whole page: the page is filled, without an outline.
    m_pDev->SetPolBrush(&brush, nullptr);
    m_pDev->SelectStockObject(NULL_PEN);
    m_pDev->Rectangle(page.x1, page.y1, page.x2, page.y2);
    return 1;
  }
  m_pDev->SetArcPen(&pen, nullptr);
  m_pDev->SetPolBrush(&brush, nullptr);
  m_pDev->Ellipse(a.x, a.y, b.x, b.y);
  return 1;
}

void KvtAuxPaint::DrawPointCircles(int other, int kind) {
  PaintKindSetup k;
  if (!m_lookup || !k.Load(*m_lookup, kind, other)) return;
  KvtLayer& layer = *k.layer;
  const LayerFeatureSource& source = *k.source;
  _FIELDROLES roles;
  m_lookup->GetFieldRoles(&layer, kind, roles, nullptr, 0, k.bk);
  if (roles.iCircle[0] < 0) return;
  for (PaintPointWalk walk(*k.source, kind, FeatureBoxEverywhere()); const PaintPoint* p = walk.Next();) {
    if ((walk.Visited() & (kPollStep - 1)) == 1 && IsCancelled()) break;
    const int id = p->id;
    PaintPointStyle st;
    if (!PaintPointSymbolStyle(m_lookup->View(), k, id, st)) continue;  // out of its scale range
    AnnounceItem(source, kind == KIND_NODE ? 2 : 4, id);
    for (int i = 0; i < 8 && roles.iCircle[i] >= 0; ++i) DrawCircleField(id, p->pos, k.table, roles.iCircle[i]);
    EndItem();
  }
}
