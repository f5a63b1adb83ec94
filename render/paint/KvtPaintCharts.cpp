// The chart passes of arcs, nodes, points and polygons: the elements of the
// current layer by ascending ID, each with the values of its chart fields,
// handed to the painter's FeatureChart.
#include <cmath>
#include <cstring>
#include <vector>

#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "geom/Outcode.h"
#include "layer/LayerRecords.h"
#include "platform/gdi/Gdi.h"
#include "render/paint/FeatureChart.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/TextDrawCtx.h"
#include "style/RenderParams.h"

namespace {
constexpr uint32_t kFlagHidden = 0x2;
constexpr uint32_t kFlagExcluded = 0x8;
constexpr uint32_t kFlagWhite = 0x10000000;

// One element of a chart pass: its flags and representative point.
struct ChartElement {
  uint32_t flags = 0;
  _FPOINT at;
};

bool ChartElementOf(const KvtLayer& layer, int kind, int id, ChartElement& e) {
  switch (kind) {
    case KIND_ARC: {
      const _ARC* a = layer.GetArc(id, 0);
      if (!a || a->Status != 1 || (a->Flag & kFlagHidden) || a->CP.z == 0) return false;
      e.flags = a->Flag, e.at = a->CP;
      return true;
    }
    case KIND_POL: {
      const _POL* p = layer.GetPol(id, 0);
      if (!p || p->Status != 1 || (p->Flag & (kFlagHidden | kFlagExcluded)) || p->CP.z == 0) return false;
      e.flags = p->Flag, e.at = p->CP;
      return true;
    }
    default: {
      int arcs;
      return PaintElementAt(layer, kind, id, e.at, e.flags, arcs);
    }
  }
}

int StoredCount(const KvtLayer& layer, int kind) {
  return kind == KIND_POL ? layer.GetStoredPolCount() : PaintElementCount(layer, kind);
}
}  // namespace

// The chart fields of a table switched on for the display set (0 the
// current layer, 1 the others), in field order.
std::vector<int> PaintChartFields(KvtDb* table, int set) {
  std::vector<int> out;
  if (!table) return out;
  for (int i = 0; i < table->GetFieldCount(); ++i) {
    const KvtDbField* f = table->GetField(i);
    if (f && f->Type == kFtChart && (set ? f->DispKeyB : f->DispKeyF)) out.push_back(i);
  }
  return out;
}

void KvtPaint::DrawKindCharts(int kind, int other) {
  FeatureChart* chart = m_session.Chart();
  if (!chart || !m_session.Layer() || IsCancelled()) return;
  const int n = StoredCount(*m_session.Layer(), kind);
  if (n <= 0) return;
  PaintKindSetup k;
  if (!k.Load(*this, kind, other) || !k.table) return;
  const std::vector<int> fields = PaintChartFields(k.table, k.bk);
  const double ratio = m_view.ScaleDenomi() > 0 ? m_view.LayerScaleDenomi() / m_view.ScaleDenomi() : 1.0;
  const RECT keep{static_cast<LONG>(m_view.DeviceClip().x1), static_cast<LONG>(m_view.DeviceClip().y1), static_cast<LONG>(m_view.DeviceClip().x2),
                  static_cast<LONG>(m_view.DeviceClip().y2)};
  const bool keepIn = LayerTextInScreen(m_session.Layer()) && m_view.DeviceClip().x2 > m_view.DeviceClip().x1;
  const bool unions = m_session.DispMode() && m_session.DispMode()->Union && m_session.Layer()->AnyUnion(kind);
  const _ARCPEN* defaultPen = m_session.ProjectRenderParams() ? RenderParams::FindArcPen(m_session.ProjectRenderParams(), k.bk ? 113 : 100, 1) : nullptr;
  TextDrawCtx ctx(k.rp, k.table, defaultPen, k.bk, 0, k.disp->NoMark, 0);
  ctx.Prepare(k.flags);
  std::vector<_ARCPEN> pens(kMaxArcPens);
  for (int field : fields) {
    const KvtChartDef* def = k.table->GetField(field)->GetChartDef();
    if (!def || !def->IsValid() || (def->ScaleCtrl.Ctrl && !def->ScaleCtrl.IsVisible(m_view.ScaleDenomi()))) continue;
    if (!chart->Build(def, m_view.Dpi(), k.disp->SizeFix ? 1.0 : ratio, ratio, m_view.RotationDeg(), keepIn ? &keep : nullptr))
      continue;
    for (int id = 1; id <= n; ++id) {
      if (PaintPollCancel(*this, id, 256)) break;
      ChartElement e;
      if (!ChartElementOf(*m_session.Layer(), kind, id, e) || PointOutcode(e.at, m_view.MapClip())) continue;
      int pilot = 0;
      if (unions && m_session.Layer()->FindUnionOf(kind, id, &pilot) > 0 && !pilot) continue;
      if (kind == KIND_ARC) {
        ctx.SetElement(id, e.flags);
        SelectArcPens(pens.data(), ctx, nullptr);
        if (!IsScaleVisible(&pens[0].ScaleDispControl)) continue;
      } else if (kind != KIND_POL) {
        PaintPointStyle st;
        if (!PointSymbolStyle(k, id, st)) continue;
      }
      _DBFIELD_DATA d;
      if (!k.table->GetData(field, id, &d, 10) || !d.pValue || !d.pDb) continue;
      for (int item = 0; item < static_cast<int>(def->m_nFieldIndex.GetSize()); ++item)
        chart->SetValue(item, d.pDb->GetDouble(def->m_nFieldIndex[item], d.nRecord));
      POINT anchor;
      MapToView(e.at, &anchor.x, &anchor.y);
      KvtTextBoxRecord box{};
      if (d.pField && d.pField->GetValueSize() >= kTextBoxSize) std::memcpy(&box, d.pValue, sizeof box);
      if (e.flags & kFlagWhite) {
        RECT r;
        if (chart->CalcRect(anchor, &box, r))
          PatBlt(m_pDC, r.left, r.top, r.right - r.left, r.bottom - r.top, WHITENESS);
      } else {
        chart->Draw(m_pDC, m_pGraphics, anchor, &box, box.Placement);
      }
    }
    chart->Free();
  }
}

void KvtPaint::DrawArcCharts(const BYTE* /*group*/, int other) { DrawKindCharts(KIND_ARC, other); }
void KvtPaint::DrawNodeCharts(const BYTE* /*group*/, int other) { DrawKindCharts(KIND_NODE, other); }
void KvtPaint::DrawPointCharts(const BYTE* /*group*/, int other) { DrawKindCharts(KIND_PNT, other); }
void KvtPaint::DrawPolygonCharts(const BYTE* /*group*/, int other) { DrawKindCharts(KIND_POL, other); }
