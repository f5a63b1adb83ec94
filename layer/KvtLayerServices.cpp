/*
 * Supplies the neutral answers a layer works with when its project layer gives none, and forwards
 * image and server requests to hooks on the engine service record. Callers go through
 * KvtLayerGetServices, which returns the registered implementation or a shared default object.
 * Methods that an implementation does not override also end up here, so these results have to suit
 * a real project as well as none.
 */
#include "layer/KvtLayerServices.h"

#include "util/EngineServices.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

namespace {


}  // namespace

BOOL KvtLayerServices::ProjectCheck(KvtMgr*, int, int) { return TRUE; }
void KvtLayerServices::MarkProjectModified(KvtMgr*) {}
std::u16string KvtLayerServices::GetProjectPath(KvtMgr*) { return {}; }
int KvtLayerServices::GetLengthDecimals(KvtMgr*) { return 2; }

std::u16string KvtLayerServices::FormatArea(KvtMgr*, double area, int) { return HxFormatFixedText(area, 2); }
std::u16string KvtLayerServices::FormatLength(KvtMgr*, double length, int) { return HxFormatFixedText(length, 2); }

// Only x and y appear, parted by one blank; z and the type, unit and fixed arguments have no
// influence here.
std::u16string KvtLayerServices::FormatCoord(KvtMgr*, const _FPOINT& p, int, int decimals, int, int) {
  return HxFormatFixedText(p.x, decimals) + u" " + HxFormatFixedText(p.y, decimals);
}

std::u16string KvtLayerServices::FormatHeight(KvtMgr*, double value, int flags) {
  // The two flag bits are independent: 2 selects the fixed-text formatter instead of the
  // printf-style one, and 1 appends the unit, so 3 does both.
  std::u16string text = (flags & 2) ? HxFormatFixedText(value, 3) : HxFormat(u"%.3f", value);
  if (flags & 1) text += u"(m)";
  return text;
}

// The logging defaults return 0 for nothing recorded, the same answer KvtLayer::LogPolChange gives
// without a change log or project.
int KvtLayerServices::LogPolChange(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogUnionAdd(KvtMgr*, int, int, int) { return 0; }
int KvtLayerServices::LogUnionChange(KvtMgr*, int, int, int) { return 0; }
int KvtLayerServices::LogCellChange(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogNodeChange(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogArcChange(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogPntChange(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogNrmPntChange(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::ReplaceLayerInProject(KvtMgr*, int, KvtLayer*, int) { return 0; }
int KvtLayerServices::AddLayerToProject(KvtMgr*, KvtLayer*) { return 0; }
int KvtLayerServices::LogAttrChange(KvtMgr*, int, int, int, const std::vector<int>*) { return 0; }
int KvtLayerServices::LogReorder(KvtMgr*, int, int, int, int) { return 0; }
int KvtLayerServices::LogNodeAdd(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogArcAdd(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogPolAdd(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogPntAdd(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogCellAdd(KvtMgr*, int, int) { return 0; }
int KvtLayerServices::LogNrmPntAdd(KvtMgr*, int, int) { return 0; }
void KvtLayerServices::ResetProjectUndo(KvtMgr*) {}
int KvtLayerServices::IsProjectUndoEnabled(KvtMgr*) { return 0; }
KvtLayer* KvtLayerServices::GetProjectBaseLayer(KvtMgr*) { return nullptr; }
int KvtLayerServices::SetProjectBaseLayer(KvtMgr*, int) { return 0; }
RenderParams* KvtLayerServices::GetProjectRenderParams(KvtMgr*) { return nullptr; }
void KvtLayerServices::EnableProjectUndo(KvtMgr*, int) {}
RenderParams* KvtLayerServices::FindRenderParams(KvtMgr*, const std::u16string&) { return nullptr; }
void KvtLayerServices::GetSearchProject(KvtMgr* project, const KvtLayer&, LayerSearchProject& out) {
  // Resets the whole record first, so values from an earlier use of the caller's object do not
  // survive.
  out = LayerSearchProject();
  out.HasProject = project ? 1 : 0;
}
std::unique_ptr<LayerBkImageObject> KvtLayerServices::NewBkImage() {
  // The factory's result is passed on as it is and may be null, so callers have to test it in
  // either case. Only an unset factory is reported.
  if (const LayerBkImageFactory factory = EngineGetServices().BkImageFactory) return factory();
  EngineServiceMissing("BkImageFactory");
  return nullptr;
}
int KvtLayerServices::LoadFromServer(KvtLayer& layer) {
  const KvtLayerServerHooks* client = EngineGetServices().LayerServer;
  // The hook is tested as well as the client, so a client that fills in only some members falls
  // back to the default answer for the others.
  return client && client->Load ? client->Load(layer) : 1;
}
int KvtLayerServices::CommitToServer(KvtLayer& layer, int flags) {
  const KvtLayerServerHooks* client = EngineGetServices().LayerServer;
  return client && client->Commit ? client->Commit(layer, flags) : 0;
}
void KvtLayerServices::ReleaseFromServer(KvtLayer& layer) {
  const KvtLayerServerHooks* client = EngineGetServices().LayerServer;
  if (client && client->Release) client->Release(layer);
}

KvtLayerServices& KvtLayerGetServices() {
  // The record is read on each call, so an implementation registered later takes effect from the
  // next call on. Until then each call reports the gap and returns the same static object, which
  // is created on first use and outlives the callers' references during normal running.
  if (KvtLayerServices* services = EngineGetServices().Layer) return *services;
  EngineServiceMissing("Layer");
  static KvtLayerServices defaults;
  return defaults;
}

