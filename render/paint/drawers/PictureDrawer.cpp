/*
 * Draws the project's background pictures of one level. The registered kPictures operation enters
 * DrawPicturesOfKind, which gathers the visible pictures in draw order, opens each one and passes
 * it to DrawPictureElement, where its type picks the drawer. The drawers in this file turn the
 * picture's coordinate block into a map extent and then project it or hand it to the painter. They
 * share the painter's state, such as its clip, scale check, drawing object and held brush, so code
 * that changes one of these must put it back. The compass helpers at the end work only on their
 * arguments.
 */
#include "render/paint/drawers/PictureDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "coord/CoordInfo.h"
#include "doc/KvtMetafile.h"
#include "draw/FeatureSource.h"
#include "draw/HxScaleBar.h"
#include "draw/PaintCanvas.h"
#include "draw/StyleSymbolDraw.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "print/KvtPictureWeb.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/LegendDrawer.h"
#include "render/paint/drawers/ViewPictureDrawers.h"
#include "style/RenderParams.h"
#include "style/StyleEntryImages.h"
#include "style/VSymbol.h"

namespace {

// The nominal source square the footprint tests project.
const _FRECT kUnitSquare(0, 0, 1000, 1000);
// The render key of the background brush of ClearBackground.
constexpr int kBackgroundBrushKey = 200;

// The same extent in two forms: a rectangle with its angle, and its corners in ring order, so that
// corners 0 and 2 are opposite. The compass takes its centre from that pair.
struct Footprint {
  HxRotRect rect;
  _FPOINT corners[4];
};

// The picture's extent in the view's frame; false when it cannot be had or
// has no width or no height.
bool FootprintOf(const KvtPaint& painter, const KvtPicture& picture, Footprint& out) {
  CoordInfo frame;
  PictureFrameOf(picture, frame);
  if (!painter.ConvertLayerCoords(&frame, out.rect, out.corners)) return false;
  // A false result may still leave out partly filled, so callers must not use it then.
  return out.rect.width > 0 && out.rect.height > 0;
}

bool MeetsDeviceClip(const KvtPaint& painter, const Footprint& f) {
  _FRECT projected;
  // Only the yes or no of the projection matters; the projected rectangle is dropped, and the unit
  // square merely stands for a source of some size.
  return painter.GetProjectedRect(f.corners, kUnitSquare, projected, nullptr) != 0;
}

// Sets the painter's drawing object aside for a picture drawn without it.
class GraphicsAside {
public:
  GraphicsAside(KvtPaint& painter, bool aside) : painter_(painter), aside_(aside) {
    if (aside_) painter_.PushGraphics();
  }
  // The pop depends on the flag stored at construction, so it matches the push even if the
  // picture's or canvas's state has changed since.
  ~GraphicsAside() {
    if (aside_) painter_.PopGraphics();
  }
  // A copy would pop the drawing object a second time, so copying is ruled out.
  GraphicsAside(const GraphicsAside&) = delete;
  GraphicsAside& operator=(const GraphicsAside&) = delete;

private:
  KvtPaint& painter_;
  bool aside_;
};

void DrawImagePicture(KvtPaint& painter, KvtPicture& p) {
  if (painter.IsCancelled()) return;
  Footprint f;
  if (!FootprintOf(painter, p, f)) return;
  KvtImage* image = p.GetImage();
  const BITMAPINFOHEADER* dib = KvtImage::GetDib(image);
  if (!dib) return;
  const int t = PictureTransparencyCode(p);
  const int alpha = p.GetAlpha() & 0xFF;
  // A picture with an angle, or one with its rotation suspended, goes by rectangle plus angle; the
  // rest go by their four corners, which already carry the frame's own angle.
  if (p.GetAngle() != 0.0 || p.IsRotationSuspended()) {
    painter.DrawImageXform(dib, f.rect, p.GetImageColor(), p.GetColorBlock(), t, p.GetTpColor(), p.IsAlphaOn(), alpha,
                           p.IsRotationSuspended(), p.GetAngle(), 0);
  } else {
    painter.DrawImage(dib, f.corners, p.GetImageColor(), p.GetColorBlock(), t, p.GetTpColor(), p.IsAlphaOn(), alpha,
                      PictureImageFlags(p, KvtImage::IsCmyk(image)));
  }
}

void DrawMetafilePicture(KvtPaint& painter, KvtPicture& p) {
  if (painter.IsCancelled()) return;
  Footprint f;
  if (!FootprintOf(painter, p, f)) return;
  const double a = f.rect.angle;
  // The frame's angle moves from the rectangle into the angle argument, so it is applied once: a
  // frame at 0.1 with a picture angle of 0.2 is sent as an upright rectangle and 0.3.
  f.rect.angle = 0;
  KvtMetafile* metafile = p.GetMetafile();
  if (!metafile || !metafile->GetHandle()) return;
  // Flag 1 allows GDI+ and 2 asks for the background. Flag 4 is not given, so GDI+ is used only
  // while image drawing through it is on.
  int flags = 1;
  if (p.GetClearBackground()) flags |= 2;
  painter.DrawMetafile(metafile->GetHandle(), f.rect, p.IsRotationSuspended(), p.GetAngle() + a, flags);
}

void DrawScaleBarPicture(KvtPaint& painter, KvtPicture& p) {
  if (painter.IsCancelled()) return;
  CoordInfo frame;
  PictureFrameOf(p, frame);
  HxRotRect r;
  if (!frame.GetRotRect(r)) return;
  _FRECT bounds;
  // This serves only as a visibility test; the bar's box is worked out from the corners below.
  if (!painter.GetProjectedBounds(r, 0, 0.0, kUnitSquare, bounds, nullptr)) return;
  _FPOINT corners[4];
  r.GetCorners(corners);
  _FPOINT d[4];
  for (int i = 0; i < 4; ++i) painter.MapToViewF(corners[i], d[i]);
  RECT box{};
  // In a turned view the bar stays upright, with the picture's side lengths about its centre. The
  // corners' bounding box would be far too large: a 200 by 20 bar at 45 degrees would get about
  // 156 by 156.
  if (painter.View().Rotation() != 0.0) {
    _FPOINT c;
    painter.MapToViewF(_FPOINT(r.cx, r.cy), c);
    const double w = std::hypot(d[3].x - d[0].x, d[3].y - d[0].y);
    const double h = std::hypot(d[1].x - d[0].x, d[1].y - d[0].y);
    box = {static_cast<LONG>(c.x - w / 2), static_cast<LONG>(c.y - h / 2), static_cast<LONG>(c.x + w / 2),
           static_cast<LONG>(c.y + h / 2)};
  } else {
    double x1 = d[0].x, y1 = d[0].y, x2 = d[0].x, y2 = d[0].y;
    for (const _FPOINT& q : d) {
      x1 = std::min(x1, q.x), y1 = std::min(y1, q.y);
      x2 = std::max(x2, q.x), y2 = std::max(y2, q.y);
    }
    box = {static_cast<LONG>(x1), static_cast<LONG>(y1), static_cast<LONG>(x2), static_cast<LONG>(y2)};
  }
  // The ground behind the bar: the background brush, the device's brush while the bar is drawn.
  CanvasPaint ground;
  // A hold of 0 means no brush was asked for or none was found; the bar then gets no ground and
  // there is nothing to drop.
  const int brush =
      p.GetClearBackground() ? PaintHoldBrushForKey(painter.DrawContext(), kBackgroundBrushKey, 0, &ground) : 0;
  HxScaleBar bar;
  const int dpi = painter.View().Dpi();
  // The scale denominator over 1000 is metres per millimetre of picture, and dpi / 25.4 is pixels
  // per millimetre. At 1:10000 and 96 dpi that is 10 / 3.78, about 2.65 metres per pixel.
  const double metresPerPixel = painter.GetScaleDenomi() / 1000.0 / (dpi / 25.4);
  bar.SetValid(1);
  bar.Draw(painter.Canvas(), box, metresPerPixel, dpi, brush ? &ground : nullptr);
  if (brush) painter.Canvas().DropDeviceBrush(brush);
}

// The render key of the compass symbol.
constexpr int kCompassPatternKey = 321;

void DrawCompassPicture(KvtPaint& painter, KvtPicture& p) {
  if (painter.IsCancelled()) return;
  KvtMgr* project = painter.GetMgr();
  RenderParams* rp = project ? project->GetRenderParams() : nullptr;
  const _PNTPAT* pattern = rp ? RenderParams::FindPntPat(rp, kCompassPatternKey, 1) : nullptr;
  if (!pattern) return;
  Footprint f;
  if (!FootprintOf(painter, p, f)) return;
  double w = f.rect.width, h = f.rect.height;
  // CompassFitScale takes the sides in metres, so a frame measured in degrees has them converted
  // at its centre first.
  if (const CoordInfo* frame = painter.Session().Source().Frame(); frame && frame->IsType(2)) {
    frame->DegToMetersAtCentre(w, 1, w);
    frame->DegToMetersAtCentre(h, 0, h);
  }
  double rotation = painter.GetViewRotationDeg() + painter.View().MapRotation();
  // The sum is in degrees while the picture's angle is in radians. Suspended rotation leaves out
  // only the picture's own angle; the view's share stays.
  if (!p.IsRotationSuspended()) rotation += p.GetAngle() * 180.0 / std::numbers::pi;
  // Turned to true north by the meridian convergence at the picture's centre.
  if (painter.m_bCompassGamma) {
    if (const CoordInfo* base = PaintBaseFrame(project))
      rotation += CompassConvergence(*base, _FPOINT(f.rect.cx, f.rect.cy)) * 180.0 / std::numbers::pi;
  }
  _PNTPAT turned;
  double k = 0;
  // The reference scale, when set, fixes the symbol's size; otherwise the current scale is used.
  if (!CompassSymbolEntry(*pattern, rotation, w, h,
                          painter.View().RefScale() > 0 ? painter.View().RefScale() : painter.GetScaleDenomi(), turned, k))
    return;
  _FPOINT d[4];
  for (int i = 0; i < 4; ++i) painter.MapToViewF(f.corners[i], d[i]);
  if (p.GetClearBackground()) {
    PaintCanvas& canvas = painter.Canvas();
    const int brush = painter.HoldBrushForKey(kBackgroundBrushKey, 0);
    // Without a pen the ground is filled but gets no outline.
    canvas.UseDevicePen(0, PaintCanvas::NoDevicePen::kNone);
    POINT ring[5];
    // The fifth point repeats the first to close the ring.
    for (int i = 0; i < 5; ++i) ring[i] = {static_cast<LONG>(d[i % 4].x), static_cast<LONG>(d[i % 4].y)};
    const INT count = 5;
    canvas.DeviceRings(PaintCanvas::Rings{ring, &count, 1}, PaintCanvas::RingsWith::kPenAndBrush);
    canvas.DropDeviceBrush(brush);
  }
  const int x = static_cast<int>((d[0].x + d[2].x) / 2);
  const int y = static_cast<int>((d[0].y + d[2].y) / 2);
  DrawPntPatSymbol(painter.Canvas(), &turned, x, y, k, painter.View().Dpi(), 0, 1.0, kNoRecolor, 0.0);
}

// The default of -1 is for a picture with its own palette; a slave palette passes its legend flags
// instead.
void DrawPaletteOfPicture(KvtPaint& painter, KvtPicture& p, RenderParams* palette, int slaveFlags = -1) {
  if (painter.IsCancelled() || !palette) return;
  Footprint f;
  if (!FootprintOf(painter, p, f)) return;
  _FPOINT d[4];
  for (int i = 0; i < 4; ++i) painter.MapToViewF(f.corners[i], d[i]);
  DrawPaletteLegend(painter.DrawContext(), palette, d, p.GetLevel(), slaveFlags);
}

}  // namespace

