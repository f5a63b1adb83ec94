/*
 * Hands out the elements of shape documents as features, one at a time, through a cursor that
 * numbers them from 1. ShapeCursor does the walk; a source supplies the test that gives an
 * element's box and the routine that fills in geometry and style. The filled view borrows from the
 * document: points, texts and icons are addresses inside the element, and the style is a single
 * object that the cursor reuses. A view is therefore good only until the next step, and only while
 * the document stays unchanged.
 */
#include "project/ShapeFeatureSources.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "draw/FeaturePenKind.h"
#include "geom/Outcode.h"
#include "shape/EShapeElm.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"

FeatureCursor ShapeCursor(int count, const _FRECT& box, std::function<bool(int, _FRECT&)> boxOf, unsigned fields,
                          ShapeFill fill) {
  // A caller that asks for neither geometry nor style gets the box, id and kind alone, and the
  // element is not looked at further.
  if (!(fields & (kFeatureGeometry | kFeatureShapeStyle))) fill = nullptr;
  return FeatureCursor([count, box, boxOf = std::move(boxOf), fields, fill = std::move(fill),
                        style = FeatureShapeStyle{}, id = 0](FeatureView& f) mutable {
    _FRECT b;
    while (++id <= count) {
      // Elements without a box and those wholly to one side of the asked box are passed over, but
      // their ids are used up, so id stays the element's position.
      if (!boxOf(id, b) || RectOutcode(b, box)) continue;
      f = FeatureView{};
      f.box = b, f.id = f.row = id;
      f.kind = kSourceShape;
      if (fill) {
        // Made afresh in place: a style is large (its pens and brush), and
        // assigning a new one from a temporary costs several times more.
        std::destroy_at(&style);
        std::construct_at(&style);
        // The fillers set only what their element has, and AddPen appends at penCount, so they
        // need a style with nothing left from the element before.
        fill(id, fields, f, style);
        if (fields & kFeatureShapeStyle) f.shape = &style;
      }
      return true;
    }
    return false;
  });
}

namespace {

// Pen style words: geometric, square end caps, round joins, and the dash kind.
constexpr uint32_t kShapePenBase = kPenGeometric | kPenCapSquare | kPenJoinRound;

// 0x80FF0000 splits into the colour 0xFF0000 and the opacity 0x80, 128 of 255.
uint32_t Rgb(uint32_t word) { return word & 0xFFFFFF; }
uint8_t Opacity(uint32_t word) { return static_cast<uint8_t>(word >> 24); }

// Stores the address, not the points, so pass only memory that the element owns.
void SetPoints(FeatureView& f, unsigned fields, const _FPOINT* points, size_t count) {
  if (!(fields & kFeatureGeometry)) return;
  f.points = points;
  f.pointCount = static_cast<int>(count);
}
void SetPoints(FeatureView& f, unsigned fields, const std::vector<_FPOINT>& points) {
  SetPoints(f, fields, points.data(), points.size());
}

// A drawing layer's pen: its colour word (opacity in the top byte), width and style word.
void AddPen(FeatureShapeStyle& s, double width, uint32_t colour, uint32_t styleWord) {
  // penCount is the index of the next free slot, shared by pens and widths, and is raised once
  // both are set. No element here adds more than two.
  _ARCPEN& pen = s.pens[s.penCount];
  pen = _ARCPEN{};
  pen.Style = styleWord;
  pen.Color = Rgb(colour);
  pen.Alpha = Opacity(colour);
  s.widths[s.penCount++] = width;
}

void SetBrush(FeatureShapeStyle& s, uint32_t colour, uint8_t pattern) {
  s.filled = true;
  s.brush = _POLBRUSH{};
  s.brush.Mode = kBrushModeTransparent;
  s.brush.ColorTP = 0xFFFFFF;
  s.brush.Color = Rgb(colour);
  s.brush.Alpha = Opacity(colour);
  s.brush.Pattern = pattern;
}

void SetIcon(FeatureShapeStyle& s, const std::u16string& icon, double scale, int alpha) {
  s.shape = FeatureShape::kPoint;
  s.icon = &icon;
  s.iconScale = scale;
  s.iconAlpha = alpha;
}

// The dash kinds of a CJ line style.
uint32_t CjPenStyle(int lineStyle) {
  // Kinds 1 and 2 change places: 1 becomes 2 and 2 becomes 1, whereas 3 to 5 keep their number.
  // Anything else, 0 included, gets the plain style.
  switch (lineStyle) {
    case 1: return kShapePenBase | 2;
    case 2: return kShapePenBase | 1;
    case 3: return kShapePenBase | 3;
    case 4: return kShapePenBase | 4;
    case 5: return kShapePenBase | 5;
    default: return kShapePenBase;
  }
}

uint8_t CjFillPattern(int fillStyle) {
  // Hollow is expressed by the pattern alone; SetBrush still marks the shape as filled.
  switch (fillStyle) {
    case 0: return 8;  // hollow
    case 2: return 2;  // backward diagonal
    case 3: return 5;  // forward diagonal
    case 4: return 3;  // cross
    case 5: return 4;  // diagonal cross
    case 6: return 6;  // horizontal
    case 7: return 7;  // vertical
    default: return 0;  // solid
  }
}

// A CJ polygon or circle: its ring, outlined when it has a width.
template <class Area>
void FillCjArea(const Area& a, unsigned fields, FeatureView& f, FeatureShapeStyle& s) {
  s.shape = FeatureShape::kArea;
  SetPoints(f, fields, a.m_pts);
  if (a.m_fWidth > 0) AddPen(s, a.m_fWidth, a.m_crLine, CjPenStyle(a.m_nLineStyle));
  SetBrush(s, a.m_crFill, CjFillPattern(a.m_nFillStyle));
}

}  // namespace

