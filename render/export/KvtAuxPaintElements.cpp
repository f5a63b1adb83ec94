// The element drawers of the export painter: arcs with their stacked pens,
// polygon fills level by level, the layer frame. Display records, render
// keys, pens and brushes are chosen by the map painter's own lookups.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbField.h"
#include "draw/FeatureSource.h"
#include "draw/StyleLineDraw.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "layer/SplineFitMap.h"
#include "platform/gdi/GdiTypes.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "project/LayerFeatureSource.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/ArcPens.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxRect.h"

namespace {
constexpr uint32_t kSelected = 0x1;
constexpr uint32_t kPolSelected = 0x1;
constexpr uint32_t kPolHiddenOrExcluded = 0x2 | 0x8;
constexpr uint32_t kPolExcluded = 0x8;
constexpr uint32_t kPolAnyFlagged = 0x30020001;     // selected, bit 17, 28 or 29
constexpr uint32_t kPolFilledFlagged = 0x10020001;  // of those, the ones filled without the fill
constexpr uint32_t kBkColour = 0x10000000;
constexpr int kPollStep = 1024;
}  // namespace

void KvtAuxPaint::AnnounceItem(const LayerFeatureSource& source, int kind, int id) {
  const _ITEMID item(source.DocumentId(), kind, id);
  m_pDev->SetCurrentItem(&item);
  KvtDb* table = source.Table(kind == 1 ? KIND_ARC : kind == 3 ? KIND_POL : kind == 2 ? KIND_NODE : KIND_PNT);
  const int field = table ? table->FindField(u"Group") : -1;
  if (field < 0) {
    m_pDev->SetItemText(nullptr);
    return;
  }
  char16_t text[2048] = {};
  if (table->GetText(field, id, text, 2048, 0) > 0 && text[0]) m_pDev->SetItemText(text);
  else m_pDev->SetItemText(nullptr);
}

void KvtAuxPaint::EndItem() {
  const _ITEMID none;
  m_pDev->SetCurrentItem(&none);
}

// ---- layer frame --------------------------------------------------------------------------------

void KvtAuxPaint::DrawLayerFrame(const BYTE* group, int other) {
  if (IsCancelled() || !group || !group[0] || !m_pMgr->GetRenderParams()) return;
  const _ARCPEN* pen = RenderParams::FindArcPen(m_pMgr->GetRenderParams(), other ? 142 : 141, 1);
  const CoordInfo* frame = m_lookup->Session().Source().Frame();
  _FPOINT c[4];
  if (!pen || !frame || !frame->GetCorners(c)) return;
  m_pDev->SetArcPen(pen, nullptr);
  m_pDev->SetBkMode(1);
  ClearPolyline();
  ResetPenPos();
  MoveTo(c[0]);
  for (int i = 1; i <= 4; ++i) LineTo(c[i % 4]);
  FlushPolyline();
  m_pDev->SelectStockObject(BLACK_PEN);
}

// ---- arcs ---------------------------------------------------------------------------------------

TextDrawCtx KvtAuxPaint::ArcPenContext(const PaintKindSetup& k, int other) const {
  RenderParams* projectRp = m_pMgr->GetRenderParams();
  const _ARCPEN* defaultPen = projectRp ? RenderParams::FindArcPen(projectRp, other ? 113 : 100, 1) : nullptr;
  const PaintDispMode* mode = m_lookup->GetDispMode();
  TextDrawCtx text(k.rp, k.table, defaultPen, other, other && mode && mode->BkColor, k.disp->NoMark, 0);
  text.Prepare(k.flags);
  return text;
}

void KvtAuxPaint::ForEachLiveArc(const LayerFeatureSource& source, const std::function<void(int, const _ARC&)>& visit) {
  FeatureCursor arcs = source.Features(KIND_ARC, FeatureBoxEverywhere(), kFeatureGeometry);
  for (int visited = 1; const FeatureView* f = arcs.Next(); ++visited) {
    if ((visited & (kPollStep - 1)) == 1 && IsCancelled()) return;
    if (f->pointCount < 2 || !f->points) continue;
    if (const _ARC* a = source.Arc(f->id, 0)) visit(f->id, *a);
  }
}

