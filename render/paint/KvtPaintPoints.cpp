// The nodes and points of the current layer: symbols and marks (codes 201,
// 401), circle fields (211, 411) and labels (221, 421).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "db/KvtDb.h"
#include "db/KvtDbValueRecords.h"
#include "draw/HxGdiGraphics.h"
#include "draw/StyleGdiPen.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "layer/LayerRecords.h"
#include "platform/gdi/Gdi.h"
#include "project/KvtSysEnv.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/TextDrawCtx.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/VSymbol.h"

namespace {
constexpr uint32_t kFlagSelected = 0x1;
constexpr uint32_t kFlagPen102 = 0x4;
constexpr uint32_t kFlagBkColour = 0x10000000;

double Metric(const KvtPaint& p, int index) { return p.Session().SysEnv() ? p.Session().SysEnv()->SymbolMetric[index] : 2.5; }

// The symbol switches of a node (by its type) or a point.
bool SymbolsOn(const PaintKindSetup& k, const BYTE* group, int arcCount) {
  if (k.kind == KIND_PNT) return group[0] && k.disp->LDShape[1];
  return (arcCount == 1 ? group[0] : group[1]) && k.disp->LDShape[2];
}
bool MarksOn(const PaintKindSetup& k, const BYTE* group, int arcCount) {
  if (k.kind == KIND_PNT) return group[0] && k.disp->LDShape[0];
  return arcCount == 1 ? (group[0] && k.disp->LDShape[0]) : (group[1] && k.disp->LDShape[1]);
}

// A copy of a vector symbol entry whose symbol is turned by degrees more.
_PNTPAT TurnedVectorEntry(const _PNTPAT& pat, double degrees) {
  _PNTPAT out = pat;
  if (degrees == 0 || pat.Image.Size() < sizeof(_VSYMBOL)) return out;
  std::vector<uint8_t> bytes(pat.Image.Data(), pat.Image.Data() + pat.Image.Size());
  float r;
  std::memcpy(&r, bytes.data() + offsetof(_VSYMBOL, Rotation), sizeof r);
  r = static_cast<float>(std::fmod(r + degrees, 360.0));
  std::memcpy(bytes.data() + offsetof(_VSYMBOL, Rotation), &r, sizeof r);
  out.Image = StyleBlock::Adopt(std::move(bytes));
  return out;
}

// The width and height of a vector symbol's frame in its units.
bool VectorFrame(const _PNTPAT& pat, double& w, double& h) {
  if (pat.Image.Size() < sizeof(_VSYMBOL)) return false;
  _VSYMBOL head;
  std::memcpy(&head, pat.Image.Data(), sizeof head);
  w = std::fabs(head.Rect.x2 - head.Rect.x1), h = std::fabs(head.Rect.y2 - head.Rect.y1);
  return true;
}

int DibWidth(const _PNTPAT& pat) {
  if (pat.Image.Size() < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, pat.Image.Data(), sizeof h);
  return h.biWidth;
}
}  // namespace

int KvtPaint::BoundSymbolSize(double* px) const {
  if (!px || !m_session.SysEnv() || m_session.SysEnv()->SymbolSizeLimit.Size != 96) return 1;
  const _SYMBOLSIZELIMIT& lim = m_session.SysEnv()->SymbolSizeLimit;
  const double mm = m_view.Dpi() / 25.4;
  if (lim.MinSize > 0 && *px < lim.MinSize * mm) {
    if (lim.BelowMin) return 0;
    *px = lim.MinSize * mm;
  } else if (lim.MaxSize > 0 && *px > lim.MaxSize * mm) {
    if (lim.AboveMax) return 0;
    *px = lim.MaxSize * mm;
  }
  return 1;
}

void KvtPaint::DrawNodes(const BYTE* group, int other, int code) {
  if (m_session.Layer() && m_session.Layer()->AnyNode()) DrawPointKind(KIND_NODE, group, other, code - 200);
}

void KvtPaint::DrawPoints(const BYTE* group, int other, int code) {
  if (m_session.Layer() && m_session.Layer()->AnyPoint()) DrawPointKind(KIND_PNT, group, other, code - 400);
}

void KvtPaint::DrawPointKind(int kind, const BYTE* group, int other, int pass) {
  PaintKindSetup k;
  if (!group || !k.Load(*this, kind, other)) return;
  if (pass == 1) {
    DrawPointSymbols(k, group);
    DrawPointMarks(k, group);
  } else if (pass == 11) {
    DrawPointCircles(k);
  } else if (pass == 21) {
    DrawPointLabels(k);
  }
}

void KvtPaint::DrawRotatedRect(const BYTE* /*group*/, int /*other*/, int /*code*/) {}

int KvtPaint::PointSymbolStyle(const PaintKindSetup& k, int id, PaintPointStyle& out) {
  return PaintPointSymbolStyle(m_view, k, id, out);
}

