// A quick-shape set as a vector layer: vector shapes become arcs and, when
// filled, polygons; markers, patterns and texts become points. The elements'
// styles go into the attribute tables, keyed into the render parameters the
// layer goes with; pattern points draw with copies of the set's patterns.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "geom/ArcPolyline.h"
#include "geom/GeomRecords.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "layer/SplineFitMap.h"
#include "shape/QShape.h"
#include "shape/ShapeLayerForm.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/HxArray.h"

namespace {

constexpr const char16_t* kPlainRenderName = u"QuickShape";
constexpr int kCircleSegments = 180;

// Order matters in these three tables: rows are written by offset from the first field, so a field
// inserted in the middle would shift the later writes. The memo must stay at offset 4 here, 2 for
// polygons and 6 for points.
const ShapeLayerField kArcFields[] = {
    {u"Type", kFtInteger, 10, 0},       {u"Pen", kFtInteger, 10, 0}, {u"Width", kFtReal, 10, 2},
    {u"Color", kFtColor, 0, 0},         {u"Memo", kFtString, 0, 0, 1, 0, 0, 1},
};
const ShapeLayerField kPolFields[] = {
    {u"Brush", kFtInteger, 10, 0},
    {u"Color", kFtColor, 0, 0},
    {u"Memo", kFtString, 0, 0, 1, 0, 0, 1},
};
const ShapeLayerField kPntFields[] = {
    {u"Type", kFtInteger, 0, 0},          {u"Size", kFtReal, 10, 2},     {u"Text", kFtString, 0, 0, 1},
    {u"TextSize", kFtTextSize, 0, 0},     {u"TextColor", kFtColor, 0, 0}, {u"TextAlign", kFtTextAlign, 0, 0, 1},
    {u"Memo", kFtString, 0, 0, 0, 0, 0, 1},
};

// Field indexes of the three tables, by the order above.
struct Columns {
  // Each holds the index of its table's first field; -1 means the table or field is missing, and
  // its row values are then skipped.
  int arc = -1, pol = -1, pnt = -1;
};

Columns FindColumns(KvtLayer& layer) {
  Columns c;
  if (KvtDb* t = layer.GetDb(KIND_ARC)) c.arc = t->FindField(u"Type");
  if (KvtDb* t = layer.GetDb(KIND_POL)) c.pol = t->FindField(u"Brush");
  if (KvtDb* t = layer.GetDb(KIND_PNT)) c.pnt = t->FindField(u"Type");
  return c;
}

// The render key a pattern's point carries.
int PatternKey(int renderId) { return renderId == INT32_MIN ? 100 : renderId + 200; }

void SetMemo(KvtDb* table, int field, int record, const QShapeElm& e) {
  if (table && field >= 0) table->SetText(field, record, e.Memo.Text.c_str());
}

// A point at the position; its ID or 0.
int NewPoint(KvtLayer& layer, const _FPOINT& pos) { return layer.NewPnt(1, &pos, 0); }

// The circle's outline from its rim point, in the layer's frame: in degrees
// it is made in UTM metres and taken back point by point. Its shape record's
// points come in `fit` (centre and rim point; in degrees also the points a
// radius east and north of the centre).
bool CircleOutline(const CoordInfo& frame, const QShapeV& v, std::vector<_FPOINT>& ring, std::vector<_FPOINT>& fit,
                   int& fitType) {
  const bool degrees = frame.IsType(2) != 0;
  _FPOINT c = v.Points[0], rim = v.Points[1];
  // The radius is measured in metres because a degree of longitude and one of latitude differ in
  // length, and a circle drawn in degrees would be distorted on the ground.
  if (degrees && (!frame.DegToUtm(v.Points[0], c, -1) || !frame.DegToUtm(v.Points[1], rim, -1))) return false;
  const double r = std::hypot(rim.x - c.x, rim.y - c.y);
  // Written as !(r > 0) so that a NaN radius is refused along with 0.
  if (!(r > 0) || !CirclePolylineFrom(c, r, rim, 0, kCircleSegments, ring)) return false;
  CloseShapeLayerRing(ring);
  fit = {c, rim};
  fitType = 10;
  if (degrees) {
    fit = {c, _FPOINT(c.x + r, c.y, c.z), _FPOINT(c.x, c.y + r, c.z), rim};
    fitType = 20;
    // Outline and shape record go back to degrees together. One point that does not convert gives
    // up the whole circle.
    for (std::vector<_FPOINT>* list : {&ring, &fit})
      for (_FPOINT& p : *list) {
        _FPOINT g;
        if (!frame.UtmToDeg(p, g, -1)) return false;
        p = g;
      }
  }
  return true;
}

void FillArcRow(KvtLayer& layer, int field, int arc, const QShapeV& v, RenderParams* params) {
  KvtDb* t = layer.GetDb(KIND_ARC);
  if (!t || field < 0) return;
  t->SetInt(field, arc, v.Type);
  // Line types become pen keys through the render parameters, which may be null here when ToLayer
  // was called without a holder.
  t->SetInt(field + 1, arc, GetPenKeyForLineType(params, v.LineType));
  t->SetDouble(field + 2, arc, v.Width);
  t->SetInt(field + 3, arc, static_cast<int>(v.Color));
  SetMemo(t, field + 4, arc, v);
}

// The polygon of a filled closed arc with its row; 1 when it was made.
int FillPolygon(KvtLayer& layer, int field, int arc, const QShapeV& v, RenderParams* params) {
  // A positive ID alone is not enough below: the table must also have grown for the polygon to
  // count as made.
  const int before = layer.GetTableCount(KIND_POL);
  // Flag 1 marks this arc for the polygon call and is taken off right after. FillLayer has cleared
  // it from the arcs already in the layer, so they are not marked along with it.
  layer.ChangeFlags(KIND_ARC, arc, 0, 1);
  const int pol = AddShapeLayerLoopPolygon(layer, arc);
  layer.ChangeFlags(KIND_ARC, arc, 1, 0);
  if (pol <= 0 || layer.GetTableCount(KIND_POL) <= before) return 0;
  KvtDb* t = layer.GetDb(KIND_POL);
  if (t && field >= 0) {
    // An opacity that is no number counts as opaque.
    const double alpha = std::isfinite(v.Alpha) ? std::clamp(static_cast<double>(v.Alpha), 0.0, 1.0) : 1.0;
    // Scales the opacity to 0 to 255, rounding halves up: 0.5 gives 127.5 and so 128.
    const double a = std::lround(alpha * 255.0);
    t->SetInt(field, pol, GetBrushKeyForFill(params, v.FillType, static_cast<uint8_t>(a)));
    t->SetInt(field + 1, pol, static_cast<int>(v.FillColor));
    SetMemo(t, field + 2, pol, v);
  }
  return 1;
}

}  // namespace