void PictureFrameOf(const KvtPicture& picture, CoordInfo& out) {
  _COORDINFO block{};
  picture.GetCoordBlock(&block);
  out.SetData(block);
}

// The result is in radians. Frames not of type 1, failed conversions and values that are not
// finite all give 0, so the caller can add it without a test.
double CompassConvergence(const CoordInfo& frame, const _FPOINT& point) {
  if (!frame.IsType(1)) return 0;
  _FPOINT geo;
  double gamma = 0;
  return frame.RectToLonLat(point, geo, &gamma) && std::isfinite(gamma) ? gamma : 0;
}

int CompassSymbolEntry(const _PNTPAT& pattern, double rotation, double width, double height, double refScale,
                       _PNTPAT& turned, double& k) {
  // A vector symbol only: not a bitmap, nor an entry naming a symbol of the line-symbol library.
  if (PntPatImageKind(&pattern) != kStyleImageSymbol) return 0;
  // The block must hold at least a whole header, because the header is copied out here and written
  // back below.
  if (pattern.Image.Size() < sizeof(_VSYMBOL)) return 0;
  _VSYMBOL head;
  std::memcpy(&head, pattern.Image.Data(), sizeof head);
  // The fit is settled before turned is touched, so a failed call leaves turned as it was, though
  // k may have been set to 0.
  k = CompassFitScale(width, height, refScale, head.Rect);
  if (k <= 0) return 0;
  // A copy turned and centred: the pattern of the shared style table stays as it is.
  turned = pattern;
  // The spot moves to the middle of the symbol's extent, so the symbol is turned about its centre
  // and lands centred on the drawing point.
  turned.Spot[0] = (head.Rect.x1 + head.Rect.x2) / 2;
  turned.Spot[1] = (head.Rect.y1 + head.Rect.y2) / 2;
  // The new angle is written into a private copy of the bytes, which turned.Image then takes over.
  std::vector<uint8_t> symbol(pattern.Image.Data(), pattern.Image.Data() + pattern.Image.Size());
  head.Rotation = static_cast<float>(rotation);
  std::memcpy(symbol.data(), &head, sizeof head);
  turned.Image = StyleBlock::Adopt(std::move(symbol));
  return 1;
}

