// The arcs of the current layer: lines with their stacked pens, vertex
// marks, arrows and label discs (code 101), circle fields at their label
// points (code 111), labels (code 121).
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbValueRecords.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleLineDraw.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "layer/LayerRecords.h"
#include "platform/gdi/Gdi.h"
#include "project/KvtSysEnv.h"
#include "render/paint/DrawCode.h"
#include "render/paint/ArcArrow.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/PaintDevicePath.h"
#include "render/paint/TextDrawCtx.h"
#include "style/RenderParams.h"

namespace {
constexpr uint32_t kFlagHidden = 0x2;
constexpr uint32_t kFlagBkColour = 0x10000000;
constexpr int kStyleNull = 5;
constexpr uint32_t kItemMarkFlags = 0x20001;  // selected (bit 0) or marked (bit 17)

// An arc the loops take: live, not hidden, its box meeting the clip box.
const _ARC* DrawableArc(const KvtPaint& p, const KvtLayer& layer, int id) {
  const _ARC* a = layer.GetArc(id, 0);
  if (!a || a->Status != 1 || (a->Flag & kFlagHidden) || a->nAP < 2 || !a->AP) return nullptr;
  _FRECT overlap;
  return RectIntersect(overlap, a->Box, p.View().MapClip()) ? a : nullptr;
}

// An arc of the passes of code 101: drawable, its pens chosen (their number
// in *count), its first pen shown at the view scale, and (with MultiArcId)
// not drawn already by another layer of this paint.
const _ARC* ShownArc(KvtPaint& p, int id, TextDrawCtx& ctx, _ARCPEN* pens, int* count = nullptr) {
  const _ARC* a = DrawableArc(p, *p.Session().Layer(), id);
  if (!a) return nullptr;
  ctx.SetElement(id, a->Flag);
  const int n = p.SelectArcPens(pens, ctx, nullptr);
  if (count) *count = n;
  if (!p.IsScaleVisible(&pens[0].ScaleDispControl)) return nullptr;
  return PaintSkipSharedArc(p, id, *a, PaintSharedArcs::kDrawn) ? nullptr : a;
}

// The arc's vertices clipped to the clip box as runs of device points,
// repeated device points and steps below the painter's minimum left out.
void ArcDeviceRuns(const KvtPaint& p, const _ARC& arc, DeviceParts& runs) {
  DevicePath(PaintViewMapping(p))
      .ClipTo(p.View().MapClip())
      .ThinBelow(p.View().MinStepX(), p.View().MinStepY())
      .PolylineParts(arc.AP, arc.nAP, runs);
}

POINT DevicePoint(const KvtPaint& p, const _FPOINT& w) {
  int x, y;
  p.MapToView(w, &x, &y);
  return POINT{x, y};
}

// One arrow part of an ArcArrow value (40 bytes from byte 4 + 40 k).
struct ArrowPart {
  int32_t type;
  uint32_t colour;
  float size;    // mm
  float offset;  // mm
  uint8_t fixedSize;
  uint8_t penColour;
  float width;   // mm
};

ArrowPart ReadArrowPart(const uint8_t* value, int k) {
  const uint8_t* b = value + kArcArrowPartOffset + kArcArrowPartStride * k;
  ArrowPart a{};
  std::memcpy(&a.type, b + 0, 4);
  std::memcpy(&a.colour, b + 4, 4);
  std::memcpy(&a.size, b + 8, 4);
  std::memcpy(&a.offset, b + 12, 4);
  a.fixedSize = b[16];
  a.penColour = b[17];
  std::memcpy(&a.width, b + 20, 4);
  return a;
}
}  // namespace

void KvtPaint::AddItemMark(int kind, uint32_t flags, const _FPOINT& world) {
  PaintAddItemMark(DrawContext(), kind, flags, world);
}

