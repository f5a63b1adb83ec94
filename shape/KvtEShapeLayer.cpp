// An editing-shape document as a vector layer: lines, areas and curves as
// arcs of their outlines (closed figures also as polygons, curves with their
// exact forms as shape records beside the arcs), points and texts as points;
// styles and key pairs go into the attribute tables. And the texts alone as
// a point layer with their text attributes.
#include <cmath>
#include <cstring>
#include <vector>

#include "coord/CoordInfo.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "geom/ArcPolyline.h"
#include "layer/KvtLayer.h"
#include "layer/LayerRecords.h"
#include "layer/SplineFitMap.h"
#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeLine.h"
#include "shape/KvtEShape.h"
#include "shape/ShapeLayerForm.h"
#include "util/HxXmlValues.h"

namespace {

// Converts document elements into arcs, polygons and points of a new layer. ToLayer copies the
// coordinate frame, appends the attribute columns, keeps their first indexes in a LayerForm and
// passes each element to AddElement. That function builds an outline by type and stores it as an
// arc; the polygon and the fit record come after, since both work from the arc's ID. Columns are
// reached as first index plus offset, so the field tables and the Set calls must keep the same
// order. TextsToLayer is a separate pass that makes text points only.
constexpr int kOutlineSegments = 360;
constexpr int kEllipseArcSegments = 64;

// AddEShapeArc writes these by offset, 0 for Type to 3 for Color. A new row must go at the end or
// shift those offsets, and the count of 4 passed in ToLayer must follow.
const ShapeLayerField kArcFields[] = {
    {u"Type", kFtInteger, 10, 0},
    {u"Pen", kFtInteger, 10, 0, 0, 1},
    {u"Width", kFtReal, 10, 2, 0, 1},
    {u"Color", kFtColor, 0, 0, 0, 1},
};
const ShapeLayerField kPolFields[] = {
    {u"Brush", kFtInteger, 10, 0, 0, 1},
    {u"Color", kFtColor, 0, 0, 0, 1},
};
// NewSymbolPoint fills offsets 0 to 3 and AddEShapeTextPoint offsets 4 to 7; a plain point leaves
// the last four unset.
const ShapeLayerField kPntFields[] = {
    {u"Sym", kFtInteger, 10, 0, 0, 1},      {u"Size", kFtReal, 0, 0, 0, 1},
    {u"Angle", kFtRotation, 0, 0, 0, 1},    {u"Color", kFtColor, 0, 0, 0, 1},
    {u"Text", kFtString, 0, 0, 1, 0, 1},    {u"TextSize", kFtTextSize, 0, 0, 0, 0, 1},
    {u"TextColor", kFtColor, 0, 0, 0, 0, 1}, {u"TextAngle", kFtRotation, 0, 0, 0, 0, 1},
};
const ShapeLayerField kTextFields[] = {
    {u"Text", kFtString, 10, 0, 0, 0, 1},
    {u"Attrib", kFtTextAttrib, 0, 0, 0, 0, 1},
};

// Drops the top byte, so 0xFF123456 becomes 0x123456 and the result is never negative.
int Rgb(uint32_t colour) { return static_cast<int>(colour & 0xFFFFFF); }

// Every key pair with a value into the field of its name (a String field
// appended when the table has none); the number of pairs.
int SetEShapePairs(KvtDb* table, int record, const KvtEShapeElm& element) {
  if (!table) return 0;
  const EShapePairs& pairs = element.GetPairs();
  for (const _EShapePair& pair : pairs) {
    if (pair.Value.empty() || pair.Name.empty()) continue;
    int field = table->FindField(pair.Name.c_str());
    if (field < 0) {
      // New fields go to the end of the table, so the first indexes held in LayerForm stay valid.
      // Later elements with the same pair name find the field by its name.
      if (!table->AddField(kFtString, 0, 16)) continue;
      field = table->GetFieldCount() - 1;
      table->SetFieldName(field, pair.Name.c_str());
    }
    table->SetText(field, record, pair.Value.c_str());
  }
  return static_cast<int>(pairs.size());
}

// The layer of the document and the tables' first field indexes.
struct LayerForm {
  KvtLayer& layer;
  // An index below 0 means there are no columns to write; arcs, polygons and points are then still
  // made, without attributes.
  int arc, pol, pnt;
};

// Returns the arc's ID, or 0 when there are fewer than two points or the layer takes no arc.
// Callers use the 0 to leave out polygon and fit.
int AddEShapeArc(LayerForm& f, const std::vector<_FPOINT>& points, const KvtEShapeElm& e, const EShapeLinePack& line) {
  if (points.size() < 2) return 0;
  const int arc = f.layer.AddArc(points.data(), static_cast<int>(points.size()), 0);
  if (arc <= 0) return 0;
  if (KvtDb* t = f.layer.GetDb(KIND_ARC); t && f.arc >= 0) {
    t->SetInt(f.arc, arc, e.Type);
    t->SetInt(f.arc + 1, arc, line.type);
    t->SetDouble(f.arc + 2, arc, line.width);
    t->SetInt(f.arc + 3, arc, Rgb(line.col));
    SetEShapePairs(t, arc, e);
  }
  return arc;
}

// The polygon of a closed arc unless the fill is hollow (type 8).
int AddEShapePolygon(LayerForm& f, int arc, const KvtEShapeElm& e, const EShapeFillPack& fill) {
  const _ARC* record = f.layer.GetArc(arc, 0);
  // N1 and N2 are the arc's end nodes; an arc that does not end where it began yields no polygon,
  // so callers may pass open curves.
  if (!record || record->N1 != record->N2 || fill.type == 8) return 0;
  // The count is compared afterwards, so styles are written just when the table has really grown
  // by a polygon.
  const int before = f.layer.GetTableCount(KIND_POL);
  f.layer.ChangeFlags(KIND_ARC, arc, 0, 1);
  const int pol = AddShapeLayerLoopPolygon(f.layer, arc);
  // Undoes the flag change made before the call. It stands ahead of the check so that it also runs
  // when no polygon was made.
  f.layer.ChangeFlags(KIND_ARC, arc, 1, 0);
  if (pol <= 0 || f.layer.GetTableCount(KIND_POL) <= before) return 0;
  if (KvtDb* t = f.layer.GetDb(KIND_POL); t && f.pol >= 0) {
    t->SetInt(f.pol, pol, fill.type);
    t->SetInt(f.pol + 1, pol, Rgb(fill.col));
    SetEShapePairs(t, pol, e);
  }
  return pol;
}

// A point at the position with its symbol columns; the point table when
// its fields are there (else null) and the point's ID in `pnt`.
KvtDb* NewSymbolPoint(LayerForm& f, const _FPOINT& pos, int symbol, double size, double angle, int colour, int& pnt) {
  pnt = f.layer.NewPnt(1, &pos, 0);
  KvtDb* t = f.layer.GetDb(KIND_PNT);
  // pnt is already set here, so the caller can still return the point's ID when there is no table
  // to fill.
  if (pnt <= 0 || !t || f.pnt < 0) return nullptr;
  t->SetInt(f.pnt, pnt, symbol);
  t->SetDouble(f.pnt + 1, pnt, size);
  t->SetDouble(f.pnt + 2, pnt, angle);
  t->SetInt(f.pnt + 3, pnt, colour);
  return t;
}

int AddEShapePoint(LayerForm& f, const KvtEShapePoint& e) {
  int pnt = 0;
  if (KvtDb* t = NewSymbolPoint(f, e.pos, e.m_Pack.symbol, e.m_Pack.size, e.m_Pack.angle, Rgb(e.m_Pack.col), pnt))
    SetEShapePairs(t, pnt, e);
  return pnt;
}

int AddEShapeTextPoint(LayerForm& f, const KvtEShapeText& e) {
  int pnt = 0;
  if (KvtDb* t = NewSymbolPoint(f, e.pos, -1, 0, 0, 0, pnt)) {
    t->SetText(f.pnt + 4, pnt, e.string.c_str());
    // Starts zeroed, so what is not set here stays 0. Just size[0] travels in this form;
    // TextsToLayer carries all three sizes.
    KvtTextSizeRecord size{};
    size.Size = static_cast<int32_t>(sizeof size);
    size.H = e.m_Pack.size[0];
    t->SetRawValue(f.pnt + 5, pnt, &size);
    t->SetInt(f.pnt + 6, pnt, Rgb(e.m_Pack.col));
    t->SetDouble(f.pnt + 7, pnt, e.angle[0]);
    SetEShapePairs(t, pnt, e);
  }
  return pnt;
}

// Stores the points that define a curve beside its arc, because the arc itself holds just a
// polyline of it. The code tells the form apart: 1 or 2 for a spline, 10 and 11 for circles, 13
// for an arc, 20 and 21 for an ellipse and its arc.
void AttachEShapeFit(KvtLayer& layer, int arc, int code, std::vector<_FPOINT> points, bool last) {
  const _ARC* record = layer.GetArc(arc, 0);
  SplineFitMap* fits = layer.GetSplineFits();
  if (!record || !fits) return;
  auto fit = std::make_unique<SplineFit>();
  fit->points = std::move(points);
  fit->arc = arc;
  fit->type = code;
  // TM is taken from the arc as it stands now; callers attach the fit last, after AddEShapePolygon
  // has worked on the arc.
  fit->TM = record->TM;
  fit->reversed = last;
  fits->Set(std::move(fit));
}

// The arc, polygon and shape record of one element.
void AddElement(LayerForm& f, const CoordInfo& frame, KvtEShapeElm& e) {
  std::vector<_FPOINT> outline;
  int direction = 0;
  switch (e.Type) {
    case kEShapePolyline:
    case kEShapeArrowLine: {
      auto& line = static_cast<KvtEShapeElmLine&>(e);
      AddEShapeArc(f, line.m_Points, e, line.m_Line);
      return;
    }
    case kEShapePolygon: {
      auto& area = static_cast<KvtEShapeElmArea&>(e);
      outline = area.m_Points;
      // Corners A B C become A B C A, since a polygon needs an arc whose ends meet. A ring that is
      // already closed gets no second end point. The outline is a copy, so the element keeps its
      // own points.
      if (outline.size() >= 2 && !frame.IsSamePoint(outline.front(), outline.back())) outline.push_back(outline.front());
      if (const int arc = AddEShapeArc(f, outline, e, area.m_Line)) AddEShapePolygon(f, arc, e, area.m_Fill);
      return;
    }
    case kEShapeSpline: {
      auto& spline = static_cast<KvtEShapeSpline&>(e);
      if (!spline.Interpolate(outline)) return;
      if (const int arc = AddEShapeArc(f, outline, e, spline.m_Line)) {
        AddEShapePolygon(f, arc, e, spline.m_Fill);
        // Either of the two low option bits selects 2: options 3 give 2, options 4 give 1.
        AttachEShapeFit(f.layer, arc, (spline.m_nOptions & 3) ? 2 : 1, spline.m_Points, false);
      }
      return;
    }
    case kEShapeCirCR: {
      auto& c = static_cast<KvtEShapeCirCR&>(e);
      const double r = std::hypot(c.m_OnCircle.x - c.m_Centre.x, c.m_OnCircle.y - c.m_Centre.y);
      // The outline starts due east of the centre, not at m_OnCircle: centre (0, 0) with rim point
      // (3, 4) gives radius 5 and start (5, 0). The fit keeps the real rim point.
      const _FPOINT start(c.m_Centre.x + r, c.m_Centre.y, c.m_Centre.z);
      // Written as !(r > 0) so that a NaN radius is turned away along with 0.
      if (!(r > 0) || !CirclePolylineFrom(c.m_Centre, r, start, 1, kOutlineSegments, outline)) return;
      CloseShapeLayerRing(outline);
      if (const int arc = AddEShapeArc(f, outline, e, c.m_Line)) {
        AddEShapePolygon(f, arc, e, c.m_Fill);
        AttachEShapeFit(f.layer, arc, 10, {c.m_Centre, c.m_OnCircle}, true);
      }
      return;
    }
    case kEShapeCirP3: {
      auto& c = static_cast<KvtEShapeCirP3&>(e);
      if (!CirclePolylineThrough3P(c.m_P[0], c.m_P[1], c.m_P[2], kOutlineSegments, outline, direction)) return;
      CloseShapeLayerRing(outline);
      if (const int arc = AddEShapeArc(f, outline, e, c.m_Line)) {
        AddEShapePolygon(f, arc, e, c.m_Fill);
        AttachEShapeFit(f.layer, arc, 11, {c.m_P[0], c.m_P[1], c.m_P[2]}, true);
      }
      return;
    }
    case kEShapeArcP3: {
      auto& a = static_cast<KvtEShapeArcP3&>(e);
      if (ArcPolyline3P(a.m_P[0], a.m_P[1], a.m_P[2], kOutlineSegments, outline, direction) == 3) return;
      if (const int arc = AddEShapeArc(f, outline, e, a.m_Line))
        AttachEShapeFit(f.layer, arc, 13, {a.m_P[0], a.m_P[1], a.m_P[2]}, true);
      return;
    }
    case kEShapeFan: {
      auto& fan = static_cast<KvtEShapeFan&>(e);
      _FPOINT centre;
      double r = 0;
      if (ArcPolyline3P(fan.m_P[0], fan.m_P[1], fan.m_P[2], kOutlineSegments, outline, direction) == 3 ||
          !CircleCentre3P(fan.m_P[0], fan.m_P[1], fan.m_P[2], centre, r))
        return;
      // With the centre at both ends, the outline runs out along one radius, over the arc and back
      // along the other, which closes it for the polygon.
      outline.insert(outline.begin(), centre);
      outline.push_back(centre);
      if (const int arc = AddEShapeArc(f, outline, e, fan.m_Line)) AddEShapePolygon(f, arc, e, fan.m_Fill);
      return;
    }
    case kEShapeEllipse: {
      auto& el = static_cast<KvtEShapeEllipse&>(e);
      _FRECT box;
      // The box is not used; the call just turns away an ellipse that has no bounds.
      if (!el.GetBounds(&box) ||
          !EllipsePolylineByAxes(el.m_P[0], el.m_P[1], el.m_P[2], el.m_P[3], 1, kOutlineSegments, outline))
        return;
      CloseShapeLayerRing(outline);
      if (const int arc = AddEShapeArc(f, outline, e, el.m_Line)) {
        AddEShapePolygon(f, arc, e, el.m_Fill);
        AttachEShapeFit(f.layer, arc, 20, {el.m_P[0], el.m_P[1], el.m_P[2], el.m_P[3]}, true);
      }
      return;
    }
    case kEShapeEllipseArc: {
      auto& el = static_cast<KvtEShapeEllipseArc&>(e);
      _FRECT box;
      if (!el.GetBounds(&box) || !EllipseArcPolyline(el.m_P[0], el.m_P[1], el.m_P[2], el.m_P[3], el.m_P[4], el.m_P[5],
                                                     kEllipseArcSegments, outline, direction))
        return;
      // An open curve, so no polygon is tried. The fit takes all six defining points.
      if (const int arc = AddEShapeArc(f, outline, e, el.m_Line))
        AttachEShapeFit(f.layer, arc, 21, std::vector<_FPOINT>(el.m_P, el.m_P + 6), false);
      return;
    }
    case kEShapePoint:
      AddEShapePoint(f, static_cast<KvtEShapePoint&>(e));
      return;
    case kEShapeText:
      AddEShapeTextPoint(f, static_cast<KvtEShapeText&>(e));
      return;
    // Members of a group hold slots of their own, so the loop in ToLayer reaches them without help
    // from the group.
    default:
      return;  // groups
  }
}

}  // namespace

