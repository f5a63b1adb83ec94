// The export painter's set-up and paint loop: the project's display mode and
// draw order, the layer walk with its filters, the per-code dispatch.
#include <algorithm>
#include <cmath>
#include <functional>

#include "draw/FeatureSource.h"
#include "project/LayerFeatureSource.h"
#include "draw/GdiCanvas.h"
#include "platform/gdi/GdiDc.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/DrawCode.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/KvtPaintServices.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintSession.h"
#include "style/RenderParams.h"

const uint16_t KvtAuxPaint::kDefaultDrawOrder[KvtAuxPaint::kDefaultDrawOrderCount] = {
    31,   21,   511,  1511, 901,  899,  301,  1301, 22,   512,  1512, 902,  311,  111,  211,  411,  1311, 1111,
    1211, 1411, 2,    1,    1001, 821,  101,  201,  401,  1101, 1201, 1401, 32,   302,  1302, 903,  601,  604,
    801,  321,  121,  221,  421,  1321, 1121, 1221, 1421, 303,  1303, 9001, 9999, 304,  1304, 312,  1312, 904,
    8001, 8201, 702,  701,  703,  704,  1702, 1701, 1703, 1704, 1991, 1992, 603,  602,  8101, 8102};

void KvtAuxPaint::MakeDefaultAuxDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  order.clear();
  KvtPaint::CompleteDrawOrder(order, kDefaultDrawOrder, kDefaultDrawOrderCount, kCompletionCount);
}

const std::vector<_KvtPaintDrawOrder>& KvtAuxPaint::DrawOrder() const { return m_aDrawOrder; }

void KvtAuxPaint::SetDrawOrder(const std::vector<_KvtPaintDrawOrder>& order) { m_aDrawOrder = order; }

int KvtAuxPaint::Attach(KvtAuxDev* dev, KvtMgr* project, const HxRotRect* view, const _FRECT* page,
                        const _FRECT* clip, double rotation, int dpi, double scaleDenomi, double attachFlag) {
  if (!dev || !project || !view || !page) return 0;
  m_pDev = dev;
  m_pMgr = project;
  m_nDpi = dpi > 0 ? dpi : 72;
  m_rcPage = *page;
  m_rcDevClip = clip ? *clip : *page;
  m_view.SetScale(scaleDenomi);
  m_view.SetRotation(rotation);
  dev->SetState(m_nDpi);
  dev->SetPainter(this);
  dev->SetAttachFlag(attachFlag != 0.0 ? 1 : 0);
  dev->SetMgr(project);

  // The map painter over a one-pixel picture: it never draws, but holds the
  // view at the page's size in pixels of the painter's dpi and answers the
  // lookups of display records, pens and brushes as it would for a picture.
  m_fPxPerUnit = m_nDpi / 25.4;
  m_lookup.reset();
  if (!m_lookupPicture) m_lookupPicture = PaintCanvas::Picture::MakeExact(GdiCanvas(nullptr), 1, 1);
  if (!m_lookupPicture) return 0;
  GdiSetDeviceDpi(m_lookupPicture->Dc(), m_nDpi, m_nDpi);
  m_lookup = std::make_unique<KvtPaint>();
  const _FRECT px(0, 0, page->Width() * m_fPxPerUnit, page->Height() * m_fPxPerUnit);
  const _FRECT pxClip((m_rcDevClip.x1 - page->x1) * m_fPxPerUnit, (page->y2 - m_rcDevClip.y2) * m_fPxPerUnit,
                      (m_rcDevClip.x2 - page->x1) * m_fPxPerUnit, (page->y2 - m_rcDevClip.y1) * m_fPxPerUnit);
  // The map painter turns by the view's angle and the rotation: a device that
  // turns by another angle hands it a view of the angle that makes it up.
  HxRotRect turned = *view;
  turned.angle = TransformAngle(dev, *view, rotation) - rotation;
  if (!m_lookup->Attach(m_lookupPicture->Canvas(), project, &turned, &px, &pxClip, rotation, m_nDpi, scaleDenomi)) {
    m_lookup.reset();
    return 0;
  }
  SetLabelSwitches(m_lookup->m_nLogPointAdj, m_lookup->Session().RotText());
  TakeDrawOrder();
  return 1;
}