void KvtPaint::DrawArcs(const BYTE* group, int other, int code) {
  using draw_code::Value;
  if (!group ||
      (code != Value(DrawCode::kArcs) && code != Value(DrawCode::kArcCircles) && code != Value(DrawCode::kArcLabels)) ||
      !m_session.Layer() || !KvtLayer::IsRegistered(m_session.Layer()) ||
      !m_session.Layer()->AnyArc())
    return;
  PaintKindSetup k;
  if (!k.Load(*this, KIND_ARC, other)) return;
  const _ARCPEN* entry = m_session.ProjectRenderParams() ? RenderParams::FindArcPen(m_session.ProjectRenderParams(), k.bk ? 113 : 100, 1) : nullptr;
  const int bkColor = k.bk && m_session.DispMode() && m_session.DispMode()->BkColor;
  TextDrawCtx ctx(k.rp, k.table, entry, k.bk, bkColor, k.disp->NoMark, 0);
  ctx.Prepare(k.flags);
  std::vector<_ARCPEN> pens(kMaxArcPens);
  if (code == Value(DrawCode::kArcLabels)) {
    DrawArcLabels(k, ctx);
    return;
  }
  if (code == Value(DrawCode::kArcCircles)) {
    DrawArcCircles(k, ctx, pens.data());
    return;
  }
  const int n = PaintElementCount(*m_session.Layer(), KIND_ARC);
  const double ratio = k.SizeRatio(*this);
  const BYTE* shape = k.disp->LDShape;
  DeviceParts runs;
  if (shape[0]) {
    HGDIOBJ oldBrush = SelectObject(m_pDC, GetStockObject(NULL_BRUSH));
    SetBkMode(m_pDC, TRANSPARENT);
    for (int id = 1; id <= n; ++id) {
      if (PaintPollCancel(*this, id)) break;
      int count = 0;
      const _ARC* a = ShownArc(*this, id, ctx, pens.data(), &count);
      if (!a) continue;
      ArcDeviceRuns(*this, *a, runs);
      for (int i = 0; i < count; ++i) {
        _ARCPEN pen = pens[i];
        if (ratio != 1.0) ScalePen(&pen, ratio);
        runs.ForEachPart([&](const POINT* run, int count) { DrawArcPenLine(pen, run, count, ratio); });
      }
      m_session.SetArcSerial(m_session.ArcSerial() + 1);
      // Only marked arcs need their label point (the half-length point is a walk along the arc).
      _FPOINT at;
      if ((a->Flag & kItemMarkFlags) && m_session.Layer()->GetArcLabelPoint(id, &at, nullptr, nullptr, 0) == 1)
        AddItemMark(KIND_ARC, a->Flag, at);
    }
    SelectObject(m_pDC, oldBrush);
  }
  if (group[1] && shape[1]) DrawArcVertexMarks(k, ctx);
  if (group[2] && shape[2]) DrawArcArrows(k, ctx, pens.data());
  if (group[0] && shape[3]) DrawArcLabelDiscs(k, ctx, pens.data());
}

void KvtPaint::DrawArcVertexMarks(const PaintKindSetup& k, TextDrawCtx& /*ctx*/) {
  HPEN pen = CreatePenForKey(k.bk ? 114 : 111);
  const double metric = m_session.SysEnv() ? m_session.SysEnv()->SymbolMetric[0] : 2.5;
  const int h = std::max(1, HxRound(metric / 2 * m_view.Dpi() / 25.4));
  ClearPolyline();
  const int n = PaintElementCount(*m_session.Layer(), KIND_ARC);
  for (int id = 1; id <= n; ++id) {
    if (PaintPollCancel(*this, id)) break;
    const _ARC* a = DrawableArc(*this, *m_session.Layer(), id);
    if (!a || PaintSkipSharedArc(*this, id, *a, PaintSharedArcs::kDrawn)) continue;
    for (int i = 0; i < a->nAP; ++i) {
      if (PointOutcode(a->AP[i], m_view.MapClip())) continue;
      const POINT d = DevicePoint(*this, a->AP[i]);
      AddSegment(d.x - h, d.y - h, d.x + h, d.y + h);
      AddSegment(d.x - h, d.y + h, d.x + h, d.y - h);
    }
  }
  FlushPolyline();
  SelectObject(m_pDC, GetStockObject(BLACK_PEN));
  if (pen) DeleteObject(pen);
}