int KvtAuxPaint::DrawArcCurve(int id, const _ARC& arc) {
  // An arc of more than four vertices with current curve data goes to a device
  // that takes curves as that curve, when every vertex lies inside the clip.
  const SplineFitMap* fits = m_lookup->Session().Layer() ? m_lookup->Session().Layer()->GetSplineFits() : nullptr;
  const SplineFit* fit = fits && arc.nAP > 4 ? fits->LookupCurrent(id, static_cast<uint32_t>(arc.TM)) : nullptr;
  if (!fit || fit->points.empty() || !m_pDev->CanOutCurve(fit->points)) return 0;
  for (int v = 0; v < arc.nAP; ++v)
    if (PointOutcode(arc.AP[v], m_rcMapClip) != 0) return 0;
  std::vector<_FPOINT> device(fit->points.size());
  for (size_t i = 0; i < device.size(); ++i) MapToDevice(fit->points[i], device[i]);
  _FPOINT ref;
  MapToDevice(arc.AP[arc.nAP / 2], ref);
  m_pDev->Curve(fit->points, device.data(), static_cast<int>(device.size()), ref);
  return 1;
}

void KvtAuxPaint::DrawArcs(const BYTE* group, int other) {
  PaintKindSetup k;
  if (!group || !group[0] || !k.Load(*m_lookup, KIND_ARC, other) || !k.disp->LDShape[0]) return;
  const LayerFeatureSource& source = *k.source;
  TextDrawCtx text = ArcPenContext(k, other);
  // Widths and dashes follow the layer's scale on a device that scales sizes.
  const double ratio = m_pDev->GetScaleFlag() ? k.SizeRatio(*m_lookup) : 1.0;
  const PaintDrawContext ctx = m_lookup->DrawContext();
  const ArcPenDrawer penDrawer(ctx);
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens), plain(ArcPenDrawer::kMaxPens);
  const bool symbols = k.disp->LDAttrib[3] != 0;
  m_pDev->SetBkMode(1);
  ForEachLiveArc(source, [&](int id, const _ARC& arc) {
    const _ARC* a = &arc;
    _FRECT overlap;
    if (!RectIntersect(overlap, a->Box, m_rcMapClip)) return;
    text.SetElement(id, a->Flag);
    int cmyk[1] = {0};  // the raw value of a CMYK colour field, for the first pen
    const int count = penDrawer.SelectArcPens(pens.data(), text, cmyk, true);
    if (count <= 0 || !IsScaleVisible(&pens[0].ScaleDispControl)) return;
    AnnounceItem(source, 1, id);
    // A selected arc of the current layer draws the symbol of its unselected look.
    int selectedSymbol = -1;
    if (symbols && (a->Flag & kSelected) && !other && !k.disp->NoMark) {
      text.SetElement(id, a->Flag & ~kSelected);
      selectedSymbol = penDrawer.SelectArcPens(plain.data(), text, nullptr, true) > 0 ? plain[0].Line2D : 0;
      text.SetElement(id, a->Flag);
    }
    for (int i = 0; i < count; ++i) {
      _ARCPEN pen = pens[static_cast<size_t>(i)];
      if (symbols && pen.Line2D > 0) {
        FlushPolyline();
        // The settings' symbol colour, when there is one, takes the pen's place.
        const COLORREF symColour = m_lookup->m_clrSym;
        const int colour = static_cast<int>((symColour != 0xFFFFFFFF ? symColour : pen.Color) & 0xFFFFFF);
        if (selectedSymbol > 0 && DrawLineSymbol(selectedSymbol, a->AP, a->nAP, colour)) continue;
        if (DrawLineSymbol(pen.Line2D, a->AP, a->nAP, colour)) continue;
      }
      if ((pen.Style & kPenStyleMask) == kPenNull) continue;
      if (ratio != 1.0) ScalePen(&pen, ratio);
      m_pDev->SetArcPen(&pen, pen.Reserved[0] ? cmyk : nullptr);
      if (DrawArcCurve(id, *a)) continue;
      ClearPolyline();
      ResetPenPos();
      MoveTo(a->AP[0]);
      for (int v = 1; v + 1 < a->nAP; ++v) LineToIfMoved(a->AP[v]);
      LineTo(a->AP[a->nAP - 1]);
      FlushPolyline();
    }
    EndItem();
  });
  m_pDev->SelectStockObject(BLACK_PEN);
}

// ---- polygons -----------------------------------------------------------------------------------

