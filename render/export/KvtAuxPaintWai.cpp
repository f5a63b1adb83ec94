// The image catalogue on the export device (codes 21 and 22): the levels
// chosen for the view and scale, each announced as a layer of its own, their
// images placed by their frames in the current layer's coordinates; large
// and tiled images read in the visible part at a resolution that keeps the
// part at most 12000 pixels a side.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "coord/CoordInfo.h"
#include "doc/Block180Record.h"
#include "draw/FeatureSource.h"
#include "geom/Angle.h"
#include "image/KvtImage.h"
#include "project/KvtMgr.h"
#include "project/LayerFeatureSource.h"
#include "render/export/KvtAuxDev.h"
#include "render/export/KvtAuxPaint.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDispMode.h"
#include "render/paint/drawers/ImageEnlarge.h"
#include "render/paint/drawers/WaiLevelDrawer.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiCache.h"
#include "wide/KvtWaiLayer.h"

namespace {
constexpr int kEntrySortKey = 5;  // by WE, ascending
constexpr uint32_t kHeaderSize = 40;
constexpr int kMaxPartSide = 12000;

struct FreeDib {
  void operator()(BITMAPINFOHEADER* d) const { std::free(d); }
};

Block180Record PlanesOf(const KvtWaiLayer& level) {
  return ImageMaskRecord(level.m_BitMask.BitMask, level.m_BitMask.BitMaskC, level.m_BitMask.BitMaskColors);
}

std::u16string PathOf(const KvtWaiLayer& level, const _KvtWaiImage* entry) {
  const char16_t* path = level.GetImagePath(entry);
  return path ? std::u16string(path) : std::u16string();
}
}  // namespace

double KvtAuxWaiPartFactor(int width, int height) {
  double f = 1.0;
  for (; width > kMaxPartSide || height > kMaxPartSide; width /= 2, height /= 2) f /= 2;
  return f;
}

int KvtAuxPaint::GetImagePlacement(const CoordInfo* frame, HxRotRect& P, double& a) const {
  a = 0.0;
  if (!frame || !frame->GetRotRect(P)) return 0;
  // The frame of the project's current layer: the lookup painter's layer in
  // hand may be a slot layer, or none.
  const CoordInfo* current = m_pMgr ? FrameOf(KvtPaint::BaseLayerOf(m_pMgr)) : nullptr;
  if (!current) return 1;
  _FPOINT c[4];
  int ok = 0;
  if (frame->IsType(1) && current->IsDeg()) {
    ok = frame->GetDegCorners(c);
  } else if (frame->IsDeg() && current->IsType(1)) {
    int zone = current->GetRectKei();
    ok = frame->GetPlaneRectCorners(zone, c);
  }
  if (!ok) return 1;
  // Corners lower left, upper left, upper right, lower right.
  P.cx = (c[0].x + c[2].x) / 2, P.cy = (c[0].y + c[2].y) / 2;
  P.width = std::hypot(c[2].x - c[1].x, c[2].y - c[1].y);
  P.height = std::hypot(c[0].x - c[1].x, c[0].y - c[1].y);
  a = Atan2Positive(c[2].x - c[1].x, c[2].y - c[1].y);
  return 1;
}

void KvtAuxPaint::DrawWaiLevels(int pass) {
  KvtWai* wai = m_pMgr ? m_pMgr->GetWai() : nullptr;
  const CoordInfo* current = FrameOf(KvtPaint::BaseLayerOf(m_pMgr));
  if (IsCancelled() || !m_pDev || !m_pDev->CanOutImage() || !wai || !current || !m_lookup) return;
  const _COORDINFO frame = current->GetCoordInfo();
  // Beside paints of one project: the device is handed the export's own
  // shares of the pixels, which outlive another paint's load dropping them
  // from the catalogue's cache.
  const WaiLevelFlags none;  // each level's own hide switch applies
  const double scale = m_lookup->GetScaleDenomi();
  std::vector<int> levels;
  if (wai->GetDrawAllLayer()) {
    if (wai->ListLevels(frame, scale, none, levels, 0) <= 0) return;
  } else {
    const int one = wai->SelectLevel(frame, m_lookup->View().RotView(), m_rcPage, scale, none, 0, nullptr);
    if (one < 0) return;
    levels.push_back(one);
  }
  int p = 0;
  for (int index : levels) {
    if (IsCancelled()) break;
    KvtWaiLayer* level = wai->GetLayer(index);
    if (!level) continue;
    if (level->m_SlaveLayer) {
      if (KvtLayer* layer = m_pMgr->FindLayer(level->GetTitle().c_str())) {
        const LayerFeatureSource slave(layer);
        const auto& show = m_lookup->GetLayerShow();
        const auto it = show.find(slave.DocumentId());
        if (it != show.end() ? it->second == 0 : !slave.Shown()) continue;
        if (m_lookup->View().CheckScale() && !IsScaleVisible(&slave.ScaleControl())) continue;
      }
    }
    if ((level->m_TopLevel ? 1 : 0) != pass) continue;
    std::u16string title = level->GetTitle();
    if (title.empty()) {
      const std::string n = std::to_string(p + 1);
      title = u"Level-" + std::u16string(n.begin(), n.end());
    }
    ++p;
    const TitledFeatureSource standIn(title);
    m_pDev->SetCurrentLayer(&standIn);
    level->SortImages(kEntrySortKey);
    for (int i = 0; i < level->GetImageCount() && !IsCancelled(); ++i) DrawWaiImage(*level, i, pass);
  }
  m_pDev->SetCurrentLayer(nullptr);
}

