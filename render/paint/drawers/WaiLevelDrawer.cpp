// The image catalogue's levels drawn behind the map (codes 21 and 22): the
// levels chosen for the view and scale, each level's entries drawn whole on
// the four corners of their frame in the view. Code 21 draws the levels that
// are not top level, code 22 the top levels, always leaving their
// transparent colour out.
#include "render/paint/drawers/WaiLevelDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/Block180Record.h"
#include "draw/FeatureSource.h"
#include "image/KvtImage.h"
#include "image/KvtWImage.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/PaintDrawers.h"
#include "render/paint/drawers/ImageEnlarge.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

namespace {
constexpr int kEntrySortKey = 5;
constexpr uint32_t kHeaderSize = 40;
constexpr int kCmykImage = 0x200;

// The transparency value of a level: 1 when transparent or top level, the
// tolerance with 0xC0 added when one is set.
int TransparencyOf(const KvtWaiLayer& level) {
  const int on = (level.m_Transparent || level.m_TopLevel) ? 1 : 0;
  if (on && level.m_TransparentEx) return (level.m_TransparentEx & 0x3F) + 0xC0;
  return on;
}

// A level following a project layer of its title is left out while that
// layer is hidden in the display or outside its scale range.
bool SlaveShown(KvtPaint& painter, const KvtWaiLayer& level) {
  if (!level.m_SlaveLayer) return true;
  KvtMgr* project = painter.Session().Mgr();
  KvtLayer* layer = project ? project->FindLayer(level.GetTitle().c_str()) : nullptr;
  if (!layer) return true;
  const auto& show = painter.Session().LayerShow();
  const auto source = painter.Session().SourceOf(layer);
  const auto it = show.find(source.DocumentId());
  if (it != show.end() ? it->second == 0 : !source.Shown()) return false;
  if (painter.View().CheckScale() && !painter.View().IsScaleVisible(&source.ScaleControl())) return false;
  return true;
}

constexpr int kWebMercatorRows = 0x400;
constexpr uint64_t kMegabyte = 1048576;

Block180Record MaskOf(const KvtWaiLayer& level) {
  return ImageMaskRecord(level.m_BitMask.BitMask, level.m_BitMask.BitMaskC, level.m_BitMask.BitMaskColors);
}

// The level's drawing settings with the transparency value and the option bits.
PaintImageArgs ArgsOf(const KvtWaiLayer& level, const Block180Record* mask, int transparency, int flags) {
  PaintImageArgs d;
  d.color = level.m_Color;
  d.block = mask;
  d.transparency = transparency;
  d.transparentColor = level.m_ColorTP;
  d.alphaMode = level.m_Blend;
  d.alpha = level.m_Alpha;
  d.flags = flags;
  return d;
}

// An entry placed in the view: its frame, rectangle and corners, its pixel
// size, the visible part of its pixels and the magnification.
struct PlacedEntry {
  CoordInfo frame;
  HxRotRect rect;
  _FPOINT corners[4];
  int width = 0, height = 0;
  _FRECT visible;
  double r = 0;
};

// The corners come in the base layer's frame, so the view is put back into
// that frame first: the last layer set up (a slot layer, or a layer of the
// layer-by-layer walk) may have left its own converted frame.
bool Place(KvtPaint& painter, const _KvtWaiImage* entry, PlacedEntry& p) {
  if (!entry || entry->Hide || entry->Header.biSize != kHeaderSize || painter.IsCancelled()) return false;
  painter.GetTransform();
  p.frame.SetData(entry->Frame);
  if (!painter.ConvertLayerCoords(&p.frame, p.rect, p.corners) || p.rect.width <= 0 || p.rect.height <= 0)
    return false;
  p.width = entry->Header.biWidth, p.height = std::abs(entry->Header.biHeight);
  return painter.GetProjectedRect(p.corners, _FRECT(0, 0, p.width, p.height), p.visible, &p.r) != 0;
}

// The pixel rectangle of a visible part widened to whole pixels inside the image.
WaiRect WholePixels(const _FRECT& v, int width, int height) {
  return WaiRect{std::max(0, HxRound(std::floor(v.x1))), std::max(0, HxRound(std::floor(v.y1))),
                 std::min(width - 1, HxRound(std::ceil(v.x2))), std::min(height - 1, HxRound(std::ceil(v.y2)))};
}


// A large or tiled image read piece by piece at the resolution its magnification needs.
void DrawRegions(KvtPaint& painter, KvtWaiLayer& level, int index, const PlacedEntry& p, const PaintImageArgs& args) {
  double r = p.r;
  const int dpi = painter.View().Dpi();
  if (painter.m_nMaxImageLogPixels > 0 && painter.m_nMaxImageLogPixels < dpi)
    r /= double(dpi) / painter.m_nMaxImageLogPixels;
  const int n = WaiPiecesPerSide(r, p.visible, painter.m_nMaxImageSize);
  const WaiRect all = WholePixels(p.visible, p.width, p.height);
  const int pw = (all.right - all.left + 1) / n, ph = (all.bottom - all.top + 1) / n;
  const double factor = r > 0.5 ? 1 : r;
  const bool turned = std::fabs(p.rect.angle) > 1e-12;
  PaintImageArgs d = args;
  if (p.frame.IsWebMercator()) d.flags |= kWebMercatorRows;
  for (int k = 0; k < n && !painter.IsCancelled(); ++k)
    for (int j = 0; j < n && !painter.IsCancelled(); ++j) {
      const WaiRect piece{all.left + j * pw, all.top + k * ph, std::min(all.left + (j + 1) * pw, all.right),
                          std::min(all.top + (k + 1) * ph, all.bottom)};
      WaiRect got = piece;
      std::shared_ptr<const BITMAPINFOHEADER> dib = level.LoadImage(index, got, factor);
      if (!dib && factor <= 0.5) dib = level.LoadImage(index, got = piece, 1.0);
      if (!dib) continue;
      // The region may come back wider than asked (a cached larger one): it is placed where it lies.
      const HxRotRect place = WaiPieceRect(p.rect, got, p.width, p.height);
      if (turned) {
        painter.DrawImageXform(dib.get(), place, d.color, d.block, d.transparency, d.transparentColor, d.alphaMode,
                               d.alpha, 0, place.angle, d.flags & kCmykImage);
      } else {
        _FPOINT quad[4];
        place.GetCorners(quad);
        painter.DrawImage(dib.get(), quad, d.color, d.block, d.transparency, d.transparentColor, d.alphaMode, d.alpha,
                          d.flags);
      }
    }
}

// An entry drawn whole, from the paint's own share of its pixels, which
// outlives the catalogue's cache dropping them.
struct WholeEntry {
  PlacedEntry p;
  Block180Record mask;
  PaintImageArgs args;
  std::shared_ptr<const BITMAPINFOHEADER> dib;
};

void DrawWhole(KvtPaint& painter, WholeEntry& w) {
  PaintImageArgs args = w.args;
  args.block = &w.mask;
  DrawImageEnlarged(painter, w.dib.get(), w.p.corners, w.p.visible, w.p.r, painter.m_nImageUltraFine, args);
}

// An entry of a level: drawn whole, or read and drawn by regions.
void DrawEntry(KvtPaint& painter, KvtWaiLayer& level, int index, int transparency) {
  const _KvtWaiImage* entry = level.GetImage(index);
  WholeEntry w;
  if (!Place(painter, entry, w.p)) return;
  struct Reset {
    KvtPaint& painter;
    ~Reset() { painter.GetTransform(); }
  } reset{painter};
  w.mask = MaskOf(level);
  w.args = ArgsOf(level, nullptr, transparency, entry->Cmyk ? kCmykImage : 0);
  const int kind = level.GetImageKind(index);
  const bool all = w.p.visible.x1 <= 0 && w.p.visible.y1 <= 0 && w.p.visible.x2 >= w.p.width &&
                   w.p.visible.y2 >= w.p.height;
  if (!(kind <= 0 || (kind == 1 && all && w.p.r > 0.5))) {
    PaintImageArgs args = w.args;
    args.block = &w.mask;
    DrawRegions(painter, level, index, w.p, args);
    return;
  }
  w.dib = level.HoldImageEntry(index);
  if (!w.dib || painter.IsCancelled()) return;
  if (w.dib->biWidth != w.p.width || std::abs(w.dib->biHeight) != w.p.height) {
    // The file is not the size the entry says: its real size places it.
    w.p.width = w.dib->biWidth, w.p.height = std::abs(w.dib->biHeight);
    if (!painter.GetProjectedRect(w.p.corners, _FRECT(0, 0, w.p.width, w.p.height), w.p.visible, &w.p.r)) return;
  }
  DrawWhole(painter, w);
}

// The levels a view draws: every listed level when the catalogue draws all
// (in the order of `orderMode`), else the one chosen for the view and scale.
// The view's frame is the project's current layer's: the layer in hand may be
// none (the slot walk lets go of each slot layer, and the layer-by-layer
// dispatch sets up no layer before a project-wide code) or a layer of another
// project.
bool ChooseLevels(KvtPaint& painter, KvtWai& wai, int orderMode, std::vector<int>& levels) {
  PaintSession& session = painter.Session();
  const CoordInfo* current = PaintBaseFrame(session.Mgr());
  if (!current) return false;
  const _COORDINFO view = current->GetCoordInfo();
  const double scale = painter.View().ScaleDenomi();
  if (wai.GetDrawAllLayer()) return wai.ListLevels(view, scale, session.WaiLevelShow(), levels, orderMode) > 0;
  const int one = wai.SelectLevel(view, painter.View().RotView(), painter.View().DeviceView(), scale,
                                  session.WaiLevelShow(), 0, nullptr);
  if (one < 0) return false;
  levels.push_back(one);
  return true;
}

// Paints of one project draw the catalogue side by side: the first sorts a
// level, the catalogue loads an image once for two paints that need it, and
// each paint draws from its own shares of the pixels.
void DrawWaiLayers(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  KvtMgr* project = painter.Session().Mgr();
  KvtWai* wai = project ? project->GetWai() : nullptr;
  if (painter.IsCancelled() || !wai) return;
  std::vector<int> levels;
  if (!ChooseLevels(painter, *wai, project->GetKeyInt(u"@WaiLayerOrderMode", 0) * 2, levels)) return;
  // The display mode's scale control switches the slave layers' scale test on.
  if (const PaintDispMode* mode = painter.Session().DispMode())
    painter.View().SetCheckScale(mode->Background[kGroupFrame + 2]);
  for (int index : levels) {
    if (painter.IsCancelled()) return;
    KvtWaiLayer* level = wai->GetLayer(index);
    if (!level || !SlaveShown(painter, *level)) continue;
    if ((level->m_TopLevel ? 1 : 0) != a.arg) continue;
    const int transparency = TransparencyOf(*level);
    // Each level is a layer of its own to a canvas that groups its drawing.
    const TitledFeatureSource titled(level->GetTitle());
    const PaintCanvas::GroupScope group(painter.Canvas(), PaintCanvas::Group::Layer(titled));
    if (level->m_NoGdiplus) painter.PushGraphics();
    level->SortImages(kEntrySortKey);
    for (int i = 0; i < level->GetImageCount() && !painter.IsCancelled(); ++i)
      DrawEntry(painter, *level, i, transparency);
    if (level->m_NoGdiplus) painter.PopGraphics();
  }
}

// The wide-area-only paint: the visible tiles of the chosen levels' tiled
// stores loaded into their caches, nothing drawn.
void LoadWaiImages(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  KvtMgr* project = painter.Session().Mgr();
  KvtWai* wai = project ? project->GetWai() : nullptr;
  if (painter.IsCancelled() || !wai) return;
  std::vector<int> levels;
  if (!ChooseLevels(painter, *wai, 0, levels)) return;
  for (int index : levels) {
    KvtWaiLayer* level = wai->GetLayer(index);
    if (!level) continue;
    // In the order a paint draws them: a level is read only once it is in
    // order, as another paint may be sorting it now.
    level->SortImages(kEntrySortKey);
    for (int i = 0; i < level->GetImageCount() && !painter.IsCancelled(); ++i) {
      PlacedEntry p;
      if (!Place(painter, level->GetImage(i), p) || level->GetImageKind(i) <= 2) continue;
      level->PrefetchImage(i, WholePixels(p.visible, p.width, p.height), p.r);
    }
  }
}

// The images handed to the painter, the last added first so that the first added lies on top.
void DrawOverlayImages(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  if (painter.IsCancelled()) return;
  const std::vector<KvtImage*> images = painter.Session().OverlayImages();
  for (auto it = images.rbegin(); it != images.rend(); ++it) {
    KvtImage* image = *it;
    const BITMAPINFOHEADER* dib = KvtImage::GetDib(image);
    HxRotRect extent;
    if (!dib || !image->GetRotRect(extent) || extent.width <= 0 || extent.height <= 0) continue;
    _FRECT visible;
    double r = 0;
    const _FRECT pixels(0, 0, dib->biWidth, std::abs(dib->biHeight));
    if (!painter.GetProjectedBounds(extent, 0, extent.angle, pixels, visible, &r)) continue;
    _FPOINT quad[4];
    if (!image->GetCorners(quad)) continue;
    painter.DrawImage(dib, quad, 0xFFFFFF, nullptr, image->HasTransparentColor(), image->GetTransparentColor(), 0, 255,
                      KvtImage::IsCmyk(image) ? kCmykImage : 0);
    if (painter.IsCancelled()) return;
  }
}
}  // namespace

