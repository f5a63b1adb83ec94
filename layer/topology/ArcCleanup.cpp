// Arc clean-up and duplicate arcs.
#include "layer/flags/ElementFlags.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/ArcCleanup.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geom/KvtLayerCover.h"
#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/topology/NetworkQueries.h"
#include "layer/topology/Topology.h"
#include "util/HxProgress.h"

namespace {

bool IsLiveArc(const _ARC* a) { return a && a->Status == 1 && a->AP && a->nAP >= 1; }

// A stop asked at item i of n when i meets the polling mask.
bool StopAt(HxProgress* progress, unsigned mask, int i, int n) {
  return progress && (static_cast<unsigned>(i) & mask) == 1 && HxProgressStep(progress, i, n) != 0;
}

void MarkArc(KvtLayer& layer, int id) { ChangeFlags(layer, KIND_ARC, id, 0, ELEM_ERROR); }

// 1 when some vertex lies strictly inside a segment it does not bound.
bool FoldsBack(const _ARC& a) {
  for (int j = 0; j < a.nAP; ++j)
    for (int k = 0; k + 1 < a.nAP; ++k)
      if (j != k && j != k + 1 && IsInsideSegment(a.AP[k], a.AP[k + 1], a.AP[j])) return true;
  return false;
}

}  // namespace

int CleanArcs(KvtLayer& layer, int selectedOnly, int marking, HxProgress* progress) {
  const int n = layer.GetTableCount(KIND_ARC);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n > 0 ? n : 0)) : 0;
  int count = 0;
  for (int i = 1; i <= n; ++i) {
    if (StopAt(progress, mask, i, n)) return -(count + 1);
    const _ARC* a = layer.GetArc(i);
    if (!IsLiveArc(a) || (selectedOnly && !(a->Flag & ELEM_SELECTED))) continue;
    if (LayerEditSteps::RemoveRepeatedVertices(layer, i)) ++count;
    a = layer.GetArc(i);
    if (!IsLiveArc(a)) continue;
    if (marking && FoldsBack(*a)) {
      MarkArc(layer, i);
      ++count;
    }
    a = layer.GetArc(i);
    if (a->nAP <= 3 && a->N1 == a->N2) {
      if (marking)
        MarkArc(layer, i);
      else
        LayerEditSteps::DeleteArc(layer, i);
      ++count;
    }
  }
  return count;
}

int ArcsRepeat(const KvtLayer& layer, int a, const KvtLayer& other, int b) {
  const _ARC* A = layer.GetArc(a);
  const _ARC* B = other.GetArc(b);
  if (!IsLiveArc(A) || !IsLiveArc(B) || A->nAP != B->nAP) return 0;
  if (RectOutcodeTol(A->Box, B->Box, layer.GetEpsilon())) return 0;
  const int n = A->nAP;
  bool same = true;
  for (int k = 0; k < n && same; ++k) same = layer.IsSamePoint(A->AP[k], B->AP[k]) != 0;
  if (same) return 1;
  for (int k = 0; k < n; ++k)
    if (!layer.IsSamePoint(A->AP[k], B->AP[n - 1 - k])) return 0;
  return 1;
}

