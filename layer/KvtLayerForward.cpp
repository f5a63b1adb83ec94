// KvtLayer: the thin forwarders. Each member here is one line that hands the
// layer to the operation of the same name in its concept folder; the
// members stay for the callers outside the layer library (and the tests)
// that use the names. The operations themselves live in the folders.
#include "layer/KvtLayer.h"
#include "layer/multiuser/MultiUserSave.h"

// ---- multi-user saving and change tracking (layer/multiuser/MultiUserSave.h) ----
int KvtLayer::BindMultiUserFile(const std::u16string& path) { return ::BindMultiUserFile(*this, path); }
int KvtLayer::MultiUserSave(const std::u16string& path, int* error, HxProgress* progress, KvtLayer** merged) {
  return ::MultiUserSave(*this, path, error, progress, merged);
}
int KvtLayer::StartTimeTracking() { return ::StartTimeTracking(*this); }
int KvtLayer::StopTimeTracking() { return ::StopTimeTracking(*this); }
int KvtLayer::MergeTracked(KvtLayer* copy, HxProgress* progress) { return ::MergeTracked(*this, copy, progress); }