void KvtAuxPaint::DrawPolygons(const BYTE* group, int other, int) {
  PaintKindSetup k;
  if (!group || !k.Load(*m_lookup, KIND_POL, other)) return;
  const LayerFeatureSource& source = *k.source;
  const int count = source.TableCount(KIND_POL);
  // With the fill off, the selected, marked and background-coloured
  // polygons are filled all the same, in row order.
  auto flagged = [&](int row, uint32_t mask) {
    const _POL* pol = source.Polygon(row, 1);
    return pol && pol->Status == 1 && !(pol->Flag & kPolExcluded) && (pol->Flag & mask);
  };
  const bool fillOn = group[0] && k.disp->LDShape[0];
  bool flaggedOnly = false;
  for (int row = 1; !fillOn && !flaggedOnly && row <= count; ++row) flaggedOnly = flagged(row, kPolAnyFlagged);
  if (!fillOn && !flaggedOnly) return;
  int fields[2];
  FindPolygonRenderFields(k.table, k.flags, fields);
  m_pDev->SelectStockObject(NULL_PEN);
  m_pDev->SetBkMode(1);
  int polled = 0;
  auto draw = [&](int row) {
    if ((++polled & (kPollStep - 1)) == 1 && IsCancelled()) return;
    DrawPolygonRow(source, row, other, k.disp->NoMark, k.table, fields, k.rp);
  };
  if (fillOn) WalkPolygonLevels(source, draw);
  else
    for (int row = 1; row <= count && !IsCancelled(); ++row)
      if (flagged(row, kPolFilledFlagged)) draw(row);
  m_polFill.pBrush = nullptr;
  m_pDev->SelectStockObject(BLACK_PEN);
}

void KvtAuxPaint::WalkPolygonLevels(const LayerFeatureSource& source, const std::function<void(int)>& visit) {
  // Level by level from the root, children from the last to the first: a
  // hole is filled over its parent by the polygon that fills it.
  const int count = source.TableCount(KIND_POL);
  for (int level = 1; level <= count && !IsCancelled(); ++level) {
    bool found = false;
    PaintWalkPolygonLevel(
        source, count, level,
        [&](int row) {
          found = true;
          visit(row);
        },
        [&] { return IsCancelled() != 0; });
    if (!found) break;
  }
}

void KvtAuxPaint::DrawPolygonRow(const LayerFeatureSource& source, int row, int bk, int noMark, KvtDb* table,
                                 const int fields[2], RenderParams* rp) {
  const int keyField = fields[0], colourField = fields[1];
  const _POL* pol = source.Polygon(row, 1);
  if (!pol || pol->Status != 1 || (pol->Flag & kPolHiddenOrExcluded) || RectOutcode(pol->Box, m_rcMapClip) != 0)
    return;
  const PaintDrawContext ctx = m_lookup->DrawContext();
  const _POLBRUSH* brush = (pol->Flag & kBkColour) ? PaintFindPolBrush(ctx, 200) : nullptr;
  _POLBRUSH coloured;
  int cmyk = -1;  // the CMYK form of a Color value
  if (bk || noMark || !(pol->Flag & kPolSelected)) {
    if (keyField >= 0) brush = PaintFindRowBrush(m_lookup->View(), table, keyField, row, rp);
    KvtDbField* field = nullptr;
    const void* raw = brush && colourField >= 0 ? table->GetRawValue(colourField, row, 1, &field) : nullptr;
    if (raw && field) {
      // The row's Color value colours a copy of its brush.
      uint32_t v;
      std::memcpy(&v, raw, sizeof v);
      coloured = *brush;
      coloured.Color = field->Cmyk ? CmykToRgb(v) : v & 0xFFFFFF;
      cmyk = field->Cmyk ? static_cast<int>(v) : KvtAuxDev::RgbToCmyk(coloured.Color);
      brush = &coloured;
    }
  } else {
    brush = PaintFindPolBrush(ctx, 202);
  }
  if (!brush || brush->Pattern == kPatternHollow || !IsScaleVisible(&brush->ScaleDispControl)) return;
  // A polygon naming an arc that is gone is passed over (the layer is left as it is).
  if (!PolygonArcsLive(source, *pol)) return;
  AnnounceItem(source, 3, row);
  // A brush that names a polygon symbol of the line-symbol library fills the
  // row with it; when the library does not draw it the brush fills as usual.
  if (DrawLibraryPolygonSymbol(brush->ExBrush, row)) {
    EndItem();
    return;
  }
  m_polFill.pBrush = brush;
  m_polFill.dwCmyk = static_cast<DWORD>(cmyk >= 0 ? cmyk : KvtAuxDev::RgbToCmyk(brush->Color));
  m_polFill.bFillOff = 0;
  m_polFill.bLabel = 0;
  // A brush of transparent background leaves what lies under its pattern;
  // any other fills it (the device's hint).
  m_pDev->SetBkMode(brush->Mode == kBrushModeTransparent ? 1 : 2);
  BeginPolygon();
  AddPolygonRings(source, *pol, 0);
  FillPolygon();
  EndItem();
}

