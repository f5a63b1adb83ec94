// The segment network: segments, their end indexes, and composition into arcs.
#include "layer/LayerBounds.h"
#include "layer/edit/EditSteps.h"
#include "layer/topology/SegNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geom/Outcode.h"
#include "layer/KvtLayer.h"
#include "layer/topology/Topology.h"
#include "layer/topology/TopologySteps.h"
#include "util/HxLog.h"
#include "util/HxNumber.h"
#include "util/HxProgress.h"

// ---- covers -------------------------------------------------------------------------------------------

void KvtSegCover::BuildEnds(const _FRECT& extent, const std::vector<_KVTSEG>& segs, int n) {
  // About one cell per segment (two ends each), so that a cell lists a few
  // entries however many segments there are.
  Build(extent, std::max(2 * n, 1), kMaxCoverCellsPerSide);
  // Slot 0 stays empty, because an end is named by a signed number: i for the start of segment i,
  // -i for its end. Zero could not carry that sign.
  for (int i = 1; i <= n; ++i) {
    if (segs[static_cast<size_t>(i)].bDeleted) continue;
    AddPoint(i, segs[static_cast<size_t>(i)].ptStart);
    AddPoint(-i, segs[static_cast<size_t>(i)].ptEnd);
  }
}

// Enters segments by number alone. When SplitAtPoint shortens a segment it enters it a second
// time, so a cell can list a number twice and CollectSegments has to drop the repeats.
void KvtSegCover::BuildSegments(const _FRECT& extent, const std::vector<_KVTSEG>& segs, int n) {
  Build(extent, std::max(n, 1), kMaxCoverCellsPerSide);
  for (int i = 1; i <= n; ++i) {
    const _KVTSEG& s = segs[static_cast<size_t>(i)];
    if (!s.bDeleted) AddSegment(i, s.ptStart, s.ptEnd);
  }
}

// Takes a snapshot: m_at keeps each listed end where it lies now. MoveEnd does not update it, so
// after a move SearchRect still answers with the old place, and callers must test the segment's
// current coordinates, as MergeNearPoints does.
void KvtSegCoverQ::Build(const _FRECT& extent, const std::vector<_KVTSEG>& segs, int n) {
  m_n = n;
  m_grid.Build(extent, std::max(2 * n, 1), kMaxCoverCellsPerSide);
  // Two slots per segment, the start at 2i and the end at 2i + 1, with the pair for number 0
  // unused. For n = 3 that is 8 slots, and the end of segment 3 sits in slot 7.
  m_at.assign(2 * static_cast<size_t>(std::max(n, 0)) + 2, _FPOINT());
  m_unplaced.clear();
  for (int i = 1; i <= n; ++i) {
    const _KVTSEG& s = segs[static_cast<size_t>(i)];
    if (s.bDeleted) continue;
    for (const int ref : {i, -i}) {
      const _FPOINT& p = s.End(ref);
      // Only ends inside the extent are listed, as the extent bounds the index.
      if (PointOutcode(p, extent) != 0) continue;
      m_at[2 * static_cast<size_t>(i) + (ref < 0 ? 1 : 0)] = p;
      // An end with an infinite or NaN coordinate is kept out of the grid; it goes on a list that
      // each search scans in full.
      if (std::isfinite(p.x) && std::isfinite(p.y)) m_grid.AddPoint(ref, p);
      else m_unplaced.push_back(ref);
    }
  }
}

