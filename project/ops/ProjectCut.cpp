// A project's layers cut down to an area, in a new project.
#include "project/ops/ProjectCut.h"

#include <algorithm>

#include "coord/CoordInfo.h"
#include "layer/KvtLayer.h"
#include "layer/ops/WholeLayerOps.h"
#include "project/KvtMgr.h"
#include "project/io/KvtPrjFile.h"
#include "project/ops/ProjectDupLayers.h"
#include "wide/KvtWai.h"
#include "wide/KvtWaiLayer.h"

namespace {

// The area must hold at least one point, since front() seeds the box; KvtPrjCutCopy checks the
// size first. Points (5,1) and (2,8) give the box 2,1 to 5,8, whatever their order.
_FRECT AreaBox(const std::vector<_FPOINT>& area) {
  _FRECT box(area.front().x, area.front().y, area.front().x, area.front().y);
  for (const _FPOINT& p : area) {
    box.x1 = std::min(box.x1, p.x), box.y1 = std::min(box.y1, p.y);
    box.x2 = std::max(box.x2, p.x), box.y2 = std::max(box.y2, p.y);
  }
  return box;
}

bool HoldsElements(const KvtLayer& layer) {
  return layer.AnyArc() || layer.AnyNode() || layer.AnyPoint() || layer.AnyPolygon() || layer.AnyNrmPnt() ||
         layer.AnyMeshCell();
}

// The layer's part in the area by the mode; null when nothing is left.
std::unique_ptr<KvtLayer> CutLayer(KvtLayer& layer, PrjCutMode mode, const std::vector<_FPOINT>& area,
                                   const _FRECT& box) {
  std::unique_ptr<KvtLayer> cut;
  switch (mode) {
    case PrjCutMode::Rect: cut.reset(ExtractRect(layer, box, 1, 2, nullptr)); break;
    case PrjCutMode::Polygon: cut = CutByPolygon(layer, area, 0, 0); break;
    case PrjCutMode::Selected: cut = ExtractByArea(layer, area, 0, 0.0, 0); break;
  }
  // A cut without elements counts as no layer. The null leaves an empty place in the copied tree,
  // which lets KvtPrjCutCopy drop folders that held nothing else.
  if (cut && !HoldsElements(*cut)) cut.reset();
  return cut;
}

// Takes out the catalogue entries whose frame lies wholly outside the box;
// entries without a frame stay.
void LimitCatalogue(KvtWai& wai, const _FRECT& box) {
  for (int level = 0; level < wai.GetLayerCount(); ++level) {
    KvtWaiLayer* images = wai.GetLayer(level);
    if (!images) continue;
    // Runs from the last index down, because removing entry i shifts the ones after it.
    for (int i = images->GetImageCount() - 1; i >= 0; --i) {
      const _KvtWaiImage* entry = images->GetImage(i);
      if (!entry || entry->Frame.CoordType == 0) continue;
      CoordInfo frame;
      frame.SetData(entry->Frame);
      _FRECT e;
      if (!frame.GetBounds(e)) continue;
      // The min and max accept bounds given in either order. The comparisons are strict, so an
      // entry that just touches the box stays: x from 10 to 20 against a box ending at 10 is not
      // apart.
      const bool apart = std::max(e.x1, e.x2) < box.x1 || std::min(e.x1, e.x2) > box.x2 ||
                         std::max(e.y1, e.y2) < box.y1 || std::min(e.y1, e.y2) > box.y2;
      if (apart) images->RemoveImage(i);
    }
  }
}

}  // namespace

std::unique_ptr<KvtMgr> KvtPrjCutCopy(KvtMgr& project, PrjCutMode mode, const std::vector<_FPOINT>& area) {
  if (area.size() < (mode == PrjCutMode::Rect ? 2u : 3u)) return nullptr;
  const _FRECT box = AreaBox(area);
  // Rejects an area without width or height, such as two points with the same x. Written as
  // negated comparisons, the tests also reject NaN coordinates.
  if (!(box.x2 > box.x1) || !(box.y2 > box.y1)) return nullptr;
  // The mask names all sections, but KvtPrjDupWithLayers takes the layers out of it and builds
  // them through the callback. The lambda may capture by reference because it is used only during
  // this call.
  std::unique_ptr<KvtMgr> copy(KvtPrjDupWithLayers(
      project, static_cast<int>(kPrjMaskAll),
      [&](KvtLayer& layer) { return CutLayer(layer, mode, area, box); }));
  if (!copy) return nullptr;
  copy->SetTitle(project.GetTitle() + kPrjCutTitleSuffix);
  // Empty folders go before the layer list is rebuilt, so the list reflects the final tree.
  copy->GetLayerFolder()->RemoveEmptyFolders();
  copy->RebuildLayerList();
  if (KvtWai* wai = copy->GetWai()) LimitCatalogue(*wai, box);
  copy->SetModified(TRUE);
  return copy;
}