void KvtAuxPaint::TakeDrawOrder() {
  if (const PaintDispMode* mode = m_lookup ? m_lookup->GetDispMode() : nullptr) {
    m_aDrawOrder = mode->DrawOrder;
    KvtPaint::CompleteDrawOrder(m_aDrawOrder, kDefaultDrawOrder, kDefaultDrawOrderCount, kCompletionCount);
  }
  if (m_aDrawOrder.empty()) MakeDefaultAuxDrawOrder(m_aDrawOrder);
}

void KvtAuxPaint::SetDispMode(KvtBase* dispMode) {
  if (!m_lookup || !dynamic_cast<KvtDispMode*>(dispMode)) return;
  m_lookup->SetDispMode(dispMode);
  TakeDrawOrder();
}

void KvtAuxPaint::SetDispMode(const PaintDispMode* dispMode) {
  if (!m_lookup || !dispMode) return;
  m_lookup->SetDispMode(dispMode);
  TakeDrawOrder();
}

int KvtAuxPaint::MaxPolChildFill() const { return m_lookup ? m_lookup->m_nMaxPolChildFill : 30000; }

int KvtAuxPaint::FastPrint() const { return m_lookup ? m_lookup->m_bFastPrint : 1; }

void KvtAuxPaint::RotateBy(double radians) {
  m_view.RotateBy(radians);
  if (m_lookup) m_lookup->RotateBy(radians);
}

int KvtAuxPaint::Paint() {
  if (!m_lookup || !m_pDev || !m_pMgr) return 0;
  const PaintDispMode* mode = m_lookup->GetDispMode();
  const HxRotRect& view = m_lookup->View().RotView();
  if (!mode || view.width <= 0 || view.height <= 0) return 0;
  const _ITEMID none;
  m_pDev->SetCurrentLayer(nullptr);
  m_pDev->SetItemText(nullptr);
  m_pDev->SetCurrentItem(&none);
  if (IsCancelled()) return 0;

  // The view of the base layer, as the map painter sets it up.
  KvtLayer* base = KvtPaint::BaseLayerOf(m_pMgr);
  m_lookup->UpdateTransform();
  m_lookup->BeginLayer(base);
  m_lookup->UpdateTransform();
  m_lookup->View().TakeMapExtent();
  m_rcMapClip = m_lookup->GetMapClip();
  m_pDev->SetClipRect(&m_rcDevClip, 1);

  if (RenderParams* rp = m_pMgr->GetRenderParams()) {
    if (const _POLBRUSH* ground = RenderParams::FindPolBrush(rp, 200, 1)) {
      m_pDev->SetPolBrush(ground, nullptr);
      m_pDev->FillBackground();
    }
  }

  std::vector<_PAINTLAYER> list;
  KvtPaint::BuildLayerList(m_pMgr, list, m_lookup->GetLayerShow());
  const bool byLayer = mode->DrawLayerMode != 0;
  for (size_t i = 0; i < m_aDrawOrder.size(); ++i) {
    m_nDrawCode = m_aDrawOrder[i].ID;
    if (m_aDrawOrder[i].Skip) continue;
    if (IsCancelled()) break;
    DrawSubProjects();
    if (IsCancelled()) break;
    if (byLayer) DrawOrderItemByLayer(list);
    else DrawOrderItem(list);
  }
  DrawPageText(nullptr);
  m_pDev->SetCurrentLayer(nullptr);
  m_pDev->SetCurrentItem(&none);
  ReleasePaintSlots();
  return IsCancelled() ? 0 : 1;
}