void KvtPaint::DrawArcArrows(const PaintKindSetup& k, TextDrawCtx& ctx, _ARCPEN* pens) {
  _FIELDROLES roles;
  GetFieldRoles(m_session.Layer(), KIND_ARC, roles, nullptr, 0, k.bk);
  const double metric = m_session.SysEnv() ? m_session.SysEnv()->SymbolMetric[1] : 2.5;
  const double mm = m_view.Dpi() / 25.4;
  const double scale = m_view.ScaleDenomiView() > 0 && m_view.LayerScaleDenomi() > 0 ? m_view.LayerScaleDenomi() / m_view.ScaleDenomiView() : 1;
  HPEN pen = CreatePenForKey(k.bk ? 115 : 112);
  HxGdiGraphics* g = HxGdiGraphics::IsLineDraw() ? m_pGraphics : nullptr;
  ClearPolyline();
  const int n = PaintElementCount(*m_session.Layer(), KIND_ARC);
  for (int id = 1; id <= n; ++id) {
    if (PaintPollCancel(*this, id)) break;
    const _ARC* a = ShownArc(*this, id, ctx, pens);
    if (!a) continue;
    if (m_bNullPenHideArrow && (pens[0].Style & 0xF) == kStyleNull) continue;
    const uint8_t* value = nullptr;
    KvtDbField* field = nullptr;
    if (roles.iArcArrow >= 0 && k.table) {
      const void* raw = k.table->GetRawValue(roles.iArcArrow, id, 1, &field);
      if (raw && field && field->GetValueSize() == kArcArrowSize) value = static_cast<const uint8_t*>(raw);
    }
    if (!value) {
      // The default arrow at the end: two wings at +-20 degrees.
      const _FPOINT& last = a->AP[a->nAP - 1];
      if (PointOutcode(last, m_view.MapClip())) continue;
      const POINT P = DevicePoint(*this, last), Q = DevicePoint(*this, a->AP[a->nAP - 2]);
      const double dx = P.x - Q.x, dy = P.y - Q.y, L = std::hypot(dx, dy);
      if (L <= 0) continue;
      const double s = metric * mm * 1.3 / L;
      const double w1x = (dx * 0.9396 - dy * 0.342) * s, w1y = (dx * 0.342 + dy * 0.9396) * s;
      const double w2x = (dx * 0.9396 + dy * 0.342) * s, w2y = (-dx * 0.342 + dy * 0.9396) * s;
      AddSegment(P.x, P.y, HxRound(P.x - w1x), HxRound(P.y - w1y));
      AddSegment(P.x, P.y, HxRound(P.x - w2x), HxRound(P.y - w2y));
      continue;
    }
    for (int part = 0; part < 3; ++part) {
      const ArrowPart ap = ReadArrowPart(value, part);
      if (!(ap.size > 0) || (ArcArrow::IsValidType(ap.type) && ap.type < 1)) continue;
      const double f = ap.fixedSize ? 1.0 : scale;
      const COLORREF colour =
          (a->Flag & kFlagBkColour) ? 0xFFFFFF : ap.penColour ? pens[0].Color : static_cast<COLORREF>(ap.colour);
      const double size = ap.size * mm * f, width = ap.width * mm * f;
      POINT T, F, E{};
      if (part == 0) T = DevicePoint(*this, a->AP[0]), F = DevicePoint(*this, a->AP[1]);
      else if (part == 2) T = DevicePoint(*this, a->AP[a->nAP - 1]), F = DevicePoint(*this, a->AP[a->nAP - 2]);
      else {
        _FPOINT at;
        int seg = 0;
        if (m_session.Layer()->GetArcLabelPoint(id, &at, &seg, nullptr, 0) != 1 || seg < 0 || seg + 1 >= a->nAP) continue;
        T = DevicePoint(*this, at), F = DevicePoint(*this, a->AP[seg]), E = DevicePoint(*this, a->AP[seg + 1]);
      }
      if (ArcArrow::IsValidType(ap.type)) {
        ArcArrow arrow(ap.type, colour, width);
        arrow.SetGraphics(g);
        if (part == 1) {
          arrow.Draw(m_pDC, size, F.x, F.y, T.x, T.y, 1, 0);
          arrow.Draw(m_pDC, size, E.x, E.y, T.x, T.y, 1, 0);
        } else {
          arrow.Draw(m_pDC, size, F.x, F.y, T.x, T.y, part, ap.offset * mm * f);
        }
        continue;
      }
      DrawArrowEntry(k.rp, ap.type, ap.size * f, part == 1 ? 0 : ap.offset * f, T, F, colour, ap.width * f);
    }
  }
  FlushPolyline();
  SelectObject(m_pDC, GetStockObject(BLACK_PEN));
  if (pen) DeleteObject(pen);
}