// m_nType alone picks the class for the unchecked casts, so it must match the element's real
// class. A type without a case leaves only the pen unit and the hairline flag set.
void FillShapeFeature(const CJShape::CJElm& e, unsigned fields, FeatureView& f, FeatureShapeStyle& s) {
  s.unit = FeaturePenUnit::kPixels96;
  s.hairline = true;
  switch (e.m_nType) {
    case 1: {
      const auto& pt = static_cast<const CJShape::CJPoint&>(e);
      SetPoints(f, fields, &pt.m_pt, 1);
      SetIcon(s, pt.m_strIcon, pt.m_fIconScale, -1);
      break;
    }
    case 2: {
      const auto& t = static_cast<const CJShape::CJText&>(e);
      SetPoints(f, fields, &t.m_pt, 1);
      s.shape = FeatureShape::kText;
      s.text = &t.m_strName;
      s.textScale = t.m_fTextScale;
      s.textColour = t.m_crText;
      s.textBack = t.m_crTextBack;
      s.bold = (t.m_nTextFlags & 1) != 0;
      break;
    }
    case 3: {
      const auto& l = static_cast<const CJShape::CJLine&>(e);
      s.shape = FeatureShape::kLine;
      SetPoints(f, fields, l.m_pts);
      AddPen(s, l.m_fWidth, l.m_crLine, CjPenStyle(l.m_nLineStyle));
      break;
    }
    case 4: FillCjArea(static_cast<const CJShape::CJPolygon&>(e), fields, f, s); break;
    case 5: FillCjArea(static_cast<const CJShape::CJCircle&>(e), fields, f, s); break;
    default: break;
  }
}

