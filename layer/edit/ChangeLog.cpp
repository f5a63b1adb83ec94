// KvtLayer: the element change hooks. Every editing operation tells the
// owning project what it is about to change (or what it has just added), so
// that the project's undo store can keep the prior state. The gate is the
// same for all of them: the layer's change log must be on and the layer
// must belong to a project; the hooks never change the layer.
#include <utility>

#include "layer/KvtLayer.h"
#include "layer/KvtLayerServices.h"
#include "layer/edit/ChangeLog.h"

namespace {

// The project that records the layer's changes, null when none does.
KvtMgr* RecordingProject(const KvtLayer& layer) { return layer.IsChangeLogOn() ? layer.GetMgr() : nullptr; }

// Hands the change to the project's hook (the layer's id, then the change's
// own values); 0 when no project records the layer's changes.
template <class... Params, class... Args>
int Tell(KvtLayer& layer, int (KvtLayerServices::*hook)(KvtMgr*, int, Params...), Args&&... args) {
  KvtMgr* project = RecordingProject(layer);
  return project ? (KvtLayerGetServices().*hook)(project, layer.GetId(), std::forward<Args>(args)...) : 0;
}

}  // namespace

int LogNodeChange(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogNodeChange, id); }
int LogArcChange(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogArcChange, id); }
int LogPntChange(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogPntChange, id); }
int LogNrmPntChange(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogNrmPntChange, id); }

int LogAttrChange(KvtLayer& layer, int kind, int row, const std::vector<int>* fields) {
  return Tell(layer, &KvtLayerServices::LogAttrChange, kind, row, fields);
}

int LogReorder(KvtLayer& layer, int kind, int id, int newPosition) {
  return Tell(layer, &KvtLayerServices::LogReorder, kind, id, newPosition);
}

int LogNodeAdd(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogNodeAdd, id); }
int LogArcAdd(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogArcAdd, id); }
int LogPolAdd(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogPolAdd, id); }
int LogPntAdd(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogPntAdd, id); }
int LogCellAdd(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogCellAdd, id); }
int LogNrmPntAdd(KvtLayer& layer, int id) { return Tell(layer, &KvtLayerServices::LogNrmPntAdd, id); }