void KvtPaint::DrawArrowEntry(RenderParams* rp, int type, double sizeMm, double offsetMm, POINT tip, POINT from,
                              COLORREF colour, double widthMm) {
  _PNTPAT* found[kMaxArcPens];
  int n = RenderParams::FindArcArrows(rp, type, found, kMaxArcPens);
  if (n <= 0 && m_session.SystemRenderParams()) n = RenderParams::FindArcArrows(m_session.SystemRenderParams(), type, found, kMaxArcPens);
  if (n <= 0) return;
  const _PNTPAT* e = found[0];
  for (int i = 0; i < n; ++i)
    if (IsScaleVisible(&found[i]->ScaleDispControl)) {
      e = found[i];
      break;
    }
  if (!IsScaleVisible(&e->ScaleDispControl)) return;
  _FPOINT t(tip.x, tip.y);
  const double dx = from.x - tip.x, dy = from.y - tip.y, len = std::hypot(dx, dy);
  if (offsetMm != 0 && len > 0) {
    const double d = offsetMm * m_view.Dpi() / 25.4;
    t.x += dx / len * d, t.y += dy / len * d;
  }
  double angle = std::atan2(-(tip.y - from.y), tip.x - from.x);  // device y grows downwards
  if (angle < 0) angle += 2 * std::numbers::pi;
  _ARCPEN penOver;
  _POLBRUSH brushOver;
  const bool over = colour <= 0xFFFFFF;
  if (over) penOver.Color = brushOver.Color = colour, penOver.Width = static_cast<float>(widthMm);
  PaintCanvas& canvas = HxGdiGraphics::IsLineDraw() ? Canvas() : Canvas().Aliased();
  DrawPntPatVector(canvas, e, t, sizeMm, std::numbers::pi - angle, over ? &penOver : nullptr,
                   over ? &brushOver : nullptr, m_view.Dpi(), 0, 0, 1.0);
}

void KvtPaint::DrawArcLabelDiscs(const PaintKindSetup& k, TextDrawCtx& ctx, _ARCPEN* pens) {
  const _ARCPEN* e = m_session.ProjectRenderParams() ? RenderParams::FindArcPen(m_session.ProjectRenderParams(), k.bk ? 115 : 112, 1) : nullptr;
  HBRUSH brush = CreateSolidBrush(e ? e->Color : 0);
  HGDIOBJ oldBrush = SelectObject(m_pDC, brush);
  HGDIOBJ oldPen = SelectObject(m_pDC, GetStockObject(NULL_PEN));
  const double metric = m_session.SysEnv() ? m_session.SysEnv()->SymbolMetric[1] : 2.5;
  const int r = std::max(1, static_cast<int>(metric / 2 * m_view.Dpi() / 25.4));
  const int n = PaintElementCount(*m_session.Layer(), KIND_ARC);
  for (int id = 1; id <= n; ++id) {
    if (PaintPollCancel(*this, id)) break;
    _FPOINT at;
    if (!ShownArc(*this, id, ctx, pens) || m_session.Layer()->GetArcLabelPoint(id, &at, nullptr, nullptr, 0) != 1 ||
        PointOutcode(at, m_view.MapClip()))
      continue;
    const POINT d = DevicePoint(*this, at);
    Ellipse(m_pDC, d.x - r, d.y - r, d.x + r, d.y + r);
  }
  SelectObject(m_pDC, oldPen);
  SelectObject(m_pDC, oldBrush);
  DeleteObject(brush);
}

void KvtPaint::DrawArcCircles(const PaintKindSetup& k, TextDrawCtx& ctx, _ARCPEN* pens) {
  _FIELDROLES roles;
  GetFieldRoles(m_session.Layer(), KIND_ARC, roles, nullptr, 0, k.bk);
  if (roles.iCircle[0] < 0) return;
  const int n = PaintElementCount(*m_session.Layer(), KIND_ARC);
  for (int id = 1; id <= n; ++id) {
    if (PaintPollCancel(*this, id)) break;
    _FPOINT at;
    if (ShownArc(*this, id, ctx, pens) && m_session.Layer()->GetArcLabelPoint(id, &at, nullptr, nullptr, 0) == 1)
      DrawElementCircles(id, at, k.table, roles);
  }
}

int KvtPaint::ArcMidSegmentPoint(int id, _FPOINT& out) const {
  const _ARC* a = m_session.Layer() ? m_session.Layer()->GetArc(id, 0) : nullptr;
  if (!a || a->nAP < 2 || !a->AP) return 0;
  const int n = a->nAP, b = (n - 1) / 2;
  auto visible = [&](int i, int j) {
    _FPOINT s = a->AP[i], e = a->AP[j];
    if (!ClipSegmentToView(s, e, m_view.MapClip())) return false;
    out = _FPOINT((s.x + e.x) / 2, (s.y + e.y) / 2);
    return true;
  };
  for (int k = 0; b - k >= 0 || b + k + 1 < n; ++k) {
    if (b + k + 1 < n && visible(b + k, b + k + 1)) return 1;
    if (b - k - 1 >= 0 && visible(b - k, b - k - 1)) return 1;
  }
  return 0;
}
