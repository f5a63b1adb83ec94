// The polygon accumulator: map vertices become device points with a type
// byte each, rings start at marked vertices; Fill clips the rings one by one
// to the device clip box, may search a label point in them, and fills them
// together by the even-odd rule.
#include "render/paint/drawers/PolygonAccumulator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "draw/PaintCanvas.h"
#include "geom/ClipPolygon.h"
#include "geom/DevicePath.h"
#include "geom/PolyScanner.h"
#include "geom/RingInBox.h"
#include "render/paint/KvtPaintPolState.h"
#include "render/paint/KvtPaintSettings.h"
#include "render/paint/PaintSession.h"
#include "render/paint/PaintView.h"
#include "render/paint/drawers/PolygonFill.h"

namespace {

// What the rings of a row depend on besides its vertices and the thinning
// steps: the affine device mapping and the device clip; false for another mapping.
bool MappingTerms(const PaintView& view, double terms[10]) {
  if (view.Transform().UsesWebMercator()) return false;
  const HxMatrix3& m = view.Transform().Affine().forward;
  const _FRECT& clip = view.DeviceClip();
  const double all[10] = {m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[2][0], m.m[2][1],
                          clip.x1,   clip.y1,   clip.x2,   clip.y2};
  std::copy(all, all + 10, terms);
  return true;
}

// The arc's first and last inner vertices, as a run keeps them.
void KeepEnds(PaintKeptRun& run, const _FPOINT* arcFirst, size_t inner) {
  const _FPOINT& a = arcFirst[1];
  const _FPOINT& b = arcFirst[inner];
  run.ends[0] = a.x, run.ends[1] = a.y, run.ends[2] = b.x, run.ends[3] = b.y;
}

bool SameEnds(const double ends[4], const _FPOINT* arcFirst, size_t inner) {
  const _FPOINT& a = arcFirst[1];
  const _FPOINT& b = arcFirst[inner];
  return ends[0] == a.x && ends[1] == a.y && ends[2] == b.x && ends[3] == b.y;
}

}  // namespace

bool PolygonAccumulator::ViewPointIs(const _FPOINT& p, const POINT& device) const {
  const POINT now = m_ctx.view.DevicePoint(p);
  return now.x == device.x && now.y == device.y;
}

void PolygonAccumulator::Begin() {
  PolFillState& s = m_ctx.session.PolFill();
  s.nNextType = 2;
  s.nPts = 0;
}

bool PolygonAccumulator::TakeMark(int flags) {
  PolFillState& s = m_ctx.session.PolFill();
  bool marked = (flags & 2) != 0 || s.nNextType == 1;
  if (s.nNextType != 0) s.nNextType = 0;
  if (s.nPts == 0) marked = false;  // the first vertex starts the first ring anyway
  return marked;
}

void PolygonAccumulator::Append(const _FPOINT& p, bool marked) {
  PolFillState& s = m_ctx.session.PolFill();
  s.Reserve(s.nPts + 1);
  s.aPts[static_cast<size_t>(s.nPts)] = m_ctx.view.DevicePoint(p);
  s.aTypes[static_cast<size_t>(s.nPts)] = marked ? 1 : 0;
  ++s.nPts;
  s.ptLast = p;
}

void PolygonAccumulator::Add(const _FPOINT& p, int flags) {
  PolFillState& s = m_ctx.session.PolFill();
  const bool marked = TakeMark(flags);
  if (!marked && s.nPts > 0) {
    // Thinning: a ring's first vertex is never left out, or two rings would join.
    const double f = m_ctx.settings.m_bFastPolFill ? 0.5 : 0.2;
    if (IsShortStep(s.ptLast, p, f * m_ctx.view.MinStepX(), f * m_ctx.view.MinStepY())) return;
  }
  Append(p, marked);
}

