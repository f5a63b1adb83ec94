// Time stamps of listed elements (items of this layer only); the layer's own
// stamps are KvtLayer::GetTime, SetTime, SetKindTime and SetAllTimes.
#pragma once

#include <vector>

#include "layer/LayerRecords.h"

class KvtLayer;

// Stamps the item when it belongs to this layer (time 0: now); 1 or 0.
int SetItemTime(KvtLayer& layer, const _ITEMID& item, int time);
// The same for every item of the list; the number stamped.
int SetItemsTime(KvtLayer& layer, const std::vector<_ITEMID>& items, int time);
