// Points and nodes of a layer that lie at one position (x and y within the
// frame's epsilon). The search compares only within buckets of x in
// thousandths, so two positions within epsilon whose thousandths differ
// are not found.
#pragma once

#include <vector>

class KvtLayer;

// The bucket of an x: the low 12 bits of x * 1000 rounded (halves away
// from zero); 0 for a product that is not a number or lies beyond 32 bits.
int DuplicateBucket(double x);

// Pairs of live points (with selectedOnly: selected) at one position:
// select 0 deletes the later point of each pair, else both are selected.
// firsts (may be null) receives every point that found a later partner.
// The number of pairs.
int RemoveDuplicatePnts(KvtLayer& layer, int selectedOnly, int select, std::vector<int>* firsts);

// The same for nodes, always selecting.
int SelectDuplicateNodes(KvtLayer& layer, int selectedOnly, std::vector<int>& firsts);
