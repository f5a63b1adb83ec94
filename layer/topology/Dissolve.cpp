// Polygon dissolve and merge.
#include "layer/edit/ChangeLog.h"
#include "layer/edit/EditSteps.h"
#include "layer/io/LayerFiles.h"
#include "layer/measure/Areas.h"
#include "layer/topology/Dissolve.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "geom/KvtLayerCover.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "layer/flags/ElementFlags.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/SplineFitMap.h"
#include "layer/topology/NetworkQueries.h"
#include "layer/topology/TraceRing.h"
#include "util/HxProgress.h"

namespace {

// Joins polygons in two ways. The dissolve collects the arcs whose two sides agree, retires them,
// builds the polygons anew and carries rows and exclusion marks over by searching for the old
// label points in the new polygons. The pairwise merge edits boundary lists, child lists and arc
// sides in place, and the list merge repeats it while a grown polygon may reach further
// neighbours. The outline routine takes the layer as const and traces rings from arc counts.
// Polygon and arc IDs start at 1, the sign of an arc ID gives its direction, and arc sides must be
// current before a decision reads them.
const _POL* LivePol(const KvtLayer& layer, int id) {
  if (id < 1 || id > layer.GetTableCount(KIND_POL)) return nullptr;
  const _POL* p = layer.GetPol(id);
  return p && p->Status == 1 ? p : nullptr;
}

// The combinable base type of a field: 0 text, 1 number, -1 neither (or
// linked to an outside database, or calculated).
bool HasField(const KvtDb& db, int field) { return field >= 0 && field < db.GetFieldCount(); }

int Combinable(KvtDb& db, int field) {
  // The range test comes first because the other calls take the field index as valid.
  if (!HasField(db, field) || db.GetFieldLinkMode(field) || db.GetFieldLinkModeInactive(field) ||
      db.IsCalcField(field))
    return -1;
  const int base = db.GetField(field)->GetBaseType();
  if (base == kFtString) return 0;
  return base == kFtInteger || base == kFtInteger64 || base == kFtReal ? 1 : -1;
}

std::u16string TextOf(KvtDb& db, int field, int row) {
  std::u16string buf(4096, u'\0');
  const int n = db.GetText(field, row, buf.data(), 4096, 0);
  buf.resize(static_cast<size_t>(std::clamp(n, 0, 4095)));
  // Cuts at the first NUL, so a returned count that takes in the terminator does no harm: a count
  // of 7 for six characters and a NUL ends as length 6.
  buf.resize(std::char_traits<char16_t>::length(buf.c_str()));
  return buf;
}

// Adds the numbers of row `from` of `src` to row `to` of `dst`, field by field.
void AddNumber(KvtDb& dst, int field, int to, KvtDb& src, int from) {
  // The type of the target field picks the getter for both tables, so a source field of another
  // numeric type is read as the target's type. The default branch serves the real fields, the last
  // type Combinable rates as 1.
  switch (dst.GetField(field)->GetBaseType()) {
    case kFtInteger: dst.SetInt(field, to, dst.GetInt(field, to) + src.GetInt(field, from)); break;
    case kFtInteger64: dst.SetInt64(field, to, dst.GetInt64(field, to) + src.GetInt64(field, from)); break;
    default: dst.SetDouble(field, to, dst.GetDouble(field, to) + src.GetDouble(field, from)); break;
  }
}

// A polygon's label point, placed when it has none; false when none can be found.
bool LabelPoint(KvtLayer& layer, int id, _FPOINT& out) {
  _POL* p = layer.GetPol(id);
  // A positive z marks a label point as present. A point found below is stored in the polygon with
  // z 1, so the next call returns here without a search.
  if (p->CP.z > 0) {
    out = p->CP;
    return true;
  }
  _FPOINT q;
  if (!GetPolInnerPoint(layer, id, q, 0, 0)) {
    p->CP.z = 0;
    return false;
  }
  p = layer.GetPol(id);
  p->CP = _FPOINT(q.x, q.y, 1);
  out = p->CP;
  return true;
}

bool Stopped(HxProgress* progress) { return progress && progress->IsCancelled(); }

// The two work fields of the arc table, removed on every way out (the
// table is asked for again: a rebuild may replace it).
struct ArcWorkFields {
  explicit ArcWorkFields(KvtLayer& layer) : layer(layer) {
    KvtDb* db = layer.GetDb(KIND_ARC);
    if (!db) return;
    // A new field goes to the end of the table, so its index is the count less one; -1 records
    // that it could not be added.
    left = db->AddField(kFtInteger, 0, 0) ? db->GetFieldCount() - 1 : -1;
    right = db->AddField(kFtInteger, 0, 0) ? db->GetFieldCount() - 1 : -1;
  }
  ~ArcWorkFields() {
    KvtDb* db = layer.GetDb(KIND_ARC);
    if (!db) return;
    // The right field has the higher index and goes first. With fields 7 and 8, deleting 7 first
    // would move the other down to 7 and leave its stored index wrong.
    if (right >= 0 && right < db->GetFieldCount()) db->DeleteField(right);
    if (left >= 0 && left < db->GetFieldCount()) db->DeleteField(left);
  }
  void Set(int arc, int la, int ra) {
    KvtDb* db = layer.GetDb(KIND_ARC);
    if (!db || left < 0 || right < 0) return;
    db->SetInt(left, arc, la);
    db->SetInt(right, arc, ra);
  }
  KvtLayer& layer;
  int left = -1, right = -1;
};

}  // namespace

