// The image catalogue's levels drawn behind the map (codes 21 and 22): the
// levels chosen for the view and scale, each level's entries drawn whole on
// the four corners of their frame in the view. Code 21 draws the levels that
// are not top level, code 22 the top levels, always leaving their
// transparent colour out.
#include "render/paint/drawers/WaiLevelDrawer.h"

#include <cstdlib>
#include <vector>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"
#include "render/paint/KvtPaint.h"
#include "render/paint/PaintDrawers.h"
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
  const auto it = show.find(layer->GetId());
  if (it != show.end() ? it->second == 0 : !layer->IsVisible()) return false;
  if (painter.View().CheckScale() && !painter.View().IsScaleVisible(&layer->GetScaleDispControl())) return false;
  return true;
}

void DrawEntry(KvtPaint& painter, KvtWai& wai, KvtWaiLayer& level, int index, int transparency) {
  const _KvtWaiImage* entry = level.GetImage(index);
  if (!entry || entry->Hide || entry->Header.biSize != kHeaderSize || painter.IsCancelled()) return;
  CoordInfo frame;
  frame.SetData(entry->Frame);
  HxRotRect rect;
  _FPOINT corners[4];
  if (!painter.ConvertLayerCoords(&frame, rect, corners) || rect.width <= 0 || rect.height <= 0) return;
  const _FRECT pixels(0, 0, static_cast<double>(entry->Header.biWidth), static_cast<double>(std::abs(entry->Header.biHeight)));
  _FRECT visible;
  double r = 0;
  if (!painter.GetProjectedRect(corners, pixels, visible, &r)) return;
  const char16_t* path = level.GetImagePath(entry);
  if (!path || !*path || path[0] == u'@') return;
  const BITMAPINFOHEADER* image = wai.LoadPlainImage(path);
  if (!image || painter.IsCancelled()) return;
  painter.DrawImage(image, corners, level.m_Color, nullptr, transparency, level.m_ColorTP, level.m_Blend,
                    level.m_Alpha, entry->Cmyk ? kCmykImage : 0);
}

void DrawWaiLayers(const PaintDrawArgs& a) {
  KvtPaint& painter = a.painter;
  PaintSession& session = painter.Session();
  KvtMgr* project = session.Mgr();
  KvtWai* wai = project ? project->GetWai() : nullptr;
  KvtLayer* current = session.Layer();
  if (painter.IsCancelled() || !wai || !current) return;
  const _COORDINFO view = current->GetCoordInfo();
  const double scale = painter.View().ScaleDenomi();
  std::vector<int> levels;
  if (wai->GetDrawAllLayer()) {
    const int orderMode = project->GetKeyInt(u"@WaiLayerOrderMode", 0);
    if (wai->ListLevels(view, scale, session.WaiLevelShow(), levels, orderMode * 2) <= 0) return;
  } else {
    const int one = wai->SelectLevel(view, painter.View().RotView(), painter.View().DeviceView(), scale,
                                     session.WaiLevelShow(), 0, nullptr);
    if (one < 0) return;
    levels.push_back(one);
  }
  for (int index : levels) {
    if (painter.IsCancelled()) return;
    KvtWaiLayer* level = wai->GetLayer(index);
    if (!level || !SlaveShown(painter, *level)) continue;
    if ((level->m_TopLevel ? 1 : 0) != a.arg) continue;
    level->SortImages(kEntrySortKey);
    const int transparency = TransparencyOf(*level);
    for (int i = 0; i < level->GetImageCount() && !painter.IsCancelled(); ++i)
      DrawEntry(painter, *wai, *level, i, transparency);
  }
}
}  // namespace

void RegisterWaiLevelDrawers(PaintDrawers& table) { table.Register(PaintOp::kWaiLayers, DrawWaiLayers); }

void RegisterWaiLevelDefaults() { PaintDrawers::RegisterDefault(PaintOp::kWaiLayers, DrawWaiLayers); }
