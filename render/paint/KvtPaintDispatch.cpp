// The draw-order dispatch: one draw code becomes project-wide drawing, the
// wide-area vector slots, the aligned texts or one element kind of every
// layer (last list entry first, then the base layer).
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/TextPainter.h"

namespace {
enum : int { kKindText = 1, kKindSymbol = 2, kKindArc = 3, kKindPolygon = 4 };
constexpr int kBaseLayerIndex = -1;

// Element codes that a per-layer case draws (the base layer takes them + 1000).
bool IsLayerCode(int code) {
  switch (code) {
    case 1: case 101: case 111: case 113: case 121: case 201: case 211: case 213: case 221:
    case 301: case 302: case 303: case 304: case 312: case 313: case 321:
    case 401: case 411: case 413: case 421: case 511: case 512: case 523:
    case 701: case 702: case 703: case 704: return true;
    default: return false;
  }
}

// Whether DrawOrderItem has per-layer work for a draw code.
bool HasLayerPass(int code) {
  if (code == 1991 || code == 1992) return true;
  return code >= 1000 && code < 2000 ? IsLayerCode(code - 1000) : IsLayerCode(code);
}

// The first of the two mark lists of an item-mark code.
int MarkListOf(int code) {
  switch (code) {
    case 702: return 0;
    case 701: return 2;
    case 703: return 4;
    default: return 6;
  }
}
}  // namespace

void KvtPaint::DrawProjectWideCode(int code) {
  const PaintDispMode* dm = m_session.DispMode();
  switch (code) {
    case 2: if (dm && dm->Grid) DrawGrid(); break;
    case 21: if (dm && dm->Wai) DrawWaiLayers(0); break;
    case 22: if (dm && dm->Wai) DrawWaiLayers(1); break;
    case 31: DrawHeightMesh(); break;
    case 32: case 33: case 34: DrawTin(); break;
    case 41:
      DrawWebTiles();
      DrawCjbkLinkLayers();
      DrawWmsLayers();
      DrawCjbkMap();
      DrawOverlayImages();
      break;
    case 601: DrawHiliteArea(); break;
    case 602: DrawMarkers(); DrawMarkerLayer(); break;
    case 603: DrawHiliteLine(); break;
    case 604: DrawHiliteItems(); break;
    case 901: case 902: case 903: case 904:
      if (dm && dm->BkPicture && !m_session.NoBackground()) DrawPicturesOfKind(code - 901);
      break;
    case 8001: DrawOverlayShapes(); break;
    case 8101: DrawScaleBar(m_nScaleBarMode, 0); break;
    case 8102: DrawD2ScaleBar(0); break;
    case 8201: DrawEditShapes(); break;
    default: break;
  }
}

void KvtPaint::DrawAlignedTexts(int reset) {
  if (!m_pDC) return;
  GetTextPainter()->DrawAlignedTexts(m_pDC, 1);
  if (reset) GetTextPainter()->Reset();
}

void KvtPaint::DrawAlignedTextPass(int reset) {
  AttachGraphics();
  BeginKind(m_session.Layer(), kKindText, 0);
  DrawAlignedTexts(reset);
  EndKind(0);
}

void KvtPaint::DrawWideAreaCodes(PaintSlots* wvecSlots, int byLayer) {
  if (!m_session.DispMode() || !m_session.DispMode()->WaLine) return;
  KvtPaintServices& services = KvtPaintGetServices();
  const int mode = services.GetWvecMode(m_session.Mgr());
  if (!byLayer) {
    if (services.HasVectorTiles(m_session.Mgr())) DrawVectorTiles();
    if (mode) DrawWvecSlotsInOrder(wvecSlots);
    else DrawWvecSlots(wvecSlots);
    return;
  }
  if (m_session.DispMode()->VectorTileLevel >= 40) DrawVectorTiles();
  if (!mode) DrawWvecSlots(wvecSlots);
  else if (m_session.DrawCode() == 821) DrawWvecSlotsInOrder(wvecSlots);
  if (m_session.ChukiAlign()) DrawAlignedTextPass(0);
}

