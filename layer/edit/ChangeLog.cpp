// KvtLayer: the element change hooks. Every editing operation tells the
// owning project what it is about to change (or what it has just added), so
// that the project's undo store can keep the prior state. The gate is the
// same for all of them: the layer's change log must be on and the layer
// must belong to a project; the hooks never change the layer.
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/edit/ChangeLog.h"

namespace {

// The project that records the layer's changes, null when none does.
KvtMgr* RecordingProject(const KvtLayer& layer) { return layer.IsChangeLogOn() ? layer.GetMgr() : nullptr; }

}  // namespace

int LogNodeChange(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogNodeChange(project, layer.GetId(), id) : 0;
}

int LogArcChange(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogArcChange(project, layer.GetId(), id) : 0;
}

int LogPntChange(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogPntChange(project, layer.GetId(), id) : 0;
}

int LogNrmPntChange(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogNrmPntChange(project, layer.GetId(), id) : 0;
}

int LogAttrChange(KvtLayer& layer, int kind, int row, const std::vector<int>* fields) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogAttrChange(project, layer.GetId(), kind, row, fields) : 0;
}

int LogReorder(KvtLayer& layer, int kind, int id, int newPosition) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogReorder(project, layer.GetId(), kind, id, newPosition) : 0;
}

int LogNodeAdd(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogNodeAdd(project, layer.GetId(), id) : 0;
}

int LogArcAdd(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogArcAdd(project, layer.GetId(), id) : 0;
}

int LogPolAdd(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogPolAdd(project, layer.GetId(), id) : 0;
}

int LogPntAdd(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogPntAdd(project, layer.GetId(), id) : 0;
}

int LogCellAdd(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogCellAdd(project, layer.GetId(), id) : 0;
}

int LogNrmPntAdd(KvtLayer& layer, int id) {
  KvtMgr* project = RecordingProject(layer);
  return project ? KvtLayerGetServices().LogNrmPntAdd(project, layer.GetId(), id) : 0;
}