void KvtAuxPaint::DrawWaiImage(KvtWaiLayer& level, int index, int /*pass*/) {
  if (IsCancelled() || !m_pDev || !m_pDev->CanOutImage()) return;
  _KvtWaiImage* entry = level.GetImage(index);
  if (!entry || entry->Hide == 1 || entry->Header.biSize != kHeaderSize) return;
  CoordInfo frame;
  frame.SetData(entry->Frame);
  HxRotRect P;
  double a = 0.0;
  if (!GetImagePlacement(&frame, P, a) || !(P.width > 0) || !(P.height > 0)) return;
  const int W = entry->Header.biWidth, H = std::abs(static_cast<int>(entry->Header.biHeight));
  if (W <= 0 || H <= 0) return;
  _FRECT visible;
  double g = 0.0;
  if (!GetVisiblePixels(P, 0, a, _FRECT(0, 0, W, H), visible, &g) || IsCancelled()) return;
  const Block180Record planes = PlanesOf(level);
  const std::u16string title = level.GetTitle(), path = PathOf(level, entry);
  const int kind = level.GetImageKind(index);
  const bool part = visible.x1 > 0 || visible.y1 > 0 || visible.x2 < W || visible.y2 < H;
  if (kind > 1 || (kind == 1 && (part || g <= 0.5))) {
    WaiRect want;
    want.left = static_cast<int>(std::floor(visible.x1)), want.top = static_cast<int>(std::floor(visible.y1));
    want.right = std::min(static_cast<int>(std::ceil(visible.x2)), W - 1);
    want.bottom = std::min(static_cast<int>(std::ceil(visible.y2)), H - 1);
    const double f = KvtAuxWaiPartFactor(want.right - want.left + 1, want.bottom - want.top + 1);
    WaiRect got = want;
    std::shared_ptr<const BITMAPINFOHEADER> dib = level.LoadImage(index, got, f);
    if (!dib && f <= 0.5) dib = level.LoadImage(index, got = want, 1.0);
    if (dib) {
      // The part read may be wider than asked (a cached larger one): it is placed where it lies.
      DrawImage(dib.get(), WaiPieceRect(P, got, W, H), &planes, 0, a, title, path);
      return;
    }
  }
  const std::shared_ptr<const BITMAPINFOHEADER> dib = level.HoldImageEntry(index);
  if (!dib || IsCancelled()) return;
  if (P.angle == 0) {
    DrawImage(dib.get(), P, &planes, 0, a, title, path);
    return;
  }
  // A turned extent goes out from an axis-parallel copy; the image object
  // only reads the shared pixels it is lent and hands them back.
  KvtImage turned;
  std::free(KvtImage::SetDib(&turned, const_cast<BITMAPINFOHEADER*>(dib.get())));
  turned.SetData(entry->Frame);
  std::unique_ptr<KvtImage> upright(turned.Unrotate());
  KvtImage::DetachDib(&turned);
  if (!upright || !GetImagePlacement(upright.get(), P, a)) return;
  std::unique_ptr<BITMAPINFOHEADER, FreeDib> copy(KvtImage::DetachDib(upright.get()));
  if (copy) DrawImage(copy.get(), P, &planes, 0, a, title, path);
}
