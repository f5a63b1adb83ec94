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
#include "draw/StyleBrushPaint.h"
#include "draw/StyleGdiPen.h"
#include "draw/StylePenStroke.h"
#include "draw/StyleSymbolDraw.h"
#include "geom/Outcode.h"
#include "project/KvtMgr.h"
#include "project/ShapeFeatureSources.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/MarkDrawer.h"
#include "shape/CJShape.h"
#include "shape/DKShape.h"
#include "style/StyleRecords.h"

namespace {

// Pen style words: geometric, square end caps, round joins, and the dash kind.
constexpr uint32_t kShapePenBase = 0x10100;
constexpr uint32_t kShapePenNull = 5;

uint32_t Rgb(uint32_t word) { return word & 0xFFFFFF; }
uint8_t Opacity(uint32_t word) { return static_cast<uint8_t>(word >> 24); }

uint32_t CjPenStyle(int lineStyle) {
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

_ARCPEN MakePen(double widthMm, uint32_t colour, uint32_t style) {
  _ARCPEN pen;
  pen.Style = style;
  pen.Width = static_cast<float>(widthMm);
  pen.Color = Rgb(colour);
  pen.Alpha = Opacity(colour);
  return pen;
}

_POLBRUSH MakeBrush(uint32_t colour, uint8_t pattern) {
  _POLBRUSH brush;
  brush.Mode = 1;  // transparent background
  brush.ColorTP = 0xFFFFFF;
  brush.Color = Rgb(colour);
  brush.Alpha = Opacity(colour);
  brush.Pattern = pattern;
  return brush;
}

// The largest text height and icon side a stored scale may ask for, in
// device pixels: a layer read from a file cannot make a paint build glyphs or
// bitmaps of any size.
constexpr double kMaxDevicePixels = 4096;

// CJ widths are pixels at 96 dpi; DK widths device pixels at the painting dpi.
double CjWidthMm(double width) { return width / 96.0 * 25.4; }
double DkWidthMm(double width, int dpi) { return width * 25.4 / dpi; }

// The pen entry as the canvas draws it. A solid line at most one device
// pixel wide looks the same whatever its caps and joins, so on GDI it is a
// cosmetic pen, which GDI draws without stroking an outline.
_ARCPEN CanvasPen(PaintCanvas& canvas, const _ARCPEN& pen, int dpi) {
  if (canvas.IsAntiAliased() || (pen.Style & kPenStyleMask) != 0 || ArcPenGdiWidth(pen, dpi) > 1) return pen;
  _ARCPEN thin = pen;
  thin.Style &= ~static_cast<uint32_t>(kPenGeometric);
  return thin;
}

// The pen of one pass of device polylines: the drawing object's pen with the
// polyline output switched to it, or a GDI pen in the device context.
class LinePen {
public:
  LinePen(KvtPaint& p, const _ARCPEN& pen) : m_p(p), m_lines(p.Session().GdipLines()) {
    const int dpi = p.View().Dpi();
    PaintCanvas& canvas = p.Canvas();
    const bool smooth = canvas.HoldLinePen(ArcPenHeldStroke(CanvasPen(canvas, pen, dpi), dpi, true), true);
    p.Session().SetGdipLines(smooth ? 1 : 0);
  }
  ~LinePen() {
    m_p.Canvas().ReleaseLinePen();
    m_p.Session().SetGdipLines(m_lines);
  }
  LinePen(const LinePen&) = delete;
  LinePen& operator=(const LinePen&) = delete;

private:
  KvtPaint& m_p;
  int m_lines;
};

// One line into the device polyline: the first point, the middle points that
// moved at least the minimum step, always the last one.
void AddLine(KvtPaint& p, const std::vector<_FPOINT>& pts) {
  if (pts.empty()) return;
  p.MoveTo(pts.front());
  for (size_t i = 1; i + 1 < pts.size(); ++i) p.SegmentToIfMoved(pts[i]);
  if (pts.size() > 1) p.SegmentTo(pts.back());
}

void DrawLines(KvtPaint& p, const _ARCPEN& pen, const std::vector<const std::vector<_FPOINT>*>& lines) {
  LinePen selected(p, pen);
  p.ClearPolyline();
  p.ResetPenPos();
  for (const auto* line : lines) AddLine(p, *line);
  p.FlushPolyline();
}

void DrawRing(KvtPaint& p, const std::vector<_FPOINT>& pts, const _ARCPEN& pen, bool outline, const _POLBRUSH& brush) {
  if (pts.size() < 2) return;
  p.BeginPolygon();
  for (const _FPOINT& q : pts) p.AddPolygonPoint(q);
  p.AddPolygonPoint(pts.front());
  const PolFillState& s = p.Session().PolFill();
  if (s.nPts < 3) return;
  const int dpi = p.View().Dpi();
  PaintCanvas& canvas = p.Canvas();
  const _ARCPEN drawn = CanvasPen(canvas, pen, dpi);
  PaintCanvas::Figure figure;
  figure.points = s.aPts.data();
  figure.count = s.nPts;
  EntryFigureStyle style;
  style.brush = &brush;
  style.fit = figure.points;
  style.fitCount = figure.count;
  style.gdiRate = p.View().LogPixelsRate();
  style.pen = outline ? &drawn : nullptr;
  style.dpi = dpi;
  style.always = true;
  style.transparent = true;
  DrawEntryFigure(canvas, figure, style);
}

// The icon at the element's device position; false when the icon cannot be loaded.
bool DrawIcon(KvtPaint& p, const StyleBlock& icon, const POINT& at, double scale, int alpha) {
  if (!icon || icon.Size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, icon.Data(), sizeof h);
  const double side = std::max<double>(h.biWidth, std::abs(static_cast<double>(h.biHeight))) * scale *
                      p.View().Dpi() / 96.0;
  if (!(scale > 0) || !(side <= kMaxDevicePixels)) return false;
  _PNTPAT pat;
  pat.tpMode = 1;
  pat.ColorTP = 0xFFFFFF;
  pat.Spot[0] = h.biWidth / 2;
  pat.Spot[1] = std::abs(h.biHeight) / 2;
  pat.Factor = static_cast<float>(scale);
  pat.Image = icon;
  pat.ImageSize = static_cast<int32_t>(icon.Size());
  if (alpha >= 0) pat.Alpha = static_cast<uint8_t>(alpha);
  const int dpi = p.View().Dpi();
  DrawPntPatSymbol(p.Canvas(), &pat, at.x, at.y, dpi / 96.0, dpi, 0, 1.0, kNoRecolor, 0.0);
  return true;
}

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

void DrawCjText(KvtPaint& p, const CJShape::CJText& e) {
  const int dpi = p.View().Dpi();
  const double h = -6.0 / 25.4 * dpi * e.m_fTextScale;
  if (!(std::fabs(h) > 2.0) || std::fabs(h) > kMaxDevicePixels || e.m_strName.empty()) return;
  LOGFONTW lf = BaseFont();
  lf.lfHeight = HxRound(h);
  lf.lfWeight = (e.m_nTextFlags & 1) ? 800 : 400;
  if (p.Session().RotText()) lf.lfEscapement = lf.lfOrientation = HxRound(10.0 * p.GetViewRotationDeg());
  const POINT at = DevicePoint(p, e.m_pt);
  const CanvasTextBox block{.asWritten = true, .opaque = e.m_crTextBack >= 0x1000000u, .background = Rgb(e.m_crTextBack)};
  p.Canvas().DrawTextInBox(FaceOf(lf), Rgb(e.m_crText), RECT{at.x, at.y, at.x, at.y}, e.m_strName, block);
}

void DrawDkLabel(KvtPaint& p, const DKShape::DKPoint& e, const POINT& at, const StyleBlock& icon) {
  const int dpi = p.View().Dpi();
  const int h = -HxRound(dpi * e.m_fLabelScale * 10.0 / 96.0);
  if (std::abs(static_cast<double>(h)) <= 2 || std::abs(static_cast<double>(h)) > kMaxDevicePixels) return;
  LOGFONTW lf = BaseFont();
  lf.lfHeight = h;
  PaintCanvas& canvas = p.Canvas();
  const SIZE size = canvas.TextRunExtent(FaceOf(lf), e.m_strName);
  double iconWidth = 0.0;
  if (icon && icon.Size() >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER bh;
    std::memcpy(&bh, icon.Data(), sizeof bh);
    iconWidth = bh.biWidth;
  }
  const int x = static_cast<int>(at.x + dpi / 96.0 * (iconWidth / 2.0 + 4.0) + 2.0);
  const int y = at.y - size.cy / 2;
  canvas.DrawTextRun(FaceOf(lf), Rgb(e.m_crLabel), x, y, e.m_strName);
}

// A polygon or a circle: its ring with the element's pen and brush.
template <class Area>
void DrawCjArea(KvtPaint& p, const Area& a) {
  const uint32_t style = a.m_fWidth > 0 ? CjPenStyle(a.m_nLineStyle) : kShapePenNull;
  const _POLBRUSH brush = MakeBrush(a.m_crFill, CjFillPattern(a.m_nFillStyle));
  DrawRing(p, a.m_pts, MakePen(CjWidthMm(a.m_fWidth), a.m_crLine, style), a.m_fWidth > 0, brush);
}

void DrawCjElement(KvtPaint& p, const CjShapeFeatureSource& layer, const CJShape::CJElm& e) {
  switch (e.m_nType) {
    case 1: {
      const auto& pt = static_cast<const CJShape::CJPoint&>(e);
      DrawIcon(p, layer.Icon(pt.m_strIcon), DevicePoint(p, pt.m_pt), pt.m_fIconScale, -1);
      break;
    }
    case 2: DrawCjText(p, static_cast<const CJShape::CJText&>(e)); break;
    case 3: {
      const auto& l = static_cast<const CJShape::CJLine&>(e);
      DrawLines(p, MakePen(CjWidthMm(l.m_fWidth), l.m_crLine, CjPenStyle(l.m_nLineStyle)), {&l.m_pts});
      break;
    }
    case 4: DrawCjArea(p, static_cast<const CJShape::CJPolygon&>(e)); break;
    case 5: DrawCjArea(p, static_cast<const CJShape::CJCircle&>(e)); break;
    default: break;
  }
}

void DrawDkElement(KvtPaint& p, const DkShapeFeatureSource& layer, const DKShape::DKElm& e, int flags) {
  const int dpi = p.View().Dpi();
  switch (e.m_nType) {
    case 1: {
      const auto& pt = static_cast<const DKShape::DKPoint&>(e);
      const POINT at = DevicePoint(p, pt.m_pt);
      const StyleBlock icon = layer.Icon(pt.m_strIcon);
      // The label stands beside its icon: a point whose icon is not drawn has none.
      if (DrawIcon(p, icon, at, pt.m_fIconScale, pt.m_nIconAlpha & 0xFF) && (flags & 2) && !pt.m_strName.empty())
        DrawDkLabel(p, pt, at, icon);
      break;
    }
    case 3: {
      const auto& l = static_cast<const DKShape::DKLine&>(e);
      DrawLines(p, MakePen(DkWidthMm(l.m_fWidth, dpi), l.m_crLine, kShapePenBase), {&l.m_pts});
      break;
    }
    case 13: {
      const auto& m = static_cast<const DKShape::DKMLine&>(e);
      std::vector<const std::vector<_FPOINT>*> parts;
      for (const auto& part : m.m_parts) parts.push_back(&part);
      if (m.m_fWidthB > 0 && Opacity(m.m_crLineB) != 0)
        DrawLines(p, MakePen(DkWidthMm(m.m_fWidthB, dpi), m.m_crLineB, kShapePenBase), parts);
      DrawLines(p, MakePen(DkWidthMm(m.m_fWidth, dpi), m.m_crLine, kShapePenBase), parts);
      break;
    }
    case 4: {
      const auto& pol = static_cast<const DKShape::DKPolygon&>(e);
      DrawRing(p, pol.m_pts, MakePen(DkWidthMm(pol.m_fWidth, dpi), pol.m_crLine, kShapePenBase), pol.m_fWidth > 0,
               MakeBrush(pol.m_crFill, 0));
      break;
    }
    default: break;
  }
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
  FeatureCursor shapes = source.Features(kSourceShape, p.View().MapClip(), kFeatureIds);
  while (const FeatureView* f = shapes.Next()) {
    if (p.IsCancelled()) return;
    draw(*source.Element(f->id));
  }
}

void DrawCJShape(KvtPaint& p, CJShape* layer) {
  const CjShapeFeatureSource source(layer);
  if (p.IsCancelled() || !source.Count(kSourceShape, FeatureCount::kAny) || !p.GetMgr()) return;
  if (!BeginCurrentLayer(p)) return;
  SetProjectFolders(p, *layer);
  DrawElementsInView(p, source, [&](const CJShape::CJElm& e) { DrawCjElement(p, source, e); });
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
  DrawElementsInView(p, source, [&](const DKShape::DKElm& e) { DrawDkElement(p, source, e, flags); });
  if (temporary) EndTemporaryFrame(p);
}

void RegisterDrawingLayerDrawers(PaintDrawers& table) { table.Register(PaintOp::kDrawingLayers, DrawLayers); }