PaintKeptRuns& PolygonAccumulator::CurrentRuns(double terms[10], bool* affine) {
  const double f = m_ctx.settings.m_bFastPolFill ? 0.5 : 0.2;
  const double stepX = f * m_ctx.view.MinStepX(), stepY = f * m_ctx.view.MinStepY();
  PaintKeptRuns& table = *m_runs;
  // Under an affine mapping the runs serve while its terms stay; under
  // another each run is checked by where its first point lands.
  std::fill(terms, terms + 10, 0.0);
  *affine = MappingTerms(m_ctx.view, terms);
  if (table.stepX != stepX || table.stepY != stepY || table.runsAffine != *affine ||
      (*affine && !std::equal(terms, terms + 6, table.runsUnder))) {
    if (m_runs != &m_ownRuns) PaintTakeRunStorage(table);
    table.Clear();
    table.stepX = stepX, table.stepY = stepY;
    table.runsAffine = *affine;
    std::copy(terms, terms + 6, table.runsUnder);
  }
  // An earlier paint's runs of the layer at these steps and mapping, and
  // the thinning at these steps of any mapping, sought once a table.
  if (table.owner.layer && !table.earlierSought) {
    table.earlierSought = true;
    if (*affine) table.earlier = PaintFindKeptView(table.owner, stepX, stepY, terms);
    table.scale = PaintFindKeptThinning(table.owner, stepX, stepY);
  }
  return table;
}

PolygonAccumulator::ThinnedRun PolygonAccumulator::Thinned(int arc, const _FPOINT* arcFirst, size_t inner) {
  double terms[10];
  bool affine = false;
  PaintKeptRuns& table = CurrentRuns(terms, &affine);
  const double stepX = table.stepX, stepY = table.stepY;
  // A short arc is thinned again sooner than its kept run is looked up.
  constexpr size_t kKeptFrom = 16;
  const size_t slot = arc > 0 && inner >= kKeptFrom ? static_cast<size_t>(arc) : 0;
  std::vector<POINT>& points = slot != 0 ? table.points : m_loosePoints;
  // A run kept for this arc serves as it is under the affine mapping it was
  // made under, under another while its first point still lands where it did.
  if (slot != 0 && slot < table.runs.size()) {
    const PaintKeptRun& run = table.runs[slot];
    if (run.arcFirst == arcFirst && run.inner == inner &&
        (affine || run.count == 0 || ViewPointIs(arcFirst[1 + run.low], points[run.from])))
      return {run, points.data() + run.from};
  }
  // An earlier paint's run serves while the arc's ends are where they were.
  if (slot != 0 && table.earlier && slot < table.earlier->runs.size()) {
    const PaintKeptRun& run = table.earlier->runs[slot];
    if (run.arcFirst == arcFirst && run.inner == inner && SameEnds(run.ends, arcFirst, inner))
      return {run, table.earlier->points.data() + run.from};
  }
  // The thinning of a paint at these steps elsewhere keeps the same
  // vertices (it reads the arc and the steps alone): they are mapped here.
  const PaintThinnedArc* known = nullptr;
  if (slot != 0 && table.scale && slot < table.scale->arcs.size()) {
    const PaintThinnedArc& arc = table.scale->arcs[slot];
    if (arc.arcFirst == arcFirst && arc.inner == inner && SameEnds(arc.ends, arcFirst, inner)) known = &arc;
  }
  if (slot >= table.runs.size()) table.runs.resize(slot + 1);
  PaintKeptRun& run = table.runs[slot];
  if (slot == 0) points.clear();
  m_kept.resize(inner);
  const _FPOINT** kept = m_kept.data();
  size_t keptCount = 0;
  if (known) {
    keptCount = known->count;
    for (size_t k = 0; k < keptCount; ++k) kept[k] = arcFirst + 1 + known->kept[k];
  } else {
    keptCount = ThinRunByStep(arcFirst[0], arcFirst + 1, inner, stepX, stepY, kept);
  }
  run.arcFirst = arcFirst;
  run.inner = static_cast<uint32_t>(inner);
  run.from = static_cast<uint32_t>(points.size());
  run.count = static_cast<uint32_t>(keptCount);
  run.low = keptCount ? static_cast<uint32_t>(kept[0] - (arcFirst + 1)) : 0;
  run.high = keptCount ? static_cast<uint32_t>(kept[keptCount - 1] - (arcFirst + 1)) : 0;
  KeepEnds(run, arcFirst, inner);
  if (slot != 0) {
    // Beside the points, as the table's points are (the table keeps them alike).
    table.indices.resize(run.from + keptCount);
    uint32_t* index = table.indices.data() + run.from;
    for (size_t k = 0; k < keptCount; ++k) index[k] = static_cast<uint32_t>(kept[k] - (arcFirst + 1));
  }
  points.resize(run.from + keptCount);
  POINT* out = points.data() + run.from;
  if (affine) ForwardKeptPoints(m_ctx.view.Transform().Affine(), kept, keptCount, out);
  else
    for (size_t k = 0; k < keptCount; ++k) out[k] = m_ctx.view.DevicePoint(*kept[k]);
  return {run, out};
}