// Works in two passes over the arcs: the first only collects, so a stop or an empty result there
// leaves the arcs as they were, and the second removes. Rows, exclusion marks and arc sides are
// settled after the rebuild.
int DissolvePolygons(KvtLayer& layer, const std::vector<int>& keys, const std::vector<int>& sums, int flags,
                     KvtLayer* removed, HxProgress* progress) {
  LayerTopologySteps::UpdateArcSides(layer, 0);
  KvtDb* pols = layer.GetDb(KIND_POL);
  ArcWorkFields work(layer);
  const bool marking = (flags & 2) != 0;
  std::unique_ptr<KvtLayer> old;
  // The copy must be taken before an arc is removed, since the rebuild renumbers the polygons and
  // the old rows and label points are read from it afterwards. Marking combines no rows and needs
  // no copy.
  if (!sums.empty() && !marking) old.reset(Dup(layer, KvtLayer::kDupWhole));

  // The old label points: z -1 for an excluded polygon, 1 otherwise.
  std::vector<_FPOINT> labels;
  for (int id = 1; id <= layer.GetTableCount(KIND_POL); ++id) {
    if (!LivePol(layer, id)) continue;
    _FPOINT p;
    if (!LabelPoint(layer, id, p)) continue;
    // The z of the local copy is reused as the exclusion mark; the polygon's own label point keeps
    // its z.
    p.z = (layer.GetPol(id)->Flag & ELEM_EXCLUDED) ? -1 : 1;
    labels.push_back(p);
  }

  const int arcs = layer.GetTableCount(KIND_ARC);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(arcs)) : 0;
  std::vector<int> keyFields;
  for (int k : keys)
    if (k >= 0) keyFields.push_back(k);
  auto passes = [&](int side) {
    // Side 0 never gets this far, as the loop drops such arcs earlier. With bit 0 a dead side
    // passes; without it both sides have to be live.
    if (flags & 1) return !layer.IsLive(KIND_POL, side, 1) || layer.TestPolygonFlags(side, ELEM_SELECTED) != 0;
    return layer.IsLive(KIND_POL, side, 0) != 0;
  };
  auto excludedSide = [&](int side) {
    const _POL* p = LivePol(layer, side);
    return p && (p->Flag & ELEM_EXCLUDED) != 0;
  };
  std::vector<int> marked;
  for (int k = 1; k <= arcs; ++k) {
    if (progress && (static_cast<unsigned>(k) & mask) == 1 && HxProgressStep(progress, k, arcs)) break;
    const _ARC* a = layer.GetArc(k);
    if (!a || a->Status != 1) continue;
    const int ra = a->RA, la = a->LA;
    if (!sums.empty()) work.Set(k, la, ra);
    // An arc with no polygon on one side is an outer edge and has nothing to be joined with.
    if (ra == 0 || la == 0) continue;
    // An arc with the same polygon on both sides skips the comparison and may go. With no usable
    // key field, every pair of neighbours counts as equal.
    if (ra != la && pols && !keyFields.empty() && pols->CompareRecordsByFields(ra, la, keyFields) != 0) continue;
    if (!passes(ra) || !passes(la)) continue;
    // An excluded polygon (a hole) is never merged with a kept one: its
    // label point would exclude the whole merged polygon.
    if (excludedSide(ra) != excludedSide(la)) continue;
    marked.push_back(k);
  }
  if (Stopped(progress)) return 0;
  if (progress) progress->SetPos(0);

  if (marking) {
    if (marked.empty()) return 0;
    // The old selection has served as the filter by now, so it can be cleared. Clearing it before
    // the collecting pass would leave no live side that passes.
    if (flags & 1) ClearKindFlags(layer, KIND_POL, ELEM_SELECTED);
    for (int k : marked) {
      const _ARC* a = layer.GetArc(k);
      for (int side : {a->RA, a->LA})
        if (LivePol(layer, side)) ChangeFlags(layer, KIND_POL, side, 0, ELEM_SELECTED);
    }
    return 1;
  }
  // With no arc to remove the polygons are left as they are, without a rebuild.
  if (marked.empty()) return 0;

  const unsigned mask2 = progress ? HxProgress::GetStepMask(static_cast<unsigned>(marked.size())) : 0;
  int c = 0;
  for (int k : marked) {
    ++c;
    if (progress && (static_cast<unsigned>(c) & mask2) == 1 && HxProgressStep(progress, c, static_cast<int>(marked.size())))
      break;
    // The copy needs the vertices, so it is made before they are freed below.
    if (removed) LayerEditSteps::CopyArcFrom(*removed, &layer, k);
    _ARC* a = layer.GetArc(k);
    // A retired arc keeps its number but has status 0, a null vertex list and a zero count, so the
    // numbers still held in marked stay valid. Its spline fit is stored by arc number and has to
    // go with it.
    a->Status = 0;
    layer.FreeMem(a->AP);
    a->AP = nullptr;
    a->nAP = 0;
    if (SplineFitMap* fits = layer.GetSplineFits()) fits->Remove(k);
  }
  if (Stopped(progress)) return 0;

  // The polygons are built from the network, so node ends, node hash and arc sides are brought
  // into line with the remaining arcs first.
  SnapArcEndsToNodes(layer);
  LayerTopologySteps::BuildNodeHash(layer, 1, nullptr);
  LayerTopologySteps::SetArcSidePolygons(layer, 0);
  _POLBUILDSTAT st{};
  const int built = BuildPolygons(layer, 0, 1, 1, &st, 0x48000001u, progress);

  LayerCoverAdapter adapter(layer);
  KvtLayerCoverQuad cover;
  // The cover is built once over the new polygons and answers the label point searches for the
  // marks and for the rows.
  cover.BuildPolygons(&adapter, 0);
  for (const _FPOINT& p : labels)
    if (p.z < 0)
      if (const int n = cover.SearchPoint(p, 0); n > 0) ChangeFlags(layer, KIND_POL, n, 0, ELEM_EXCLUDED);
  // Runs after the marks are set, so a kept polygon wins: a new polygon that holds label points of
  // both an excluded and a kept old polygon ends up not excluded.
  for (const _FPOINT& p : labels)
    if (p.z > 0)
      if (const int n = cover.SearchPoint(p, 0); n > 0) ChangeFlags(layer, KIND_POL, n, ELEM_EXCLUDED, 0);

  pols = layer.GetDb(KIND_POL);
  if (built && old && pols) {
    KvtDb* oldPols = old->GetDb(KIND_POL);
    // New polygons that already have a row. Old polygons are visited by rising ID, so the lowest
    // one found inside a new polygon gives the whole row and later ones add their sum fields. If
    // old 3, 5 and 8 hold 10, 4 and 6 and lie in one new polygon, its field goes from 10 to 14 to
    // 20.
    std::set<int> given;
    for (int o = 1; o <= old->GetTableCount(KIND_POL); ++o) {
      if (!LivePol(*old, o)) continue;
      _FPOINT p;
      if (!LabelPoint(*old, o, p)) continue;
      // A label point in no new polygon (or an excluded one) carries its row nowhere.
      const int n = cover.SearchPoint(p, 0);
      if (n <= 0) continue;
      if (given.insert(n).second) {
        pols->CopyRecord(n, o, oldPols);
        continue;
      }
      for (int f : sums) {
        const int kind = Combinable(*pols, f);
        // The field must exist in the old table as well, since the two tables are separate after
        // the rebuild.
        if (kind < 0 || !HasField(*oldPols, f)) continue;
        if (kind == 1) {
          AddNumber(*pols, f, n, *oldPols, o);
        } else {
          std::u16string t = TextOf(*pols, f, n);
          if (!t.empty()) t += u' ';
          t += TextOf(*oldPols, f, o);
          pols->SetText(f, n, t.c_str());
        }
      }
    }
  }
  LayerTopologySteps::UpdateArcSides(layer, 0);
  return built ? 1 : 0;
}