// ---- node and point marks --------------------------------------------------------------------

void KvtAuxPaint::DrawPointMarks(const BYTE* group, int other, int kind) {
  PaintKindSetup k;
  if (!group || !k.Load(*m_lookup, kind, other)) return;
  const bool nodes = kind == KIND_NODE;
  const bool terminalOn = group[0] && k.disp->LDShape[0];
  const bool junctionOn = nodes ? group[1] && k.disp->LDShape[1] : terminalOn;
  if (!terminalOn && !junctionOn) return;
  const LayerFeatureSource& source = *k.source;
  const int n = PaintElementCount(*k.source, kind);
  if (n <= 0) return;
  RenderParams* rp = m_pMgr->GetRenderParams();
  const KvtSysEnv* env = m_pMgr->GetSysEnv();
  const double metric = env ? env->SymbolMetric[nodes ? 2 : 3] : 2.5;
  const double h = metric / 2, t = metric / 2 * 2.5 / 3 + 0.5;
  // Marks in the background colour: pen 101 with the width of 121 or 123 and the colour of brush 200.
  _ARCPEN background;
  if (const _ARCPEN* p101 = rp ? RenderParams::FindArcPen(rp, 101, 1) : nullptr) background = *p101;
  if (const _ARCPEN* w = rp ? RenderParams::FindArcPen(rp, other ? 123 : 121, 1) : nullptr) background.Width = w->Width;
  if (const _POLBRUSH* b = rp ? RenderParams::FindPolBrush(rp, 200, 1) : nullptr) background.Color = b->Color;
  auto selectKey = [&](int key) {
    if (const _ARCPEN* pen = rp ? RenderParams::FindArcPen(rp, key, 1) : nullptr) m_pDev->SetArcPen(pen, nullptr);
    else m_pDev->SelectStockObject(BLACK_PEN);
  };
  m_pDev->SetBkMode(1);
  m_pDev->SelectStockObject(NULL_BRUSH);
  ClearPolyline();
  ResetPenPos();
  const _FRECT wide = MapClipWide();
  for (PaintPointWalk walk(*k.source, kind, FeatureBoxEverywhere()); const PaintPoint* p = walk.Next();) {
    if ((walk.Visited() & (kPollStep - 1)) == 1 && IsCancelled()) break;
    const int id = p->id;
    const bool terminal = nodes && p->arcs == 1;
    if (nodes && !(terminal ? terminalOn : junctionOn)) continue;
    if (PointOutcode(p->pos, wide) != 0) continue;
    PaintPointStyle st;
    if (!PaintPointSymbolStyle(m_lookup->View(), k, id, st)) continue;  // its pattern is out of its scale range
    _FPOINT d;
    MapToDevice(p->pos, d);
    if (!nodes) {
      AnnounceItem(source, 4, id);
      // The point's colour (its Color field), -1 without one.
      const int colourField = k.fields[kRenderColorField];
      m_pDev->SetMarkValue(colourField >= 0 && k.table ? static_cast<int>(k.table->GetColor(colourField, id)) : -1);
      m_pDev->PointMark(d);
      EndItem();
      continue;
    }
    if (p->flags & kBkColour) m_pDev->SetArcPen(&background, nullptr);
    else if (other || k.disp->NoMark || !(p->flags & 1))
      selectKey(!other && (p->flags & 4) ? 102 : terminal ? (other ? 124 : 122) : (other ? 123 : 121));
    else selectKey(101);
    AnnounceItem(source, 2, id);
    if (terminal) m_pDev->Rectangle(d.x - t, d.y - t, d.x + t, d.y + t);
    else m_pDev->Ellipse(d.x - h, d.y - h, d.x + h, d.y + h);
    EndItem();
  }
  FlushPolyline();
  m_pDev->SelectStockObject(BLACK_PEN);
}