void PolygonAccumulator::AddRun(const _FPOINT* points, int count, int stride, int firstFlags, int arc,
                                const _FRECT* box) {
  if (count <= 0) return;
  PolFillState& s = m_ctx.session.PolFill();
  // The node the ring enters the arc by is never thinned away (the
  // neighbour's ring passes through it too, from another vertex), only left
  // out when it repeats the last vertex.
  const bool marked = TakeMark(firstFlags);
  if (marked || s.nPts == 0 || points[0].x != s.ptLast.x || points[0].y != s.ptLast.y) Append(points[0], marked);
  if (count == 1) return;
  // An arc wholly beyond one side of the clip box gives the clipped rings
  // nothing of its inner vertices: the clip drops every point beyond that
  // side, and its crossings of the side lie on the segments to and from
  // the arc's ends (or on the lines of sides clipped before). Its ends
  // alone give the same rings, without the walk and mapping of its
  // vertices.
  if (box && BeyondOneClipSide(*box)) return;
  // The arc's inner vertices (count - 1 of them) kept by a walk in the arc's
  // stored order from its first vertex.
  const int inner = count - 1;
  const _FPOINT* arcFirst = stride > 0 ? points : points - count;  // the vertex before the inner ones
  const auto [run, device] = Thinned(arc, arcFirst, static_cast<size_t>(inner));
  const size_t keptCount = run.count;
  if (keptCount == 0) return;
  s.Reserve(s.nPts + static_cast<int>(keptCount));
  POINT* out = s.aPts.data() + s.nPts;
  if (stride > 0) std::copy_n(device, keptCount, out);
  else std::reverse_copy(device, device + keptCount, out);  // in the ring's order
  std::fill_n(s.aTypes.data() + s.nPts, keptCount, BYTE{0});
  s.nPts += static_cast<int>(keptCount);
  s.ptLast = arcFirst[1 + (stride > 0 ? run.high : run.low)];
}

namespace {

// The accumulated rings, each clipped to the box and closed; rings with
// fewer than three distinct points are left out.
void ClipAccumulatedRings(const PolFillState& s, const _FRECT& box, RingPoints& points, std::vector<INT>& counts) {
  std::vector<_LPOINT> ring, clipped;
  WholeBox whole;
  const WholeBox* inBox = WholeBoxOf(box, whole) ? &whole : nullptr;
  auto flush = [&](int from, int to) {
    const size_t n = static_cast<size_t>(to - from);
    if (n < 3) return;
    const POINT* first = s.aPts.data() + from;
    if (AppendInsideRing(first, n, inBox, points, counts)) return;
    ring.clear();
    for (size_t i = 0; i < n; ++i) ring.push_back(_LPOINT(first[i].x, first[i].y));
    ring.push_back(ring.front());
    const int clippedCount = ClipLPolygonToRect(ring.data(), static_cast<int>(ring.size()), box, clipped);
    if (clippedCount >= 4) {
      for (const _LPOINT& q : clipped) points.push_back(POINT{q.x, q.y});
      counts.push_back(clippedCount);
    }
  };
  // The ring marks are few: eight unmarked vertices are passed at a time.
  const BYTE* types = s.aTypes.data();
  int from = 0;
  for (int i = 1; i < s.nPts;) {
    uint64_t eight = 1;
    if (i + 8 <= s.nPts) std::memcpy(&eight, types + i, sizeof eight);
    if (!eight) {
      i += 8;
      continue;
    }
    if (types[i]) flush(from, i), from = i;
    ++i;
  }
  flush(from, s.nPts);
}

}  // namespace

