// The element change hooks: called before an element changes (or after one
// was added). When the layer's change log is on and the layer belongs to a
// project, the project keeps the prior state (or the addition) for undo;
// 1 when recorded. The hooks never change the layer. KvtLayer keeps the
// members of the same names as thin forwarders.
#pragma once

#include <vector>

class KvtLayer;

int LogNodeChange(KvtLayer& layer, int id);
int LogArcChange(KvtLayer& layer, int id);
int LogPntChange(KvtLayer& layer, int id);
int LogNrmPntChange(KvtLayer& layer, int id);
// Table kind 1-5, the row; fields null: the whole record.
int LogAttrChange(KvtLayer& layer, int kind, int row, const std::vector<int>* fields);
int LogReorder(KvtLayer& layer, int kind, int id, int newPosition);
int LogNodeAdd(KvtLayer& layer, int id);
int LogArcAdd(KvtLayer& layer, int id);
int LogPolAdd(KvtLayer& layer, int id);
int LogPntAdd(KvtLayer& layer, int id);
int LogCellAdd(KvtLayer& layer, int id);
int LogNrmPntAdd(KvtLayer& layer, int id);
