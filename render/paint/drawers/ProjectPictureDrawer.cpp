#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "coord/CoordInfo.h"
#include "draw/PaintCanvas.h"
#include "print/KvtPicture.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/drawers/ViewPictureDrawers.h"
#include "util/HxSysInfo.h"

namespace {

// The key colour of a project picture drawn without ClearBackground, and the
// colour word that hands it to the transfers (top bit: leave it out).
constexpr COLORREF kPictureKey = RGB(255, 254, 255);
constexpr uint32_t kPictureKeyWord = 0x80FFFEFF;
constexpr size_t kBandLimit = 0x20000000;
// A project picture is not drawn inside more than this many others.
constexpr int kMaxProjectDepth = 5;

thread_local int t_projectDepth = 0;
std::atomic<size_t> g_bandLimitOverride{0};

// The band limit: a quarter of the free virtual memory, at most 512 MiB.
size_t BandLimit() {
  if (const size_t forced = g_bandLimitOverride.load()) return forced;
  HxReadMemoryStatus();
  return static_cast<size_t>(std::min<ULONGLONG>(HxAvailVirtual() / 4, kBandLimit));
}

using Picture = PaintCanvas::Picture;

// White for an opaque picture, else the key colour the transfer leaves out.
void FillBackground(Picture& picture, bool opaque) {
  if (opaque) picture.FillWhite();
  else picture.Fill(kPictureKey);
}

// Runs one nested paint of the project into the picture: anti-aliased when
// the painter's canvas is.
void PaintNested(KvtPaint& outer, Picture& picture, KvtMgr& project, const HxRotRect& view, const _FRECT& device,
                 double rotation, int dpi, double scale, bool opaque) {
  const std::unique_ptr<PaintCanvas> smooth =
      outer.Canvas().IsAntiAliased() ? picture.Canvas().OwnAntiAliased(true) : nullptr;
  auto nested = std::make_unique<KvtPaint>();
  if (!nested->Attach(smooth ? *smooth : picture.Canvas(), &project, &view, &device, &device, rotation, dpi, scale))
    return;
  nested->SetPrinting(outer.Session().Printing());
  nested->SetNoBackground(opaque ? 0 : 1);
  nested->Paint(1);
}

// Puts (sx, sy, sw, sh) of the picture into (x, y, w, h) of the painter's
// canvas: through the drawing object on the screen, else a copy or a keyed
// stretch. `sy` counts from the top.
void Transfer(KvtPaint& painter, int mode, const Picture& picture, int x, int y, int w, int h, int sx, int sy, int sw,
              int sh, bool opaque) {
  PaintCanvas::PictureTransfer t;
  t.x = x, t.y = y, t.w = w, t.h = h;
  t.sx = sx, t.sy = sy, t.sw = sw, t.sh = sh;
  t.keyed = !opaque;
  t.keyWord = kPictureKeyWord;
  t.onDrawingObject = !painter.Session().Printing();
  t.ownDrawingObject = mode == 1;
  painter.Canvas().PutPicture(picture, t);
}

// The scale of the nested painter: the view block's width over the picture's
// width on paper (metres of one degree at the view's centre for a project in degrees).
double NestedScale(KvtPaint& painter, KvtMgr& project, const HxRotRect& view, const _FRECT& box) {
  const CoordInfo* base = PaintBaseFrame(&project);
  const int dpi = painter.View().Dpi();
  const double paperMm = dpi > 0 ? (box.x2 - box.x1) / dpi * 25.4 : 0.0;
  if (!base || !(paperMm > 0)) return painter.GetScaleDenomi();
  double width = view.width;
  if (base->IsType(2)) {
    double ex = 0, ey = 0;
    const _FPOINT centre(view.cx, view.cy);
    if (base->DegLengthToMeters(1.0, &ex, &ey, &centre)) width *= ex;
  }
  return width / (paperMm / 1000);
}

void DrawOnePiece(KvtPaint& painter, const PicturePlacement& place, KvtMgr& project, const HxRotRect& view, double scale,
                  int dw, int dh, bool opaque) {
  const double factor = painter.m_fBkPicResoFactor;
  int w = static_cast<int>(dw * factor), h = static_cast<int>(dh * factor);
  const std::unique_ptr<Picture> picture = Picture::Make(painter.Canvas(), w, h);
  if (!picture) return;
  FillBackground(*picture, opaque);
  HxRotRect upright = view;
  upright.angle = 0;
  const _FRECT device(0, 0, w - 1, h - 1);
  const int dpi = dw > 0 ? painter.View().Dpi() * w / dw : painter.View().Dpi();
  PaintNested(painter, *picture, project, upright, device, view.angle, dpi, scale, opaque);
  Transfer(painter, place.mode, *picture, static_cast<int>(place.box.x1), static_cast<int>(place.box.y1), dw, dh, 0, 0,
           w, h, opaque);
}

void DrawBands(KvtPaint& painter, const PicturePlacement& place, KvtMgr& project, const HxRotRect& view, double scale,
               int dw, int dh, bool opaque) {
  const double factor = painter.m_fBkPicResoFactor;
  const int w = static_cast<int>(dw * factor), h = static_cast<int>(dh * factor);
  if (w <= 0 || h <= 0) return;
  int wb = w, n = std::min(h, BandRowsForMemory(w));
  // The nested painters work at the full width: only the band height gives way.
  const std::unique_ptr<Picture> picture = Picture::Make(painter.Canvas(), wb, n, true);
  if (!picture) return;
  const int dpi = static_cast<int>(painter.View().Dpi() * factor);
  for (int y = 0; y < h; y += n) {
    if (painter.IsCancelled()) break;
    const int r = std::min(n, h - y);
    const int hb = static_cast<int>(r / factor);
    const int ty = static_cast<int>(place.box.y1 + y / factor);
    FillBackground(*picture, opaque);
    // 8 x 8 hatches and patterns carry on across the joins of the bands.
    picture->SetPatternOrigin(0, (8 - y % 8) % 8);
    const _FRECT device(0, -y, w - 1, h - y - 1);
    PaintNested(painter, *picture, project, view, device, 0.0, dpi, scale, opaque);
    Transfer(painter, place.mode, *picture, static_cast<int>(place.box.x1), ty, dw, hb, 0, 0, wb, r, opaque);
  }
}

}  // namespace

