// Unions made from groups of elements whose key fields hold the same texts
// (the parts of one imported feature), optionally split into connected
// pieces first, with numeric values spread over each new union.
#pragma once

#include <list>
#include <vector>

#include "util/HxArray.h"

class HxProgress;
class KvtLayer;

// Elements of one kind (flags bits 0-3) whose key fields hold equal texts
// become unions (0x100 arcs split into connected chains, 0x200 polygons
// into adjacent sets); value fields are spread over each new union's
// members (mode 0 equally, 1 by length or area, else by the weight field).
// The kind's old unions are replaced only when the group pass completes.
// 1 done, 0 refused or stopped.
int BuildUnionsByKey(KvtLayer& layer, int flags, const HxArray<int>& keys, int onlyGroups, const HxArray<int>& values,
                     int spreadMode, int weightField, HxProgress* progress);
// Connected pieces of a group (the input's entries are consumed, set to 0).
int SplitArcGroupIntoChains(const KvtLayer& layer, std::vector<int>& ids, std::list<std::vector<int>>& out);
int SplitPolygonGroupByAdjacency(const KvtLayer& layer, std::vector<int>& ids, std::list<std::vector<int>>& out);
