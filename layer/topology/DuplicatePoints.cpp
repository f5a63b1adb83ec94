// Duplicate points and nodes.
#include "layer/flags/ElementFlags.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/DuplicatePoints.h"

#include <cmath>

#include "layer/KvtLayer.h"

// Finds elements at one position by sorting them into 4096 buckets by x and comparing pairs inside
// a bucket. The search is shared: the callers supply how to read a position and what to do with a
// pair, either select both or delete the later one.
int DuplicateBucket(double x) {
  const double r = x * 1000;
  const double rounded = r >= 0 ? r + 0.5 : r - 0.5;
  // Not a number or outside the 32-bit range: bucket 0, as the integer indefinite value gives.
  if (!(rounded > -2147483649.0 && rounded < 2147483648.0)) return 0;
  const auto k = static_cast<int32_t>(rounded);
  // Negative values wrap: -0.001 gives -1 and bucket 4095. Values 4.096 apart share a bucket, so
  // the exact comparison still decides.
  return static_cast<int>(static_cast<uint32_t>(k) & 0xFFFu);
}

namespace {

template <class Pos, class Act>
int FindDuplicates(KvtLayer& layer, int kind, int selectedOnly, Pos pos, Act act, std::vector<int>* firsts) {
  std::vector<std::vector<int>> buckets(4096);
  const int n = layer.GetTableCount(kind);
  for (int i = 1; i <= n; ++i)
    if (layer.IsLive(kind, i, 0) && (!selectedOnly || (layer.GetFlag(kind, i) & ELEM_SELECTED)))
      buckets[static_cast<size_t>(DuplicateBucket(pos(i).x))].push_back(i);
  int pairs = 0;
  for (const std::vector<int>& bucket : buckets) {
    for (size_t c = 0; c < bucket.size(); ++c) {
      if (!layer.IsLive(kind, bucket[c], 0)) continue;
      bool partner = false;
      for (size_t d = c + 1; d < bucket.size(); ++d) {
        // The action may have deleted entries, so liveness is tested again for both partners.
        // Three points at one place make 3 pairs when selecting, but 2 when deleting, since points
        // 2 and 3 are gone before they could be compared.
        if (!layer.IsLive(kind, bucket[d], 0) || !layer.IsSamePoint(pos(bucket[c]), pos(bucket[d]))) continue;
        ++pairs;
        partner = true;
        act(bucket[c], bucket[d]);
      }
      if (partner && firsts) firsts->push_back(bucket[c]);
    }
  }
  return pairs;
}

}  // namespace

int RemoveDuplicatePnts(KvtLayer& layer, int selectedOnly, int select, std::vector<int>* firsts) {
  auto pos = [&](int id) { return layer.GetPnt(id, 1)->GetP(); };
  return FindDuplicates(
      layer, KIND_PNT, selectedOnly, pos,
      [&](int c, int d) {
        if (select) {
          ChangeFlags(layer, KIND_PNT, c, 0, ELEM_SELECTED);
          ChangeFlags(layer, KIND_PNT, d, 0, ELEM_SELECTED);
        } else {
          // The later point has the higher ID, because buckets are filled by rising ID.
          LayerEditSteps::DeletePnt(layer, d);
        }
      },
      firsts);
}

int SelectDuplicateNodes(KvtLayer& layer, int selectedOnly, std::vector<int>& firsts) {
  auto pos = [&](int id) { return layer.GetNode(id, 1)->P; };
  return FindDuplicates(
      layer, KIND_NODE, selectedOnly, pos,
      [&](int c, int d) {
        ChangeFlags(layer, KIND_NODE, c, 0, ELEM_SELECTED);
        ChangeFlags(layer, KIND_NODE, d, 0, ELEM_SELECTED);
      },
      &firsts);
}