int PaintPointSymbolStyle(const PaintView& view, const PaintKindSetup& k, int id, PaintPointStyle& out) {
  out = PaintPointStyle();
  const int keyField = k.fields[kRenderKeyField];
  if (!k.rp || keyField < 0 || !k.table) return 1;
  const _PNTPAT* pat = PaintFindRowPntPat(view, k.table, keyField, id, k.rp);
  if (!pat) return 1;
  out.kind = PntPatImageKind(pat) & kStyleImageKindMask;
  if (out.kind == kStyleImageNone) return 1;
  if (!view.IsScaleVisible(&pat->ScaleDispControl)) return 0;
  out.pat = *pat;
  PaintRowRenderKey(k.table, keyField, id, &out.key);
  if (k.fields[kRenderSizeField] >= 0) out.size = k.table->GetDouble(k.fields[kRenderSizeField], id);
  if (k.fields[kRenderRotationField] >= 0) out.rotation = k.table->GetDouble(k.fields[kRenderRotationField], id);
  if (k.fields[kRenderColorField] >= 0) out.colour = k.table->GetColor(k.fields[kRenderColorField], id);
  if (k.fields[kRenderTextSizeField] >= 0) {
    KvtDbField* field = nullptr;
    const void* raw = k.table->GetRawValue(k.fields[kRenderTextSizeField], id, 1, &field);
    if (raw && RecGet<int32_t>(raw, 0) == kTextSizeSize) {
      const KvtTextSizeRecord r = ValueRecordAt<KvtTextSizeRecord>(raw);
      out.size = r.W, out.sizeY = r.H;
    }
  }
  return 1;
}

void KvtPaint::DrawPointSymbols(const PaintKindSetup& k, const BYTE* group) {
  const int n = PaintElementCount(*m_session.Layer(), k.kind);
  const double ratio = k.SizeRatio(*this), mm = m_view.Dpi() / 25.4;
  HxGdiGraphics* g = m_pGraphics;
  const bool marksSelected = !k.bk && !k.disp->NoMark;
  HPEN selPen = nullptr;
  for (int id = 1; id <= n; ++id) {
    if (PaintPollCancel(*this, id)) break;
    _FPOINT pos;
    uint32_t flags;
    int arcs;
    if (!PaintElementAt(*m_session.Layer(), k.kind, id, pos, flags, arcs) || !SymbolsOn(k, group, arcs) ||
        PointOutcode(pos, m_view.MapClip()))
      continue;
    PaintPointStyle st;
    if (!PointSymbolStyle(k, id, st)) continue;
    int x, y;
    MapToView(pos, &x, &y);
    const COLORREF c = ResolveSymbolColor(st.key, st.colour);
    const int recolor = c == 0xFFFFFFFF ? kNoRecolor : static_cast<int>(c & 0xFFFFFF);
    const double turn = st.rotation + (m_session.RotSymbol() ? m_view.RotationDeg() : 0.0);
    int box[4] = {x, y, 0, 0};
    if (st.kind == kStyleImageSymbol) {
      double w = 0, h = 0;
      if (!VectorFrame(st.pat, w, h) || w <= 0) continue;
      const double factor = st.pat.Factor > 0 ? st.pat.Factor : 1.0;
      double scale = (st.size > 0 ? st.size / (w * factor) : 1.0) * ratio;
      double px = w * factor * scale * mm;
      const double want = px;
      if (!BoundSymbolSize(&px)) continue;
      if (want > 0) scale *= px / want;
      const _PNTPAT drawn = TurnedVectorEntry(st.pat, turn);
      DrawPntPatSymbol(g, m_pDC, &drawn, x, y, scale, m_view.Dpi(), 0, 1.0, recolor, 0);
      const int half = HxRound(px / 2);
      box[0] = x - half, box[1] = y - half, box[2] = 2 * half, box[3] = 2 * half;
    } else if (st.kind == kStyleImageDib) {
      const int bw = DibWidth(st.pat);
      if (bw <= 0) continue;
      double scale = (st.size > 0 ? st.size * mm / bw : m_view.Dpi() / 96.0) * ratio;
      double px = bw * scale;
      const double want = px;
      if (!BoundSymbolSize(&px)) continue;
      if (want > 0) scale *= px / want;
      DrawPntPatSymbol(g, m_pDC, &st.pat, x, y, scale, m_view.Dpi(), 0, 1.0, recolor, turn);
      if (!PntPatBitmapBox(&st.pat, x, y, scale, 1.0, box)) box[2] = box[3] = 0;
    } else if (marksSelected && (flags & kFlagSelected)) {
      if (!selPen) selPen = CreatePenForKey(101);
      const int r = std::max(1, HxRound(Metric(*this, k.kind == KIND_NODE ? 2 : 3) / 2 * mm));
      HGDIOBJ oldBrush = SelectObject(m_pDC, GetStockObject(NULL_BRUSH));
      Ellipse(m_pDC, x - r, y - r, x + r + 1, y + r + 1);
      SelectObject(m_pDC, oldBrush);
    }
    if (st.kind != kStyleImageNone && marksSelected && (flags & kFlagSelected) && box[2] > 0) {
      if (!selPen) selPen = CreatePenForKey(101);
      else SelectObject(m_pDC, selPen);
      HGDIOBJ oldBrush = SelectObject(m_pDC, GetStockObject(NULL_BRUSH));
      Rectangle(m_pDC, box[0], box[1], box[0] + box[2], box[1] + box[3]);
      SelectObject(m_pDC, oldBrush);
    }
    AddItemMark(k.kind, flags, pos);
  }
  SelectObject(m_pDC, GetStockObject(BLACK_PEN));
  if (selPen) DeleteObject(selPen);
}