std::unique_ptr<KvtLayer> KvtQShape::ToLayer(std::unique_ptr<RenderParams>* params) const {
  _COORDINFO frame;
  if (!MakeCoordInfo(frame)) return nullptr;
  auto layer = std::make_unique<KvtLayer>();
  static_cast<CoordInfo*>(layer.get())->SetData(frame);
  layer->SetTitle(GetTitle());
  // True when the caller passed an empty holder. The parameters made for it belong to the caller
  // on success, and the holder is emptied again on failure. Parameters the caller brought along
  // are left in place.
  const bool madeHere = params && !*params;
  if (madeHere) *params = MakePatternRenderParams(nullptr);
  RenderParams* rp = params ? params->get() : nullptr;
  std::u16string renderName = kPlainRenderName;
  if (rp) {
    layer->SetTitle(rp->GetTitle());
    renderName = rp->GetTitle();
  }
  // The fields must exist before FillLayer, which looks them up by name. The first table that
  // fails stops the chain, and the result is null.
  const bool fields = AddShapeLayerFields(layer->GetDb(KIND_ARC), kArcFields, 5) >= 0 &&
                      AddShapeLayerFields(layer->GetDb(KIND_POL), kPolFields, 3) >= 0 &&
                      AddShapeLayerFields(layer->GetDb(KIND_PNT), kPntFields, 7) >= 0;
  for (int kind : {KIND_ARC, KIND_POL, KIND_PNT}) SetShapeLayerDisp(*layer, kind, renderName.c_str());
  // A set from which nothing could be converted counts as a failure too, so no empty layer is
  // returned.
  if (!fields || FillLayer(layer.get(), rp) == 0) {
    if (madeHere) params->reset();
    return nullptr;
  }
  return layer;
}