void SetPictureBandLimit(size_t bytes) { g_bandLimitOverride.store(bytes); }

int ProjectPictureDepth() { return t_projectDepth; }

int BandRowsForMemory(int width) {
  if (width <= 0) return 0;
  const size_t rows = BandLimit() / (3 * static_cast<size_t>(width) + 1);
  return static_cast<int>(std::clamp<size_t>(rows, 1, 0x7FFFFFFF));
}

void DrawProjectPicture(KvtPaint& painter, KvtPicture& picture) {
  if (painter.IsCancelled() || t_projectDepth > kMaxProjectDepth) return;
  auto* project = dynamic_cast<KvtMgr*>(picture.GetProject());
  if (!project || !KvtPaint::BaseLayerOf(project)) return;
  ++t_projectDepth;
  DrawNestedView(painter, picture, *project, picture.GetViewRect());
  --t_projectDepth;
}

void DrawNestedView(KvtPaint& painter, KvtPicture& picture, KvtMgr& project, const HxRotRect& view) {
  CoordInfo frame;
  PictureFrameOf(picture, frame);
  HxRotRect extent;
  if (!frame.GetRotRect(extent)) return;
  const PicturePlacement place = PlacePicture(painter, extent, picture.IsRotationSuspended() != 0, false);
  if (place.visible) {
    const bool opaque = picture.GetClearBackground() != 0;
    const double scale = NestedScale(painter, project, view, place.box);
    const int dw = static_cast<int>(place.box.x2 - place.box.x1), dh = static_cast<int>(place.box.y2 - place.box.y1);
    if (scale > 0 && dw > 0 && dh > 0) {
      if (place.mode != 0 || view.angle != 0) DrawOnePiece(painter, place, project, view, scale, dw, dh, opaque);
      else DrawBands(painter, place, project, view, scale, dw, dh, opaque);
    }
  }
  EndPicturePlacement(painter, place);
}