namespace {

// The device points of the map points of a box under an affine mapping, x
// (c 0) or y (c 1): every one lies from *lo to *hi. Over the box each device
// coordinate lies between its values at the corners, and rounding keeps the
// order. False under another mapping or far off the device.
bool DeviceRangeOfBox(const MapViewTransform& xform, const _FRECT& box, int c, int32_t* lo, int32_t* hi) {
  if (xform.UsesWebMercator()) return false;
  const HxMatrix3& m = xform.Affine().forward;
  const double xs[2] = {box.x1, box.x2}, ys[2] = {box.y1, box.y2};
  double low = 0, high = 0;
  for (int k = 0; k < 4; ++k) {
    const double v = xs[k & 1] * m.m[0][c] + ys[k >> 1] * m.m[1][c] + m.m[2][c];
    if (k == 0 || v < low) low = v;
    if (k == 0 || v > high) high = v;
  }
  // A margin far above the rounding of a vertex's products and sums.
  if (!(std::fabs(low) < 1e9 && std::fabs(high) < 1e9)) return false;
  const double margin = 1e-9 * (1 + std::max(std::fabs(low), std::fabs(high)));
  *lo = HxRound(low - margin);
  *hi = HxRound(high + margin);
  return true;
}

std::atomic<bool> g_keepOutsideRuns{false};

}  // namespace

bool PolygonAccumulator::CollapsesToPoint(const _FRECT& box) const {
  POINT at{};
  for (int c = 0; c < 2; ++c) {
    int32_t lo = 0, hi = 0;
    if (!DeviceRangeOfBox(m_ctx.view.Transform(), box, c, &lo, &hi) || lo != hi) return false;
    (c == 0 ? at.x : at.y) = lo;
  }
  const _FRECT& clip = m_ctx.view.DeviceClip();
  const double x = at.x, y = at.y;
  return x >= clip.x1 && y >= clip.y1 && x <= clip.x2 && y <= clip.y2;
}

bool PolygonAccumulator::BeyondOneClipSide(const _FRECT& box) const {
  if (g_keepOutsideRuns.load(std::memory_order_relaxed)) return false;
  const _FRECT& clip = m_ctx.view.DeviceClip();
  int32_t lo = 0, hi = 0;
  if (!DeviceRangeOfBox(m_ctx.view.Transform(), box, 0, &lo, &hi)) return false;
  if (hi < clip.x1 || lo > clip.x2) return true;
  if (!DeviceRangeOfBox(m_ctx.view.Transform(), box, 1, &lo, &hi)) return false;
  return hi < clip.y1 || lo > clip.y2;
}

void PolygonAccumulator::KeepOutsideRunsForTest(bool keep) { g_keepOutsideRuns.store(keep, std::memory_order_relaxed); }

