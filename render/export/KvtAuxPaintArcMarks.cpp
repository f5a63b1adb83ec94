// The vertex marks and arrows of arcs on the export device (code 101): a
// cross at each vertex in view, and at the arcs' ends or middles the arrows
// of their ArcArrow values (the default head at the end without one).
#include <cmath>
#include <numbers>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldDefs.h"
#include "draw/FeatureSource.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "platform/gdi/GdiBrush.h"
#include "platform/gdi/GdiObject.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "render/export/SvgCanvas.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/ArcDrawer.h"
#include "render/paint/drawers/ArcPens.h"
#include "style/RenderParams.h"
#include "util/HxRect.h"

namespace {
// Bit of an arc's Flag. An arrow part of an arc that carries it is drawn in 0xFFFFFF, ahead of
// both the pen's colour and the colour stored in the arrow value. The default head does not look
// at it.
constexpr uint32_t kBkColour = 0x10000000;
constexpr double kNoSize = 2.5;  // the sizes a project without its environment has
}  // namespace

// group is read at indexes 0 to 2, and each switch counts only together with the layer's own
// LDShape switch. The indexes agree for vertices (1) and arrows (2), but the discs pair group[0]
// with LDShape[3]. other is handed to the setup and also picks the second set of pen keys, 114 and
// 115 in place of 111 and 112.
void KvtAuxPaint::DrawArcMarks(const BYTE* group, int other) {
  PaintKindSetup k;
  if (!group || !m_lookup || !k.Load(*m_lookup, KIND_ARC, other)) return;
  const bool vertices = group[1] && k.disp->LDShape[1];
  const bool arrows = group[2] && k.disp->LDShape[2];
  const bool discs = group[0] && k.disp->LDShape[3];
  if (!vertices && !arrows && !discs) return;
  KvtLayer& layer = *k.layer;
  const LayerFeatureSource& source = *k.source;
  RenderParams* rp = m_pMgr ? m_pMgr->GetRenderParams() : nullptr;
  const KvtSysEnv* env = m_pMgr ? m_pMgr->GetSysEnv() : nullptr;
  // Without a pen for the key the stock black pen is selected, so the marks do not take whatever
  // pen was in use before.
  auto selectKey = [&](int key) {
    if (const _ARCPEN* pen = rp ? RenderParams::FindArcPen(rp, key, 1) : nullptr) m_pDev->SetArcPen(pen, nullptr);
    else m_pDev->SelectStockObject(BLACK_PEN);
  };
  // A coarse test on the arc's box. An arc that passes can still have vertices or ends outside the
  // view, so the points are tested again one by one.
  auto inView = [&](const _ARC& a) {
    _FRECT overlap;
    return RectIntersect(overlap, a.Box, m_rcMapClip) != 0;
  };
  m_pDev->SetBkMode(1);
  if (vertices) {
    selectKey(other ? 114 : 111);
    // Half the cross's extent: 2.5 gives 1.25 to each side of the vertex.
    const double h = (env ? env->SymbolMetric[0] : kNoSize) / 2;
    ClearPolyline();
    ResetPenPos();
    ForEachLiveArc(source, [&](int id, const _ARC& a) {
      if (!inView(a)) return;
      AnnounceItem(source, 1, id);
      for (int i = 0; i < a.nAP; ++i) {
        if (PointOutcode(a.AP[i], m_rcMapClip) != 0) continue;
        _FPOINT d;
        MapToDevice(a.AP[i], d);
        AddSegmentPart(d.x - h, d.y - h, d.x + h, d.y + h, 0, 0);
        AddSegmentPart(d.x - h, d.y + h, d.x + h, d.y - h, 0, 0);
      }
      // Flushed once per arc and before EndItem, so that the crosses come out inside the item
      // announced for their arc.
      FlushPolyline();
      EndItem();
    });
  }
  if (!arrows) {
    // With arrows switched on the discs wait until the end of the method and so are drawn after
    // the arrows.
    if (discs) DrawArcLabelDiscs(k, other);
    return;
  }
  selectKey(other ? 115 : 112);
  _FIELDROLES roles;
  m_lookup->GetFieldRoles(&layer, KIND_ARC, roles, nullptr, 0, k.bk);
  TextDrawCtx text = ArcPenContext(k, other);
  const PaintDrawContext ctx = m_lookup->DrawContext();
  const ArcPenDrawer penDrawer(ctx);
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens);
  const double metric = env ? env->SymbolMetric[1] : kNoSize;
  const double scale = ScaleDenomi(), layerScale = LayerScale();
  ClearPolyline();
  ResetPenPos();
  ForEachLiveArc(source, [&](int id, const _ARC& a) {
    if (!inView(a)) return;
    text.SetElement(id, a.Flag);
    // An arc whose own line has no pen, or whose first pen is hidden at this scale, gets no arrows
    // either. The test stands before AnnounceItem, so such an arc opens no item.
    if (penDrawer.SelectArcPens(pens.data(), text, nullptr, true) <= 0 || !IsScaleVisible(&pens[0].ScaleDispControl)) return;
    const uint8_t* value = nullptr;
    KvtDbField* field = nullptr;
    if (roles.iArcArrow >= 0 && k.table) {
      const void* raw = k.table->GetRawValue(roles.iArcArrow, id, 1, &field);
      // The size must match exactly because the parts are read from the raw bytes. A value of any
      // other size counts as none, and the arc gets the default head.
      if (raw && field && field->GetValueSize() == kArcArrowSize) value = static_cast<const uint8_t*>(raw);
    }
    const int n = a.nAP;
    AnnounceItem(source, 1, id);
    if (!value) {
      // The default head at the end: two wings turned 20 degrees either way.
      if (PointOutcode(a.AP[n - 1], m_rcMapClip) == 0) {
        _FPOINT P, Q;
        MapToDevice(a.AP[n - 1], P);
        MapToDevice(a.AP[n - 2], Q);
        const double dx = P.x - Q.x, dy = P.y - Q.y, L = std::hypot(dx, dy);
        // If the last two points coincide there is no direction and the division by L would fail,
        // so no head is drawn.
        if (L > 0) {
          // Makes each wing 1.3 times the metric long, whatever the segment's length: for dx 3, dy
          // 4 and metric 2.5, L is 5, s is 0.65 and the wing is 3.25.
          double s = metric / L * 1.3;
          // A device out of its size mode (flag 0 with a factor) sizes the
          // head on the paper of its current layer's scale.
          if (!m_pDev->GetScaleFlag() && m_pDev->GetScaleFactor() > 0)
            if (const KvtLayer* current = m_pDev->GetCurrentLayer()) s *= current->GetScaleDenomi() / 1000;
          // 0.9396 and 0.342 are the cosine and sine of 20 degrees. With dx 10, dy 0 and s 0.325
          // the wings are about (3.05, 1.11) and (3.05, -1.11); subtracted from P, they run back
          // from the tip.
          const double w1x = (dx * 0.9396 - dy * 0.342) * s, w1y = (dx * 0.342 + dy * 0.9396) * s;
          const double w2x = (dx * 0.9396 + dy * 0.342) * s, w2y = (-dx * 0.342 + dy * 0.9396) * s;
          AddSegmentPart(P.x, P.y, P.x - w1x, P.y - w1y, 0, 0);
          AddSegmentPart(P.x, P.y, P.x - w2x, P.y - w2y, 0, 0);
          FlushPolyline();
        }
      }
      EndItem();
      return;
    }
    // Part 0 is the arrow at the start, 1 the one in the middle and 2 the one at the end.
    for (int part = 0; part < 3; ++part) {
      const ArrowPart ap = ReadArrowPart(value, part);
      const bool builtIn = ArcArrow::IsValidType(ap.type) != 0;
      // Written as a negation so that a size that is not a number is skipped as well. A type that
      // is not built in goes on to the symbol lookup below.
      if (!(ap.size > 0) || (builtIn && ap.type < 1)) continue;
      // Sizes follow the layer's scale on a device in its size mode, the
      // view's scale on paper otherwise; a fixed size stays as given.
      double f = 1.0;
      if (!ap.fixedSize && scale > 0) {
        // At a view scale of 5000 the factor is 5 outside size mode; in size mode a layer scale of
        // 10000 gives 2.
        if (!m_pDev->GetScaleFlag()) f = scale / 1000;
        else if (layerScale > 0) f = layerScale / scale;
      }
      const COLORREF colour = (a.Flag & kBkColour) ? 0xFFFFFF : ap.penColour ? pens[0].Color : ap.colour & 0xFFFFFF;
      _FPOINT T, F, E;
      if (part == 0) {
        MapToDevice(a.AP[0], T), MapToDevice(a.AP[1], F);
      } else if (part == 2) {
        MapToDevice(a.AP[n - 1], T), MapToDevice(a.AP[n - 2], F);
      } else {
        _FPOINT at;
        int seg = 0;
        // seg and seg + 1 must both be vertices of the arc, since both are read next. Failing
        // that, only the middle arrow is dropped and the end part still follows.
        if (source.ArcLabelPoint(id, &at, &seg, nullptr, 0) != 1 || seg < 0 || seg + 1 >= n) continue;
        MapToDevice(at, T), MapToDevice(a.AP[seg], F), MapToDevice(a.AP[seg + 1], E);
      }
      if (!builtIn) {
        const _PNTPAT* entry = FindArrowEntry(ap.type, k.rp);
        if (entry && IsScaleVisible(&entry->ScaleDispControl))
          DrawArrowSymbol(entry, ap.size * f, part == 1 ? 0 : ap.offset * f, T, F, colour, ap.width * f);
        continue;
      }
      const ArcArrow arrow(ap.type, colour, ap.width * f);
      if (part == 1) {
        // The middle arrow is drawn twice, towards the label point from either end of its segment,
        // and takes no offset.
        arrow.DrawAux(m_pDev, ap.size * f, F.x, F.y, T.x, T.y, 0, 0);
        arrow.DrawAux(m_pDev, ap.size * f, E.x, E.y, T.x, T.y, 0, 0);
      } else {
        arrow.DrawAux(m_pDev, ap.size * f, F.x, F.y, T.x, T.y, 0, ap.offset * f);
      }
    }
    EndItem();
  });
  m_pDev->SelectStockObject(BLACK_PEN);
  if (discs) DrawArcLabelDiscs(k, other);
}