double CompassFitScale(double width, double height, double refScale, const _FRECT& extent) {
  const double dx = extent.x2 - extent.x1, dy = extent.y2 - extent.y1;
  if (!(dx > 0) || !(dy > 0) || !(refScale > 0)) return 0;
  // Metres over the scale, times 1000, are millimetres of picture, and the tighter side decides.
  // At 1:10000 a 500 by 400 metre frame is 50 by 40 mm; for a 20 by 20 symbol the ratios are 2.5
  // and 2, so the scale is 2.
  return std::min(width / refScale * 1000 / dx, height / refScale * 1000 / dy);
}

int PictureTransparencyCode(const KvtPicture& picture) {
  int t = picture.GetTransparent();
  // The extended code counts only when transparency is on: an extended 5 gives 0xC5, but with
  // GetTransparent at 0 the result stays 0.
  if (t != 0 && picture.GetTransparentEx() != 0) t = static_cast<int>(picture.GetTransparentEx() | 0xC0);
  return t;
}

int PictureImageFlags(const KvtPicture& picture, int cmyk) {
  int flags = 0x100;
  if (cmyk) flags |= 0x200;
  if (picture.GetStatus() >= 2) flags |= 0x1000;
  return flags;
}

std::vector<KvtPicture*> CollectPicturesOfLevel(KvtPaint& painter, int level) {
  std::vector<KvtPicture*> list;
  KvtMgr* project = painter.GetMgr();
  if (!project || painter.GetScaleDenomi() <= 0) return list;
  PaintView& view = painter.View();
  // The visibility test below must see the scale check switched on. The caller's setting returns
  // after the loop, so an early return added inside it would leave the check on.
  const int savedCheck = view.CheckScale();
  view.SetCheckScale(1);
  // The walk goes from the last picture to the first, and the stable sort keeps that order among
  // equal draw orders. Of two such pictures the one with the lower index is drawn later, on top.
  for (int i = project->GetPictureCount() - 1; i >= 0; --i) {
    KvtPicture* p = project->GetPicture(i, 1);
    if (!p || p->GetLevel() != level || p->GetStatus() == 0) continue;
    if (!painter.IsScaleVisible(&p->GetScaleDispControl())) continue;
    Footprint f;
    if (!FootprintOf(painter, *p, f) || !MeetsDeviceClip(painter, f)) continue;
    list.push_back(p);
  }
  view.SetCheckScale(savedCheck);
  std::stable_sort(list.begin(), list.end(),
                   [](const KvtPicture* a, const KvtPicture* b) { return a->GetDrawOrder() < b->GetDrawOrder(); });
  return list;
}