void LogPolPairChange(KvtLayer& layer, int a, int b) {
  // Changes are logged to the layer's project only.
  if (!layer.IsChangeLogOn() || !layer.GetMgr()) return;
  // Keeps a polygon from being logged twice, as when both have one parent, or when b is a child of
  // a and turns up again in a's child list.
  std::set<int> done;
  auto log = [&](int id) {
    if (id >= 1 && id <= layer.GetTableCount(KIND_POL) && done.insert(id).second) LogPolChange(layer, id);
  };
  for (int id : {a, b}) {
    log(id);
    const _POL* p = layer.GetPol(id);
    if (!p) continue;
    if (p->PAR > 0) log(p->PAR);
    for (int i = 0; i < p->nPCH && p->PCH; ++i) log(p->PCH[i]);
  }
}

namespace {

// Adds the sum fields of row m to row k of the same table. The merge calls it after polygon m is
// deleted, so it relies on that row still being readable.
void CombineInto(KvtLayer& layer, int k, int m, const std::vector<int>& sums) {
  KvtDb* db = layer.GetDb(KIND_POL);
  if (!db || sums.empty()) return;
  LogAttrChange(layer, KIND_POL, k, nullptr);
  for (int f : sums) {
    const int kind = Combinable(*db, f);
    if (kind < 0) continue;
    if (kind == 1) {
      AddNumber(*db, f, k, *db, m);
      continue;
    }
    std::u16string t = TextOf(*db, f, k);
    const std::u16string add = TextOf(*db, f, m);
    // An empty text of m adds nothing, not even the space.
    if (!add.empty()) t += u' ' + add;
    db->SetText(f, k, t.c_str());
  }
}

void RemoveArcs(KvtLayer& layer, const std::vector<int>& arcs, KvtLayer* removed) {
  for (int a : arcs) {
    if (removed) LayerEditSteps::CopyArcFrom(*removed, &layer, a);
    LayerEditSteps::DeleteArc(layer, a);
  }
}

// Replaces a polygon's list (boundary or children) by the given IDs.
void SetList(KvtLayer& layer, int32_t*& list, int32_t& n, const std::vector<int>& ids) {
  // list and n refer to the polygon's own members. They are reset before the allocation, so a
  // failed one leaves an empty list with count 0 and not a count without memory. The IDs come from
  // a separate vector, so the old list can be freed first.
  layer.FreeMem(list);
  list = nullptr;
  n = 0;
  if (ids.empty()) return;
  list = static_cast<int32_t*>(layer.ReallocMem(nullptr, 0, static_cast<int>(ids.size()) * 4));
  if (!list) return;
  std::copy(ids.begin(), ids.end(), list);
  n = static_cast<int32_t>(ids.size());
}

// Rewrites one side value on the arcs that bound pol. When polygon 5 is merged into 2, the arcs
// around a child 9 of polygon 5 carry 9 on one side and 5 on the other; the 5 becomes 2.
void RenameSide(KvtLayer& layer, int pol, int from, int to) {
  const _POL* p = layer.GetPol(pol, 1);
  if (!p || !p->PBA) return;
  for (int i = 0; i < p->nPBA; ++i) {
    _ARC* a = layer.GetArc(ArcNumber(p->PBA[i]));
    if (!a) continue;
    if (a->RA == from) a->RA = to;
    if (a->LA == from) a->LA = to;
  }
}

}  // namespace