int KvtAuxPaint::PassLayer(KvtLayer* layer, int show, int currentPass, int anyCode) {
  if (!layer) return 0;
  KvtLayer* base = KvtPaint::BaseLayerOf(m_pMgr);
  if (!currentPass && (layer == base || show == 0)) return 0;
  const bool currentCode = m_nDrawCode >= 1000 && m_nDrawCode <= 1999;
  if (!anyCode && currentPass != static_cast<int>(currentCode)) return 0;
  const PaintDispMode* mode = m_lookup->GetDispMode();
  const BYTE* block = currentPass ? mode->Foreground : mode->Background;
  m_lookup->View().SetCheckScale(block[kGroupFrame + 2]);
  const LayerFeatureSource source(layer);
  if (m_lookup->View().CheckScale() && !currentPass && !source.ScaleControl().IsVisible(m_lookup->GetScaleDenomi()))
    return 0;
  m_lookup->BeginLayer(layer);
  m_rcMapClip = m_lookup->GetMapClip();
  m_pDev->SetCurrentLayer(&source);
  return 1;
}

void KvtAuxPaint::WalkLayers(std::vector<_PAINTLAYER>& layers, int anyCode,
                             const std::function<void(KvtLayer*, int)>& draw) {
  // The list from its last entry to its first, then the current layer.
  for (int pass = 0; pass < 2; ++pass) {
    const int count = pass ? 1 : static_cast<int>(layers.size());
    for (int i = count - 1; i >= 0; --i) {
      if (IsCancelled()) return;
      KvtLayer* layer = pass ? KvtPaint::BaseLayerOf(m_pMgr) : layers[static_cast<size_t>(i)].layer;
      if (!PassLayer(layer, pass ? -1 : layers[static_cast<size_t>(i)].show, pass, anyCode)) continue;
      draw(layer, pass);
      m_pDev->SetCurrentLayer(nullptr);
    }
  }
}

void KvtAuxPaint::DrawOrderItem(std::vector<_PAINTLAYER>& layers) {
  // The grid, the pictures, the project's rasters and the wide-area slots
  // first; the layer part runs for every code.
  const PaintDispMode* mode = m_lookup->GetDispMode();
  if (m_nDrawCode == 2 && mode->Grid) DrawGrid();
  if (m_nDrawCode >= 901 && m_nDrawCode <= 904) DrawPicturesOfLevel(m_nDrawCode - 901);
  if (!DrawProjectCodes()) return;
  WalkLayers(layers, 0, [&](KvtLayer* layer, int current) {
    DrawLayerCode(layer, current ? m_nDrawCode - 1000 : m_nDrawCode, current ? mode->Foreground : mode->Background,
                  current ? 0 : 1, &m_layerLabelSlots[layer]);
  });
}

void KvtAuxPaint::ReleasePaintSlots() {
  for (auto& [project, slots] : m_wvecLabelSlots) PaintReleaseSlots(slots);
  m_wvecLabelSlots.clear();
  m_layerLabelSlots.clear();
}

void KvtAuxPaint::DrawLayerCode(KvtLayer* layer, int code, const BYTE* block, int other, PaintSlot* labelSlot) {
  const LayerFeatureSource source(layer);
  switch (code) {
    case 1:
      DrawLayerFrame(block + kGroupFrame, other);
      break;
    case 101:
      DrawArcs(block + kGroupArc, other);
      DrawArcMarks(block + kGroupArc, other);
      CloseElementCode(source, KIND_ARC);
      break;
    case 111:
      CloseElementCode(source, KIND_ARC);  // the arcs draw nothing at this code
      break;
    case 201:
      DrawPointSymbols(block + kGroupNode, other, KIND_NODE);
      DrawPointMarks(block + kGroupNode, other, KIND_NODE);
      CloseElementCode(source, KIND_NODE);
      break;
    case 401:
      DrawPointSymbols(block + kGroupPnt, other, KIND_PNT);
      DrawPointMarks(block + kGroupPnt, other, KIND_PNT);
      CloseElementCode(source, KIND_PNT);
      break;
    case 211:
      DrawPointCircles(other, KIND_NODE);
      CloseElementCode(source, KIND_NODE);
      break;
    case 411:
      DrawPointCircles(other, KIND_PNT);
      CloseElementCode(source, KIND_PNT);
      break;
    case 121:
      DrawArcLabels(block + kGroupArc, other);
      CloseElementCode(source, KIND_ARC);
      break;
    case 321:
      if (source.Any(KIND_POL)) DrawPolygonLabels(block + kGroupPol, other, labelSlot);
      break;
    case 221:
      DrawPointLabels(block + kGroupNode, other, KIND_NODE);
      CloseElementCode(source, KIND_NODE);
      break;
    case 421:
      DrawPointLabels(block + kGroupPnt, other, KIND_PNT);
      CloseElementCode(source, KIND_PNT);
      break;
    case 511:
    case 512:
      DrawLayerImage(block + kGroupFrame, code);
      break;
    case 301:
    case 302:
    case 303:
    case 304:
      if (source.FillsAtLevel(code - 301)) DrawPolygons(block + kGroupPol, other, code);
      break;
    default:
      break;  // labels, symbols, circle fields, charts, rasters: not drawn by this painter yet
  }
}