void FillShapeFeature(const DKShape::DKElm& e, unsigned fields, FeatureView& f, FeatureShapeStyle& s) {
  s.unit = FeaturePenUnit::kDevicePixels;
  s.hairline = true;
  switch (e.m_nType) {
    case 1: {
      const auto& pt = static_cast<const DKShape::DKPoint&>(e);
      SetPoints(f, fields, &pt.m_pt, 1);
      // The mask brings the opacity into 0 to 255; -1 becomes 255.
      SetIcon(s, pt.m_strIcon, pt.m_fIconScale, pt.m_nIconAlpha & 0xFF);
      // The label beside the icon.
      s.text = &pt.m_strName;
      s.textScale = pt.m_fLabelScale;
      s.textColour = pt.m_crLabel;
      break;
    }
    case 3: {
      const auto& l = static_cast<const DKShape::DKLine&>(e);
      s.shape = FeatureShape::kLine;
      SetPoints(f, fields, l.m_pts);
      AddPen(s, l.m_fWidth, l.m_crLine, kShapePenBase);
      break;
    }
    case 13: {
      const auto& m = static_cast<const DKShape::DKMLine&>(e);
      s.shape = FeatureShape::kLine;
      // The parts go into the style, not into the view's points, so they are reached only when the
      // style is asked for.
      s.parts = m.m_parts.data();
      s.partCount = static_cast<int>(m.m_parts.size());
      // The border beneath the line, when it shows.
      if (m.m_fWidthB > 0 && Opacity(m.m_crLineB) != 0) AddPen(s, m.m_fWidthB, m.m_crLineB, kShapePenBase);
      AddPen(s, m.m_fWidth, m.m_crLine, kShapePenBase);
      break;
    }
    case 4: {
      const auto& pol = static_cast<const DKShape::DKPolygon&>(e);
      s.shape = FeatureShape::kArea;
      SetPoints(f, fields, pol.m_pts);
      if (pol.m_fWidth > 0) AddPen(s, pol.m_fWidth, pol.m_crLine, kShapePenBase);
      SetBrush(s, pol.m_crFill, 0);
      break;
    }
    default: break;
  }
}

// Every count of a shape document: its elements by position, any when there is one.
static int ShapeCount(int stored, FeatureCount what) {
  // The stored number includes hidden elements, so a cursor may yield fewer.
  if (what == FeatureCount::kStored) return stored;
  return what == FeatureCount::kAny ? stored > 0 : 0;
}