// Handles two cases. Neighbours get a new boundary traced from the arcs they do not share; a child
// is absorbed by its parent, whose own boundary stays. The tests that can fail come before the
// first change in both cases.
int MergeTwoPolygons(KvtLayer& layer, int k, int m, const std::vector<int>& sums, KvtLayer* removed) {
  if (k == m || !LivePol(layer, k) || !LivePol(layer, m)) return 0;
  const _POL* K = layer.GetPol(k);
  const _POL* M = layer.GetPol(m);
  // Copies, because the boundary list of k is replaced below while both lists are still needed to
  // find the arcs to delete. A null list gives an empty range.
  const std::vector<int> kList(K->PBA, K->PBA + (K->PBA ? K->nPBA : 0));
  const std::vector<int> mList(M->PBA, M->PBA + (M->PBA ? M->nPBA : 0));
  auto holds = [](const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); };
  std::vector<int> remaining;
  bool shared = false;
  for (int s : kList) {
    // Neighbours run along a common arc in opposite directions, so it has opposite signs in their
    // lists. With k {1, 2, 3} and m {-2, 4, 5}, arc 2 is shared and {1, 3, 4, 5} remains.
    if (holds(mList, -s))
      shared = true;
    else
      remaining.push_back(s);
  }
  for (int s : mList)
    if (!holds(kList, -s)) remaining.push_back(s);

  std::vector<int> doomed;
  if (shared) {
    std::vector<int> outer;
    double best = 0;
    // Tracing consumes this copy; remaining keeps the full count for the later test for inner
    // rings.
    std::vector<int> left = remaining;
    // Each ring takes arcs out of the list, so the loop ends.
    while (!left.empty()) {
      std::vector<int> ring;
      if (!TraceRingVector(layer, left, ring) || ring.empty()) return 0;
      // The outer ring holds the others, so the plane area picks it in any
      // frame (and spares converting every vertex of a degree layer).
      const double area = GetRingPlaneArea(layer, ring.data(), static_cast<int>(ring.size()), 0);
      // A ring without positive area ends the search, and the largest ring found so far is used.
      if (!(area > 0)) break;
      if (area > best) {
        best = area;
        outer = ring;
      }
      std::vector<int> used;
      used.reserve(ring.size());
      for (int r : ring) used.push_back(ArcNumber(r));
      // Sorted for the binary search below, which compares arc numbers without their sign.
      std::sort(used.begin(), used.end());
      const size_t before = left.size();
      left.erase(std::remove_if(left.begin(), left.end(),
                                [&](int s) { return std::binary_search(used.begin(), used.end(), ArcNumber(s)); }),
                 left.end());
      if (left.size() == before) break;
    }
    // The last exit of this case that leaves the layer unchanged. The log call follows at once, so
    // the old state is reported before the edits.
    if (outer.empty()) return 0;
    LogPolPairChange(layer, k, m);
    // The children of both are gathered before the child list of k is emptied.
    std::vector<int> children;
    for (int id : {k, m}) {
      const _POL* p = layer.GetPol(id);
      for (int i = 0; i < p->nPCH && p->PCH; ++i) children.push_back(p->PCH[i]);
    }
    for (int c : children) {
      _POL* p = layer.GetPol(c, 1);
      if (!p || c < 1 || c > layer.GetTableCount(KIND_POL)) continue;
      p->PAR = k;
      RenameSide(layer, c, m, k);
    }
    _POL* kp = layer.GetPol(k);
    // Emptied so that after the nesting step the list holds just what that step put there; the
    // gathered children are then appended once.
    SetList(layer, kp->PCH, kp->nPCH, {});
    SetList(layer, kp->PBA, kp->nPBA, outer);
    layer.UpdatePolBounds(kp);
    // Fewer arcs in the outer ring than remain means that the merge has closed around something,
    // as when two C shapes touch at both ends. The nesting of k is then worked out again.
    if (outer.size() < remaining.size()) {
      LayerTopologySteps::UnnestPol(layer, k);
      std::vector<int> adopted;
      LayerTopologySteps::InsertPolNestingByArc(layer, k, 0, adopted, 1, -1);
    }
    kp = layer.GetPol(k);
    std::vector<int> all(kp->PCH, kp->PCH + (kp->PCH ? kp->nPCH : 0));
    all.insert(all.end(), children.begin(), children.end());
    SetList(layer, kp->PCH, kp->nPCH, all);
    // The shared arcs go with M.
    for (int s : kList)
      if (holds(mList, -s)) doomed.push_back(ArcNumber(s));
  } else {
    const std::vector<int> kChildren(K->PCH, K->PCH + (K->PCH ? K->nPCH : 0));
    // With no shared arc, m has to be a child of k; otherwise nothing is done.
    if (!holds(kChildren, m)) return 0;
    LogPolPairChange(layer, k, m);
    std::vector<int> all;
    for (int c : kChildren)
      if (c != m) all.push_back(c);
    M = layer.GetPol(m);
    // The children of m move up one level. If k has children 4 and 7 and m is 4 with child 9, k
    // ends with 7 and 9.
    for (int i = 0; i < M->nPCH && M->PCH; ++i) {
      const int c = M->PCH[i];
      all.push_back(c);
      if (_POL* p = layer.GetPol(c, 1); p && c >= 1 && c <= layer.GetTableCount(KIND_POL)) p->PAR = k;
    }
    _POL* kp = layer.GetPol(k);
    SetList(layer, kp->PCH, kp->nPCH, all);
    for (int s : mList) {
      _ARC* a = layer.GetArc(ArcNumber(s));
      if (!a) continue;
      // Must be tested before the renaming below: once m has become k, both sides would read k and
      // the dividing arc could not be told apart.
      if ((a->RA == k && a->LA == m) || (a->RA == m && a->LA == k)) doomed.push_back(ArcNumber(s));
      if (a->RA == m) a->RA = k;
      if (a->LA == m) a->LA = k;
    }
  }
  _POL* mp = layer.GetPol(m);
  // The children belong to k by now, so m gives up its list before it is deleted.
  SetList(layer, mp->PCH, mp->nPCH, {});
  LayerTopologySteps::DeletePol(layer, m);
  CombineInto(layer, k, m, sums);
  // Comes last, after the boundary of k no longer names these arcs.
  RemoveArcs(layer, doomed, removed);
  return 1;
}

