// The refresh of a server-bound layer from its server, which the net
// library's layer-server client serves (EngineServices::LayerServer), and
// the editability of a bound layer.
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/io/LayerFiles.h"
#include "util/EngineServices.h"

namespace {

KvtLayer* AskReload(KvtLayer& layer, int value, int onlyWhenNewer) {
  const KvtLayerServerHooks* client = EngineGetServices().LayerServer;
  return client && client->Reload ? client->Reload(layer, value, onlyWhenNewer) : nullptr;
}

}  // namespace

KvtLayer* ReloadFromServer(KvtLayer& layer, int value) { return AskReload(layer, value, 0); }

KvtLayer* RefreshFromServer(KvtLayer& layer, int value) { return AskReload(layer, value, 1); }

int IsEditableBound(const KvtLayer& layer, int level) {
  if (!layer.IsServerBound()) return layer.IsEditable(level) ? 1 : 0;
  if (!(layer.GetAccessFlags() & KvtAccessSelfOnly)) {
    KvtMgr* project = layer.GetMgr();
    if (project && !KvtLayerGetServices().ProjectCheck(project, kLayerCheckEditable, level)) return 0;
  }
  return layer.KvtBase::IsEditable(level) ? 1 : 0;
}
