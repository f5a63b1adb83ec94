// The chart passes of arcs, nodes, points and polygons: the elements of the
// current layer by ascending ID, each with the values of its chart fields,
// handed to the painter's FeatureChart.
#include "render/paint/drawers/ChartDrawer.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "db/KvtChartDef.h"
#include "db/KvtDbValueRecords.h"
#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "geom/Outcode.h"
#include "render/paint/FeatureChart.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/ArcPens.h"
#include "style/RenderParams.h"

namespace {
constexpr uint32_t kFlagExcluded = 0x8;
constexpr uint32_t kFlagWhite = 0x10000000;

// One element of a chart pass: its flags and representative point.
struct ChartElement {
  uint32_t flags = 0;
  _FPOINT at;
};

// The chart point of a feature of the walk: an arc's or a polygon's stored
// point when it has one (a polygon left out of charts has none), a node's
// or point's position.
bool ChartElementOf(int kind, const FeatureView& f, ChartElement& e) {
  e.flags = f.flags;
  switch (kind) {
    case KIND_ARC:
    case KIND_POL:
      if ((kind == KIND_POL && (f.flags & kFlagExcluded)) || f.labelAt.z == 0) return false;
      e.at = f.labelAt;
      return true;
    default:
      if (f.pointCount < 1) return false;
      e.at = f.points[0];
      return true;
  }
}
}  // namespace

void ChartDrawer::Draw(FeatureChart& chart, int keepInScreen) {
  const PaintKindSetup& k = m_k;
  const int kind = k.kind;
  const PaintView& view = m_ctx.view;
  const LayerFeatureSource& source = *k.source;
  // The chart fields of the display set, with their charts.
  const FeatureLabelRow rows = source.LabelRow(kind, 0);
  std::vector<std::pair<int, const KvtChartDef*>> charts;
  const int set = k.bk ? 2 : 1;
  for (int field = 0, n = rows.Field(-1).fieldCount; field < n; ++field)
    if (const FeatureFieldInfo info = rows.Field(field); info.chart && (info.chartSets & set))
      charts.emplace_back(field, info.chart);
  if (charts.empty()) return;
  const double ratio = view.ScaleDenomi() > 0 ? view.LayerScaleDenomi() / view.ScaleDenomi() : 1.0;
  const RECT keep{static_cast<LONG>(view.DeviceClip().x1), static_cast<LONG>(view.DeviceClip().y1),
                  static_cast<LONG>(view.DeviceClip().x2), static_cast<LONG>(view.DeviceClip().y2)};
  const bool keepIn = keepInScreen && view.DeviceClip().x2 > view.DeviceClip().x1;
  const PaintDispMode* mode = m_ctx.session.DispMode();
  const bool unions = mode && mode->Union && source.AnyUnion(kind);
  RenderParams* projectRp = m_ctx.session.ProjectRenderParams();
  const _ARCPEN* defaultPen = projectRp ? RenderParams::FindArcPen(projectRp, k.bk ? 113 : 100, 1) : nullptr;
  TextDrawCtx ctx(k.rp, rows, defaultPen, k.bk, 0, k.disp->NoMark, 0);
  ctx.Prepare(k.fields);
  std::vector<_ARCPEN> pens(ArcPenDrawer::kMaxPens);
  for (const auto& [field, def] : charts) {
    if (!def || !def->IsValid() || (def->ScaleCtrl.Ctrl && !def->ScaleCtrl.IsVisible(view.ScaleDenomi()))) continue;
    if (!chart.Build(def, view.Dpi(), k.disp->SizeFix ? 1.0 : ratio, ratio, view.RotationDeg(), keepIn ? &keep : nullptr))
      continue;
    // Every element of the kind: its chart point is tested, whatever its box;
    // with the style keys its pens or symbol are chosen by.
    const int keyField =
        kind == KIND_ARC ? ArcPenDrawer::StyleKeyField(ctx) : kind != KIND_POL ? PaintSymbolKeyField(k) : -1;
    FeatureCursor elements =
        source.Features(kind, FeatureBoxEverywhere(), kFeatureGeometry | FeatureStyleKeyField(keyField));
    for (int visited = 1; const FeatureView* feature = elements.Next(); ++visited) {
      if (PaintPollCancel(m_ctx, visited, 256)) break;
      const int id = feature->id;
      ChartElement e;
      if (!ChartElementOf(kind, *feature, e) || PointOutcode(e.at, view.MapClip())) continue;
      int pilot = 0;
      if (unions && source.UnionOf(kind, id, &pilot) > 0 && !pilot) continue;
      if (kind == KIND_ARC) {
        ctx.SetElement(id, e.flags);
        ArcPenDrawer(m_ctx).SelectArcPens(pens.data(), ctx, feature->style, nullptr);
        if (!view.IsScaleVisible(&pens[0].ScaleDispControl)) continue;
      } else if (kind != KIND_POL) {
        PaintPointStyle st;
        if (!PaintPointSymbolStyle(view, k, feature->style, id, st)) continue;
      }
      FeatureFieldValue value;
      if (!FeatureLabelRow{rows.reader, kind, id}.Value(field, FeatureFieldForm::kChartParts, value)) continue;
      for (size_t item = 0; item < value.parts.size(); ++item) chart.SetValue(static_cast<int>(item), value.parts[item]);
      POINT anchor;
      view.MapToView(e.at, &anchor.x, &anchor.y);
      KvtTextBoxRecord box{};
      if (value.size >= kTextBoxSize) std::memcpy(&box, value.stored, sizeof box);
      if (e.flags & kFlagWhite) {
        RECT r;
        if (chart.CalcRect(anchor, &box, r)) m_ctx.canvas.ClearRect(r);
      } else {
        chart.Draw(&m_ctx.canvas, anchor, &box, box.Placement);
      }
    }
    chart.Free();
  }
}

int ChartDrawer::ElementCount(const FeatureSource& source, int kind) { return source.Count(kind, FeatureCount::kStored); }
