// Polygon outlines for the accumulator, with their holes for the label
// search, and the polygon label pass of the export painter: each polygon's
// labels at the inner point the accumulator finds (or at its stored label
// point), union members labelled once after the walk.
#include <algorithm>
#include <vector>

#include "db/KvtDb.h"
#include "draw/FeatureSource.h"
#include "geom/Outcode.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintElements.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/TextDrawCtx.h"
#include "render/paint/drawers/PaintDrawContext.h"

namespace {
// Feeds polygon outlines to the shared fill state m_polFill and uses the same machinery, with
// filling switched off, to find a spot inside each polygon for its labels. AddPolygonRings turns
// signed arc lists into rings; DrawPolygonLabels settles once what is to be shown, then walks the
// polygons and draws at a stored or searched point. Members of a union are only collected during
// the walk. BeginPolygon, AddPolygonRings and FillPolygon must run in that order before ptLabel is
// read.
constexpr int kValueColumns = 100;
constexpr int kLabelPollStep = 128;
constexpr uint32_t kHiddenOrExcluded = 0x2 | 0x8;
constexpr uint32_t kBkColourFlag = 0x10000000;
constexpr int kStockFont = 13;

// The live arcs of a signed arc list, in order; empty when one is gone.
bool ArcsOf(const LayerFeatureSource& source, const int32_t* list, int count, std::vector<const _ARC*>& out) {
  out.clear();
  const int arcs = source.TableCount(KIND_ARC);
  for (int k = 0; k < count; ++k) {
    const int id = ArcNumber(list[k]);
    const _ARC* arc = id >= 1 && id <= arcs ? source.Arc(id, 1) : nullptr;
    // Two points at least per arc guarantee that dropping its last vertex still leaves one to add.
    // On false, out may hold the arcs gathered before the bad one, so callers must go by the
    // result.
    if (!arc || arc->Status != 1 || !arc->AP || arc->nAP < 2) return false;
    out.push_back(arc);
  }
  return !out.empty();
}
}  // namespace

int KvtAuxPaint::PolygonArcsLive(const LayerFeatureSource& source, const _POL& pol) {
  std::vector<const _ARC*> arcs;
  return pol.nPBA > 0 && pol.PBA && ArcsOf(source, pol.PBA, pol.nPBA, arcs) ? 1 : 0;
}

int KvtAuxPaint::AddPolygonRings(const LayerFeatureSource& source, const _POL& pol, int holes) {
  std::vector<const _ARC*> arcs;
  // Every boundary arc is checked before the first point is added, so a return of 0 leaves no
  // half-built outline.
  if (pol.nPBA <= 0 || !pol.PBA || !ArcsOf(source, pol.PBA, pol.nPBA, arcs)) return 0;
  _FPOINT closing;
  for (int k = 0; k < pol.nPBA; ++k) {
    const _ARC& arc = *arcs[static_cast<size_t>(k)];
    const bool forward = pol.PBA[k] > 0;
    // The last vertex of each arc is left out because the next arc starts there: arcs of 3 and 4
    // points give 2 + 3 vertices, and the closing point makes 6. A negative entry reads the arc
    // from its end, for 4 points the indices 3, 2, 1, with 0 left as the closing one.
    for (int v = 0; v + 1 < arc.nAP; ++v) AddPolygonPoint(arc.AP[forward ? v : arc.nAP - 1 - v], 0);
    closing = arc.AP[forward ? arc.nAP - 1 : 0];
  }
  AddPolygonPoint(closing, 1);
  // With more children than MaxPolChildFill() the outline goes out without holes and still counts
  // as success.
  if (!holes || pol.nPCH <= 0 || !pol.PCH || pol.nPCH > MaxPolChildFill()) return 1;
  // Each live child a ring of its own, walked against the parent's sense;
  // a child naming a gone arc adds no ring.
  bool first = true;
  for (int l = 0; l < pol.nPCH; ++l) {
    const _POL* child = source.Polygon(pol.PCH[l], 1);
    if (!child || child->Status != 1 || !ArcsOf(source, child->PBA, child->nPBA, arcs)) continue;
    m_polFill.nNextType = first ? 2 : 1;
    first = false;
    bool ringStart = true;
    _FPOINT last;
    // Both the arc order and each arc's direction are reversed: the list 5, -7 is walked as arc 7
    // from its first point, then arc 5 from its last.
    for (int k = child->nPBA - 1; k >= 0; --k) {
      const _ARC& arc = *arcs[static_cast<size_t>(k)];
      const bool backward = child->PBA[k] < 0;
      for (int v = 0; v + 1 < arc.nAP; ++v) {
        last = arc.AP[backward ? v : arc.nAP - 1 - v];
        AddPolygonPoint(last, ringStart ? 3 : 0);
        ringStart = false;
      }
      last = arc.AP[backward ? arc.nAP - 1 : 0];
    }
    m_polFill.nNextType = 2;
    AddPolygonPoint(last, 1);
  }
  // Once a hole has been added, the path goes back to the parent's closing point; otherwise the
  // outline is already complete.
  if (!first) {
    m_polFill.nNextType = 1;
    AddPolygonPoint(closing, 3);
  }
  return 1;
}

