// Building the polygon table from the faces of the arc-node network: every
// closed ring of arcs a walk finds around a face becomes a polygon, nested,
// with its attribute row taken over from the old polygon it replaces.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "geom/KvtLayerCover.h"
#include "geom/PolyMask.h"
#include "layer/KvtLayer.h"
#include "layer/LayerElementTables.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "layer/LayerCoverAdapter.h"
#include "layer/topology/FaceWalk.h"
#include "layer/topology/PolPointLocator.h"
#include "layer/topology/RingHelpers.h"
#include "util/HxConf.h"
#include "util/HxProgress.h"
#include "layer/topology/Rings.h"
#include "layer/topology/TraceRing.h"

namespace {

constexpr unsigned kKeepZeroArea = 0x200000;
constexpr unsigned kKeepEmptyTimeStamps = 0x400000;
constexpr unsigned kMarkRepeated = 0x800000;
constexpr unsigned kDirected = 0x1000000;
constexpr unsigned kKeepTm = 0x2000000;
constexpr unsigned kKeepExcluded = 0x4000000;
constexpr unsigned kNoMicro = 0x8000000;
constexpr unsigned kFlatNesting = 0x10000000;
constexpr unsigned kStartSelected = 0x20000000;
constexpr unsigned kNoSourceCheck = 0x40000000;
constexpr unsigned kTmIsSource = 0x80000000;

// The new polygons' empty time stamps (a stored value beginning with a zero
// 16-bit word) take the current date and time, in 8-byte "@TimeStamp@" values.
void StampNewPolygons(KvtLayer& layer) {
  KvtDb* table = layer.GetDb(KIND_POL);
  const int field = table ? table->FindField(u"@TimeStamp@") : -1;
  const KvtDbField* f = field >= 0 ? table->GetField(field) : nullptr;
  if (!f || f->GetValueSize() != 8) return;
  const double now = KvtBase::NowAsOleDate();
  for (int r = table->GetRecordCount(); r >= 1; --r) {
    const auto* value = static_cast<const BYTE*>(table->GetRawValue(field, r, 0));
    if (value && value[0] == 0 && value[1] == 0) table->SetRawValue(field, r, &now);
  }
}

// 1 when the progress object asks to stop at this fraction.
int StopAt(HxProgress* progress, double fraction) {
  if (!progress) return 0;
  progress->SetValue(fraction);
  return progress->IsCancelled() ? 1 : 0;
}

// The old polygon along most of the ring's sides (first met on a tie; 0
// when none) and the number of distinct side values, 0 included.
std::pair<int, int> RingSource(const KvtLayer& layer, const std::vector<int>& ring) {
  std::vector<std::pair<int, int>> hist;  // {polygon, count} in first-seen order
  for (int e : ring) {
    const _ARC* arc = layer.GetArc(ArcNumber(e), 0);
    if (!arc) continue;
    const int side = e > 0 ? arc->RA : arc->LA;
    auto it = std::find_if(hist.begin(), hist.end(), [&](const auto& h) { return h.first == side; });
    if (it == hist.end())
      hist.emplace_back(side, 1);
    else
      ++it->second;
  }
  int best = 0, bestCount = 0;
  for (const auto& [pol, count] : hist)
    if (pol >= 1 && count > bestCount) {
      best = pol;
      bestCount = count;
    }
  return {best, static_cast<int>(hist.size())};
}

// The union of the boxes of the ring's arcs.
_FRECT RingBox(const KvtLayer& layer, const std::vector<int>& ring) {
  _FRECT box{};
  bool any = false;
  for (int e : ring) {
    const _ARC* arc = layer.GetArc(ArcNumber(e), 0);
    if (!arc) continue;
    if (!any) {
      box = arc->Box;
      any = true;
      continue;
    }
    box.x1 = std::min(box.x1, arc->Box.x1);
    box.x2 = std::max(box.x2, arc->Box.x2);
    box.y1 = std::min(box.y1, arc->Box.y1);
    box.y2 = std::max(box.y2, arc->Box.y2);
  }
  return box;
}

}  // namespace

int RebuildPolygons(KvtLayer& layer, int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT* stat,
                    HxProgress* progress) {
  return BuildPolygons(layer, nArcOpt, bTolerant, bKeepDangles, stat, 1, progress);
}