// Takes each listed polygon in turn as the target and merges the others into it, dropping the
// merged IDs from the list.
int MergePolygonList(KvtLayer& layer, std::vector<int>& ids, const std::vector<int>& sums, KvtLayer* removed) {
  LayerTopologySteps::UpdateArcSides(layer, 0);
  int merges = 0;
  for (size_t i = 0; i < ids.size();) {
    bool ok = false, failed = false;
    // Runs from the back, so erasing an entry does not shift those still to be tried.
    for (int k = static_cast<int>(ids.size()) - 1; k >= 0; --k) {
      if (static_cast<size_t>(k) == i || static_cast<size_t>(k) >= ids.size()) continue;
      if (MergeTwoPolygons(layer, ids[i], ids[static_cast<size_t>(k)], sums, removed)) {
        ids.erase(ids.begin() + k);
        // Erasing an entry before i moves the target down by one, and i follows it.
        if (static_cast<size_t>(k) < i) --i;
        ok = true;
        ++merges;
      } else {
        failed = true;
      }
    }
    // The target is tried again when some merges worked and others failed, because it has grown
    // and may now touch a polygon it missed. With 1 touching 2 and 2 touching 3, the first round
    // fails on 3 and takes 2, and the second takes 3. A repeat needs a merge, which shortens the
    // list, so the loop ends.
    if (!(ok && failed)) ++i;
  }
  LayerTopologySteps::UpdateArcSides(layer, 0);
  return merges > 0 ? 1 : 0;
}

