// Unions made from groups of elements whose key fields hold the same texts.
#include "layer/edit/UnionsByKey.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "layer/edit/EditSteps.h"
#include "layer/measure/Areas.h"
#include "util/HxProgress.h"

namespace {

constexpr int kKeyTextRoom = 4000;
constexpr char16_t kKeySeparator = u'\x1F';

using Pieces = std::list<std::vector<int>>;

// The texts of the key fields of one record, each followed by U+001F.
std::u16string KeyText(KvtDb& table, const HxArray<int>& keys, int record) {
  std::u16string key;
  std::u16string buffer(kKeyTextRoom, u'\0');
  for (HxArray<int>::INDEX i = 0; i < keys.GetSize(); ++i) {
    buffer.assign(kKeyTextRoom, u'\0');
    table.GetText(keys[i], record, buffer.data(), kKeyTextRoom, 1);
    key.append(buffer.c_str());
    key.push_back(kKeySeparator);
  }
  return key;
}

bool Stopped(HxProgress* progress, unsigned mask, int64_t i, int64_t done, int64_t total) {
  if (!progress || (static_cast<unsigned>(i) & mask) != 1) return false;
  return progress->Step(static_cast<int>(done), static_cast<int>(total)) != 0;
}

// The share of each member of a piece, by the spread mode; empty when the
// values are to stay (no positive total).
std::vector<double> MemberShares(KvtLayer& layer, KvtDb& table, int kind, const std::vector<int>& piece, int mode,
                                 int weightField) {
  const size_t n = piece.size();
  if (mode == 0) return std::vector<double>(n, 1.0 / static_cast<double>(n));
  std::vector<double> weights(n, 1.0);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    if (mode == 1 && kind == KIND_ARC)
      weights[i] = GetArcPlaneLength(layer, piece[i]);
    else if (mode == 1 && kind == KIND_POL)
      weights[i] = GetPolPlaneArea(layer, piece[i], 1, 0);
    else if (mode != 1) weights[i] = table.GetDouble(weightField, piece[i], 0);
    total += weights[i];
  }
  if (!(total > 0)) return {};
  for (double& w : weights) w /= total;
  return weights;
}

void SpreadValues(KvtLayer& layer, KvtDb& table, int kind, const std::vector<int>& piece, const HxArray<int>& values,
                  int mode, int weightField) {
  const std::vector<double> shares = MemberShares(layer, table, kind, piece, mode, weightField);
  if (shares.empty()) return;
  for (HxArray<int>::INDEX f = 0; f < values.GetSize(); ++f)
    for (size_t i = 0; i < piece.size(); ++i)
      table.SetDouble(values[f], piece[i], table.GetDouble(values[f], piece[i], 0) * shares[i]);
}

// The walk of both splits: from the highest position down, each element
// still in the list starts a piece, and the elements below it that share a
// link (a node, a boundary arc) with the piece join it until none does.
template <class Live, class Links>
int SplitGroup(std::vector<int>& ids, Pieces& out, Live live, Links links) {
  int made = 0;
  for (int start = static_cast<int>(ids.size()) - 1; start >= 0; --start) {
    if (ids[static_cast<size_t>(start)] == 0 || !live(ids[static_cast<size_t>(start)])) continue;
    std::vector<int> piece{ids[static_cast<size_t>(start)]};
    std::set<int> linked;
    for (int link : links(piece[0])) linked.insert(link);
    ids[static_cast<size_t>(start)] = 0;
    for (bool grew = true; grew;) {
      grew = false;
      for (int pos = start - 1; pos >= 0; --pos) {
        const int id = ids[static_cast<size_t>(pos)];
        if (id == 0 || !live(id)) continue;
        const std::vector<int> own = links(id);
        bool touches = false;
        for (int link : own) touches = touches || linked.count(link) > 0;
        if (!touches) continue;
        piece.push_back(id);
        linked.insert(own.begin(), own.end());
        ids[static_cast<size_t>(pos)] = 0;
        grew = true;
      }
    }
    out.push_back(std::move(piece));
    ++made;
  }
  return made;
}

}  // namespace

