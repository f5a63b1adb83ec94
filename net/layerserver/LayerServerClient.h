// The client side of the layer server for a KvtLayer: fetching a layer's
// content from its server, saving and releasing it there, and element
// requests under the server's element locks. Every request on a layer's own
// binding answers 0 when the layer is not bound (host and server layer name
// both set) or when the exchange fails; no message is shown or logged.
#pragma once

#include <memory>
#include <string>
#include <vector>

class KvtLayer;
struct KvtLayerServerHooks;

// GETLAYERDATA from (host, port): the layer's content becomes the server's
// copy, the binding and the server's serial are stored, the layer gets no
// path and stops logging its changes to the project. 1 or 0 (binding unchanged).
int LayerServerLoad(KvtLayer& layer, const std::u16string& host, int port, const std::u16string& name, int value);
// A new layer filled by LayerServerLoad, or null.
std::unique_ptr<KvtLayer> LayerServerCreate(const std::u16string& host, int port, const std::u16string& name,
                                            int value);
// A fresh copy from the layer's server takes its place in its project, with
// its ID and, when it was the base layer, as the base layer: the new layer
// (the project owns it); `layer` is destroyed. Null, `layer` untouched,
// when it has no project, is not bound or the server does not answer.
KvtLayer* LayerServerReload(KvtLayer& layer, int value);
// LayerServerReload when LayerServerIsNewer answers 1, else null.
KvtLayer* LayerServerRefresh(KvtLayer& layer, int value);
// 1 when the server's serial of the layer is above the one last seen.
int LayerServerIsNewer(KvtLayer& layer);
// SAVE with the flags (bit 0: even when the server's copy is unmodified);
// the reply's result. Non-zero clears the layer's modified flag and stamps its save time.
int LayerServerSave(KvtLayer& layer, int flags);
// ABANDON; the reply's result.
int LayerServerRelease(KvtLayer& layer);
// Element requests: 1 done, -1 refused by the server (not locked, or
// already locked), 0 on failure. An update, addition or deletion done raises
// the layer's serial by one; an addition the server numbered differently
// answers 2 and leaves the serial.
int LayerServerLockItem(KvtLayer& layer, int kind, int id);
int LayerServerUnlockItem(KvtLayer& layer, int kind, int id);
int LayerServerUpdateItem(KvtLayer& layer, int kind, int id, int mode, double dx, double dy);
int LayerServerAddItem(KvtLayer& layer, int kind, int id);
int LayerServerDeleteItem(KvtLayer& layer, int kind, int id);
// GETINFO: the server's layer names appended to `names`; their count, 0 on failure.
int ListServerLayers(const std::u16string& host, int port, std::vector<std::u16string>& names);

// The hooks start-up puts on the service record (EngineServices::LayerServer).
const KvtLayerServerHooks& LayerServerClientHooks();
