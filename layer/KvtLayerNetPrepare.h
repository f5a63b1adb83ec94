// Network preparation with a choice of partner search: 0 through a grid of
// node positions (what KvtLayer::PrepareNetwork uses), 1 by comparing every
// node with every node. Both make the same joins; the second is kept to
// check the first against.
#pragma once

#include "util/HxArray.h"
#include "util/HxRecords.h"

class HxProgress;
class KvtLayer;

int PrepareNetworkWith(KvtLayer& layer, int options, double tolerance, int extend, int selection,
                       const HxArray<_FPOINT>* area, const HxArray<int>* fields, HxProgress* progress,
                       int partnerSearch);