void KvtAuxPaint::CloseElementCode(const LayerFeatureSource& source, int kind) {
  // A code of a kind the layer has elements of ends with no element in hand,
  // whether or not one of its passes drew.
  if (PaintElementCount(source, kind) <= 0) return;
  m_pDev->SetItemText(nullptr);
  EndItem();
}

void KvtAuxPaint::DrawOrderItemByLayer(std::vector<_PAINTLAYER>& layers) {
  // All layer drawing happens at its own code, one layer after the other
  // along the whole draw order: codes below 1000 and the layer frame (1001)
  // for every layer, the current one included.
  const PaintDispMode* mode = m_lookup->GetDispMode();
  if (m_nDrawCode == 2 && mode->Grid) DrawGrid();
  if (m_nDrawCode >= 901 && m_nDrawCode <= 904) DrawPicturesOfLevel(m_nDrawCode - 901);
  if (!DrawProjectCodes()) return;
  if (m_nDrawCode != kLayerByLayerCode) return;
  WalkLayers(layers, 1, [&](KvtLayer* layer, int current) {
    for (const _KvtPaintDrawOrder& entry : m_aDrawOrder) {
      if (entry.Skip) continue;
      if (IsCancelled()) break;
      m_nDrawCode = entry.ID;
      const int code = entry.ID == 1001 ? 1 : entry.ID;
      if (code < 1000)
        DrawLayerCode(layer, code, current ? mode->Foreground : mode->Background, current ? 0 : 1,
                      &m_layerLabelSlots[layer]);
    }
    m_nDrawCode = kLayerByLayerCode;
  });
}

namespace {
// Codes the sub-projects are not drawn for: the grid and the page's own marks.
bool SubProjectsSkip(int code) {
  return code == 0 || code == 2 || (code >= 601 && code <= 604) || (code >= 701 && code <= 704) ||
         (code >= 1701 && code <= 1704) || code == 1991 || code == 1992;
}
}  // namespace

void KvtAuxPaint::DrawSubProjects() {
  PaintSession& session = m_lookup->Session();
  const PaintDispMode* mode = session.DispMode();
  if (!mode || !(mode->BackProject & 1) || SubProjectsSkip(m_nDrawCode)) return;
  KvtMgr* const own = m_pMgr;
  const int modeSet = session.DispModeSet();
  for (int j = own->GetSubProjectCount() - 1; j >= 0; --j) {
    if (IsCancelled()) break;
    KvtMgr* sub = own->GetSubProject(j, 1);
    if (!sub || sub->GetLayerCount() <= 0 || !sub->IsVisible()) continue;
    // The sub-project's own display mode is a copy rebuilt from its layers:
    // the sub-project itself is not written.
    PaintDispMode subMode;
    m_pMgr = sub;
    session.SetMgr(sub);
    m_pDev->SetMgr(sub);
    if ((mode->BackProject & 2) && KvtPaintGetServices().ReadProjectDispMode(sub, 1, subMode)) {
      session.SetDispMode(&subMode);
      session.SetDispModeSet(0);
    }
    std::vector<_PAINTLAYER> list;
    KvtPaint::BuildLayerList(sub, list, m_lookup->GetLayerShow());
    DrawOrderItem(list);
    session.SetDispMode(mode);
    session.SetDispModeSet(modeSet);
  }
  m_pMgr = own;
  session.SetMgr(own);
  m_pDev->SetMgr(own);
}