// The steps of BuildPolygons, and the state one step hands to the next.
class PolygonBuild {
public:
  PolygonBuild(KvtLayer& layer, int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT& st, unsigned options,
               HxProgress* progress)
      : L(layer),
        nArcOpt(nArcOpt),
        bTolerant(bTolerant),
        bKeepDangles(bKeepDangles),
        st(st),
        options(options),
        progress(progress),
        passText(progress),
        directed((options & kDirected) != 0) {}

  int Run();

private:
  // One ring kept by the walks, before it becomes a record.
  struct BuiltRing {
    std::vector<int> arcs;
    double area = 0;
    int source = 0;
    bool micro = false;
    bool selected = false;
  };

  // The progress text of a multi-pass build: the caller's text with the pass
  // appended while a pass runs, the caller's text again whatever way the
  // build ends.
  class PassText {
  public:
    explicit PassText(HxProgress* progress) : m_progress(progress) {
      if (m_progress) m_text = m_progress->GetText();
    }
    ~PassText() {
      if (m_progress) m_progress->SetText(m_text);
    }
    PassText(const PassText&) = delete;
    PassText& operator=(const PassText&) = delete;
    // A new pass; all but the first restart the bar.
    void Begin(const char16_t* pass, bool restart) {
      if (!m_progress) return;
      if (restart) m_progress->SetPos(0);
      m_progress->SetText(m_text + pass);
    }

  private:
    HxProgress* m_progress;
    std::u16string m_text;
  };

  // Points inside the excluded old polygons and the old time stamps, as the options ask.
  void RememberOldPolygons();
  // Pass 1: the closed rings around the faces; false when the build ends here.
  bool TraceRings();
  // The new table (smallest ring first) in place of the old one, kept aside;
  // false when it cannot be had (the old table is back then).
  bool InstallNewTable();
  // Pass 2: a point inside each new polygon for the nesting; false on a stop.
  bool FindInnerPoints();
  // Pass 3: the nesting tree, or every polygon at the top level; false on a stop.
  bool Nest();
  // Attribute rows and time stamps from the polygons replaced.
  void CopyRowsAndTimes();
  // Pass 4 and the end: label points, stamps, the old table freed, arc sides.
  void Finish();
  // Puts the old table back after a stop before the label points.
  void RestoreOldTable();

  KvtLayer& L;
  const int nArcOpt, bTolerant, bKeepDangles;
  _POLBUILDSTAT& st;
  const unsigned options;
  HxProgress* const progress;
  PassText passText;
  const bool directed;
  std::vector<_FPOINT> excludedAt;
  std::vector<int32_t> oldTm;
  std::vector<BuiltRing> rings;
  int n = 0;             // polygons of the new table
  LayerTable<_POL> old;  // the new table until it is swapped in, then the old one
  std::vector<double> areas;
  std::vector<int> sources;
  std::vector<uint8_t> micro;
  std::vector<_FPOINT> inner;
};

int PolygonBuild::Run() {
  passText.Begin(u" pass1 ", false);
  if (!(nArcOpt & 16)) LayerTopologySteps::UpdateArcSides(L, 1);
  RememberOldPolygons();
  if (!TraceRings() || !InstallNewTable()) {
    st.nPolygons = 0;
    return 0;
  }
  if (!FindInnerPoints() || !Nest()) {
    RestoreOldTable();
    return 0;
  }
  CopyRowsAndTimes();
  Finish();
  return 1;
}

void PolygonBuild::RememberOldPolygons() {
  const ConstLayerTableView<_POL> pols = PolTable(L);
  const int oldCount = pols.rec ? pols.count : 0;
  if (options & kKeepExcluded)
    for (int i = 1; i <= oldCount; ++i) {
      _FPOINT p;
      if (pols.rec[i].Status == 1 && (pols.rec[i].Flag & 8) && GetPolInnerPoint(L, i, p, 0, 0)) excludedAt.push_back(p);
    }
  if (options & kKeepTm) {
    oldTm.assign(static_cast<size_t>(oldCount) + 1, 0);
    for (int i = 1; i <= oldCount; ++i) oldTm[static_cast<size_t>(i)] = pols.rec[i].TM;
  }
}