void KvtAuxPaint::DrawPolygonLabels(const BYTE* group, int other, PaintSlot* labelSlot) {
  PaintKindSetup k;
  if (!group || !group[3] || !k.Load(*m_lookup, KIND_POL, other)) return;  // the PolAttrib switch
  KvtLayer& layer = *k.layer;
  const LayerFeatureSource& source = *k.source;
  _FIELDROLES roles;
  int raw[kValueColumns];
  const int nValues = m_lookup->GetFieldRoles(&layer, KIND_POL, roles, raw, kValueColumns, k.bk);
  const BYTE* at = k.disp->LDAttrib;
  const bool showArea = at[0] != 0, showPerimeter = at[1] != 0, showId = at[7] != 0, stored = at[4] != 0;
  bool circles = false;
  for (int c : roles.iCircle) circles = circles || c >= 0;
  if (!showArea && !showPerimeter && !showId && nValues <= 0 && !circles && roles.nTextAttrib <= 0 &&
      roles.nTextAttribB <= 0)
    return;
  // The list ends with -1 because draw hands on only a pointer, without a count.
  std::vector<int> values(raw, raw + (nValues > 0 ? nValues : 0));
  values.push_back(-1);
  int fields[2];
  FindPolygonRenderFields(k.table, k.flags, fields);

  AuxLabelArgs a = BeginLabelPass(k, roles);
  a.devicePoint = 1;
  a.showId = showId;
  const PaintDispMode* mode = m_lookup->Session().DispMode();
  const bool once = at[6] && mode && mode->Union && source.AnyUnion(KIND_POL);
  UnionLabels unions;
  auto draw = [&](const LabelMember& c, bool full) {
    a.id = c.id, a.pt = c.at;
    a.bgColour = (c.flags & kBkColourFlag) != 0;
    a.area = c.hasArea ? &c.area : nullptr;
    a.length = c.hasPerimeter ? &c.perimeter : nullptr;
    a.valueFields = full && nValues > 0 ? values.data() : nullptr;
    DrawElementLabels(a, full ? 1 : 0);
  };

  m_polFill.bFillOff = 1;
  m_polFill.pBrush = nullptr;
  std::vector<PolLabelCacheEntry>* table = labelSlot ? &labelSlot->polLabels : nullptr;
  // Rows count from 1, so one extra entry lets the row be the index.
  if (table && table->empty()) table->resize(static_cast<size_t>(std::max(0, source.TableCount(KIND_POL))) + 1);
  int counter = 0;
  const PaintDrawContext ctx = m_lookup->DrawContext();
  auto labelRow = [&](int row) {
    const _POL* pol = source.Polygon(row, 1);
    if (!pol || pol->Status != 1 || (pol->Flag & kHiddenOrExcluded) || RectOutcode(pol->Box, m_rcMapClip) != 0) return;
    const bool atStored = stored && pol->CP.z != 0;
    const int v = PaintLabelScaleState(m_lookup->View(), k.table, roles, row, nValues, 1);
    // A nonzero state goes on only with a bit of 0x26 set: 4 passes, 1 ends the row here.
    if (v != 0 && !(v & 0x26)) return;
    // A brush hidden at this scale hides the polygon's label too.
    const _POLBRUSH* brush = (pol->Flag & kBkColourFlag) ? PaintFindPolBrush(ctx, 200) : nullptr;
    if (fields[0] >= 0) {
      if (const _POLBRUSH* b = PaintFindRowBrush(m_lookup->View(), k.table, fields[0], row, k.rp)) brush = b;
    }
    if (brush && !IsScaleVisible(&brush->ScaleDispControl)) return;
    LabelMember c;
    c.id = row, c.flags = pol->Flag;
    if (atStored) {
      MapToDevice(pol->CP, c.at);
    } else {
      m_polFill.bLabel = 1;
      BeginPolygon();
      if (!AddPolygonRings(source, *pol, 1)) return;  // a gone arc: passed over, the layer left as it is
      FillPolygon();
      m_polFill.bLabel = 0;
      // The result is stored before the test below, so a polygon without an inner point leaves
      // -1.0 in the table.
      if (table && static_cast<size_t>(row) < table->size())
        (*table)[static_cast<size_t>(row)] = {m_polFill.ptLabel.x, m_polFill.ptLabel.y, m_polFill.ptLabel.z > 0 ? 1.0 : -1.0};
      if (m_polFill.ptLabel.z <= 0) return;
      c.at = _FPOINT(m_polFill.ptLabel.x, m_polFill.ptLabel.y, 0);
    }
    // Counts only polygons that got a label point and polls at the 1st, 129th and 257th; the mask
    // works because the step is a power of two.
    if ((++counter & (kLabelPollStep - 1)) == 1 && IsCancelled()) return;
    if (showArea && source.PolygonArea(row, c.area, 1, 0) && c.area > 0) c.hasArea = true;
    if (showPerimeter && source.PolygonPerimeter(row, c.perimeter) && c.perimeter > 0) c.hasPerimeter = true;
    int pilot = 0;
    const int u = once ? source.UnionOf(KIND_POL, row, &pilot) : 0;
    if (u > 0) {
      KeepUnionLabel(unions, u, pilot, c);
      return;
    }
    AnnounceItem(source, 3, row);
    draw(c, true);
    EndItem();
  };
  WalkPolygonLevels(source, labelRow);
  // After a cancel the collected unions may be incomplete, so they are not drawn.
  if (!IsCancelled()) LabelUnions(source, KIND_POL, unions, draw);
  // m_polFill outlives this pass, so both switches are put back; this also covers a row that
  // returned early with bLabel still set.
  m_polFill.bFillOff = 0;
  m_polFill.bLabel = 0;
  m_pDev->SelectStockObject(kStockFont);
  m_pDev->SetItemText(nullptr);
  EndItem();
}