void DrawPicturesOfKind(KvtPaint& painter, int level) {
  if (painter.IsCancelled() || painter.GetScaleDenomi() <= 0 || !painter.GetDispMode()) return;
  if (!painter.GetDispMode()->BkPicture) return;
  const std::vector<KvtPicture*> list = CollectPicturesOfLevel(painter, level);
  if (painter.IsCancelled() || list.empty()) return;
  // The pictures are a layer of their own to a canvas that groups its drawing.
  const TitledFeatureSource pictures(u"@BkPicture");
  // The group lasts until the function returns, so it takes in every picture of the level.
  const PaintCanvas::GroupScope group(painter.Canvas(), PaintCanvas::Group::Layer(pictures));
  KvtMgr* project = painter.GetMgr();
  // Web contents of this paint share one download budget.
  KvtPictureWebBudget budget;
  bool clipped = false;
  for (KvtPicture* p : list) {
    // A cancelled paint stops here, the painter's own clip put back.
    if (painter.IsCancelled()) break;
    // Opening comes before the footprint and the drawing, both of which read from the picture.
    project->OpenPicture(p);
    // The over-print bracket of picture elements; while one is open each
    // picture is clipped to its own footprint.
    const bool bracket = painter.RunDrawer(PaintOp::kBeginKind, static_cast<int>(PaintKind::kPicture)) != 0;
    Footprint f;
    if (bracket && FootprintOf(painter, *p, f)) {
      // The clip stays in force after its picture, so the flag records that the painter's own must
      // be applied again once the loop ends, by whatever way.
      painter.ClipToCorners(f.corners, 1);
      clipped = true;
    }
    DrawPictureElement(painter, *p);
    if (bracket) painter.RunDrawer(PaintOp::kEndKind, static_cast<int>(PaintKind::kPicture));
  }
  if (clipped) painter.ApplyClip(1);
}

