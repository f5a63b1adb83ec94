// A layer between two versions of the same features: points and arcs of
// the first layer paired with those of the second by a key field, every
// pair placed at a fraction of the way from the first to the second.
#pragma once

#include <map>
#include <string>

class HxProgress;
class KvtLayer;

// Options of InterpolateLayers.
enum : int {
  kInterpolateArcs = 0x1,
  kInterpolatePoints = 0x2,
};

// Live elements of `first` (kind 1 arcs or 4 points) mapped to the live
// element of `second` with the same key text (field found by name, letter
// case ignored; of equal texts the highest ID). The number of pairs.
int CorrespondByKey(KvtLayer& first, KvtLayer& second, int kind, const std::u16string& field,
                    std::map<int, int>& pairs);

// The in-between layer ("<first>_<second>_<w x 100>"), owned by the caller,
// or null (no key field name, or nothing paired). Weight 0 gives the first
// layer's geometry, 1 the second's. A kind without pairs appends its message.
KvtLayer* InterpolateLayers(KvtLayer& first, KvtLayer& second, double weight, const std::u16string* field,
                            int options, HxProgress* progress, std::u16string* message);
