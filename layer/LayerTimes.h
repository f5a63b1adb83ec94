// Time stamps of listed elements (items of this layer only) and of whole
// element kinds; the layer's own stamps are KvtLayer::GetTime, SetTime and
// SetAllTimes.
#pragma once

#include <vector>

#include "layer/LayerRecords.h"

class KvtLayer;

// Stamps the item when it belongs to this layer (time 0: now); 1 or 0.
int SetItemTime(KvtLayer& layer, const _ITEMID& item, int time);
// The same for every item of the list; the number stamped.
int SetItemsTime(KvtLayer& layer, const std::vector<_ITEMID>& items, int time);
// Stamps every record of a kind (time 0: now); shape records for KIND_SPLINE.
// 0 for a kind without stamps.
int SetKindTime(KvtLayer& layer, int kind, int time);