void DrawPictureElement(KvtPaint& painter, KvtPicture& p) {
  if (painter.IsCancelled() || p.GetStatus() == 0 || painter.GetScaleDenomi() <= 0) return;
  // The guard covers the whole switch, so the drawing object returns after whichever drawer ran.
  // It acts only when the picture refuses GDI+ and the canvas is anti-aliased.
  GraphicsAside aside(painter, p.GetNoGdiPlus() != 0 && painter.Canvas().IsAntiAliased());
  switch (p.GetType()) {
    case kPicImage: DrawImagePicture(painter, p); break;
    case kPicMetafile: DrawMetafilePicture(painter, p); break;
    case kPicPalette: DrawPaletteOfPicture(painter, p, p.GetRenderParams()); break;
    case kPicPaletteSlave: DrawPaletteOfPicture(painter, p, p.GetPaletteSource(), p.GetLegendFlags()); break;
    case kPicScaleBar: DrawScaleBarPicture(painter, p); break;
    case kPicCompass: DrawCompassPicture(painter, p); break;
    case kPicProject: DrawProjectPicture(painter, p); break;
    case kPicDb:
    case kPicDb2: DrawTablePicture(painter, p); break;
    default: break;
  }
}

void RegisterPictureDrawers(PaintDrawers& table) {
  // The operation's integer argument is the picture level.
  table.Register(PaintOp::kPictures, [](const PaintDrawArgs& a) { DrawPicturesOfKind(a.painter, a.arg); });
}
