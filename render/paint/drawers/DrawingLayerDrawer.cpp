#include "render/paint/drawers/DrawingLayerDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "draw/HxGdiObjects.h"
#include "draw/PaintCanvas.h"
#include "project/KvtMgr.h"
#include "project/ShapeFeatureSources.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "render/paint/drawers/ShapeFeatureDrawer.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "style/StyleRecords.h"

namespace {

uint32_t Rgb(uint32_t word) { return word & 0xFFFFFF; }

// The largest text height a stored scale may ask for, in device pixels: a
// layer read from a file cannot make a paint build glyphs of any size.
constexpr double kMaxDevicePixels = 4096;

POINT DevicePoint(KvtPaint& p, const _FPOINT& world) {
  _FPOINT d;
  p.MapToViewF(world, d);
  return POINT{HxRound(d.x), HxRound(d.y)};
}

LOGFONTW BaseFont() {
  LOGFONTW lf = PaintCanvas::GuiFont();
  lf.lfWidth = 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfEscapement = lf.lfOrientation = 0;
  return lf;
}

// A CJ text: its words from its position, 6 mm high times its scale.
void DrawCjText(KvtPaint& p, const FeatureView& f, const FeatureShapeStyle& t) {
  const int dpi = p.View().Dpi();
  const double h = -6.0 / 25.4 * dpi * t.textScale;
  if (!(std::fabs(h) > 2.0) || std::fabs(h) > kMaxDevicePixels || !t.text || t.text->empty() || f.pointCount < 1)
    return;
  LOGFONTW lf = BaseFont();
  lf.lfHeight = HxRound(h);
  lf.lfWeight = t.bold ? 800 : 400;
  if (p.Session().RotText()) lf.lfEscapement = lf.lfOrientation = HxRound(10.0 * p.GetViewRotationDeg());
  const POINT at = DevicePoint(p, f.points[0]);
  const CanvasTextBox block{.asWritten = true, .opaque = t.textBack >= 0x1000000u, .background = Rgb(t.textBack)};
  p.Canvas().DrawTextInBox(FaceOf(lf), Rgb(t.textColour), RECT{at.x, at.y, at.x, at.y}, *t.text, block);
}

// A DK point's label beside its icon.
void DrawDkLabel(KvtPaint& p, const FeatureShapeStyle& t, const POINT& at, const StyleBlock& icon) {
  const int dpi = p.View().Dpi();
  const int h = -HxRound(dpi * t.textScale * 10.0 / 96.0);
  if (std::abs(static_cast<double>(h)) <= 2 || std::abs(static_cast<double>(h)) > kMaxDevicePixels) return;
  LOGFONTW lf = BaseFont();
  lf.lfHeight = h;
  PaintCanvas& canvas = p.Canvas();
  const SIZE size = canvas.TextRunExtent(FaceOf(lf), *t.text);
  double iconWidth = 0.0;
  if (icon && icon.Size() >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER bh;
    std::memcpy(&bh, icon.Data(), sizeof bh);
    iconWidth = bh.biWidth;
  }
  const int x = static_cast<int>(at.x + dpi / 96.0 * (iconWidth / 2.0 + 4.0) + 2.0);
  const int y = at.y - size.cy / 2;
  canvas.DrawTextRun(FaceOf(lf), Rgb(t.textColour), x, y, *t.text);
}

// How a drawing layer's features are drawn: at the view's dpi, rings
// through the polygon buffer, icons from the layer's store.
template <class Source>
ShapeDrawing LayerDrawing(KvtPaint& p, const Source& source) {
  ShapeDrawing how;
  how.dpi = p.View().Dpi();
  how.polygonBuffer = true;
  how.icon = [&source](const std::u16string& ref) { return source.Icon(ref); };
  return how;
}

void DrawCjElement(KvtPaint& p, const FeatureView& f, const ShapeDrawing& how) {
  if (!DrawShapeFeature(p, f, how) && f.shape && f.shape->shape == FeatureShape::kText) DrawCjText(p, f, *f.shape);
}

void DrawDkElement(KvtPaint& p, const DkShapeFeatureSource& layer, const FeatureView& f, const ShapeDrawing& how,
                   int flags) {
  // The label stands beside its icon: a point whose icon is not drawn has none.
  if (!DrawShapeFeature(p, f, how) || !(flags & 2) || f.shape->shape != FeatureShape::kPoint) return;
  const FeatureShapeStyle& pt = *f.shape;
  if (pt.text && !pt.text->empty()) DrawDkLabel(p, pt, DevicePoint(p, f.points[0]), layer.Icon(*pt.icon));
}

// The project's current layer as the paint's layer; the frame of it, null
// when there is none.
const CoordInfo* BeginCurrentLayer(KvtPaint& p) {
  KvtLayer* current = KvtPaint::BaseLayerOf(p.GetMgr());
  if (!current) return nullptr;
  p.BeginLayer(current);
  const CoordInfo* frame = p.Session().Source().Frame();
  if (!frame) return nullptr;
  // Its reference scale (or the view's, when one is set) is the layer scale.
  p.View().SetLayerScaleDenomi(p.View().RefScale() > 0.0 ? p.View().RefScale() : frame->GetScaleDenomi());
  return frame;
}

// The view back on the layer's own frame after a temporary one.
void EndTemporaryFrame(KvtPaint& p) {
  p.View().ResetToBase();
  p.View().RefreshMapClip();
  p.View().RefreshMinSteps(p.Session().Printing());
}

void DrawLayers(const PaintDrawArgs& a) {
  KvtMgr* project = a.session.Mgr();
  if (!project) return;
  if (a.arg == 0) {
    for (int i = project->GetCJShapeCount(); i-- > 0;) {
      CJShape* layer = project->GetCJShape(static_cast<unsigned>(i), 1);
      if (layer && layer->IsVisible()) DrawCJShape(a.painter, layer);
    }
  } else if (a.arg == 1) {
    for (int i = project->GetDKShapeCount(); i-- > 0;) {
      DKShape* layer = project->GetDKShape(static_cast<unsigned>(i), 1);
      if (layer && layer->IsVisible()) DrawDKShape(a.painter, layer, a.other);
    }
  }
}

// Local icon paths are read from the project's folder (and the drive map's folders).
template <class Layer>
void SetProjectFolders(KvtPaint& p, Layer& layer) {
  const std::u16string file = p.GetMgr() ? p.GetMgr()->GetPathName() : std::u16string();
  const size_t slash = file.find_last_of(u"/\\");
  std::vector<std::u16string> folders;
  if (slash != std::u16string::npos) folders.push_back(file.substr(0, slash));
  if (folders != layer.IconFolders()) layer.SetIconFolders(std::move(folders));
}

}  // namespace

