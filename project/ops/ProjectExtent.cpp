// The project's extent in the current layer's coordinates, its covering
// coordinate frame and the root layer made from it.
#include "project/ops/ProjectExtent.h"

#include <algorithm>
#include <memory>

#include "coord/ProjectionEntry.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtMgr.h"

namespace {

// Brings a corner of `layer` into the coordinates of `current`; 0 when the
// layer's frame has no rule for the current frame's kind. A current frame
// of kind 0 (a plane with neither zone number nor UTM zone) takes plane and
// paper layers as they are, as paper does.
int ToCurrent(const CoordInfo& current, int kind, const CoordInfo& layer, const _FPOINT& in, _FPOINT& out) {
  // The input is the default result: the branches that return 1 without converting rely on this
  // copy.
  out = in;
  switch (kind) {
    // The target is longitude and latitude: degree layers pass unchanged, the two kinds of plane
    // layer are converted.
    case 2:
      if (layer.IsDeg()) return 1;
      if (layer.IsRectNoKei()) return layer.UtmToLonLat(in, out), 1;
      if (layer.IsRect(0)) return layer.RectToLonLat(in, out, nullptr), 1;
      return 0;
    // The target is a plane rectangular zone. Layers in UTM have no direct rule here and go
    // through longitude and latitude first; a plane layer of the same zone keeps its coordinates.
    case 1: {
      int zone = current.GetRectKei();
      if (layer.IsDeg()) return LonLatToPlaneRect(in, zone, out, layer.IsJgd()), 1;
      if (layer.IsRectNoKei()) {
        _FPOINT geo;
        layer.UtmToLonLat(in, geo);
        return LonLatToPlaneRect(geo, zone, out, layer.IsJgd()), 1;
      }
      if (layer.IsRect(0)) {
        if (layer.GetRectKei() != zone) layer.RectToRect(in, zone, out);
        return 1;
      }
      return 0;
    }
    // The target is a UTM zone. Equal zones need no conversion; a layer of another zone, or one in
    // plane rectangular coordinates, goes through longitude and latitude.
    case 4: {
      if (layer.IsDeg()) return current.LonLatToUtm(in, out, nullptr), 1;
      _FPOINT geo;
      if (layer.IsRectNoKei()) {
        if (layer.GetUtmZone() == current.GetUtmZone()) return 1;
        layer.UtmToLonLat(in, geo);
        return current.LonLatToUtm(geo, out, nullptr), 1;
      }
      if (layer.IsRect(0)) {
        layer.RectToLonLat(in, geo, nullptr);
        return current.LonLatToUtm(geo, out, nullptr), 1;
      }
      return 0;
    }
    default:
      return layer.GetType() == 1 || layer.GetType() == 3 ? 1 : 0;
  }
}

// Grows a frame: the first contribution becomes it, later ones widen it.
struct FrameUnion {
  CoordInfo frame;
  int count = 0;
  void Add(const _COORDINFO& block) {
    // The first block replaces whatever the frame held, including the seed set by
    // KvtPrjFolderCoordInfo. With three blocks the first is copied, the other two widen it and
    // count ends at 3.
    if (count++ == 0)
      frame.SetData(block);
    else
      frame.UnionExtent(block);
  }
};

}  // namespace

int KvtPrjFolderArea(KvtMgr& project, const KvtFolder<KvtLayer>* folder, HxRotRect& out) {
  const KvtLayer* base = project.GetBaseLayer();
  if (!base || !folder) return 0;
  _FRECT box;
  // The box starts from the current layer's own bounds, so that layer counts even when it is not
  // in the folder. Bounds of x 0 to 100 and a layer reaching from 50 to 180 give 0 to 180.
  base->GetBounds(box);
  const int kind = base->GetCoordKind();
  const int baseId = project.GetBaseLayerId();
  for (int i = 0, n = folder->GetCount(9999); i < n; ++i) {
    const KvtLayer* layer = folder->GetAt(i);
    if (!layer || (layer->GetId() != baseId && !layer->IsVisible())) continue;
    _FPOINT corners[4];
    layer->GetCorners(corners);
    for (const _FPOINT& corner : corners) {
      _FPOINT p;
      // Failure depends on the two frames, not on the point, so a layer without a rule fails at
      // its first corner and leaves the box untouched.
      if (!ToCurrent(*base, kind, *layer, corner, p)) break;
      box.x1 = std::min(box.x1, p.x);
      box.y1 = std::min(box.y1, p.y);
      box.x2 = std::max(box.x2, p.x);
      box.y2 = std::max(box.y2, p.y);
    }
  }
  out = HxRotRect(box);
  out.angle = 0.0;
  return 1;
}