namespace {

// A quick shape's line or area: its points, its pen (widths in millimetres,
// kept on the map unless fixed) and its brush.
void FillQShapeV(const QShapeV& v, unsigned fields, FeatureView& f, FeatureShapeStyle& s) {
  // The points are set before the type is checked: an unknown type gives a view with points but
  // without class, pen or brush.
  SetPoints(f, fields, v.Points);
  const bool line = v.Type == 1 || v.Type == 5;
  switch (v.Type) {
    case 1:
    case 5: s.shape = FeatureShape::kLine; break;
    case 2: s.shape = FeatureShape::kRect; break;
    case 3: s.shape = FeatureShape::kCircle; break;
    case 4: s.shape = FeatureShape::kArea; break;
    default: return;
  }
  // A line gets a pen even at width 0; a closed shape is outlined only at a width above 0.
  if (line || v.Width > 0) {
    _ARCPEN& pen = s.pens[0];
    // Line types 1 to 5 are used as the dash kind directly, without the exchange CjPenStyle makes;
    // others give the plain style.
    pen.Style = kShapePenBase | (v.LineType >= 1 && v.LineType <= 5 ? static_cast<uint32_t>(v.LineType) : 0u);
    pen.Color = v.Color;
    s.widths[0] = v.Width;
    s.penCount = 1;
  }
  if (v.Type == 5 && v.Arrow > 0) s.arrow = v.Arrow, s.arrowBoth = (v.ArrowFlag & 1) != 0;
  if (!line && v.FillType >= 0) {
    s.filled = true;
    s.brush.Pattern = static_cast<uint8_t>(v.FillType);
    // Type 0 is a solid fill, painted with mode none; patterns from 1 up use the transparent mode.
    // A negative type means no fill.
    s.brush.Mode = v.FillType >= 1 ? kBrushModeTransparent : kBrushModeNone;
    s.brush.Color = v.FillColor;
    s.brush.ColorTP = 0xFFFFFF;
    // 0.5 gives 127.5 and is cut to 127; 1.2 gives 306 and is held at 255. The clamp comes before
    // the cast because converting a double outside the byte's range is undefined.
    s.brush.Alpha = static_cast<uint8_t>(std::clamp(std::trunc(v.Alpha * 255.0), 0.0, 255.0));
  }
}

// A quick text: its words, colours, height, placement and effects.
void FillQShapeT(const QShapeT& t, unsigned fields, FeatureView& f, FeatureShapeStyle& s) {
  SetPoints(f, fields, &t.Pos, 1);
  s.shape = FeatureShape::kText;
  s.text = &t.Text;
  s.textColour = t.Color;
  s.textBack = t.ColorBk;
  s.textHeight = t.Height;
  s.textAlign = t.Align;
  s.textEffects = t.BkMode;
}

// A quick marker: its figure (types 11 to 15; none other is drawn), its
// outline 0.3 mm wide in its colour, filled in it unless open.
void FillQShapeS(const QShapeS& m, unsigned fields, FeatureView& f, FeatureShapeStyle& s) {
  // The position is set even for other types, which then get no mark, pen or brush.
  SetPoints(f, fields, &m.Pos, 1);
  switch (m.Type) {
    case 11: s.mark = FeatureMark::kSquare; break;
    case 12: s.mark = FeatureMark::kCircle; break;
    case 13: s.mark = FeatureMark::kDiamond; break;
    case 14: s.mark = FeatureMark::kTriangleUp; break;
    case 15: s.mark = FeatureMark::kTriangleDown; break;
    default: return;
  }
  s.markSize = m.Size;
  _ARCPEN& pen = s.pens[0];
  pen.Style = kShapePenBase;
  pen.Color = Rgb(m.Color);
  s.widths[0] = 0.3;
  s.penCount = 1;
  if (!m.Open) {
    s.filled = true;
    s.brush.Mode = kBrushModeNone;
    s.brush.Color = Rgb(m.Color);
    s.brush.ColorTP = 0xFFFFFF;
    s.brush.Alpha = 255;
  }
}

}  // namespace

int QShapeFeatureSource::Count(int kind, FeatureCount what) const {
  return kind == kSourceShape && m_set ? ShapeCount(m_set->GetElmCount(), what) : 0;
}

FeatureCursor QShapeFeatureSource::Features(int kind, const _FRECT& box, unsigned fields) const {
  // The cursor's lambdas hold this source, so it and its set must outlive the cursor. The number
  // of elements is fixed when the cursor is made.
  if (kind != kSourceShape || !m_set) return {};
  return ShapeCursor(
      m_set->GetElmCount(), box,
      [this](int id, _FRECT& b) {
        const QShapeElm* e = Element(id);
        if (!e) return false;
        // One without a box reaches everywhere.
        if (!e->GetBounds(b)) b = FeatureBoxEverywhere();
        return true;
      },
      fields,
      [this](int id, unsigned asked, FeatureView& f, FeatureShapeStyle& s) {
        // No null check is needed: ShapeCursor fills an id only after the box test above has found
        // its element in the same step.
        const QShapeElm& e = *Element(id);
        s.scaled = !e.Fix;
        if (e.IsV()) {
          FillQShapeV(static_cast<const QShapeV&>(e), asked, f, s);
        } else if (e.IsT()) {
          FillQShapeT(static_cast<const QShapeT&>(e), asked, f, s);
        } else if (e.IsPat()) {
          const auto& pat = static_cast<const QShapePat&>(e);
          SetPoints(f, asked, &pat.Pos, 1);
          f.style.given = true, f.style.key = pat.RenderID;
          s.mark = FeatureMark::kPattern;
          s.markSize = pat.Size;
        } else if (e.IsS()) {
          FillQShapeS(static_cast<const QShapeS&>(e), asked, f, s);
        }
      });
}
const QShapeElm* QShapeFeatureSource::Element(int id) const {
  if (!m_set || id < 1 || id > m_set->GetElmCount()) return nullptr;
  const QShapeElm* e = m_set->GetElm(id);
  return e && !e->Hide ? e : nullptr;
}