HxRotRect WaiPieceRect(const HxRotRect& entry, const WaiRect& piece, int width, int height) {
  const double fx1 = double(piece.left) / width, fx2 = double(piece.right + 1) / width;
  const double fy1 = double(piece.top) / height, fy2 = double(piece.bottom + 1) / height;
  const double du = ((fx1 + fx2) / 2 - 0.5) * entry.width, dv = -((fy1 + fy2) / 2 - 0.5) * entry.height;
  const double c = std::cos(entry.angle), s = std::sin(entry.angle);
  HxRotRect out(entry.cx + c * du + s * dv, entry.cy - s * du + c * dv, entry.width * (fx2 - fx1),
                entry.height * (fy2 - fy1));
  out.angle = entry.angle;
  return out;
}

int WaiPiecesPerSide(double r, const _FRECT& visible, int maxImageSize) {
  const double estimate = r * (visible.x2 - visible.x1) * r * (visible.y2 - visible.y1) * 8;
  const int64_t wide = estimate >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(estimate);
  const int32_t bytes = static_cast<int32_t>(static_cast<uint32_t>(wide));
  int n = static_cast<int>(bytes / static_cast<int64_t>(uint64_t(std::max(4, maxImageSize)) * kMegabyte)) + 1;
  if (n < 1) n = 1;
  if (n >= 2) n = static_cast<int>(std::sqrt(double(n)) + 1);
  return n;
}

void RegisterWaiLevelDrawers(PaintDrawers& table) {
  table.Register(PaintOp::kWaiLayers, DrawWaiLayers);
  table.Register(PaintOp::kWaiImage, LoadWaiImages);
  table.Register(PaintOp::kOverlayImages, DrawOverlayImages);
}

void RegisterWaiLevelDefaults() {
  PaintDrawers::RegisterDefault(PaintOp::kWaiLayers, DrawWaiLayers);
  PaintDrawers::RegisterDefault(PaintOp::kWaiImage, LoadWaiImages);
  PaintDrawers::RegisterDefault(PaintOp::kOverlayImages, DrawOverlayImages);
}