int KvtQShape::FillLayer(KvtLayer* layer, RenderParams* params) const {
  if (!layer) return 0;
  // The arcs carrying flag 1 are remembered and cleared, since FillPolygon uses that flag for
  // itself. They get it back after the loop, so a selection in an existing layer survives.
  HxArray<int> selected;
  layer->CollectByFlags(KIND_ARC, 1, selected);
  layer->ChangeKindFlags(KIND_ARC, 1, 0);
  const Columns col = FindColumns(*layer);
  KvtDb* pnts = layer->GetDb(KIND_PNT);
  int count = 0;
  for (int i = 1; i <= GetElmCount(); ++i) {
    const QShapeElm* e = GetElm(i);
    if (!e || e->Type <= 0) continue;
    const int type = e->Type;
    if (type > 10) {
      // Markers, patterns and texts become points.
      int pnt = 0;
      // Type and class are tested together in each branch. An element where they disagree falls
      // through to `continue` and makes no point.
      if (type <= 20 && e->IsS()) {
        const auto& s = *static_cast<const QShapeS*>(e);
        if ((pnt = NewPoint(*layer, s.Pos)) > 0 && pnts && col.pnt >= 0) {
          // Open markers are told apart by a shift of 10: type 12 is stored as 22 when open.
          pnts->SetInt(col.pnt, pnt, s.Open ? type + 10 : type);
          pnts->SetDouble(col.pnt + 1, pnt, s.Size);
          // Offset 4 is the TextColor field; markers and texts share it for their colour.
          pnts->SetInt(col.pnt + 4, pnt, static_cast<int>(s.Color));
        }
      } else if (type >= 81 && type <= 90 && e->IsPat()) {
        const auto& p = *static_cast<const QShapePat*>(e);
        if ((pnt = NewPoint(*layer, p.Pos)) > 0 && pnts && col.pnt >= 0) {
          pnts->SetInt(col.pnt, pnt, PatternKey(p.RenderID));
          pnts->SetDouble(col.pnt + 1, pnt, p.Size);
        }
      } else if (type >= 91 && type <= 99 && e->IsT()) {
        const auto& t = *static_cast<const QShapeT*>(e);
        if ((pnt = NewPoint(*layer, t.Pos)) > 0 && pnts && col.pnt >= 0) {
          pnts->SetInt(col.pnt, pnt, type);
          pnts->SetText(col.pnt + 2, pnt, t.Text.c_str());
          KvtTextSizeRecord size{};
          // The record states its own size; its other members stay zero apart from the height.
          size.Size = static_cast<int32_t>(sizeof size);
          size.H = t.Height;
          pnts->SetRawValue(col.pnt + 3, pnt, &size);
          pnts->SetInt(col.pnt + 4, pnt, static_cast<int>(t.Color));
          pnts->SetInt(col.pnt + 5, pnt, t.Align);
        }
      } else {
        continue;
      }
      if (pnt <= 0) continue;
      ++count;
      SetMemo(pnts, col.pnt + 6, pnt, *e);
      continue;
    }
    if (!e->IsV()) continue;
    const auto& v = *static_cast<const QShapeV*>(e);
    int arc = 0;
    bool filled = false;
    if (type == 2) {
      const _FPOINT a = v.Points[0], b = v.Points[1];
      HxArray<_FPOINT> ring;
      // Five points close the ring. The two stored corners keep their heights, while the corners
      // between them get 0.
      for (const _FPOINT& p : {a, _FPOINT(a.x, b.y, 0), b, _FPOINT(b.x, a.y, 0), a}) ring.Add(p);
      arc = layer->AddArcFromArray(ring, 0);
      ++count;
      filled = v.FillType != kPatternHollow;
    } else if (type == 3) {
      std::vector<_FPOINT> ring, fit;
      int fitType = 0;
      // A closed ring with an area needs at least four points: three corners and the first one
      // again.
      if (CircleOutline(*layer, v, ring, fit, fitType) && ring.size() > 3) {
        arc = layer->AddArc(ring.data(), static_cast<int>(ring.size()), 0);
        if (arc > 0) {
          ++count;
          // Keeps the circle's defining points beside its polyline, tied to the arc by ID and by
          // the arc's TM.
          auto record = std::make_unique<SplineFit>();
          record->points = fit;
          record->arc = arc;
          record->type = fitType;
          record->TM = layer->GetArc(arc, 0)->TM;
          record->reversed = true;
          // The map takes over the record. In a layer without a map it is simply freed at the end
          // of the block.
          if (SplineFitMap* fits = layer->GetSplineFits()) fits->Set(std::move(record));
          filled = v.FillType != kPatternHollow;
        }
      }
    } else if (type == 4) {
      std::vector<_FPOINT> ring = v.Points;
      // The first point is appended only when the ends differ, so an outline stored closed gets no
      // doubled point.
      if (FPointNotEqual(ring.front(), ring.back())) ring.push_back(ring.front());
      arc = layer->AddArc(ring.data(), static_cast<int>(ring.size()), 0);
      ++count;
      filled = v.FillType != kPatternHollow;
    } else {
      arc = layer->AddArc(v.Points.data(), static_cast<int>(v.Points.size()), 0);
      ++count;
    }
    if (arc <= 0) continue;
    FillArcRow(*layer, col.arc, arc, v, params);
    // Comes after the arc exists, because the polygon is built from the arc's ID.
    if (filled) FillPolygon(*layer, col.pol, arc, v, params);
  }
  layer->SetFlagsByList(KIND_ARC, 1, selected, 1);
  // The memo's name=value pairs become fields of their own.
  const int memoField[3] = {col.arc >= 0 ? col.arc + 4 : -1, col.pol >= 0 ? col.pol + 2 : -1,
                            col.pnt >= 0 ? col.pnt + 6 : -1};
  const int kinds[3] = {KIND_ARC, KIND_POL, KIND_PNT};
  // Runs once the last row is written, so that the memos of all new records are there to be
  // expanded.
  for (int k = 0; k < 3; ++k)
    if (KvtDb* t = layer->GetDb(kinds[k]); t && memoField[k] >= 0) t->ExpandKeyValueField(memoField[k], 0);
  return count;
}