std::unique_ptr<KvtLayer> KvtEShape::ToLayer() const {
  auto layer = std::make_unique<KvtLayer>();
  // The layer takes over the document's frame, so positions are copied as they are, without
  // conversion.
  static_cast<CoordInfo*>(layer.get())->SetData(GetCoordInfo());
  layer->SetTitle(GetTitle());
  LayerForm f{*layer, AddShapeLayerFields(layer->GetDb(KIND_ARC), kArcFields, 4),
              AddShapeLayerFields(layer->GetDb(KIND_POL), kPolFields, 2),
              AddShapeLayerFields(layer->GetDb(KIND_PNT), kPntFields, 8)};
  for (int kind : {KIND_ARC, KIND_POL, KIND_PNT}) SetShapeLayerDisp(*layer, kind, GetTitle().c_str());
  const CoordInfo& frame = *this;
  // No visibility test is made here: hidden elements and those on hidden layers go into the layer
  // too.
  for (int slot = 1; slot <= GetElmCount(); ++slot)
    if (KvtEShapeElm* e = GetElm(slot)) AddElement(f, frame, *e);
  layer->RefreshTables(0xFFFF);
  return layer;
}

std::unique_ptr<KvtLayer> KvtEShape::TextsToLayer() const {
  auto layer = std::make_unique<KvtLayer>();
  static_cast<CoordInfo*>(layer.get())->SetData(GetCoordInfo());
  layer->SetTitle(GetTitle() + u"[text]");
  KvtDb* table = layer->GetDb(KIND_PNT);
  const int first = AddShapeLayerFields(table, kTextFields, 2);
  // One record serves all texts. The sizes and the font are set once; whatever differs between
  // texts is written anew in the loop, so nothing carries over from one to the next.
  KvtTextAttribRecord attrib;
  std::memset(static_cast<void*>(&attrib), 0, sizeof attrib);  // every byte the record does not name stays 0
  attrib.Size = static_cast<int32_t>(sizeof attrib);
  attrib.Font.Size = static_cast<int32_t>(sizeof attrib.Font);
  attrib.TextSize.Size = static_cast<int32_t>(sizeof attrib.TextSize);
  attrib.Font.Font = HxXmlDefaultGuiFont();
  for (int slot = 1; slot <= GetElmCount(); ++slot) {
    const KvtEShapeElm* e = GetElm(slot);
    if (!e || !e->IsText()) continue;
    const auto& text = static_cast<const KvtEShapeText&>(*e);
    const int pnt = layer->NewPnt(1, &text.pos, 0);
    // A point that cannot be made ends the whole conversion with null, whereas ToLayer goes on
    // with the next element.
    if (pnt <= 0) return nullptr;
    // Without the table or its columns the points are still made, just without text attributes.
    if (!table || first < 0) continue;
    table->SetText(first, pnt, text.string.c_str());
    attrib.TextSize.H = text.m_Pack.size[0];
    attrib.TextSize.W = text.m_Pack.size[1];
    attrib.TextSize.P = text.m_Pack.size[2];
    attrib.Color = text.m_Pack.col;
    attrib.Mask = text.m_Pack.mask;
    // The shadow colour goes into the font's colour field; the colour of the letters is in
    // attrib.Color.
    attrib.Font.Color = text.m_Pack.shadow;
    attrib.Rotation = text.angle[0];
    attrib.TextAlign = text.align;
    table->SetRawValue(first + 1, pnt, &attrib);
    SetEShapePairs(table, pnt, *e);
  }
  return layer;
}
