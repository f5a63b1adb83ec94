/*
 * Pairs layers by title and runs DetectChanges on each pair, with the caller's progress object
 * stepping over the layers and its child, if one could be made, serving the work inside a layer.
 * The layers are gathered before the loop so that the step total is known from the start. A stop
 * or a negative result from DetectChanges ends the loop, and the count so far is returned.
 */
#include "project/ops/ProjectChanges.h"

#include <memory>
#include <vector>

#include "layer/KvtLayer.h"
#include "layer/ops/ChangeDetect.h"
#include "project/KvtMgr.h"
#include "util/HxFormat.h"
#include "util/HxProgress.h"

int DetectProjectChanges(KvtMgr& project, KvtMgr& reference, int ignored, const std::set<std::u16string>* excluded,
                         HxProgress* progress) {
  std::unique_ptr<HxProgress> sub;
  if (progress) {
    sub.reset(progress->CreateChild());
    if (sub) sub->Setup(17, 1, -1, -1, -1);
  }
  const int current = project.GetBaseLayerId();
  std::vector<KvtLayer*> layers;
  for (int i = 0; i < project.GetLayerCount(); ++i) {
    KvtLayer* layer = project.GetLayerAt(i);
    if (layer && (layer->IsVisible() || layer->GetId() == current)) layers.push_back(layer);
  }
  // The step total stays the number of layers to take.
  const int total = static_cast<int>(layers.size());
  int compared = 0;
  for (int k = 0; k < total; ++k) {
    KvtLayer& layer = *layers[static_cast<size_t>(k)];
    if (progress && progress->Step(k + 1, total)) break;
    const std::u16string title = layer.GetTitle();
    KvtLayer* counterpart = reference.FindLayer(title.c_str());
    if (!counterpart) {
      if (progress) progress->AppendLog(HxFormat(u"レイヤー(%s) は参照側に存在しない", title.c_str()));
      // Clears the selection, so that elements selected earlier are not taken for detected
      // changes. The layer is logged but not counted in the result.
      layer.ChangeAllFlags(ELEM_SELECTED, 0);
      continue;
    }
    if (sub) sub->SetPos(0);
    const int changed = DetectChanges(layer, counterpart, ignored, excluded, sub.get());
    if (changed < 0) break;
    ++compared;
    if (progress) progress->AppendLog(HxFormat(u"レイヤー(%s) 変更箇所 %d 検出", title.c_str(), changed));
  }
  return compared;
}