std::unique_ptr<RenderParams> KvtQShape::MakePatternRenderParams(RenderParams* params) const {
  std::unique_ptr<RenderParams> result = LoadQShapeRenderParams();
  // Without parameters from the caller, the patterns come from FindRenderParams. If that gives
  // none either, the loaded set is returned without copies.
  RenderParams* source = params ? params : FindRenderParams();
  if (!result || !source) return result;
  std::set<int> met;
  for (int i = 1; i <= GetElmCount(); ++i) {
    const QShapeElm* e = GetElm(i);
    if (!e || e->Type < 81 || e->Type > 90 || !e->IsPat()) continue;
    const int id = static_cast<const QShapePat*>(e)->RenderID;
    // Elements sharing a RenderID need one copy, so an ID met before is passed over.
    if (!met.insert(id).second) continue;
    const _PNTPAT* pattern = RenderParams::FindPntPat(source, id, 1);
    if (!pattern) continue;
    _PNTPAT copy = *pattern;
    // The copy's range shrinks to the single key that FillLayer writes into the point's row: ID 7
    // gives 207 at both ends. The source pattern keeps its own range.
    copy.Range0 = copy.Range1 = PatternKey(id);
    result->AddPntPats(&copy, 1, 0);
  }
  // One rebuild after the last addition covers all the copies.
  result->RebuildPntPatIndex();
  return result;
}