int EShapeFeatureSource::Count(int kind, FeatureCount what) const {
  return kind == kSourceShape && m_doc ? ShapeCount(m_doc->GetElmCount(), what) : 0;
}

namespace {

// The editing shapes' styles are entries of the document's render
// parameters by the keys their packs name (a pack of key -1 is the
// layer's), at the packs' colours.
struct EShapeStyles {
  RenderParams* rp;
  const EShapeLayer& layer;

  // The whole pack is exchanged, colour and width included, not just the type. The result refers
  // to the element's or the layer's own pack; nothing is copied.
  const EShapeLinePack& Line(const EShapeLinePack& own) const { return own.type == -1 ? layer.line : own; }
  const EShapeFillPack& Fill(const EShapeFillPack& own) const { return own.type == -1 ? layer.fill : own; }

  // The pen of the line pack, opaque in its colour (none without an entry).
  void SetPen(const EShapeLinePack& pack, FeatureShapeStyle& s) const {
    // Scaling is set before the lookup, so it holds for a shape without a pen entry too; penCount
    // then stays 0.
    s.scaled = !pack.fix;
    s.refScale = layer.refscale;
    s.penKind = FeaturePenKind::kStroke;
    const _ARCPEN* entry = RenderParams::FindArcPen(rp, pack.type, 1);
    if (!entry) return;
    _ARCPEN& pen = s.pens[0];
    // The entry gives the pen's style, but colour, opacity and width come from the pack. The width
    // travels in widths[0], and the pen's own is set to 0.
    pen = *entry;
    pen.Color = Rgb(pack.col);
    pen.Alpha = 255;
    pen.Width = 0;
    s.widths[0] = pack.width;
    s.penCount = 1;
    s.penKind = EntryPenKind(pen);
  }