// Appends to out without clearing it and returns how many were added. An id is n + ref, so with n
// = 5 the end of segment 2 is 3 and its start is 7. Ends and starts of segments 1 and 2 would come
// out as -2, -1, 2, 1.
int KvtSegCoverQ::SearchRect(const _FRECT& box, std::vector<int>& out) {
  // The entries in the box, each once: ends (ids below n) by ascending id,
  // then starts by descending id.
  m_found.clear();
  const int n = m_n;
  auto take = [&](int ref) {
    const int s = ref < 0 ? -ref : ref;
    if (s < 1 || s > n || PointOutcode(m_at[2 * static_cast<size_t>(s) + (ref < 0 ? 1 : 0)], box) != 0) return;
    m_found.push_back(n + ref);
  };
  if (m_grid.Cols() > 0) {
    int c0, r0, c1, r1;
    m_grid.CellOf(_FPOINT(box.x1, box.y1), c0, r0);
    m_grid.CellOf(_FPOINT(box.x2, box.y2), c1, r1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        if (const std::vector<int32_t>* list = m_grid.CellList(r * m_grid.Cols() + c))
          for (const int ref : *list) take(ref);
  }
  for (const int ref : m_unplaced) take(ref);
  std::sort(m_found.begin(), m_found.end(), [n](int a, int b) {
    const bool endA = a < n, endB = b < n;
    if (endA != endB) return endA;
    return endA ? a < b : a > b;
  });
  m_found.erase(std::unique(m_found.begin(), m_found.end()), m_found.end());
  int added = 0;
  // Id n would be reference 0, which names no end.
  for (int id : m_found)
    if (id >= 0 && id <= 2 * n && id != n) out.push_back(id - n), ++added;
  return added;
}

// Answers by cell, not by geometry: a listed segment may miss the box altogether, so SplitAtPoint
// tests bounds and distance itself. Any earlier content of out is lost.
void KvtSegCover::CollectSegments(const _FRECT& box, std::vector<int>& out) const {
  out.clear();
  if (cells.empty()) return;
  int c0, r0, c1, r1;
  CellOf(_FPOINT(box.x1, box.y1), c0, r0);
  CellOf(_FPOINT(box.x2, box.y2), c1, r1);
  if (c0 == c1 && r0 == r1) {
    // One cell (a box of a tolerance's size mostly): its list is in entry
    // order, ascending but for segments entered again after a split.
    for (int32_t id : cells[static_cast<size_t>(r0 * cols + c0)]) out.push_back(id < 0 ? -id : id);
    // Splitting segment 3 of nine enters the new segment 10 first and then 3 again, so a cell may
    // read 3, 7, 10, 3. Without the sort the two 3s would not be neighbours and unique would keep
    // both.
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return;
  }
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      for (int32_t id : cells[static_cast<size_t>(r * cols + c)]) out.push_back(id < 0 ? -id : id);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Hands out the raw signed entries of the cells, repeats and outdated ones included, since MoveEnd
// adds a new entry without removing the old one. FindEnds does the filtering.
void KvtSegCover::CollectEnds(const _FPOINT& p, double eps, std::vector<int>& out) const {
  out.clear();
  if (cells.empty()) return;
  int c0, r0, c1, r1;
  // The box is widened by eps because an end that counts as the same point may lie just across a
  // cell border.
  CellOf(_FPOINT(p.x - eps, p.y - eps), c0, r0);
  CellOf(_FPOINT(p.x + eps, p.y + eps), c1, r1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const std::vector<int32_t>& list = cells[static_cast<size_t>(r * cols + c)];
      out.insert(out.end(), list.begin(), list.end());
    }
}

// ---- geometry -----------------------------------------------------------------------------------------

int SegPointInRect(const _FPOINT& p, const _FRECT& box) {
  // The edges count as inside. A NaN coordinate fails a comparison and so answers 0.
  return box.x1 <= p.x && p.x <= box.x2 && box.y1 <= p.y && p.y <= box.y2 ? 1 : 0;
}

// Answers 0, with foot and d untouched, when the segment has no length or the perpendicular from p
// misses it. On success d holds the absolute offsets per axis, not a distance.
int SegProjectPoint(const _FPOINT& a, const _FPOINT& b, const _FPOINT& p, _FPOINT& foot, _FPOINT& d) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double len2 = ex * ex + ey * ey;
  // Written as a negation so that a NaN length is turned away as well as a zero one.
  if (!(len2 > 0)) return 0;
  // The position along the segment, 0 at a and 1 at b. For a = (0,0), b = (10,0), p = (4,3) it is
  // 40 / 100 = 0.4, giving foot (4,0) and d (0,3).
  const double t = (ex * (p.x - a.x) + ey * (p.y - a.y)) / len2;
  if (t < 0 || t > 1) return 0;
  foot = _FPOINT((1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y);
  d = _FPOINT(std::fabs(foot.x - p.x), std::fabs(foot.y - p.y));
  return 1;
}

// The square of the distance; compare it with a squared tolerance such as m_fTol2.
double SegDist2(const _FPOINT& a, const _FPOINT& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// ---- the network --------------------------------------------------------------------------------------

KvtSegNetwork::KvtSegNetwork() : m_pSegs(1) {}
KvtSegNetwork::~KvtSegNetwork() = default;

// Turns the tolerance into the layer's own units. If the conversion fails, the number passed in is
// used unconverted; with a null layer the earlier tolerances stay.
void KvtSegNetwork::SetLayer(KvtLayer* pLayer, double fTol, int bMetres) {
  m_pLayer = pLayer;
  if (!pLayer) return;
  m_fEps = pLayer->GetEpsilon();
  double tol = fTol;
  if (bMetres) {
    double x = fTol, y = fTol;
    // Only the x length becomes the tolerance; y is not used.
    if (pLayer->MetersToDegLength(fTol, &x, &y, nullptr)) tol = x;
  } else {
    double w = fTol;
    if (pLayer->MmToWorldLength(fTol, 1, w)) tol = w;
  }
  SetTol(tol);
}

// Ownership of the made layer passes to the caller. The network drops its own pointer to it first,
// as it must not use a layer the caller may destroy. A second call gives null.
std::unique_ptr<KvtLayer> KvtSegNetwork::TakeLayer() {
  if (m_pMadeLayer && m_pMadeLayer.get() == m_pLayer) m_pLayer = nullptr;
  return std::move(m_pMadeLayer);
}

// Growing may move the whole array, so no reference to a segment may be held across this call.
// Growth is capped, so callers compare against m_nCapacity afterwards.
void KvtSegNetwork::Reserve(int n) {
  if (n < 0 || static_cast<int64_t>(m_nSegs) + n < m_nCapacity) return;
  // Doubling keeps the number of reallocations low: an empty network asked for 1 gets room for
  // 8194.
  const int64_t want = (static_cast<int64_t>(m_nSegs) + n) * 2 + 8192;
  m_nCapacity = static_cast<int>(std::min<int64_t>(want, INT32_MAX - 1));
  m_pSegs.resize(static_cast<size_t>(m_nCapacity) + 1);
  m_ids.resize(static_cast<size_t>(m_nCapacity));
}

int KvtSegNetwork::AddSegment(const _FPOINT& a, const _FPOINT& b) {
  Reserve(1);
  if (m_nSegs + 1 > m_nCapacity) return 0;
  m_pSegs[static_cast<size_t>(++m_nSegs)] = _KVTSEG(a, b);
  return m_nSegs;
}

// Makes n - 1 segments and keeps those without length, unlike AddLine, which thins the vertices.
// Returns the last segment's number, -1 for unusable input, 0 when there is no room.
int KvtSegNetwork::AddPolyline(const _FPOINT* pts, int n) {
  if (!pts || n < 2) return -1;
  Reserve(n);
  if (m_nSegs + n - 1 > m_nCapacity) return 0;
  for (int i = 0; i + 1 < n; ++i) m_pSegs[static_cast<size_t>(++m_nSegs)] = _KVTSEG(pts[i], pts[i + 1]);
  return m_nSegs;
}

int KvtSegNetwork::AddPolyline(const HxArray<_FPOINT>& pts) {
  return AddPolyline(pts.GetData(), static_cast<int>(pts.GetSize()));
}

int KvtSegNetwork::AddArc(int nArc) {
  if (!m_pLayer || nArc < 1 || nArc > m_pLayer->GetTableCount(KIND_ARC)) return 0;
  const _ARC* a = m_pLayer->GetArc(nArc);
  if (!a || a->Status != 1 || !a->AP || a->nAP < 2) return 0;
  return AddLine(a->AP, a->nAP, nArc);
}

// Drops inner vertices too near the last one kept, but always keeps both end points. With
// tolerance 1 and x values 0, 0.4, 1.2, 2, the 0.4 goes and the segments are 0 to 1.2 and 1.2 to
// 2, the last one shorter than the tolerance.
int KvtSegNetwork::AddLine(const _FPOINT* pts, int n, int source) {
  if (!pts || n < 2) return 0;
  std::vector<_KVTSEG> found;
  _FPOINT last = pts[0];
  for (int i = 1; i + 1 < n; ++i) {
    const _FPOINT& v = pts[i];
    const bool near = m_fTol2 > 0 ? SegDist2(v, last) < m_fTol2
                                  : std::fabs(v.x - last.x) <= m_fEps && std::fabs(v.y - last.y) <= m_fEps;
    if (near) continue;
    found.emplace_back(last, v, source);
    last = v;
  }
  found.emplace_back(last, pts[n - 1], source);
  // The segments were gathered first so that a line goes in whole or not at all.
  Reserve(static_cast<int>(found.size()));
  if (m_nSegs + static_cast<int>(found.size()) > m_nCapacity) return 0;
  for (const _KVTSEG& s : found) m_pSegs[static_cast<size_t>(++m_nSegs)] = s;
  return m_nSegs;
}

// Renumbers the segments, keeping their order: if 2 of 3 is deleted, 3 becomes 2. Links and end
// indexes still hold the old numbers and must be built anew before use.
void KvtSegNetwork::Compact() {
  int k = 0;
  for (int i = 1; i <= m_nSegs; ++i)
    if (!m_pSegs[static_cast<size_t>(i)].bDeleted) m_pSegs[static_cast<size_t>(++k)] = m_pSegs[static_cast<size_t>(i)];
  m_nSegs = k;
}

// Lists the ends of undeleted segments within m_fEps of p on each axis. With bAbs the sign is
// dropped, so a segment with both ends at p appears twice. Finds nothing until the end indexes are
// built.
int KvtSegNetwork::FindEnds(const _FPOINT& p, std::vector<int>& out, int bAbs) {
  out.clear();
  if (!m_pEndCover) return 0;
  m_pEndCover->CollectEnds(p, m_fEps, m_ids);
  const int n = static_cast<int>(m_ids.size());
  // A generation stamp per end: an end entered again after a move may be listed twice in the cell.
  if (m_seen.size() < 2 * static_cast<size_t>(m_nSegs) + 2) m_seen.resize(2 * static_cast<size_t>(m_nSegs) + 2, 0);
  // Raising the generation voids all stamps without clearing them. When the counter wraps to 0,
  // old stamps could match again, so they are wiped and counting restarts at 1.
  if (++m_generation == 0) {
    std::fill(m_seen.begin(), m_seen.end(), 0);
    m_generation = 1;
  }
  for (int k = 0; k < n; ++k) {
    const int a = m_ids[static_cast<size_t>(k)];
    const int s = a < 0 ? -a : a;
    if (s < 1 || s > m_nSegs) continue;
    const _KVTSEG& seg = m_pSegs[static_cast<size_t>(s)];
    if (seg.bDeleted) continue;
    const _FPOINT& e = seg.End(a);
    // Tests where the end lies now, which discards the entries MoveEnd left behind at former
    // places.
    if (std::fabs(e.x - p.x) > m_fEps || std::fabs(e.y - p.y) > m_fEps) continue;
    uint32_t& stamp = m_seen[2 * static_cast<size_t>(s) + (a < 0 ? 1 : 0)];
    if (stamp == m_generation) continue;
    stamp = m_generation;
    out.push_back(bAbs ? s : a);
  }
  return static_cast<int>(out.size());
}

// Returns the full count even when capacity is smaller, so a caller can tell that the list was
// cut.
int KvtSegNetwork::FindEnds(const _FPOINT& p, int* pOut, int capacity, int bAbs) {
  std::vector<int> all;
  const int n = FindEnds(p, all, bAbs);
  for (int i = 0; i < n && i < capacity && pOut; ++i) pOut[i] = all[static_cast<size_t>(i)];
  return n;
}

// Matches either direction: each end found at p is tested through -r, the opposite end of the same
// segment.
int KvtSegNetwork::HasSegment(const _FPOINT& p, const _FPOINT& q) {
  std::vector<int> ends;
  FindEnds(p, ends, 0);
  for (int r : ends) {
    const _FPOINT& o = m_pSegs[static_cast<size_t>(std::abs(r))].End(-r);
    if (std::fabs(o.x - q.x) <= m_fEps && std::fabs(o.y - q.y) <= m_fEps) return 1;
  }
  return 0;
}

int KvtSegNetwork::Dump() const {
  auto cell = [](double v) {
    std::u16string t = HxFormatFixedText(v, 8);
    if (t.size() > 15) t.resize(15);
    t.append(15 - t.size(), u' ');
    return t;
  };
  for (int i = 1; i <= m_nSegs; ++i) {
    const _KVTSEG& s = m_pSegs[static_cast<size_t>(i)];
    char head[32];
    std::snprintf(head, sizeof head, "[%3d](%d) ", i, s.bDeleted);
    std::u16string line(head, head + std::char_traits<char>::length(head));
    line += cell(s.ptStart.x) + u" " + cell(s.ptStart.y) + u" " + cell(s.ptEnd.x) + u" " + cell(s.ptEnd.y);
    HxLogPrintA(line.c_str());
  }
  return m_nSegs;
}

// The old entry stays in the cover, and FindEnds rejects it by position. m_pEndQuad is not told of
// the move.
void KvtSegNetwork::MoveEnd(int ref, const _FPOINT& p) {
  m_pSegs[static_cast<size_t>(std::abs(ref))].End(ref) = p;
  if (m_pEndCover) m_pEndCover->AddPoint(ref, p);
}

// Deleted segments count too, and an empty network leaves the extent as it was.
void KvtSegNetwork::ExtentFromSegments() {
  bool first = true;
  for (int i = 1; i <= m_nSegs; ++i) {
    const _KVTSEG& s = m_pSegs[static_cast<size_t>(i)];
    for (const _FPOINT* p : {&s.ptStart, &s.ptEnd}) {
      if (first) {
        m_rcExtent = _FRECT(p->x, p->y, p->x, p->y);
        first = false;
      }
      m_rcExtent.x1 = std::min(m_rcExtent.x1, p->x);
      m_rcExtent.y1 = std::min(m_rcExtent.y1, p->y);
      m_rcExtent.x2 = std::max(m_rcExtent.x2, p->x);
      m_rcExtent.y2 = std::max(m_rcExtent.y2, p->y);
    }
  }
}

// Needs m_rcExtent set beforehand, since both indexes are laid out over it.
void KvtSegNetwork::RebuildEndIndexes() {
  m_pEndCover = std::make_unique<KvtSegCover>();
  m_pEndCover->BuildEnds(m_rcExtent, m_pSegs, m_nSegs);
  m_pEndQuad = std::make_unique<KvtSegCoverQ>();
  m_pEndQuad->Build(m_rcExtent, m_pSegs, m_nSegs);
}

// ---- composition --------------------------------------------------------------------------------------

int KvtSegNetwork::ComposeToNewLayer(int nCoordType, HxProgress* pProgress) {
  m_ids.resize(static_cast<size_t>(m_nCapacity));
  ExtentFromSegments();
  RebuildEndIndexes();
  // A layer made earlier and not taken with TakeLayer is destroyed here.
  m_pMadeLayer = std::make_unique<KvtLayer>();
  m_pLayer = m_pMadeLayer.get();
  if (nCoordType) m_pLayer->SetCoordType(nCoordType);
  return Compose(pProgress);
}

// Composes into the layer already set and returns the number of arcs made, or -1 without a layer
// or when stopped. Flag 0x100 also merges near ends and splits at meetings; otherwise only
// duplicates go.
int KvtSegNetwork::ComposeSegments(int nFlags, HxProgress* pProgress) {
  if (!m_pLayer) return -1;
  m_ids.resize(static_cast<size_t>(m_nCapacity));
  if (m_pSrcLayer)
    ::GetExtent(*m_pSrcLayer, KIND_ARC, 0, 0, m_rcExtent);
  else
    ExtentFromSegments();
  RebuildEndIndexes();
  const int r = (nFlags & 0x100) ? CleanSegments(pProgress) : DeleteDuplicates(pProgress);
  if (r < 0) return -1;
  return Compose(pProgress);
}

// Writes the point where each segment is entered and holds back the one where it is left, adding
// that after the last segment. For 1 = A to B and 2 = C to B, the link from 1 is -2, and the run
// reads A, B, C.
void KvtSegNetwork::TraceRun(int s, bool forward, bool closed, HxArray<_FPOINT>& run) {
  run.SetSize(0);
  _KVTSEG& first = Seg(s);
  // Deleted here means used up: later passes of Compose skip the segment.
  first.bDeleted = 1;
  run.Add(forward ? first.ptStart : first.ptEnd);
  _FPOINT pending = forward ? first.ptEnd : first.ptStart;
  int r = forward ? first.nLinkEnd : first.nLinkStart;
  // Links are symmetric, so a run meets each segment once; the bound guards damaged links.
  for (int steps = 0; r != 0 && !(closed && std::abs(r) == s) && steps < m_nSegs; ++steps) {
    const int t = std::abs(r);
    if (t < 1 || t > m_nSegs || Seg(t).bDeleted) break;
    _KVTSEG& seg = Seg(t);
    seg.bDeleted = 1;
    // A negative link enters the segment at its end, so it is walked backwards and left through
    // its start.
    if (r < 0) {
      run.Add(seg.ptEnd);
      pending = seg.ptStart;
      r = seg.nLinkStart;
    } else {
      run.Add(seg.ptStart);
      pending = seg.ptEnd;
      r = seg.nLinkEnd;
    }
  }
  run.Add(pending);
}

int KvtSegNetwork::MakeArc(const HxArray<_FPOINT>& run) {
  const int n = static_cast<int>(run.GetSize());
  const int id = LayerEditSteps::NewArc(*m_pLayer, 1, n, 0, 0, 0);
  if (!id) return 0;
  _ARC* a = m_pLayer->GetArc(id, 1);
  std::copy(run.GetData(), run.GetData() + n, a->AP);
  return id;
}

// Links segments where exactly two ends meet, then traces runs between unlinked ends, and last the
// rings. It uses the network up, as traced segments are marked deleted.
int KvtSegNetwork::Compose(HxProgress* pProgress) {
  const int count = m_nSegs;
  const unsigned mask =
      pProgress ? std::min(HxProgress::GetStepMask(static_cast<unsigned>(count > 0 ? count : 0)), 63u) : 0;
  auto pass = [&](const char16_t* text) {
    if (!pProgress) return;
    pProgress->SetPos(0);
    pProgress->SetText(text);
  };
  auto stop = [&](int i) {
    return pProgress && (static_cast<unsigned>(i) & mask) == 1 && HxProgressStep(pProgress, i, count) != 0;
  };
  pass(u"セグメント合成(1/4)");
  std::vector<int> ends, before;
  // The ends at a segment's start are mostly those at the end of the one before.
  int last = 0;
  for (int s = 1; s <= count; ++s) {
    if (stop(s)) return -1;
    _KVTSEG& seg = Seg(s);
    if (seg.bDeleted) continue;
    // A link of 0 marks where an arc must stop: a loose end, or a node where three or more ends
    // meet.
    seg.nLinkStart = seg.nLinkEnd = 0;
    const _FPOINT& was = Seg(last).ptEnd;
    if (last == s - 1 && last > 0 && seg.ptStart.x == was.x && seg.ptStart.y == was.y) std::swap(ends, before);
    else FindEnds(seg.ptStart, ends, 0);
    // The link is the other of the two ends. If 4 ends where 5 starts, the ends found are -4 and
    // 5, and 5 links to -4.
    if (ends.size() == 2) seg.nLinkStart = ends[0] == s ? ends[1] : ends[0];
    FindEnds(seg.ptEnd, before, 0);
    if (before.size() == 2) seg.nLinkEnd = before[0] == -s ? before[1] : before[0];
    last = s;
  }
  int made = 0;
  HxArray<_FPOINT> run;
  pass(u"セグメント合成(2/4)");
  for (int s = 1; s <= count; ++s) {
    if (stop(s)) return -1;
    if (Seg(s).bDeleted || Seg(s).nLinkStart != 0) continue;
    TraceRun(s, true, false, run);
    made += MakeArc(run) ? 1 : 0;
  }
  pass(u"セグメント合成(3/4)");
  for (int s = 1; s <= count; ++s) {
    if (stop(s)) return -1;
    // Catches open runs whose outer points are both segment ends, such as B to A and B to C:
    // neither start is unlinked, so the pass before found no place to begin.
    if (Seg(s).bDeleted || Seg(s).nLinkEnd != 0) continue;
    TraceRun(s, false, false, run);
    made += MakeArc(run) ? 1 : 0;
  }
  pass(u"セグメント合成(4/4)");
  for (int s = 1; s <= count; ++s) {
    if (stop(s)) return -1;
    // Whatever is left is linked at both ends and so belongs to a ring; any of its segments can
    // begin the trace.
    if (Seg(s).bDeleted) continue;
    // The run's last point closes it on its first.
    TraceRun(s, true, true, run);
    // A lone segment whose two ends coincide makes no arc.
    if (run.GetSize() == 2 && run[0].x == run[1].x && run[0].y == run[1].y) continue;
    made += MakeArc(run) ? 1 : 0;
  }
  pass(u"セグメント合成 完了");
  // Reached only when no pass was stopped; a stop returns earlier and leaves the arcs made so far
  // in the layer without these steps.
  m_pLayer->UpdateAllBounds();
  LayerTopologySteps::BuildNodeHash(*m_pLayer, 0, nullptr);
  CheckTopology(*m_pLayer, -1, nullptr, nullptr);
  return made;
}