int GetPolSetOutline(const KvtLayer& layer, const std::vector<int>& ids, std::vector<int>& out) {
  // Maps an arc number to how many of the counted boundaries use it: an arc between two listed
  // neighbours gets 2, one on the edge of the set gets 1.
  std::map<int, int> counts;
  const int arcs = layer.GetTableCount(KIND_ARC);
  auto count = [&](int id) {
    const _POL* p = LivePol(layer, id);
    if (!p || !p->PBA) return;
    for (int i = 0; i < p->nPBA; ++i)
      if (const int a = ArcNumber(p->PBA[i]); a >= 1 && a <= arcs) ++counts[a];
  };
  for (int id : ids) {
    const _POL* p = LivePol(layer, id);
    if (!p) continue;
    count(id);
    // The boundaries of the children bring in the arcs around holes. If a child is listed too, its
    // arcs are counted a second time, just like arcs shared by neighbours.
    for (int i = 0; i < p->nPCH && p->PCH; ++i) count(p->PCH[i]);
  }
  // Without a countable arc the function returns before out is cleared, so the caller's list keeps
  // its contents.
  if (counts.empty()) return 0;
  out.clear();
  while (!counts.empty()) {
    std::vector<int> ring;
    if (!TraceRingList(layer, counts, ring) || ring.empty()) break;
    out.insert(out.end(), ring.begin(), ring.end());
    // Traced arcs leave the map, so the next trace starts among the arcs still unused.
    for (int r : ring) counts.erase(ArcNumber(r));
  }
  return out.empty() ? 0 : 1;
}