int KvtPrjFolderCoordInfo(KvtMgr& project, const KvtFolder<KvtLayer>* folder, _COORDINFO& out) {
  const KvtLayer* base = project.GetBaseLayer();
  if (!base || !folder) return 0;
  const int type = base->GetType();
  const int baseId = project.GetBaseLayerId();
  FrameUnion frame;
  // Seeds the result with the current layer's frame. When no layer passes the filters, this frame
  // is still copied to the output, though the return value is 0.
  frame.frame.SetData(base->Info());
  auto planeOrPaper = [](int t) { return t == 1 || t == 3; };
  for (int i = 0, n = folder->GetCount(9999); i < n; ++i) {
    const KvtLayer* layer = folder->GetAt(i);
    if (!layer || (layer->GetId() != baseId && !layer->IsVisible())) continue;
    // Plane and paper layers (types 1 and 3) may mix with each other, while a base of type 2
    // accepts only type 2. For any other base type no layer is filtered out here.
    if (planeOrPaper(type) && !planeOrPaper(layer->GetType())) continue;
    if (type == 2 && layer->GetType() != 2) continue;
    frame.Add(layer->Info());
  }
  frame.frame.CopyCoordInfo(out);
  return frame.count ? 1 : 0;
}

// Merges the frames in a fixed order: layers, elevation project, catalogue images, then
// sub-projects by recursion. The output is written only when at least one of them contributed.
int KvtPrjCoordInfo(KvtMgr& project, _COORDINFO& out, int setAside) {
  if (!KvtMgr::IsAlive(&project)) return 0;
  const BOOL wasModified = project.IsModified();
  KvtLayer* root = project.FindLayerByName(kPrjRootLayerTitle);
  const bool asideNow = root && setAside;
  // The root layer was itself made from such a frame, so leaving it in would carry the old extent
  // into the new one. The object must outlive its removal, as the same pointer is added back
  // below.
  if (asideNow) project.RemoveLayer(root->GetId(), 0, 0);

  FrameUnion frame;
  _COORDINFO block;
  if (KvtPrjFolderCoordInfo(project, project.GetLayerFolder(), block)) frame.Add(block);
  const KvtHMeshMgr* mesh = project.GetHMeshMgr();
  if (mesh && mesh->GetMeshCount() > 0) frame.Add(mesh->Info());
  const KvtWai* wai = project.GetWai();
  for (int level = 0, levels = wai->GetLayerCount(); level < levels; ++level) {
    const KvtWaiLayer* images = wai->GetLayer(level);
    for (int j = 0, n = images ? images->GetImageCount() : 0; j < n; ++j) {
      const _KvtWaiImage* entry = images->GetImage(j);
      if (!entry || entry->Frame.CoordType == 0) continue;
      CoordInfo imageFrame;
      imageFrame.SetData(entry->Frame);
      // Type 1 image frames are turned into degrees before they join the union. The conversion
      // works on a local copy, so the catalogue entry keeps its own frame.
      if (imageFrame.GetType() == 1) imageFrame.ConvertToDeg();
      frame.Add(imageFrame.Info());
    }
  }
  const KvtFolder<KvtMgr>* subs = project.GetSubProjectFolder();
  for (int i = 0, n = subs->GetCount(9999); i < n; ++i) {
    KvtMgr* sub = subs->GetAt(i);
    // The block is reused from the layers' measure; this is fine because Add has already taken it
    // in.
    if (sub && KvtPrjCoordInfo(*sub, block, setAside)) frame.Add(block);
  }
  if (frame.count) frame.frame.CopyCoordInfo(out);

  if (asideNow) {
    project.AddLayer(root);
    project.SetBaseLayer(root->GetId(), 0);
    // Restored last, so that it overrides what removing and adding the layer did to the flag.
    project.SetModified(wasModified);
  }
  return frame.count ? 1 : 0;
}

int KvtPrjBuildRootLayer(KvtMgr& project, int mode) {
  if (!KvtMgr::IsAlive(&project) || (mode != kPrjRootLayerKeep && mode != kPrjRootLayerRemake)) return 0;
  const BOOL wasModified = project.IsModified();
  KvtLayer* root = project.FindLayerByName(kPrjRootLayerTitle);
  if (mode == kPrjRootLayerRemake && root) {
    // Clearing the pointer sends the remake into the creation branch below. In keep mode an
    // existing root layer skips that branch and the function returns 1.
    project.RemoveLayer(root->GetId(), 0, 1);
    root = nullptr;
  }
  if (!root) {
    _COORDINFO frame;
    if (!KvtPrjCoordInfo(project, frame, 1)) return 0;
    auto made = std::make_unique<KvtLayer>();
    made->SetTitle(kPrjRootLayerTitle);
    // The layer takes the measured frame as its own, and its modified mark is cleared before it
    // joins the tree.
    made->SetData(frame);
    made->ClearModified();
    made->SetEditLock(255, FALSE);
    made->SetEditLock2(255, FALSE);
    // Ownership passes only when the tree accepts the layer; otherwise the unique_ptr deletes it.
    if (project.AddLayer(made.get())) made.release();  // the layer tree owns it
  }
  if (!wasModified) project.ClearModified();
  return 1;
}

