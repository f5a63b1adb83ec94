// The editing-shape overlay: the element loop over the editing-shape
// source, the lines, areas and point patterns through the shape drawing,
// the texts and the labels.
#include "render/paint/drawers/EShapeDrawer.h"

#include <cmath>
#include <vector>

#include "draw/FeatureShapeStyle.h"
#include "draw/PaintCanvas.h"
#include "geom/ClipSegment.h"
#include "geom/PolyMask.h"
#include "project/KvtMgr.h"
#include "project/KvtSysEnv.h"
#include "project/ShapeFeatureSources.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/TextPainter.h"
#include "render/paint/drawers/ShapeEntryKinds.h"
#include "render/paint/drawers/ShapeFeatureDrawer.h"
#include "shape/EShapeElm.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "style/StyleEntryImages.h"

namespace {

int RoundHalfAway(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

// What every element of one overlay draws with.
struct Overlay {
  const PaintDrawArgs& a;
  KvtEShape& doc;
  int dpi;
  double scale;  // the view's scale denominator

  // The reference factor of a pack: its sizes hold at the layer's scale.
  double Factor(const EShapeLayer& layer, int fix) const {
    return fix || !(scale > 0) ? 1.0 : layer.refscale / scale;
  }
  double MmToPx(double mm) const { return mm * dpi / 25.4; }
  POINT Device(const _FPOINT& p) const {
    POINT d{};
    a.view.MapToView(p, &d.x, &d.y);
    return d;
  }
};

// ---- labels ----------------------------------------------------------------------------------

struct TextHeightRule {
  double minPx = 0, maxPx = 0;
  int minFix = 0, maxFix = 0;
};

TextHeightRule HeightRule(const Overlay& o) {
  TextHeightRule r;
  if (const KvtSysEnv* env = o.a.session.Mgr() ? o.a.session.Mgr()->GetSysEnv() : nullptr) {
    r.minPx = env->MinTextSize / 25.4 * o.dpi;
    r.maxPx = env->MaxTextSize / 25.4 * o.dpi;
    r.minFix = env->MinTextFix;
    r.maxFix = env->MaxTextFix;
  }
  return r;
}

// The font height in pixels (negative), 0 when the text is not drawn.
int FontHeight(const Overlay& o, const EShapeTextPack& pack, const EShapeLayer& layer) {
  double h = -std::fabs(o.MmToPx(pack.size[0])) * o.Factor(layer, pack.fix);
  const TextHeightRule r = HeightRule(o);
  const double m = std::fabs(h);
  if (r.minFix && m < r.minPx) h = -r.minPx;
  else if (r.maxFix && r.maxPx > 0 && m > r.maxPx) h = -r.maxPx;
  else if (m <= 2 || m < r.minPx || (r.maxPx > 0 && m > r.maxPx)) return 0;
  const int height = RoundHalfAway(h);
  return std::abs(height) <= 2 ? 0 : height;
}

int TextFlags(const EShapeTextPack& pack) {
  unsigned flags = 0;
  if (pack.frame) flags |= 0x90000000u;
  if (pack.shadow) flags |= 0x03000000u;
  return static_cast<int>(flags);
}

// One text through the text painter: the mask box first when asked, then the text.
void DrawPackText(const Overlay& o, POINT at, const std::u16string& text, const EShapeTextPack& pack, int height,
                  double angle, int align) {
  TextPainter* painter = o.a.painter.GetTextPainter();
  if (!painter || text.empty()) return;
  LOGFONTW lf = pack.font;
  lf.lfHeight = height;
  lf.lfWidth = 0;
  lf.lfEscapement = lf.lfOrientation = RoundHalfAway(angle * 10);
  PaintCanvas& canvas = o.a.canvas;
  const PaintTextFont font(canvas, lf);
  canvas.SetTextColour(pack.col & 0xFFFFFF);
  painter->SetDpi(o.dpi);
  const int flags = TextFlags(pack);
  if (pack.mask) {
    POINT quad[4] = {};
    painter->DrawHtmlText(canvas, at, text, lf, angle, align, 0, quad, flags);
    PaintCanvas::Figure box;
    box.points = quad;
    box.count = 4;
    PaintCanvas::SolidFigureStyle fill;
    fill.colour = pack.col2 & 0xFFFFFF;
    canvas.Aliased().DrawSolidFigure(box, fill);
  }
  // The texts after this one find the transparent background too.
  canvas.SetBackgroundMode(TRANSPARENT);
  painter->DrawHtmlText(canvas, at, text, lf, angle, align, 1, nullptr, flags);
}

// A label with the layer's text pack, horizontal; the anchor's z tells its
// units: 0 map units, else device pixels.
void DrawLabel(const Overlay& o, const _FPOINT& anchor, const std::u16string& text, const EShapeLayer& layer,
               int align) {
  const int height = FontHeight(o, layer.text, layer);
  if (!height) return;
  const POINT at = anchor.z == 0 ? o.Device(anchor) : POINT{RoundHalfAway(anchor.x), RoundHalfAway(anchor.y)};
  DrawPackText(o, at, text, layer.text, height, 0.0, align);
}

}  // namespace

std::u16string EShapeLabelText(const KvtEShapeElm& element) {
  std::u16string text;
  bool first = true;
  for (const _EShapePair& p : element.GetPairs()) {
    if (!(p.flags & 2)) continue;
    if (!first) text += u'\n';
    text += p.Value;
    first = false;
  }
  return text;
}

bool EShapeLineLabelAnchor(const _FPOINT* points, int count, const _FRECT& clip, double sx, double sy,
                           _FPOINT& anchor) {
  // The visible runs in order; a piece that does not go on from the last starts a new one.
  std::vector<std::vector<_FPOINT>> runs;
  for (int i = 1; i < count; ++i) {
    _FPOINT p = points[i - 1], q = points[i];
    if (!ClipSegmentByOutcodes(p, q, clip, 8)) continue;
    if (runs.empty() || !(runs.back().back() == p)) {
      if (runs.size() >= 100) break;
      runs.push_back({p});
    }
    runs.back().push_back(q);
  }
  auto length = [sx, sy](const std::vector<_FPOINT>& r) {
    double l = 0;
    for (size_t k = 1; k < r.size(); ++k) l += std::hypot((r[k].x - r[k - 1].x) * sx, (r[k].y - r[k - 1].y) * sy);
    return l;
  };
  const std::vector<_FPOINT>* best = nullptr;
  double bestLength = 0;
  for (const auto& r : runs)
    if (const double l = length(r); l > bestLength) best = &r, bestLength = l;
  if (!best) return false;
  double half = bestLength / 2;
  for (size_t k = 1; k < best->size(); ++k) {
    const _FPOINT& p = (*best)[k - 1];
    const _FPOINT& q = (*best)[k];
    const double l = std::hypot((q.x - p.x) * sx, (q.y - p.y) * sy);
    if (l >= half && l > 0) {
      const double t = half / l;
      anchor = _FPOINT(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, 0.0);
      return true;
    }
    half -= l;
  }
  anchor = best->back();
  anchor.z = 0;
  return true;
}

namespace {

// ---- labels beside the drawn elements -------------------------------------------------------------

// At half the length of the longest visible run of the line as drawn.
void DrawLineLabel(const Overlay& o, const FeatureView& f, const KvtEShapeElm& elm, const EShapeLayer& layer) {
  const std::u16string label = EShapeLabelText(elm);
  if (label.empty()) return;
  const std::vector<_FPOINT> v = EntryShapeLinePoints(o.a.painter, f);
  _FPOINT anchor;
  double sx = 1, sy = 1;
  o.doc.GetUnitMeters(&sx, &sy);
  if (EShapeLineLabelAnchor(v.data(), static_cast<int>(v.size()), o.a.view.MapClip(), sx, sy, anchor))
    DrawLabel(o, anchor, label, layer, 5);
}

// At a point inside the device polygon the fill accumulated.
void DrawAreaLabel(const Overlay& o, const KvtEShapeElm& elm, const EShapeLayer& layer) {
  const std::u16string label = EShapeLabelText(elm);
  if (label.empty()) return;
  const PolFillState& st = o.a.session.PolFill();
  std::vector<_FPOINT> ring;
  for (int i = 0; i < st.nPts; ++i) {
    const POINT& q = st.aPts[static_cast<size_t>(i)];
    ring.emplace_back(q.x, q.y, 0);
  }
  PolyMaskToPnt inner;
  _FPOINT at;
  if (inner.InnerPoint(ring.data(), st.aTypes.data(), st.nPts, 0, &at) <= 0) return;
  at.z = 1.0;
  DrawLabel(o, at, label, layer, 5);
}

// At a map point (an ellipse's centre), or beside a point pattern.
void DrawLabelAt(const Overlay& o, const _FPOINT& at, const KvtEShapeElm& elm, const EShapeLayer& layer,
                 bool device, int align) {
  const std::u16string label = EShapeLabelText(elm);
  if (label.empty()) return;
  _FPOINT anchor(at.x, at.y, 0.0);
  if (device) {
    o.a.view.MapToViewF(at, anchor);
    anchor.z = 1.0;
  }
  DrawLabel(o, anchor, label, layer, align);
}

// ---- texts ----------------------------------------------------------------------------------------

int SysEnvSwitch(const Overlay& o, int KvtSysEnv::*field) {
  const KvtSysEnv* env = o.a.session.Mgr() ? o.a.session.Mgr()->GetSysEnv() : nullptr;
  return env ? env->*field : 0;
}

void DrawText(const Overlay& o, const KvtEShapeText& elm, const EShapeLayer& layer) {
  const EShapeTextPack& pack = elm.m_Pack.bylayer ? layer.text : elm.m_Pack;
  const int height = FontHeight(o, pack, layer);
  if (!height) return;
  double angle = elm.angle[1];
  if (SysEnvSwitch(o, &KvtSysEnv::RotText)) angle += o.a.view.RotationDeg();
  DrawPackText(o, o.Device(elm.pos), elm.string, pack, height, angle, 0);
}

}  // namespace

void DrawEditShapes(const PaintDrawArgs& a) {
  const PaintDispMode* mode = a.session.DispMode();
  KvtMgr* project = a.session.Mgr();
  if (!mode || !mode->EditShape || !project || !project->GetEShape()) return;
  KvtEShape& doc = *project->GetEShape();
  if (!doc.FindRenderParams()) return;
  const Overlay o{a, doc, a.view.Dpi(), a.view.ScaleDenomi()};
  ShapeDrawing how;
  how.dpi = o.dpi;
  if (SysEnvSwitch(o, &KvtSysEnv::RotSymbol)) how.symbolTurn = a.view.RotationDeg();
  const EShapeFeatureSource source(&doc);
  FeatureCursor shapes =
      source.Features(kSourceShape, a.view.MapClip(), kFeatureIds | kFeatureGeometry | kFeatureShapeStyle);
  while (const FeatureView* f = shapes.Next()) {
    if (a.painter.IsCancelled()) return;
    const FeatureShape shape = f->shape->shape;
    if (shape == FeatureShape::kNone) continue;
    // The line, area or point through the shape drawing; the texts and the
    // labels are the overlay's own.
    const bool drawn = shape != FeatureShape::kText && DrawShapeFeature(a.painter, *f, how);
    const KvtEShapeElm& elm = *source.Element(f->id);
    const EShapeLayer& layer = *source.LayerOf(elm);
    switch (shape) {
      case FeatureShape::kText: DrawText(o, static_cast<const KvtEShapeText&>(elm), layer); break;
      case FeatureShape::kLine:
        if (drawn) DrawLineLabel(o, *f, elm, layer);
        break;
      case FeatureShape::kArea:
        if (drawn) DrawAreaLabel(o, elm, layer);
        break;
      case FeatureShape::kEllipse:
        if (drawn) DrawLabelAt(o, f->points[0], elm, layer, false, 5);
        break;
      case FeatureShape::kPoint:
        // A line-library symbol has no label.
        if (drawn && !(PntPatImageKind(f->shape->symbol) & 0x20)) DrawLabelAt(o, f->points[0], elm, layer, true, 4);
        break;
      default: break;
    }
  }
}

void RegisterEShapeDrawers(PaintDrawers& table) { table.Register(PaintOp::kEditShapes, DrawEditShapes); }