// Chooses pens and tests scale just as the arrow pass does, so an arc hidden there has no disc
// here.
void KvtAuxPaint::DrawArcLabelDiscs(const PaintKindSetup& k, int other) {
  // A disc at the label point of each shown arc in view, filled in the colour
  // of the arrow pen and not outlined, its radius half the arrow size in
  // whole millimetres.
  RenderParams* rp = m_pMgr ? m_pMgr->GetRenderParams() : nullptr;
  const KvtSysEnv* env = m_pMgr ? m_pMgr->GetSysEnv() : nullptr;
  const _ARCPEN* pen = rp ? RenderParams::FindArcPen(rp, other ? 115 : 112, 1) : nullptr;
  HBRUSH brush = CreateSolidBrush(pen ? pen->Color & 0xFFFFFF : 0);
  m_pDev->SelectBrush(brush);
  m_pDev->SelectStockObject(NULL_PEN);
  // The cast drops the fraction: a size of 2.5 gives 1.25 and so a radius of 1.
  const double r = static_cast<int>((env ? env->SymbolMetric[1] : kNoSize) / 2);
  const LayerFeatureSource& source = *k.source;
  TextDrawCtx text = ArcPenContext(k, other);
  const PaintDrawContext ctx = m_lookup->DrawContext();
  const ArcPenDrawer penDrawer(ctx);
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens);
  ForEachLiveArc(source, [&](int id, const _ARC& a) {
    if (RectOutcode(a.Box, m_rcMapClip) != 0) return;
    text.SetElement(id, a.Flag);
    if (penDrawer.SelectArcPens(pens.data(), text, nullptr, true) <= 0 || !IsScaleVisible(&pens[0].ScaleDispControl)) return;
    _FPOINT at;
    if (source.ArcLabelPoint(id, &at, nullptr, nullptr, 0) != 1 || PointOutcode(at, m_rcMapClip) != 0) return;
    AnnounceItem(source, 1, id);
    _FPOINT d;
    MapToDevice(at, d);
    m_pDev->Ellipse(d.x - r, d.y - r, d.x + r, d.y + r);
    EndItem();
  });
  FlushPolyline();
  // Another brush is selected first so that the device no longer uses this one when it is deleted.
  m_pDev->SelectStockObject(NULL_BRUSH);
  DeleteObject(brush);
}