bool PolygonBuild::TraceRings() {
  const double microFactor = HxConfGetDouble(u"SystemEnvMgr", u"MicroPolFactor", 1.0);
  const int arcCount = ArcTable(L).count, nodeCount = NodeTable(L).count;
  const int walkMode = (nArcOpt & 1) | (directed ? 2 : 0);
  for (int i = 1; i <= nodeCount; ++i)
    if (const _NODE* at = L.GetNode(i, 0); at && at->nA >= 2) SortNodeArcs(L, i);

  // Bit 0 of a side mark: some closed ring walked the arc forwards, bit 1:
  // backwards; such a side never starts a walk again.
  double ux = 1, uy = 1;
  L.GetUnitMeters(&ux, &uy);
  if (!(ux > 0)) ux = 1;
  if (!(uy > 0)) uy = 1;
  std::vector<uint8_t> walked(static_cast<size_t>(arcCount) + 1, 0);
  const unsigned mask1 = progress ? HxProgress::GetStepMask(static_cast<unsigned>(nodeCount)) : 0u;
  std::vector<int> ring;
  FaceWalkMarks marks;
  // The answer (2, 3 or 4) of a side known to walk into a dead end: bits
  // 0-3 forwards, bits 4-7 backwards. Such a side is counted, not walked.
  std::vector<uint8_t> dead(static_cast<size_t>(arcCount) + 1, 0);
  auto deadShift = [](int e) { return e > 0 ? 0 : 4; };
  for (int i = 1; i <= nodeCount; ++i) {
    if (progress && (static_cast<unsigned>(i) & mask1) == 1 && StopAt(progress, double(i) / nodeCount)) return false;
    const _NODE* node = L.GetNode(i, 0);
    if (!node || !node->A) continue;
    const std::vector<int> entries(node->A, node->A + node->nA);
    for (int e : entries) {
      const int a = ArcNumber(e);
      if (directed && e < 0) continue;
      if (a < 1 || a > arcCount) continue;
      const _ARC* arc = L.GetArc(a, 0);
      if (!arc) continue;
      if ((e > 0 && (walked[a] & 1)) || (e < 0 && (walked[a] & 2))) continue;
      if (walkMode == 1 && !(arc->Flag & 1)) continue;
      ring.clear();
      const int known = (dead[a] >> deadShift(e)) & 15;
      const int r = known ? known
                          : TraceFaceRing(L, e, i, walkMode | ((options & kMarkRepeated) ? 0x1000 : 0), bKeepDangles,
                                          ring, marks);
      if (!known)
        for (size_t t = 1; t < marks.deadTail.size(); ++t) {
          const int x = marks.deadTail[t], k = ArcNumber(x);
          if (k >= 1 && k <= arcCount && !((dead[k] >> deadShift(x)) & 15))
            dead[k] |= static_cast<uint8_t>(r << deadShift(x));
        }
      if (r == 2 || r == 4) ++st.nBroken;
      if (r == 3) ++st.nDangling;
      if (r == 5) ++st.nRepeated;
      if (r != 1) continue;
      BuiltRing built;
      built.selected = (options & kStartSelected) && (arc->Flag & 1);
      for (int x : ring) {
        const int k = ArcNumber(x);
        if (k >= 1 && k <= arcCount) walked[k] |= x > 0 ? 1 : 2;
      }
      if (!CalcRingArea(L, ring.data(), static_cast<int>(ring.size()), &built.area)) continue;
      if (std::isnan(built.area) || (built.area < 0 && !directed)) continue;
      if (built.area == 0.0 && !(options & kKeepZeroArea)) continue;
      if (!(options & kNoMicro)) {
        const _FRECT box = RingBox(L, ring);
        const double d = std::hypot((box.x2 - box.x1) * ux, (box.y2 - box.y1) * uy);
        if (d > built.area * ux * uy * microFactor) {
          built.micro = true;
          ++st.nMicro;
          for (int x : ring)
            if (_ARC* m = L.GetArc(ArcNumber(x), 0)) m->Flag |= 4;
        }
      }
      const auto [source, distinct] = RingSource(L, ring);
      built.source = source;
      if (distinct >= 2 && !(options & kNoSourceCheck)) {
        ++st.nMultiSource;
        for (int x : ring)
          if (_ARC* m = L.GetArc(ArcNumber(x), 0)) m->Flag |= 4;
      }
      built.arcs = ring;
      rings.push_back(std::move(built));
      ++st.nPolygons;
    }
  }
  return !rings.empty() && (bTolerant || st.nBroken + st.nDangling + st.nRepeated + st.nMicro == 0);
}

