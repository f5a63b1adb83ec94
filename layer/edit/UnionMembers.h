// Union members added from an ID array or from a list of items (the kind
// of the first item chooses the union kind; items of other kinds are left
// out). Both go through LayerEditSteps::AddUnionMembers: IDs already in the union
// are skipped, and 1 answers that at least one was added.
#pragma once

#include <vector>

#include "layer/LayerRecords.h"
#include "util/HxArray.h"

class KvtLayer;

int AddUnionMembersFromArray(KvtLayer& layer, int kind, int id, const HxArray<int>& ids);
int AddUnionMembersFromItems(KvtLayer& layer, int id, const std::vector<_ITEMID>& items);
