// The refresh of a server-bound layer from its server, which the net
// library's layer-server client serves (EngineServices::LayerServer), and
// the editability of a bound layer.
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "util/EngineServices.h"

namespace {

KvtLayer* AskReload(KvtLayer& layer, int value, int onlyWhenNewer) {
  const KvtLayerServerHooks* client = EngineGetServices().LayerServer;
  return client && client->Reload ? client->Reload(layer, value, onlyWhenNewer) : nullptr;
}

}  // namespace

KvtLayer* KvtLayer::ReloadFromServer(int value) { return AskReload(*this, value, 0); }

KvtLayer* KvtLayer::RefreshFromServer(int value) { return AskReload(*this, value, 1); }

int KvtLayer::IsEditableBound(int level) const {
  if (!IsServerBound()) return IsEditable(level) ? 1 : 0;
  if (!(GetAccessFlags() & KvtAccessSelfOnly)) {
    KvtMgr* project = GetMgr();
    if (project && !KvtLayerGetServices().ProjectCheck(project, kLayerCheckEditable, level)) return 0;
  }
  return KvtBase::IsEditable(level) ? 1 : 0;
}