int SplitArcGroupIntoChains(const KvtLayer& layer, std::vector<int>& ids, std::list<std::vector<int>>& out) {
  return SplitGroup(
      ids, out, [&layer](int id) { return layer.GetArc(id) != nullptr; },
      [&layer](int id) {
        const _ARC* a = layer.GetArc(id);
        return std::vector<int>{a->N1, a->N2};
      });
}

int SplitPolygonGroupByAdjacency(const KvtLayer& layer, std::vector<int>& ids, std::list<std::vector<int>>& out) {
  return SplitGroup(
      ids, out, [&layer](int id) { return layer.GetPol(id) != nullptr; },
      [&layer](int id) {
        const _POL* p = layer.GetPol(id);
        std::vector<int> arcs;
        for (int i = 0; i < p->nPBA && p->PBA; ++i) arcs.push_back(ArcNumber(p->PBA[i]));
        return arcs;
      });
}

int BuildUnionsByKey(KvtLayer& layer, int flags, const HxArray<int>& keys, int onlyGroups, const HxArray<int>& values,
                               int spreadMode, int weightField, HxProgress* progress) {
  const int kind = flags & 0xF;
  KvtDb* table = kind >= KIND_ARC && kind <= KIND_PNT ? layer.GetDb(kind) : nullptr;
  if (keys.GetSize() == 0 || !table || !table->HasFields()) return 0;
  // Key pass: records by key text, groups in ordinal order of their keys.
  std::multimap<std::u16string, int> groups;
  const int n = table->GetInfo(2);
  unsigned mask = HxProgress::GetStepMask(static_cast<unsigned>(n));
  bool stopped = false;
  for (int i = 0; i < n && !stopped; ++i) {
    if (Stopped(progress, mask, i, i, 2LL * n)) {
      stopped = true;
      break;
    }
    int record = 0;
    if (table->GetValidRecord(i, &record)) groups.emplace(KeyText(*table, keys, record), record);
  }
  if (stopped || (progress && progress->IsCancelled())) return 0;
  // Group pass: the pieces are made aside; the kind's unions are replaced
  // only when the pass completes, so that a stop leaves the old ones.
  int distinct = 0;
  for (auto it = groups.begin(); it != groups.end(); it = groups.upper_bound(it->first)) ++distinct;
  mask = HxProgress::GetStepMask(static_cast<unsigned>(distinct));
  const int64_t rows = table->GetRecordCount();
  Pieces pieces;
  int g = 0;
  for (auto it = groups.begin(); it != groups.end(); ++g) {
    if (Stopped(progress, mask, g, rows + rows * g / distinct, 2 * rows)) return 0;
    const auto end = groups.upper_bound(it->first);
    std::vector<int> members;
    for (; it != end; ++it) members.push_back(it->second);
    if (onlyGroups && members.size() < 2) continue;
    if (kind == KIND_ARC && (flags & 0x100)) SplitArcGroupIntoChains(layer, members, pieces);
    else if (kind == KIND_POL && (flags & 0x200)) SplitPolygonGroupByAdjacency(layer, members, pieces);
    else pieces.push_back(std::move(members));
  }
  if (progress && progress->IsCancelled()) return 0;
  LayerEditSteps::DeleteAllUnions(layer, kind);
  for (const std::vector<int>& piece : pieces) {
    if (onlyGroups && piece.size() < 2) continue;
    LayerEditSteps::AddUnion(layer, kind, 1, static_cast<int>(piece.size()), piece.data());
    if (values.GetSize() > 0 && piece.size() >= 2)
      SpreadValues(layer, *table, kind, piece, values, spreadMode, weightField);
  }
  return 1;
}