// Each element of a drawing layer inside the view's map box, until the paint is cancelled.
template <class Source, class Draw>
void DrawElementsInView(KvtPaint& p, const Source& source, Draw draw) {
  const ShapeDrawing how = LayerDrawing(p, source);
  FeatureCursor shapes = source.Features(kSourceShape, p.View().MapClip(), kFeatureGeometry | kFeatureShapeStyle);
  while (const FeatureView* f = shapes.Next()) {
    if (p.IsCancelled()) return;
    draw(*f, how);
  }
}

void DrawCJShape(KvtPaint& p, CJShape* layer) {
  const CjShapeFeatureSource source(layer);
  if (p.IsCancelled() || !source.Count(kSourceShape, FeatureCount::kAny) || !p.GetMgr()) return;
  if (!BeginCurrentLayer(p)) return;
  SetProjectFolders(p, *layer);
  DrawElementsInView(p, source,
                     [&](const FeatureView& f, const ShapeDrawing& how) { DrawCjElement(p, f, how); });
}

void DrawDKShape(KvtPaint& p, DKShape* layer, int flags) {
  const DkShapeFeatureSource source(layer);
  if (p.IsCancelled() || !source.Count(kSourceShape, FeatureCount::kAny) || !p.GetMgr()) return;
  const CoordInfo* current = BeginCurrentLayer(p);
  if (!current) return;
  SetProjectFolders(p, *layer);
  // The elements are longitudes and latitudes on JGD2000.
  const bool temporary = !current->IsDeg();
  if (temporary) {
    CoordInfo degrees;
    degrees.SetCoordType(2);
    degrees.SetJgd(1);
    // A view that cannot be turned into degrees (a paper frame, corners out
    // of range) would show the degrees as its own units: nothing is drawn.
    if (p.SetLayerCoord(&degrees, 1, nullptr) != 1) {
      EndTemporaryFrame(p);
      return;
    }
    p.View().RefreshMapClip();
    p.View().RefreshMinSteps(p.Session().Printing());
  }
  DrawElementsInView(p, source,
                     [&](const FeatureView& f, const ShapeDrawing& how) { DrawDkElement(p, source, f, how, flags); });
  if (temporary) EndTemporaryFrame(p);
}

void RegisterDrawingLayerDrawers(PaintDrawers& table) { table.Register(PaintOp::kDrawingLayers, DrawLayers); }