bool PolygonBuild::InstallNewTable() {
  n = static_cast<int>(rings.size());
  std::stable_sort(rings.begin(), rings.end(),
                   [](const BuiltRing& l, const BuiltRing& r) { return l.area < r.area; });
  if (!old.Grow(n + 1)) return false;
  LayerTopologySteps::SwapPolTable(L, old);
  LayerTable<_POL>& pols = ElementTables(L).pols;
  pols.rec[0] = _POL{};
  areas.assign(static_cast<size_t>(n) + 1, 0.0);
  sources.assign(static_cast<size_t>(n) + 1, 0);
  micro.assign(static_cast<size_t>(n) + 1, 0);
  bool noMemory = false;
  for (int i = 1; i <= n; ++i) {
    const BuiltRing& b = rings[static_cast<size_t>(i - 1)];
    _POL& p = pols.rec[i];
    p = _POL{};
    p.Status = 1;
    p.reserved[0] = b.micro ? 1 : 0;
    p.reserved[1] = b.selected ? 1 : 0;
    if (directed && b.area < 0) p.Flag |= 8;
    const int k = static_cast<int>(b.arcs.size());
    p.PBA = static_cast<int32_t*>(L.ReallocMem(nullptr, 0, k * 4));
    if (!p.PBA) {
      noMemory = true;
      p.Status = 0;
      continue;
    }
    std::copy(b.arcs.begin(), b.arcs.end(), p.PBA);
    p.nPBA = k;
    pols.count = i;
    L.UpdatePolBounds(&p);
    areas[static_cast<size_t>(i)] = std::fabs(b.area);
    sources[static_cast<size_t>(i)] = b.source;
    micro[static_cast<size_t>(i)] = b.micro ? 1 : 0;
  }
  pols.count = n;
  rings.clear();
  if (noMemory) {
    RestoreOldTable();
    return false;
  }
  return true;
}

bool PolygonBuild::FindInnerPoints() {
  const unsigned mask2 = progress ? std::min(HxProgress::GetStepMask(static_cast<unsigned>(n)), 255u) : 0u;
  passText.Begin(u" pass2 ", true);
  inner.assign(static_cast<size_t>(n) + 1, _FPOINT(0, 0, 0));
  HxArray<_FPOINT> points;
  PolyMask scan;
  for (int i = 1; i <= n; ++i) {
    points.RemoveAll();
    if (GetPolPoints(L, i, points, 0, 0) && points.GetSize() > 0)
      inner[static_cast<size_t>(i)] =
          LayerTopologySteps::NestingInnerPoint(L, i, points, micro[static_cast<size_t>(i)], scan);
    if (progress && (static_cast<unsigned>(i) & mask2) == 1 && StopAt(progress, double(i) / n)) return false;
  }
  return true;
}

bool PolygonBuild::Nest() {
  LayerTable<_POL>& pols = ElementTables(L).pols;
  if (options & kFlatNesting) {
    auto* list = static_cast<int32_t*>(L.ReallocMem(nullptr, 0, n * 4));
    if (!list) return false;
    // Ascending by the ring's size: in directed mode the negative rings sort
    // first in the table, so the table order alone is not the size order.
    for (int i = 0; i < n; ++i) list[i] = i + 1;
    std::stable_sort(list, list + n, [&](int32_t a, int32_t b) {
      return static_cast<float>(areas[static_cast<size_t>(a)]) < static_cast<float>(areas[static_cast<size_t>(b)]);
    });
    pols.rec[0].PCH = list;
    pols.rec[0].nPCH = n;
    return true;
  }
  passText.Begin(u" pass3 ", true);
  LayerCoverAdapter adapter(L);
  KvtLayerCoverQuad cover;
  cover.BuildPolygons(&adapter, 0);
  std::vector<BYTE> candidates(static_cast<size_t>(n) + 256, 0);
  std::vector<int> marked;
  NestRootIndex rootIndex(n, marked);
  PolPointLocator locator(L);
  rootIndex.locator = &locator;
  int rootCapacity = 0;
  for (int i = 1; i <= n; ++i) {
    _POL& p = pols.rec[i];
    p.reserved[1] = 0;
    if ((i & 127) == 1 && StopAt(progress, double(i) * i / (double(n) * n))) return false;
    if (p.Status != 1) continue;
    MarkCoverCandidates(cover, p.Box, candidates, marked);
    LayerTopologySteps::InsertPolNesting(L, i, 0, inner.data(), areas.data(), rootCapacity, candidates.data(),
                                         &rootIndex);
  }
  return true;
}