void KvtPaint::DrawLayerCode(int code, const BYTE* block, int other, PaintSlot* slot, int byLayer) {
  const BYTE* arc = block + kGroupArc;
  const BYTE* node = block + kGroupNode;
  const BYTE* pnt = block + kGroupPnt;
  const BYTE* pol = block + kGroupPol;
  const BYTE* frame = block + kGroupFrame;
  const bool all = byLayer != 0;  // the layer-by-layer mode tests no switch
  auto bracketed = [&](int kind, auto draw) {
    BeginKind(m_session.Layer(), kind, 0);
    draw();
    EndKind(0);
  };
  switch (code) {
    case 1: DrawLayerFrame(frame, other); break;
    case 101:
      if (all || arc[0] || arc[1] || arc[2]) bracketed(kKindArc, [&] { DrawArcs(arc, other, code); });
      break;
    case 111: if (all || arc[3]) DrawArcs(arc, other, code); break;
    case 113: DrawArcCharts(arc, other); break;
    case 121:
      if (all || arc[3]) bracketed(kKindText, [&] { DrawArcs(arc, other, code); });
      break;
    case 201:
      if (all || node[0] || node[1]) bracketed(kKindSymbol, [&] { DrawNodes(node, other, code); });
      break;
    case 211:
      if (all) DrawNodes(node, other, code);
      else if (node[3]) bracketed(kKindSymbol, [&] { DrawNodes(node, other, code); });
      break;
    case 213: DrawNodeCharts(node, other); break;
    case 221:
      if (all || node[3]) bracketed(kKindText, [&] { DrawNodes(node, other, code); });
      break;
    case 301: case 302: case 303: case 304:
      if (m_session.Layer() && m_session.Layer()->GetPolFillLevel() == code - 301 && m_session.Layer()->AnyPolygon())
        bracketed(kKindPolygon, [&] { DrawPolygons(pol, other, code, slot); });
      break;
    case 312: DrawPolygonRows(other); break;
    case 313: DrawPolygonCharts(pol, other); break;
    case 321: bracketed(kKindText, [&] { DrawPolygons(pol, other, code, slot); }); break;
    case 401:
      if (all || pnt[0]) bracketed(kKindSymbol, [&] { DrawPoints(pnt, other, code); });
      break;
    case 411:
      if (all) DrawPoints(pnt, other, code);
      else if (pnt[3]) bracketed(kKindSymbol, [&] { DrawPoints(pnt, other, code); });
      break;
    case 413: DrawPointCharts(pnt, other); break;
    case 421:
      if (all || pnt[3]) bracketed(kKindText, [&] { DrawPoints(pnt, other, code); });
      break;
    case 511: case 512: DrawMapLinkLayer(frame, other, code); break;
    case 523: case 1523: DrawMeshCellLabels(frame, other, code); break;
    case 701: case 702: case 703: case 704: {
      const int list = MarkListOf(code);
      DrawItemMarks(m_session.MarkPoints()[list], 0);
      DrawItemMarks(m_session.MarkPoints()[list + 1], 1);
      break;
    }
    case 1991: case 1992:
      if (other) break;  // the base layer only
      if (!m_session.DispMode() || !m_session.DispMode()->HideBpos) DrawGcp(code);
      if (m_session.DispMode() && m_session.DispMode()->HMeshLabelMask) DrawHeightMeshValues();
      break;
    default: break;
  }
}

// Steps 1 to 7 of one layer of a pass: 1 set up and to be drawn, 0 passed
// over, -1 cancelled.
int KvtPaint::PassLayer(_PAINTLAYER* entry, KvtLayer* base, int baseLayerPass, int byLayer) {
  KvtLayer* layer = baseLayerPass ? base : entry->layer;
  if (!baseLayerPass && (!layer || layer == base || entry->show == 0)) return 0;
  m_session.SetLayer(layer);
  if (!byLayer) {
    const bool baseCode = m_session.DrawCode() >= 1000 && m_session.DrawCode() < 2000;
    if (baseLayerPass != static_cast<int>(baseCode)) return 0;
  }
  if (IsCancelled()) return -1;
  if (!layer || !m_session.DispMode()) return 0;
  const BYTE* block = baseLayerPass ? m_session.DispMode()->Foreground : m_session.DispMode()->Background;
  m_view.SetCheckScale(block[kGroupFrame + 2]);
  m_view.SetLayerScaleDenomi(LayerScaleOf(layer));
  if (m_view.CheckScale()) {
    if (!baseLayerPass && !layer->IsVisibleAtScale(m_view.ScaleDenomi())) return 0;
    if (baseLayerPass && (layer->GetScaleDispControl().Ctrl & 3) == 3 && !layer->IsVisibleAtScale(m_view.ScaleDenomi()))
      return 0;
  }
  if (m_session.Printing() && layer->GetKeyInt(u"NoPrint", 0) > 0) return 0;
  KvtPaintGetServices().BindLineSymbols(this);
  BeginLayer(layer);
  return 1;
}