void PolygonAccumulator::NoteRow(int row, const void* record, bool empty) {
  PaintKeptRuns& table = *m_runs;
  double terms[10];
  if (row < 1 || !MappingTerms(m_ctx.view, terms)) return;
  const double f = m_ctx.settings.m_bFastPolFill ? 0.5 : 0.2;
  if (table.stepX != f * m_ctx.view.MinStepX() || table.stepY != f * m_ctx.view.MinStepY()) return;
  if (!std::equal(terms, terms + 10, table.seenUnder)) {
    table.emptyRows.clear();
    std::copy(terms, terms + 10, table.seenUnder);
  }
  if (static_cast<size_t>(row) >= table.emptyRows.size()) {
    if (!empty) return;
    table.emptyRows.resize(static_cast<size_t>(row) + 1, nullptr);
  }
  table.emptyRows[static_cast<size_t>(row)] = empty ? record : nullptr;
}

void PolygonAccumulator::NoteLabel(int row, const void* record, const _FPOINT& at) {
  double terms[10];
  bool affine = false;
  PaintKeptRuns& table = CurrentRuns(terms, &affine);
  if (row < 1 || !affine) return;
  if (!std::equal(terms, terms + 10, table.labelsUnder)) {
    table.labels.clear();
    std::copy(terms, terms + 10, table.labelsUnder);
  }
  if (static_cast<size_t>(row) >= table.labels.size()) table.labels.resize(static_cast<size_t>(row) + 1);
  table.labels[static_cast<size_t>(row)] = PaintKeptRuns::Label{record, at.x, at.y, at.z};
}

bool PolygonAccumulator::KeptLabel(int row, const void* record, _FPOINT* at) {
  double terms[10];
  bool affine = false;
  const PaintKeptRuns& table = CurrentRuns(terms, &affine);
  if (row < 1 || !affine || !table.earlier) return false;
  const PaintKeptRuns& earlier = *table.earlier;
  if (static_cast<size_t>(row) >= earlier.labels.size() || !std::equal(terms, terms + 10, earlier.labelsUnder))
    return false;
  const PaintKeptRuns::Label& kept = earlier.labels[static_cast<size_t>(row)];
  if (kept.record != record) return false;
  *at = _FPOINT(kept.x, kept.y, kept.z);
  return true;
}

bool PolygonAccumulator::OutlineEmpty(int row, const void* record) const {
  const PaintKeptRuns& table = *m_runs;
  double terms[10];
  const double f = m_ctx.settings.m_bFastPolFill ? 0.5 : 0.2;
  if (row < 1 || !MappingTerms(m_ctx.view, terms) || table.stepX != f * m_ctx.view.MinStepX() ||
      table.stepY != f * m_ctx.view.MinStepY())
    return false;
  // Noted by this paint, or by the earlier one whose runs the table reads
  // (same steps and mapping), under the same clip.
  auto noted = [&](const PaintKeptRuns& t) {
    return static_cast<size_t>(row) < t.emptyRows.size() && t.emptyRows[static_cast<size_t>(row)] == record &&
           std::equal(terms, terms + 10, t.seenUnder);
  };
  return noted(table) || (table.earlier && noted(*table.earlier));
}

int PolygonAccumulator::Fill() {
  PolFillState& s = m_ctx.session.PolFill();
  if (s.bLabel) s.ptLabel = _FPOINT(0, 0, -1.0);
  m_noRing = true;
  if (s.nPts < 3) return 0;
  RingPoints& points = m_points;
  std::vector<INT>& counts = m_counts;
  points.clear();
  counts.clear();
  ClipAccumulatedRings(s, m_ctx.view.DeviceClip(), points, counts);
  if (counts.empty()) return 0;
  m_noRing = false;
  if (s.bLabel) {
    _FPOINT at;
    // A point inside the rings (even-odd, so holes are outside): the middle
    // of the largest trapezoid of their scan.
    if (LargestTrapezoidCentre(points.data(), counts.data(), static_cast<int>(counts.size()), at))
      s.ptLabel = _FPOINT(at.x, at.y, 1.0);
  }
  if (s.bFillOff || !m_ctx.canvas.HasDevice()) return 0;
  return FillPolygonRings(m_ctx, s, points.data(), counts.data(), static_cast<int>(counts.size()));
}