// The system's parameters are searched only when the given ones hold no entry of this type. The
// first entry visible at this scale wins; if none is, the first one found is returned, so the
// caller must test visibility itself.
const _PNTPAT* KvtAuxPaint::FindArrowEntry(int type, RenderParams* rp) const {
  constexpr int kMax = ArcPenDrawer::kMaxPens;
  _PNTPAT* found[kMax];
  int n = rp ? RenderParams::FindArcArrows(rp, type, found, kMax) : 0;
  RenderParams* system = m_lookup ? m_lookup->Session().SystemRenderParams() : nullptr;
  if (n <= 0 && system) n = RenderParams::FindArcArrows(system, type, found, kMax);
  if (n <= 0) return nullptr;
  for (int i = 0; i < n; ++i)
    if (IsScaleVisible(&found[i]->ScaleDispControl)) return found[i];
  return found[0];
}

// tip is taken by value because the offset moves it. The angle is then measured from the moved
// tip.
void KvtAuxPaint::DrawArrowSymbol(const _PNTPAT* entry, double size, double offset, _FPOINT tip, const _FPOINT& from,
                                  COLORREF colour, double width) {
  if (!entry || !m_pDev) return;
  const double dx = from.x - tip.x, dy = from.y - tip.y, len = std::hypot(dx, dy);
  // A positive offset pulls the tip back towards from: tip (10, 0), from (0, 0) and offset 2 give
  // (8, 0).
  if (offset != 0 && len > 0) tip.x += dx / len * offset, tip.y += dy / len * offset;
  // The page's y grows upwards: the angle of the tip seen from the tail as it stands.
  double angle = std::atan2(tip.y - from.y, tip.x - from.x);
  if (angle < 0) angle += 2 * std::numbers::pi;
  _ARCPEN penOver;
  _POLBRUSH brushOver;
  // A colour with bits above the low 24 switches the override off, and the symbol is drawn without
  // the given colour and width.
  const bool over = colour <= 0xFFFFFF;
  if (over) penOver.Color = brushOver.Color = colour, penOver.Width = static_cast<float>(width);
  SvgCanvas canvas(*m_pDev);
  const POINT at = canvas.ToPixel(tip);
  // The angle is negated because the canvas counts y downwards; a tip pointing right (0) is passed
  // as pi.
  DrawPntPatVector(canvas, entry, _FPOINT(at.x, at.y), size, std::numbers::pi - angle, over ? &penOver : nullptr,
                   over ? &brushOver : nullptr, canvas.GridDpi(), 0, 0, 1.0);
}