void KvtPaint::DrawPointMarks(const PaintKindSetup& k, const BYTE* group) {
  const int n = PaintElementCount(*m_session.Layer(), k.kind);
  const double mm = m_view.Dpi() / 25.4;
  const double h = Metric(*this, k.kind == KIND_NODE ? 2 : 3) / 2 * mm;
  const double t = h * 2.5 / 3 + 0.5;  // half side of a terminal node's square
  HGDIOBJ oldBrush = SelectObject(m_pDC, GetStockObject(NULL_BRUSH));
  for (int id = 1; id <= n; ++id) {
    if (PaintPollCancel(*this, id)) break;
    _FPOINT pos;
    uint32_t flags;
    int arcs;
    if (!PaintElementAt(*m_session.Layer(), k.kind, id, pos, flags, arcs) || !MarksOn(k, group, arcs) ||
        PointOutcode(pos, m_view.MapClip()))
      continue;
    if (k.rp && k.fields[kRenderKeyField] >= 0) {
      const _PNTPAT* pat = FindRowPntPat(k.table, k.fields[kRenderKeyField], id, k.rp);
      if (pat && (PntPatImageKind(pat) & kStyleImageKindMask) && !IsScaleVisible(&pat->ScaleDispControl)) continue;
    }
    const bool terminal = k.kind == KIND_NODE && arcs == 1;
    int key;
    if (k.kind == KIND_PNT) key = (!k.bk && !k.disp->NoMark && (flags & kFlagSelected)) ? 101 : 0;
    else if (flags & kFlagBkColour) key = 101;
    else if (k.bk || k.disp->NoMark || !(flags & kFlagSelected))
      key = (!k.bk && (flags & kFlagPen102)) ? 102 : terminal ? (k.bk ? 124 : 122) : (k.bk ? 123 : 121);
    else key = 101;
    HPEN pen = key ? CreatePenForKey(key) : nullptr;
    if (!key) SelectObject(m_pDC, GetStockObject(BLACK_PEN));
    if ((flags & kFlagBkColour) && key) {
      // The background pen: pen 101's style, the node pen's width, brush 200's colour.
      const _ARCPEN* e101 = m_session.ProjectRenderParams() ? RenderParams::FindArcPen(m_session.ProjectRenderParams(), 101, 1) : nullptr;
      const _ARCPEN* node = m_session.ProjectRenderParams() ? RenderParams::FindArcPen(m_session.ProjectRenderParams(), k.bk ? 123 : 121, 1) : nullptr;
      const _POLBRUSH* b200 = FindPolBrush(200);
      if (e101) {
        _ARCPEN bg = *e101;
        if (node) bg.Width = node->Width;
        if (b200) bg.Color = b200->Color;
        SelectObject(m_pDC, GetStockObject(BLACK_PEN));
        if (pen) DeleteObject(pen);
        pen = CreateArcPenObject(&bg, m_view.Dpi());
        if (pen) SelectObject(m_pDC, pen);
      }
    }
    int x, y;
    MapToView(pos, &x, &y);
    if (terminal) {
      const int r = HxRound(t);
      Rectangle(m_pDC, x - r, y - r, x + r + 1, y + r + 1);
    } else {
      const int r = std::max(1, HxRound(h));
      Ellipse(m_pDC, x - r, y - r, x + r + 1, y + r + 1);
    }
    SelectObject(m_pDC, GetStockObject(BLACK_PEN));
    if (pen) DeleteObject(pen);
    if (!SymbolsOn(k, group, arcs)) AddItemMark(k.kind, flags, pos);  // else the symbol pass did
  }
  SelectObject(m_pDC, oldBrush);
}

void KvtPaint::DrawElementCircles(int id, const _FPOINT& world, KvtDb* table, const _FIELDROLES& roles) {
  for (int i = 0; i < 8 && roles.iCircle[i] >= 0; ++i) DrawCircleField(id, world, table, roles.iCircle[i]);
}

void KvtPaint::DrawPointCircles(const PaintKindSetup& k) {
  _FIELDROLES roles;
  GetFieldRoles(m_session.Layer(), k.kind, roles, nullptr, 0, k.bk);
  if (roles.iCircle[0] < 0) return;
  const int n = PaintElementCount(*m_session.Layer(), k.kind);
  for (int id = 1; id <= n; ++id) {
    if (PaintPollCancel(*this, id)) break;
    _FPOINT pos;
    uint32_t flags;
    int arcs;
    if (!PaintElementAt(*m_session.Layer(), k.kind, id, pos, flags, arcs)) continue;
    PaintPointStyle st;
    if (!PointSymbolStyle(k, id, st)) continue;  // out of its scale range
    DrawElementCircles(id, pos, k.table, roles);
  }
}