namespace {

// The pairs (i < j) of live arcs of the first `count` that repeat each
// other, in (i, j) order. Two arcs that repeat have their ends within the
// epsilon of each other, so the smaller x of an arc's two ends differs by
// no more than the epsilon between them: a sweep over that value meets
// every such pair. An end that is no finite number repeats nothing.
std::vector<std::pair<int, int>> RepeatedPairs(const KvtLayer& layer, int count) {
  struct Key {
    double x;
    int id;
  };
  std::vector<Key> keys;
  keys.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 1; i <= count; ++i) {
    const _ARC* a = layer.GetArc(i);
    if (!IsLiveArc(a)) continue;
    const double x = std::min(a->AP[0].x, a->AP[a->nAP - 1].x);
    if (std::isfinite(x) && std::isfinite(a->AP[0].y)) keys.push_back({x, i});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& p, const Key& q) { return p.x < q.x || (p.x == q.x && p.id < q.id); });
  const double reach = 2 * std::fabs(layer.GetEpsilon());
  std::vector<std::pair<int, int>> pairs;
  for (size_t p = 0; p < keys.size(); ++p) {
    const _ARC* a = layer.GetArc(keys[p].id);
    for (size_t q = p + 1; q < keys.size() && keys[q].x - keys[p].x <= reach; ++q) {
      if (layer.GetArc(keys[q].id)->nAP != a->nAP) continue;
      const int i = std::min(keys[p].id, keys[q].id), j = std::max(keys[p].id, keys[q].id);
      if (ArcsRepeat(layer, i, layer, j)) pairs.emplace_back(i, j);
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

int RemoveDuplicateArcs(KvtLayer& layer, int selectedOnly, int marking, HxProgress* progress) {
  const unsigned mask =
      progress ? HxProgress::GetStepMask(static_cast<unsigned>(layer.GetTableCount(KIND_ARC) / 10 + 1)) : 0;
  if (progress) progress->SetPos(0);
  int n = CleanArcs(layer, selectedOnly, marking, progress);
  if (n != 0) CheckTopology(layer, -1, nullptr, nullptr);
  if (n < 0) return n;
  if (progress && progress->IsCancelled()) return -(n + 1);
  if (progress) progress->SetPos(0);
  // Nothing below changes a vertex, so the pairs are found at once and
  // taken arc by arc, as the progress polls them.
  const int count = layer.GetTableCount(KIND_ARC);
  const std::vector<std::pair<int, int>> pairs = RepeatedPairs(layer, count);
  std::vector<int> doomed;
  bool stopped = false;
  size_t next = 0;
  for (int i = 1; i <= count && !stopped; ++i) {
    // A stop still lets arc i be examined.
    if (StopAt(progress, mask, i, count)) stopped = true;
    for (; next < pairs.size() && pairs[next].first == i; ++next) {
      const int j = pairs[next].second;
      if (marking) {
        MarkArc(layer, i);
        MarkArc(layer, j);
      } else {
        doomed.push_back(j);
      }
      ++n;
    }
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) LayerEditSteps::DeleteArc(layer, *it);
  if (n > 0) layer.SetModified(TRUE);
  return stopped ? -(n + 1) : n;
}

int RemoveDuplicateArcsWith(KvtLayer& layer, KvtLayer& other, int selectedOnly, int marking, HxProgress* progress) {
  const int count = layer.GetTableCount(KIND_ARC);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(count / 10 + 1)) : 0;
  if (progress) progress->SetPos(0);
  int n = CleanArcs(layer, selectedOnly, marking, nullptr);
  if (progress) progress->SetPos(0);
  n += CleanArcs(other, 0, marking, nullptr);
  if (progress) progress->SetPos(0);
  LayerCoverAdapter adapter(other);
  KvtLayerCoverQuad cover;
  cover.BuildArcs(&adapter, 0);
  std::vector<int> candidates;
  bool stopped = false;
  for (int i = 1; i <= count; ++i) {
    if (StopAt(progress, mask, i, count)) {
      stopped = true;
      break;
    }
    const _ARC* a = layer.GetArc(i);
    if (!IsLiveArc(a)) continue;
    candidates.clear();
    if (cover.IsReady()) cover.SearchRect(a->Box, candidates);
    std::sort(candidates.begin(), candidates.end());
    for (int j : candidates) {
      if (!ArcsRepeat(layer, i, other, j)) continue;
      if (marking) {
        MarkArc(layer, i);
        MarkArc(other, j);
      } else {
        LayerEditSteps::DeleteArc(layer, i);
      }
      ++n;
      break;
    }
  }
  if (n > 0) {
    layer.SetModified(TRUE);
    other.SetModified(TRUE);
  }
  return stopped ? -(n + 1) : n;
}
