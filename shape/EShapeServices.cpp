/*
 * Gives the neutral answers, 0 or nullptr, that apply while no project service is installed; the
 * lookup runs on every call, so a service installed later takes over from the shared defaults
 * object.
 */
#include "shape/EShapeServices.h"

#include "util/EngineServices.h"

int KvtEShapeServices::GetBaseLayerFrame(KvtMgr*, _COORDINFO&) { return 0; }
RenderParams* KvtEShapeServices::FindRenderParams(KvtMgr*, const std::u16string&) { return nullptr; }
KvtMgr* KvtEShapeServices::GetSystemProject() { return nullptr; }
int KvtEShapeServices::GetTextLimits(KvtMgr*, EShapeTextLimits&) { return 0; }
int KvtEShapeServices::RecordUndo(KvtMgr*, UndoKind, int, int, int) { return 0; }

KvtEShapeServices& KvtEShapeGetServices() {
  if (KvtEShapeServices* services = EngineGetServices().EShape) return *services;
  EngineServiceMissing("EShape");
  static KvtEShapeServices defaults;
  return defaults;
}