void PolygonBuild::CopyRowsAndTimes() {
  const time_t now = std::time(nullptr);
  std::vector<uint8_t> copied(static_cast<size_t>(n) + 1, 0);
  if (KvtDb* table = L.GetDb(KIND_POL)) {
    if (table->GetFieldCount() == 0) {
      table->SetRecordCount(n);
    } else if (KvtDb* copy = table->Dup(KvtDb::kDupStructure)) {
      copy->SetTitle(table->GetTitle());
      copy->SetRecordCount(n);
      copy->CopyRecord(0, 0, table);
      const int oldRows = table->GetRecordCount();
      for (int i = 1; i <= n; ++i) {
        const int s = sources[static_cast<size_t>(i)];
        if (s >= 1 && s <= oldRows && copy->CopyRecord(i, s, table))
          copied[static_cast<size_t>(i)] = 1;
        else
          copy->CopyRecord(i, 0, table);
      }
      L.SetDb(KIND_POL, copy, 3);
      copy->RenumberAutoFields();
    }
  }
  const bool rowsCopied = L.GetDb(KIND_POL) && L.GetDb(KIND_POL)->GetFieldCount() > 0;
  for (int i = 1; i <= n; ++i) {
    const int s = sources[static_cast<size_t>(i)];
    _POL& p = ElementTables(L).pols.rec[i];
    if (options & kTmIsSource)
      p.TM = s;
    else if ((options & kKeepTm) && s >= 1 && s < static_cast<int>(oldTm.size()) &&
             (!rowsCopied || copied[static_cast<size_t>(i)]))
      p.TM = oldTm[static_cast<size_t>(s)];
    else
      p.TM = static_cast<int32_t>(now);
  }
  ElementTables(L).PolCPosType = static_cast<int>(options & 7);
}

void PolygonBuild::Finish() {
  if (options & 3) {
    passText.Begin(u" pass4 ", true);
    LayerTopologySteps::PlaceBuiltLabelPoints(L, options, st, progress);
  }
  if (!(options & kKeepEmptyTimeStamps) && (L.IsMultiUserBound() || L.IsTimeTracking())) StampNewPolygons(L);

  // The old table goes; the arc sides follow the new polygons.
  LayerTopologySteps::FreePolLists(L, old);
  LayerTopologySteps::UpdateArcSides(L, 0);
  for (const _FPOINT& at : excludedAt)
    if (const int id = LayerTopologySteps::FindPolAtPoint(L, at, 0, 0); id > 0)
      if (_POL* p = L.GetPol(id, 0)) p->Flag |= 8;
  L.SetModified(TRUE);
  ElementTables(L).PolType = 0;
}

void PolygonBuild::RestoreOldTable() {
  LayerTopologySteps::FreePolLists(L, ElementTables(L).pols);
  LayerTopologySteps::SwapPolTable(L, old);
}

int BuildPolygons(KvtLayer& layer, int nArcOpt, int bTolerant, int bKeepDangles, _POLBUILDSTAT* stat, unsigned options,
                  HxProgress* progress) {
  _POLBUILDSTAT local{};
  _POLBUILDSTAT& st = stat ? *stat : local;
  st = _POLBUILDSTAT{};
  return PolygonBuild(layer, nArcOpt, bTolerant, bKeepDangles, st, options, progress).Run();
}

void LayerTopologySteps::SwapPolTable(KvtLayer& layer, LayerTable<_POL>& other) {
  std::swap(other.rec, ElementTables(layer).pols.rec);
  std::swap(other.count, ElementTables(layer).pols.count);
  std::swap(other.capacity, ElementTables(layer).pols.capacity);
  layer.DropCover(KIND_POL);
}

void LayerTopologySteps::FreePolLists(KvtLayer& layer, LayerTable<_POL>& table) {
  for (int i = 0; i <= table.count && table.rec && i < table.capacity; ++i) {
    layer.FreeMem(table.rec[i].PBA);
    layer.FreeMem(table.rec[i].PCH);
    table.rec[i].PBA = table.rec[i].PCH = nullptr;
  }
}