  // An area's outline (none for a null pen) and its brush with the pack's
  // two colours and opacities (hollow without an entry), filled through
  // the polygon fill.
  void SetArea(const EShapeLinePack& ownLine, const EShapeFillPack& ownFill, FeatureShapeStyle& s) const {
    SetPen(Line(ownLine), s);
    // The low four bits of the style word are the pen's kind; a null pen is taken off again, so no
    // outline is left.
    if (s.penCount && (s.pens[0].Style & 0xF) == kPenNull) s.penCount = 0;
    s.penKind = FeaturePenKind::kShape;
    s.accumulated = true;
    const EShapeFillPack& fill = Fill(ownFill);
    if (const _POLBRUSH* entry = RenderParams::FindPolBrush(rp, fill.type, 1)) s.brush = *entry;
    else s.brush.Pattern = kPatternHollow;
    s.brush.Color = Rgb(fill.col);
    s.brush.Alpha = Opacity(fill.col);
    s.brush.ColorTP = Rgb(fill.col2);
    s.brush.Alpha2 = Opacity(fill.col2);
    s.filled = s.brush.Pattern != kPatternHollow;
  }
};

// An editing shape as a feature: the class by its own kind (an element
// whose type names another class is none).
void FillEShapeFeature(KvtEShapeElm& e, const EShapeStyles& styles, unsigned fields, FeatureView& f,
                       FeatureShapeStyle& s) {
  if (auto* line = dynamic_cast<KvtEShapeElmLine*>(&e); line && (e.IsPolyline() || e.IsArrowLine())) {
    s.shape = FeatureShape::kLine;
    SetPoints(f, fields, line->m_Points);
    // Arrow heads are read from the resolved pack, so an element that follows its layer also takes
    // the layer's heads.
    const EShapeLinePack& pack = styles.Line(line->m_Line);
    styles.SetPen(pack, s);
    // An aurora line shades from the pack's colour to opaque white.
    if (s.penCount && (s.pens[0].Style & 0xF) == kPenAurora)
      s.pens[0].Color2 = 0xFFFFFF, s.pens[0].Alpha2 = 255;
    if (e.IsArrowLine()) {
      s.heads[0] = pack.arrowS, s.heads[1] = pack.arrowE;
      s.headSizes[0] = pack.arrowSS, s.headSizes[1] = pack.arrowES;
    }
  } else if (auto* area = dynamic_cast<KvtEShapeElmArea*>(&e); area && e.IsPolygon()) {
    s.shape = FeatureShape::kArea;
    SetPoints(f, fields, area->m_Points);
    styles.SetArea(area->m_Line, area->m_Fill, s);
  } else if (auto* ellipse = dynamic_cast<KvtEShapeEllipse*>(&e); ellipse && e.IsEllipse()) {
    s.shape = FeatureShape::kEllipse;
    SetPoints(f, fields, ellipse->m_P, 4);
    styles.SetArea(ellipse->m_Line, ellipse->m_Fill, s);
  } else if (auto* text = dynamic_cast<KvtEShapeText*>(&e); text && e.IsText()) {
    s.shape = FeatureShape::kText;
    SetPoints(f, fields, &text->pos, 1);
    s.text = &text->string;
  } else if (auto* point = dynamic_cast<KvtEShapePoint*>(&e); point && e.IsPoint()) {
    // Points follow the layer by a flag of their own, not by type -1 as the line and fill packs
    // do.
    const EShapePointPack& pack = point->m_Pack.bylayer ? styles.layer.point : point->m_Pack;
    s.shape = FeatureShape::kPoint;
    SetPoints(f, fields, &point->pos, 1);
    s.symbol = RenderParams::FindPntPat(styles.rp, pack.symbol, 1);
    s.symbolSize = pack.size;
    s.symbolAngle = pack.angle;
    s.scaled = !pack.fix;
    s.refScale = styles.layer.refscale;
  }
}

}  // namespace

FeatureCursor EShapeFeatureSource::Features(int kind, const _FRECT& box, unsigned fields) const {
  if (kind != kSourceShape || !m_doc) return {};
  // Looked up once for the whole walk, and only when the style is asked for.
  RenderParams* rp = (fields & kFeatureShapeStyle) ? m_doc->FindRenderParams() : nullptr;
  return ShapeCursor(
      m_doc->GetElmCount(), box, [this](int id, _FRECT& b) { return ElementBox(id, b); }, fields,
      [this, rp](int id, unsigned asked, FeatureView& f, FeatureShapeStyle& s) {
        // ElementBox has already found both the element and its layer for this id, so neither is
        // tested again.
        KvtEShapeElm& e = *m_doc->GetElm(id);
        FillEShapeFeature(e, EShapeStyles{rp, *m_doc->LayerOf(e)}, asked, f, s);
      });
}

// An element without bounds is left out here, unlike a quick shape, which then counts as reaching
// everywhere. Its layer must exist and be visible. The box may have been written even when the
// result is false.
bool EShapeFeatureSource::ElementBox(int id, _FRECT& box) const {
  if (!m_doc) return false;
  KvtEShapeElm* e = m_doc->GetElm(id);
  if (!e || !e->GetBounds(&box)) return false;
  const EShapeLayer* layer = m_doc->LayerOf(*e);
  return layer && layer->IsVisible();
}

// Applies the same test as the cursor, so an element on a hidden layer cannot be had by its id
// either; passing it also proves that m_doc is set.
KvtEShapeElm* EShapeFeatureSource::Element(int id) const {
  _FRECT box;
  return ElementBox(id, box) ? m_doc->GetElm(id) : nullptr;
}

const EShapeLayer* EShapeFeatureSource::LayerOf(const KvtEShapeElm& element) const {
  return m_doc ? m_doc->LayerOf(element) : nullptr;
}
