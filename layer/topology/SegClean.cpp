// Cleaning of a segment network: every meeting of lines becomes a shared end.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "layer/topology/SegNetwork.h"
#include "util/HxProgress.h"

namespace {

// Polls step i of n when i meets the mask; true asks to stop.
struct SegPoll {
  SegPoll(HxProgress* p, int n, unsigned cap) : progress(p), total(n) {
    mask = p ? std::min(HxProgress::GetStepMask(static_cast<unsigned>(n > 0 ? n : 0)), cap) : 0;
  }
  bool Stop(int i) const {
    return progress && (static_cast<unsigned>(i) & mask) == 1 && HxProgressStep(progress, i, total) != 0;
  }
  HxProgress* progress;
  int total;
  unsigned mask = 0;
};

bool Exact(const _FPOINT& a, const _FPOINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

int KvtSegNetwork::CleanSegments(HxProgress* pProgress) {
  const std::u16string base = pProgress ? pProgress->GetText() : std::u16string();
  auto text = [&](const char16_t* step) {
    if (!pProgress) return;
    pProgress->SetPos(0);
    pProgress->SetText(base + step);
  };
  auto finish = [&](int r) {
    if (pProgress) pProgress->SetText(base);
    return r;
  };
  text(u" 微小セグメントを削除(1/7)");
  const int tiny = DeleteTinySegments(0, pProgress);
  if (tiny < 0) return finish(-1);
  // The end indexes as the folds left them (none: as they were built).
  if (tiny > 0 || !m_pEndCover || !m_pEndQuad) RebuildEndIndexes();

  text(u" 近傍点を統合(3/7)");
  int merged = 0;
  {
    const int count = m_nSegs;
    const SegPoll poll(pProgress, count, 63);
    // The end of a segment is mostly where the segment after it starts,
    // merged one step before: nothing is left within the tolerance there
    // (the start merged in between lies farther than the tolerance, as
    // vertices closer than that are dropped on filling).
    _FPOINT before;
    bool any = false;
    for (int i = count; i >= 1; --i) {
      if (poll.Stop(count - i)) return finish(-1);
      if (Seg(i).bDeleted) continue;
      const _FPOINT start = Seg(i).ptStart;
      merged += MergeNearPoints(start, m_fTol, i);
      if (!any || !Exact(Seg(i).ptEnd, before)) merged += MergeNearPoints(Seg(i).ptEnd, m_fTol, -i);
      before = start;
      any = true;
    }
    for (int i = 1; i <= m_nSegs; ++i)
      if (!Seg(i).bDeleted && Exact(Seg(i).ptStart, Seg(i).ptEnd)) Seg(i).bDeleted = 1;
  }

  text(u" 微小セグメントを削除(4/7)");
  if (DeleteTinySegments(1, pProgress) < 0) return finish(-1);
  text(u" ダブりセグメントを削除(5/7)");
  if (DeleteDuplicates(pProgress) < 0) return finish(-1);

  KvtSegCover segCover;
  segCover.BuildSegments(m_rcExtent, m_pSegs, m_nSegs);
  text(u" セグメント検索・分割(6/7)");
  int splits = 0;
  {
    const int count = m_nSegs;
    const SegPoll poll(pProgress, count, 63);
    // After a split at a point every segment passing within the tolerance
    // ends there: the end of a segment where the one after it started,
    // split one step before, splits nothing more.
    _FPOINT before;
    bool any = false;
    for (int i = count; i >= 1; --i) {
      if (poll.Stop(count - i)) return finish(-1);
      if (Seg(i).bDeleted) continue;
      const _FPOINT start = Seg(i).ptStart;
      splits += SplitAtPoint(start, m_fTol, i, &segCover);
      const _FPOINT end = Seg(i).ptEnd;
      if (!any || !Exact(end, before)) splits += SplitAtPoint(end, m_fTol, i, &segCover);
      before = start;
      any = true;
    }
  }
  if (splits > 0) {
    text(u" ダブりセグメントを削除(7/7)");
    if (DeleteDuplicates(pProgress) < 0) return finish(-1);
  }
  return finish(merged + splits);
}

int KvtSegNetwork::DeleteTinySegments(int bMovedOnly, HxProgress* pProgress) {
  const int count = m_nSegs;
  const SegPoll poll(pProgress, count, 63);
  std::vector<int> ends;
  int done = 0;
  // The other end e of the two meeting at p moves onto q; false when more or fewer meet.
  auto foldAt = [&](int self, const _FPOINT& p, const _FPOINT& q) {
    if (FindEnds(p, ends, 0) != 2) return false;
    const int e = std::abs(ends[0]) == self ? ends[1] : ends[0];
    if (std::abs(e) == self) return false;
    MoveEnd(e, q);
    return true;
  };
  for (int i = 1; i <= count; ++i) {
    if (poll.Stop(i)) return -1;
    _KVTSEG& s = Seg(i);
    if (s.bDeleted || (bMovedOnly && !s.bMoved)) continue;
    const double d2 = SegDist2(s.ptStart, s.ptEnd);
    if (d2 <= 0) {
      s.bDeleted = 1;
      ++done;
      continue;
    }
    if (d2 > m_fTol2) continue;
    const _FPOINT a = s.ptStart, b = s.ptEnd;
    if (foldAt(i, a, b) || foldAt(i, b, a)) {
      Seg(i).bDeleted = 1;
      ++done;
    }
  }
  return done;
}

int KvtSegNetwork::MergeNearPoints(const _FPOINT& at, double fTol, int nSelf) {
  // A copy: the point may be an end of the network that moves here.
  const _FPOINT p = at;
  if (fTol <= 0) fTol = 1e-6;
  const _FRECT b1(p.x - fTol, p.y - fTol, p.x + fTol, p.y + fTol);
  const _FRECT b2(p.x - 2 * fTol, p.y - 2 * fTol, p.x + 2 * fTol, p.y + 2 * fTol);
  std::vector<int>& candidates = m_candidates;
  std::vector<int>& ends = m_found;
  std::vector<int>& collected = m_collected;
  candidates.clear();
  collected.clear();
  if (m_pEndQuad) m_pEndQuad->SearchRect(b2, candidates);
  int taken = 0;
  for (int r : candidates) {
    const int s = std::abs(r);
    if (s < 1 || s > m_nSegs || s == std::abs(nSelf)) continue;
    const _KVTSEG& seg = Seg(s);
    if (seg.bDeleted) continue;
    const _FPOINT& e = seg.End(r);
    if (!SegPointInRect(e, b1) || Exact(e, p)) continue;
    const double d = SegDist2(e, p);
    if (d > fTol * fTol || !(SegDist2(seg.End(-r), p) > d)) continue;
    ++taken;
    FindEnds(e, ends, 0);
    collected.insert(collected.end(), ends.begin(), ends.end());
  }
  if (taken == 0) return 0;
  std::sort(collected.begin(), collected.end());
  collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
  for (int r : collected) {
    Seg(std::abs(r)).bMoved = 1;
    MoveEnd(r, p);
  }
  return taken;
}

int KvtSegNetwork::DeleteDuplicates(HxProgress* pProgress) {
  if (pProgress) pProgress->SetPos(0);
  const int count = m_nSegs;
  const SegPoll poll(pProgress, count, 31);
  std::vector<int> a, b;
  int found = 0;
  // The ends at a segment's start are mostly those at the end of the one
  // before, found one step earlier; segments deleted since are skipped below.
  bool reuse = false;
  for (int i = 1; i <= count; ++i) {
    if (poll.Stop(i)) return -1;
    if (Seg(i).bDeleted) {
      reuse = false;
      continue;
    }
    if (reuse && Exact(Seg(i).ptStart, Seg(i - 1).ptEnd)) std::swap(a, b);
    else FindEnds(Seg(i).ptStart, a, 1);
    FindEnds(Seg(i).ptEnd, b, 1);
    reuse = true;
    for (int x : a) {
      if (x == i || Seg(x).bDeleted || std::find(b.begin(), b.end(), x) == b.end()) continue;
      Seg(x).bDeleted = 1;
      if (m_bDissolve) Seg(i).bDeleted = 1;
      ++found;
    }
  }
  return found;
}

int KvtSegNetwork::SplitAtPoint(const _FPOINT& at, double fTol, int nSelf, KvtSegCover* pSegCover) {
  if (!pSegCover) return 0;
  const _FPOINT p = at;
  const _FRECT box(p.x - fTol, p.y - fTol, p.x + fTol, p.y + fTol);
  const int count = m_nSegs;
  std::vector<int>& near = m_near;
  pSegCover->CollectSegments(box, near);
  auto atPoint = [&](const _FPOINT& q) { return std::fabs(q.x - p.x) <= m_fEps && std::fabs(q.y - p.y) <= m_fEps; };
  auto nearEnd = [&](const _FPOINT& q, const _KVTSEG& s) {
    auto close = [&](const _FPOINT& e) { return std::fabs(q.x - e.x) <= m_fEps && std::fabs(q.y - e.y) <= m_fEps; };
    return close(s.ptStart) || close(s.ptEnd);
  };
  int splits = 0;
  for (int j : near) {
    if (j < 1 || j > count || j == nSelf) continue;
    const _KVTSEG& s = Seg(j);
    if (s.bDeleted || std::min(s.ptStart.x, s.ptEnd.x) > box.x2 || std::max(s.ptStart.x, s.ptEnd.x) < box.x1 ||
        std::min(s.ptStart.y, s.ptEnd.y) > box.y2 || std::max(s.ptStart.y, s.ptEnd.y) < box.y1)
      continue;
    if (atPoint(s.ptStart) || atPoint(s.ptEnd)) continue;
    _FPOINT foot, d;
    if (!SegProjectPoint(s.ptStart, s.ptEnd, p, foot, d)) continue;
    if (!SegPointInRect(foot, box) || d.x * d.x + d.y * d.y > fTol * fTol || nearEnd(foot, s)) continue;
    const _FPOINT end = s.ptEnd;
    Reserve(1);
    if (m_nSegs + 1 > m_nCapacity) return splits;
    const int n = ++m_nSegs;
    Seg(n) = _KVTSEG(p, end);
    pSegCover->AddSegment(n, p, end);
    if (m_pEndCover) {
      m_pEndCover->AddPoint(n, p);
      m_pEndCover->AddPoint(-n, end);
    }
    Seg(j).ptEnd = p;
    pSegCover->AddSegment(j, Seg(j).ptStart, p);
    if (m_pEndCover) m_pEndCover->AddPoint(-j, p);
    ++splits;
  }
  return splits;
}
