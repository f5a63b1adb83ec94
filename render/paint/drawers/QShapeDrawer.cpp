// The quick-shape overlay of draw code 8001.
#include "render/paint/drawers/QShapeDrawer.h"

#include "draw/FeatureSource.h"
#include "draw/PaintCanvas.h"
#include "project/KvtMgr.h"
#include "project/ShapeFeatureSources.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/ShapeFeatureDrawer.h"
#include "render/paint/drawers/ShapePointDrawer.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "util/HxConf.h"

namespace {

// Draws quick shapes over a project, entered through the drawer table. The overlay takes the
// project's own set and its drawing layers first, then the two sets held by the session, so later
// sets lie on top. Each set passes through one routine that settles fonts, render parameters and
// scale once, then walks the features and hands each to the drawer for its kind. Without a base
// layer nothing is drawn.
struct QsKinds {
  bool lines = true, areas = true, points = true, texts = true;
};

// Without bit 0x80 the other bits are ignored: 0 and 0x40 both leave all four kinds on, while 0xC0
// leaves lines only and 0x80 alone none.
QsKinds KindsOf(int flags) {
  QsKinds k;
  if (flags & kQShapeKindsGiven) {
    k.lines = flags & kQShapeKindLines;
    k.areas = flags & kQShapeKindAreas;
    k.points = flags & kQShapeKindPoints;
    k.texts = flags & kQShapeKindTexts;
  }
  return k;
}

void DrawOverlayShapesEntry(const PaintDrawArgs& a) { DrawOverlayShapes(a); }

}  // namespace

void DrawQShapes(const PaintDrawArgs& a, KvtQShape* set, int kinds, RenderParams* params) {
  KvtPaint& p = a.painter;
  KvtMgr* mgr = a.session.Mgr();
  KvtLayer* layer = mgr ? KvtPaint::BaseLayerOf(mgr) : nullptr;
  if (p.IsCancelled() || !set || set->GetElmCount() == 0 || !layer || !a.canvas.HasDevice()) return;
  p.BeginLayer(layer);
  RenderParams* rp = params ? params : set->FindRenderParams();
  if (!rp && mgr) rp = mgr->FindRenderParams(set->GetTitle().c_str());
  ShapePointDrawing with;
  with.font = PaintCanvas::GuiFont();
  with.font.lfWidth = 0;
  with.font.lfCharSet = DEFAULT_CHARSET;
  with.limits = a.session.SysSettings().given ? &a.session.SysSettings() : nullptr;
  with.turnText = a.session.RotText() != 0, with.turnSymbols = a.session.RotSymbol() != 0;
  with.patterns = rp;
  const PaintView& view = p.View();
  const double refScale = view.LayerScaleDenomi();
  ShapeDrawing how;
  how.dpi = view.Dpi() > 0 ? view.Dpi() : 96;
  // A layer scale of 1:1000 seen at 1:2000 gives 0.5. If either denominator is not positive the
  // ratio stays 1.0.
  how.ratio = view.ScaleDenomi() > 0 && refScale > 0 ? refScale / view.ScaleDenomi() : 1.0;
  how.arrowFix = HxConfGetInt(u"SystemEnvMgr", u"ArrowFix", 1) != 0;
  const QsKinds on = KindsOf(kinds);
  const QShapeFeatureSource source(set);
  FeatureCursor shapes = source.Features(kSourceShape, FeatureBoxEverywhere(), kFeatureGeometry | kFeatureShapeStyle);
  while (const FeatureView* f = shapes.Next()) {
    const FeatureShapeStyle& s = *f->shape;
    switch (s.shape) {
      case FeatureShape::kLine:
        if (on.lines) DrawShapeFeature(p, *f, how);
        break;
      case FeatureShape::kText:
        if (on.texts) DrawShapeText(p, *f, how, with);
        break;
      // Features without a shape are points, and their mark chooses pattern or marker. Shapes with
      // no case of their own count as areas.
      case FeatureShape::kNone:
        if (!on.points) break;
        if (s.mark == FeatureMark::kPattern) DrawShapePattern(p, *f, how, with);
        else DrawShapeMarker(p, *f, how);
        break;
      default:
        if (on.areas) DrawShapeFeature(p, *f, how);
        break;
    }
  }
}

void DrawOverlayShapes(const PaintDrawArgs& a) {
  const PaintDispMode* mode = a.session.DispMode();
  KvtMgr* mgr = a.session.Mgr();
  KvtLayer* layer = mgr ? KvtPaint::BaseLayerOf(mgr) : nullptr;
  if (!mode || !layer) return;
  a.painter.BeginLayer(layer);
  // Bit 1 leaves out the project's part, 2 the session's set and 4 its local set, so 6 draws the
  // project's part alone.
  const int skip = a.session.QShapeSkip();
  if (!(skip & 1)) {
    // The value is both switch and kind mask: 1 lacks bit 0x80 and so draws all four kinds.
    if (mode->QuickShape) {
      DrawQShapes(a, mgr->GetQShape(), mode->QuickShape, nullptr);
      a.painter.RunDrawer(PaintOp::kDrawingLayers, 0);
    }
    if (mode->DKShapeDisp) a.painter.RunDrawer(PaintOp::kDrawingLayers, 1, mode->DKShapeDisp);
  }
  // Kinds 0 means all four. A null set needs no test here because DrawQShapes returns on it.
  if (!(skip & 2)) DrawQShapes(a, a.session.QShapes(), 0, a.session.QShapesRp());
  if (!(skip & 4)) DrawQShapes(a, a.session.LocalQShapes(), 0, a.session.LocalQShapesRp());
}

void RegisterQShapeDrawers(PaintDrawers& table) { table.Register(PaintOp::kOverlayShapes, DrawOverlayShapesEntry); }
