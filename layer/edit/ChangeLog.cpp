// KvtLayer: the element change hooks. Every editing operation tells the
// owning project what it is about to change (or what it has just added), so
// that the project's undo store can keep the prior state. The gate is the
// same for all of them: the layer's change log must be on and the layer
// must belong to a project; the hooks never change the layer.
#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"

namespace {

// The project that records the layer's changes, null when none does.
KvtMgr* RecordingProject(const KvtLayer& layer) { return layer.IsChangeLogOn() ? layer.GetMgr() : nullptr; }

}  // namespace

int KvtLayer::LogNodeChange(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogNodeChange(project, GetId(), id) : 0;
}

int KvtLayer::LogArcChange(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogArcChange(project, GetId(), id) : 0;
}

int KvtLayer::LogPntChange(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogPntChange(project, GetId(), id) : 0;
}

int KvtLayer::LogNrmPntChange(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogNrmPntChange(project, GetId(), id) : 0;
}

int KvtLayer::LogAttrChange(int kind, int row, const std::vector<int>* fields) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogAttrChange(project, GetId(), kind, row, fields) : 0;
}

int KvtLayer::LogReorder(int kind, int id, int newPosition) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogReorder(project, GetId(), kind, id, newPosition) : 0;
}

int KvtLayer::LogNodeAdd(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogNodeAdd(project, GetId(), id) : 0;
}

int KvtLayer::LogArcAdd(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogArcAdd(project, GetId(), id) : 0;
}

int KvtLayer::LogPolAdd(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogPolAdd(project, GetId(), id) : 0;
}

int KvtLayer::LogPntAdd(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogPntAdd(project, GetId(), id) : 0;
}

int KvtLayer::LogCellAdd(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogCellAdd(project, GetId(), id) : 0;
}

int KvtLayer::LogNrmPntAdd(int id) {
  KvtMgr* project = RecordingProject(*this);
  return project ? KvtLayerGetServices().LogNrmPntAdd(project, GetId(), id) : 0;
}