namespace {
PaintSlot* SlotOf(PaintSlots* slots, int index) {
  return (slots && index >= 0 && static_cast<size_t>(index) < slots->size()) ? &(*slots)[index] : nullptr;
}
}  // namespace

void KvtPaint::DrawOrderItem(std::vector<_PAINTLAYER>& layers, PaintSlots* layerSlots, PaintSlots* wvecSlots) {
  KvtLayer* base = BaseLayerOf(m_session.Mgr());
  BeginLayer(base);
  AttachGraphics();
  DrawProjectWideCode(m_session.DrawCode());
  if (m_session.DrawCode() >= 801 && m_session.DrawCode() <= 899) {
    DrawWideAreaCodes(wvecSlots, 0);
    return;
  }
  if (m_session.DrawCode() == 9999) {
    if (!IsCancelled() && m_session.ChukiAlign()) DrawAlignedTextPass(0);
    return;
  }
  if (!HasLayerPass(m_session.DrawCode()) || !m_session.DispMode()) return;  // no per-layer case: no layer walk
  for (int i = static_cast<int>(layers.size()) - 1; i >= kBaseLayerIndex; --i) {
    const int baseLayerPass = i == kBaseLayerIndex;
    const int r = PassLayer(baseLayerPass ? nullptr : &layers[i], base, baseLayerPass, 0);
    if (r < 0) break;
    if (r == 0) continue;
    const BYTE* block = baseLayerPass ? m_session.DispMode()->Foreground : m_session.DispMode()->Background;
    const int code = (m_session.DrawCode() == 1991 || m_session.DrawCode() == 1992) ? m_session.DrawCode()
                     : baseLayerPass                               ? m_session.DrawCode() - 1000
                                                                   : m_session.DrawCode();
    DrawLayerCode(code, block, baseLayerPass ? 0 : 1, SlotOf(layerSlots, i + 1), 0);
  }
}

void KvtPaint::DrawOrderItemByLayer(std::vector<_PAINTLAYER>& layers, PaintSlots* layerSlots, PaintSlots* wvecSlots) {
  AttachGraphics();
  DrawProjectWideCode(m_session.DrawCode());
  if (m_session.DrawCode() >= 801 && m_session.DrawCode() <= 899) {
    DrawWideAreaCodes(wvecSlots, 1);
    return;
  }
  if (m_session.DrawCode() != 9001 || !m_session.DispMode()) return;
  KvtLayer* base = BaseLayerOf(m_session.Mgr());
  for (int i = static_cast<int>(layers.size()) - 1; i >= kBaseLayerIndex; --i) {
    const int baseLayerPass = i == kBaseLayerIndex;
    const int r = PassLayer(baseLayerPass ? nullptr : &layers[i], base, baseLayerPass, 1);
    if (r < 0) break;
    if (r == 0) continue;
    const BYTE* block = baseLayerPass ? m_session.DispMode()->Foreground : m_session.DispMode()->Background;
    for (const _KvtPaintDrawOrder& entry : m_session.DrawOrder()) {
      m_session.SetDrawCodeSub(entry.ID);
      if (entry.Skip) continue;
      const int code = entry.ID;
      if (code >= 1000 && code != 1523 && code != 1991) continue;
      DrawLayerCode(code, block, baseLayerPass ? 0 : 1, SlotOf(layerSlots, i + 1), 1);
    }
    if (m_session.ChukiAlign()) DrawAlignedTextPass(1);
  }
}
