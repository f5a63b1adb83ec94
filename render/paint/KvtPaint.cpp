// The painter object: construction with its settings, destruction, the
// default draw order and the lookups every other part of the painter shares.
#include "render/paint/KvtPaint.h"

#include <algorithm>
#include <list>
#include <mutex>

#include "project/KvtMgr.h"
#include "render/paint/DrawCode.h"
#include "render/paint/TextPainter.h"
#include "style/RenderParams.h"


namespace {
using DC = DrawCode;
constexpr uint16_t C(DC code) { return static_cast<uint16_t>(code); }
}  // namespace

// The entries are drawn from first to last, and CompleteDrawOrder uses an entry's index as its
// place, so a move here changes both. The array takes its length from kDefaultDrawOrderCount:
// fewer entries would leave zero codes at the end, more would not compile.
const uint16_t KvtPaint::kDefaultDrawOrder[KvtPaint::kDefaultDrawOrderCount] = {
    C(DC::kTiles), C(DC::kHeightMesh), C(DC::kWaiFirst), C(DC::kMapLink), C(DC::kCurrentMapLink), C(DC::kTin2),
    C(DC::kBackProjects), C(DC::kPictures1), C(DC::kWideAreaLast), C(DC::kPolygons1), C(DC::kCurrentPolygons1),
    C(DC::kWaiSecond), C(DC::kMapLink2), C(DC::kCurrentMapLink2), C(DC::kPictures2), C(DC::kPolygonReserved),
    C(DC::kArcCircles), C(DC::kNodeCircles), C(DC::kPointCircles), C(DC::kCurrentPolygonReserved),
    C(DC::kCurrentArcCircles), C(DC::kCurrentNodeCircles), C(DC::kCurrentPointCircles), C(DC::kGrid),
    C(DC::kLayerFrame), C(DC::kCurrentLayerFrame), C(DC::kWideAreaInOrder), C(DC::kArcs), C(DC::kCurrentArcs),
    C(DC::kNodes), C(DC::kPoints), C(DC::kCurrentNodes), C(DC::kCurrentPoints), C(DC::kTin1), C(DC::kPolygons2),
    C(DC::kCurrentPolygons2), C(DC::kPictures3), C(DC::kPolygonCharts), C(DC::kArcCharts), C(DC::kNodeCharts),
    C(DC::kPointCharts), C(DC::kCurrentPolygonCharts), C(DC::kCurrentArcCharts), C(DC::kCurrentNodeCharts),
    C(DC::kCurrentPointCharts), C(DC::kHiliteArea), C(DC::kHiliteItems), C(DC::kTin3), C(DC::kWideArea),
    C(DC::kMeshCells), C(DC::kPolygonLabels), C(DC::kArcLabels), C(DC::kNodeLabels), C(DC::kPointLabels),
    C(DC::kCurrentMeshCells), C(DC::kCurrentPolygonLabels), C(DC::kCurrentArcLabels), C(DC::kCurrentNodeLabels),
    C(DC::kCurrentPointLabels), C(DC::kPolygons3), C(DC::kCurrentPolygons3), C(DC::kLayerByLayer),
    C(DC::kAlignedTexts), C(DC::kPolygons4), C(DC::kCurrentPolygons4), C(DC::kPolygonRows),
    C(DC::kCurrentPolygonRows), C(DC::kPictures4), C(DC::kOverlayShapes), C(DC::kEditShapes), C(DC::kItemMarks2),
    C(DC::kItemMarks1), C(DC::kItemMarks3), C(DC::kItemMarks4), C(DC::kCurrentItemMarks2), C(DC::kCurrentItemMarks1),
    C(DC::kCurrentItemMarks3), C(DC::kCurrentItemMarks4), C(DC::kGcp), C(DC::kGcp2), C(DC::kHiliteLine),
    C(DC::kMarkers), C(DC::kScaleBar), C(DC::kD2ScaleBar)};

KvtPaint::KvtPaint() {
  Load();
  if (KvtMgr* system = KvtMgr::GetSystemProject()) m_session.SetSystemRenderParams(system->FindRenderParams(u"System"));
}

KvtPaint::~KvtPaint() = default;

void KvtPaint::SetDefaultDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  order.assign(kDefaultDrawOrderCount, _KvtPaintDrawOrder{});
  for (int i = 0; i < kDefaultDrawOrderCount; ++i) order[i].ID = kDefaultDrawOrder[i];
}

void KvtPaint::CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order) {
  CompleteDrawOrder(order, kDefaultDrawOrder, kDefaultDrawOrderCount, kDefaultDrawOrderCount);
}

void KvtPaint::CompleteDrawOrder(std::vector<_KvtPaintDrawOrder>& order, const uint16_t* defaults, int count,
                                 int completeCount) {
  // An empty order takes the first `count` defaults and is not completed further, even where
  // completeCount is larger.
  if (order.empty()) {
    order.assign(static_cast<size_t>(count), _KvtPaintDrawOrder{});
    for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)].ID = defaults[i];
    return;
  }
  // Only the length is tested: an order this long is left alone even if it lacks a default or
  // repeats one.
  if (order.size() >= static_cast<size_t>(completeCount)) return;
  // Works through the defaults in order, so each insertion shifts what follows. With defaults A,
  // B, C, D and the order C, A: A is present, B goes to index 1 (C, B, A), C is present, and D
  // goes to index 3, the end. The caller's own entries keep their order among themselves.
  for (int i = 0; i < completeCount; ++i) {
    const uint16_t code = defaults[i];
    const bool present = std::any_of(order.begin(), order.end(), [&](const _KvtPaintDrawOrder& e) { return e.ID == code; });
    if (present) continue;
    _KvtPaintDrawOrder entry{};
    entry.ID = code;
    // The default's index can lie past the end of a short order; the entry is then appended.
    order.insert(order.begin() + std::min<size_t>(static_cast<size_t>(i), order.size()), entry);
  }
}

KvtLayer* KvtPaint::BaseLayerOf(KvtMgr* project) {
  return project ? project->FindBaseLayer() : nullptr;
}

const CoordInfo* PaintBaseFrame(KvtMgr* project) {
  return PaintSession::SourceOf(KvtPaint::BaseLayerOf(project)).Frame();
}

double KvtPaint::LayerScaleOf(const CoordInfo* frame) const {
  // A reference scale above 0 wins over the layer's own. The result is 0 when there is neither a
  // reference scale nor a frame, so a caller has to test it before dividing.
  if (m_view.RefScale() > 0.0) return m_view.RefScale();
  return frame ? frame->GetScaleDenomi() : 0.0;
}

namespace {

// The kept-run storage a thread's last paint let go, for its next paint: a
// layer's thinned arcs at 1:10m are megabytes, past the allocator's mapping
// threshold, which each paint would otherwise fault in afresh. A thread keeps
// one such set, of at most kSpareRunBytes.
thread_local PaintKeptRuns t_spareRuns;
// 16 MiB, or 16777216 bytes. It also bounds a single table: the callers of Keep below drop a
// larger one.
constexpr size_t kSpareRunBytes = size_t{16} << 20;

// Gives the thread's spare storage the table's, where it is larger and not
// too large: its runs and points, and apart from them its indices (a table
// kept gives its runs and points away, a paint's keeps its indices).
void SpareStorageOf(PaintKeptRuns& runs) {
  // Leaves the indices out, since they change hands on their own test further down.
  const auto runBytes = [](const PaintKeptRuns& t) {
    return PaintKeptRunBytes(t) - t.indices.capacity() * sizeof(uint32_t);
  };
  // A swap, not a move: the caller's table is left with the smaller spare storage, and neither
  // side is cleared, so old entries may still be in it.
  if (runBytes(runs) <= kSpareRunBytes && runBytes(runs) > runBytes(t_spareRuns)) {
    std::swap(runs.points, t_spareRuns.points);
    std::swap(runs.runs, t_spareRuns.runs);
  }
  if (runs.indices.capacity() * sizeof(uint32_t) <= kSpareRunBytes &&
      runs.indices.capacity() > t_spareRuns.indices.capacity())
    std::swap(runs.indices, t_spareRuns.indices);
}

// The tables kept for later paints, the last found or kept first, of one
// kind; the tables of both kinds count against kPaintKeptViewBytes together.
template <class Table>
struct KeptTables {
  // Held by shared pointers, so a paint reading a table keeps it alive after the list has let it
  // go.
  std::list<std::shared_ptr<Table>> tables;
};
// One lock guards the three lists and `bytes`, which is the sum of TableBytes over them. A kept
// table must not change, because letting it go subtracts its size as measured then.
struct KeptViews {
  static constexpr size_t kMostTables = 16;  // of each kind
  std::mutex lock;
  KeptTables<PaintKeptRuns> runs;
  KeptTables<PaintKeptLines> lines;
  KeptTables<PaintKeptThinning> thinnings;
  size_t bytes = 0;
};

KeptViews& Views() {
  static KeptViews views;
  return views;
}

// Sizes are counted by capacity, the memory really held, not by the elements in use.
size_t TableBytes(const PaintKeptRuns& t) { return PaintKeptRunBytes(t); }
size_t TableBytes(const PaintKeptLines& t) {
  return t.arcs.capacity() * sizeof(PaintKeptLine) + t.points.capacity() * sizeof(POINT) +
         t.lengths.capacity() * sizeof(int);
}
size_t TableBytes(const PaintKeptThinning& t) {
  size_t bytes = t.arcs.capacity() * sizeof(PaintThinnedArc) + t.blocks.capacity() * sizeof(t.blocks[0]);
  // A block shared by two tables counts in full for each, so the sum can exceed the memory in use.
  for (const auto& block : t.blocks) bytes += block->capacity() * sizeof(uint32_t);
  return bytes;
}

// The kept table `same` takes, moved to the front; null when none.
template <class Table, class Same>
std::shared_ptr<const Table> FindKept(KeptTables<Table>& kind, Same same) {
  KeptViews& views = Views();
  // The lock is not recursive: `same` runs under it and must not call back into FindKept or Keep.
  std::lock_guard<std::mutex> hold(views.lock);
  for (auto it = kind.tables.begin(); it != kind.tables.end(); ++it)
    if (same(**it)) {
      // Being found counts as use: splicing moves the node without copying, and Keep lets tables
      // go from the back.
      kind.tables.splice(kind.tables.begin(), kind.tables, it);
      return kind.tables.front();
    }
  return nullptr;
}

// Keeps the table in front in place of any `same` takes, the oldest let go
// past the bounds; the tables let go are handed back.
template <class Table, class Same>
std::list<std::shared_ptr<Table>> Keep(KeptTables<Table>& kind, std::shared_ptr<Table> table, Same same) {
  // Filled under the lock but handed out, so that large tables are freed after the lock is
  // released.
  std::list<std::shared_ptr<Table>> gone;
  KeptViews& views = Views();
  std::lock_guard<std::mutex> hold(views.lock);
  for (auto it = kind.tables.begin(); it != kind.tables.end();) {
    // Taken before the splice, after which `it` belongs to `gone` and would step through that
    // list.
    auto next = std::next(it);
    if (same(**it)) {
      views.bytes -= TableBytes(**it);
      gone.splice(gone.end(), kind.tables, it);
    }
    it = next;
  }
  views.bytes += TableBytes(*table);
  kind.tables.push_front(std::move(table));
  // Only this kind gives way, and at least its newest table stays, so `bytes` may remain above
  // kPaintKeptViewBytes when the other kinds hold much. A 17th table of a kind pushes out the one
  // at the back.
  while (kind.tables.size() > KeptViews::kMostTables ||
         (views.bytes > kPaintKeptViewBytes && kind.tables.size() > 1)) {
    views.bytes -= TableBytes(*kind.tables.back());
    gone.splice(gone.end(), kind.tables, std::prev(kind.tables.end()));
  }
  return gone;
}

bool SameView(const PaintKeptRuns& t, const PaintArcsOwner& owner, double stepX, double stepY, const double terms[6]) {
  // Doubles are compared exactly: a view moved by the least amount is another view. Tables whose
  // runs are not affine never match.
  return t.owner == owner && t.stepX == stepX && t.stepY == stepY && t.runsAffine &&
         std::equal(terms, terms + 6, t.runsUnder);
}

bool SameLines(const PaintKeptLines& t, const PaintArcsOwner& owner, const double under[12]) {
  return t.owner == owner && std::equal(under, under + 12, t.under);
}

bool SameSteps(const PaintKeptThinning& t, const PaintArcsOwner& owner, double stepX, double stepY) {
  // No view terms are compared, so a thinning can be found from another view at the same steps.
  return t.owner == owner && t.stepX == stepX && t.stepY == stepY;
}

// Keeps the arcs the paint's table thinned (or mapped) that the kept
// thinning of its layer at its steps lacks: the kept table's arcs and
// blocks shared, the new arcs' indices in a block of their own.
void KeepThinning(const PaintKeptRuns& runs) {
  if (!runs.owner.layer || runs.indices.empty()) return;
  // The shared pointer keeps this table alive to the end, even if another thread replaces it
  // meanwhile.
  const std::shared_ptr<const PaintKeptThinning> now = PaintFindKeptThinning(runs.owner, runs.stepX, runs.stepY);
  // A null arcFirst marks a slot without a run, in both tables. The test reads `now` and never the
  // new table, so the counting and the filling loop below pick the same slots.
  auto lacks = [&](size_t slot) {
    return runs.runs[slot].arcFirst && (!now || slot >= now->arcs.size() || !now->arcs[slot].arcFirst);
  };
  size_t added = 0, arcsAdded = 0;
  // Slot 0 is passed over here, as in the other loops over runs. The count sizes the block
  // exactly.
  for (size_t slot = 1; slot < runs.runs.size(); ++slot)
    if (lacks(slot)) added += runs.runs[slot].count, ++arcsAdded;
  if (arcsAdded == 0) return;
  auto table = std::make_shared<PaintKeptThinning>();
  table->owner = runs.owner, table->stepX = runs.stepX, table->stepY = runs.stepY;
  // The copied arcs still point into the earlier blocks, so the blocks have to be shared along
  // with them.
  if (now) table->arcs = now->arcs, table->blocks = now->blocks;
  if (table->arcs.size() < runs.runs.size()) table->arcs.resize(runs.runs.size());
  auto block = std::make_shared<std::vector<uint32_t>>();
  block->reserve(added);
  for (size_t slot = 1; slot < runs.runs.size(); ++slot)
    if (lacks(slot)) {
      const PaintKeptRun& run = runs.runs[slot];
      PaintThinnedArc& arc = table->arcs[slot];
      arc.arcFirst = run.arcFirst, arc.inner = run.inner, arc.count = run.count;
      std::copy(run.ends, run.ends + 4, arc.ends);
      arc.kept = block->data() + block->size();  // the block's storage was reserved: it stays
      block->insert(block->end(), runs.indices.begin() + run.from, runs.indices.begin() + run.from + run.count);
    }
  table->blocks.push_back(std::move(block));
  if (TableBytes(*table) > kSpareRunBytes) return;
  // Copied out because the move in the call below leaves `table` null before `same` is asked.
  const PaintArcsOwner owner = table->owner;
  const double stepX = table->stepX, stepY = table->stepY;
  Keep(Views().thinnings, std::move(table),
       [&](const PaintKeptThinning& t) { return SameSteps(t, owner, stepX, stepY); });
}

// The earlier table with the runs of `runs` it lacks added (the earlier
// paint was cut short, or its view met fewer arcs).
std::shared_ptr<PaintKeptRuns> Merged(const PaintKeptRuns& earlier, const PaintKeptRuns& runs) {
  // Built anew and not added to in place: other paints may be reading the earlier table.
  auto merged = std::make_shared<PaintKeptRuns>();
  merged->stepX = earlier.stepX, merged->stepY = earlier.stepY, merged->runsAffine = earlier.runsAffine;
  std::copy(earlier.runsUnder, earlier.runsUnder + 6, merged->runsUnder);
  merged->owner = earlier.owner;
  merged->runs = earlier.runs;
  merged->points = earlier.points;
  merged->emptyRows = earlier.emptyRows;
  std::copy(earlier.seenUnder, earlier.seenUnder + 10, merged->seenUnder);
  // The label points of the paint's own clip where the earlier table has none of it.
  const bool ownLabels = !runs.labels.empty() && (earlier.labels.empty() ||
                                                  !std::equal(runs.labelsUnder, runs.labelsUnder + 10, earlier.labelsUnder));
  merged->labels = ownLabels ? runs.labels : earlier.labels;
  const double* labelsUnder = ownLabels ? runs.labelsUnder : earlier.labelsUnder;
  std::copy(labelsUnder, labelsUnder + 10, merged->labelsUnder);
  if (merged->runs.size() < runs.runs.size()) merged->runs.resize(runs.runs.size());
  for (size_t slot = 1; slot < runs.runs.size(); ++slot) {
    const PaintKeptRun& run = runs.runs[slot];
    PaintKeptRun& into = merged->runs[slot];
    if (!run.arcFirst || into.arcFirst) continue;
    into = run;
    // The run's points go to the end of the merged list, so its start changes: with 500 points
    // there, a run of 12 that began at 40 now begins at 500 and reaches to 511.
    into.from = static_cast<uint32_t>(merged->points.size());
    merged->points.insert(merged->points.end(), runs.points.begin() + run.from,
                          runs.points.begin() + run.from + run.count);
  }
  return merged;
}

}  // namespace

size_t PaintKeptRunBytes(const PaintKeptRuns& runs) {
  return runs.points.capacity() * sizeof(POINT) + runs.runs.capacity() * sizeof(PaintKeptRun) +
         runs.indices.capacity() * sizeof(uint32_t) +
         runs.emptyRows.capacity() * sizeof(runs.emptyRows[0]) + runs.labels.capacity() * sizeof(runs.labels[0]);
}

void PaintTakeRunStorage(PaintKeptRuns& runs) {
  // Capacity 0 means the table has no storage of its own; otherwise it keeps what it has.
  const bool points = runs.points.capacity() == 0 && t_spareRuns.points.capacity() != 0;
  const bool indices = runs.indices.capacity() == 0 && t_spareRuns.indices.capacity() != 0;
  if (points) {
    std::swap(runs.points, t_spareRuns.points);
    std::swap(runs.runs, t_spareRuns.runs);
  }
  if (indices) std::swap(runs.indices, t_spareRuns.indices);
  // The storage taken may still hold the entries of an earlier paint.
  if (points || indices) runs.Clear();
}

std::shared_ptr<const PaintKeptRuns> PaintFindKeptView(const PaintArcsOwner& owner, double stepX, double stepY,
                                                       const double terms[6]) {
  if (!owner.layer) return nullptr;
  return FindKept(Views().runs, [&](const PaintKeptRuns& t) { return SameView(t, owner, stepX, stepY, terms); });
}

std::shared_ptr<const PaintKeptThinning> PaintFindKeptThinning(const PaintArcsOwner& owner, double stepX,
                                                               double stepY) {
  if (!owner.layer) return nullptr;
  return FindKept(Views().thinnings, [&](const PaintKeptThinning& t) { return SameSteps(t, owner, stepX, stepY); });
}

void PaintKeepView(PaintKeptRuns&& runs) {
  // Comes first, while the runs and indices are still in place, and is not bound to the view's own
  // tests below: a paint whose view is not kept can still leave its thinning.
  KeepThinning(runs);
  bool any = !runs.labels.empty();
  for (size_t slot = 1; slot < runs.runs.size() && !any; ++slot) any = runs.runs[slot].arcFirst != nullptr;
  if (!runs.owner.layer || !runs.runsAffine || !any) return;
  std::shared_ptr<PaintKeptRuns> table;
  if (runs.earlier) {
    // A table that thinned nothing the earlier one lacked, and found no
    // label points of a clip it lacks, leaves it as it is.
    const PaintKeptRuns& earlier = *runs.earlier;
    bool added = !runs.labels.empty() && (earlier.labels.empty() ||
                                          !std::equal(runs.labelsUnder, runs.labelsUnder + 10, earlier.labelsUnder));
    for (size_t slot = 1; slot < runs.runs.size() && !added; ++slot)
      added = runs.runs[slot].arcFirst && (slot >= earlier.runs.size() || !earlier.runs[slot].arcFirst);
    if (!added) return;
    table = Merged(*runs.earlier, runs);
  } else {
    // The storage is swapped out of `runs`, not copied; its indices stay behind, for the caller to
    // pass on.
    table = std::make_shared<PaintKeptRuns>();
    table->stepX = runs.stepX, table->stepY = runs.stepY, table->runsAffine = true;
    std::copy(runs.runsUnder, runs.runsUnder + 6, table->runsUnder);
    table->owner = runs.owner;
    std::swap(table->runs, runs.runs);
    std::swap(table->points, runs.points);
    std::swap(table->emptyRows, runs.emptyRows);
    std::copy(runs.seenUnder, runs.seenUnder + 10, table->seenUnder);
    std::swap(table->labels, runs.labels);
    std::copy(runs.labelsUnder, runs.labelsUnder + 10, table->labelsUnder);
  }
  // A table above the bound is freed here and not kept; after the swaps above, the paint's runs go
  // with it.
  if (PaintKeptRunBytes(*table) > kSpareRunBytes) return;
  const PaintKeptRuns& key = *table;
  const PaintArcsOwner owner = key.owner;
  const double stepX = key.stepX, stepY = key.stepY;
  double terms[6];
  std::copy(key.runsUnder, key.runsUnder + 6, terms);
  // Taken instead of dropped, to reuse the storage. Once out of the list a table can gain no new
  // reader through a lookup, so a use count of 1 stays 1.
  std::list<std::shared_ptr<PaintKeptRuns>> gone = Keep(
      Views().runs, std::move(table), [&](const PaintKeptRuns& t) { return SameView(t, owner, stepX, stepY, terms); });
  // A table no paint reads any more gives its storage to this thread's next paint.
  for (std::shared_ptr<PaintKeptRuns>& t : gone)
    if (t.use_count() == 1) SpareStorageOf(*t);
}

std::shared_ptr<const PaintKeptLines> PaintFindKeptLines(const PaintArcsOwner& owner, const double under[12]) {
  if (!owner.layer) return nullptr;
  return FindKept(Views().lines, [&](const PaintKeptLines& t) { return SameLines(t, owner, under); });
}

void PaintKeepLines(std::unique_ptr<PaintKeptLines> lines) {
  if (!lines || !lines->owner.layer || lines->arcs.empty() || TableBytes(*lines) > kSpareRunBytes) return;
  const PaintArcsOwner owner = lines->owner;
  double under[12];
  std::copy(lines->under, lines->under + 12, under);
  Keep(Views().lines, std::shared_ptr<PaintKeptLines>(std::move(lines)),
       [&](const PaintKeptLines& t) { return SameLines(t, owner, under); });
}

void PaintForgetKeptViews() {
  // Declared before the lock, so they are destroyed after it: the tables are freed unlocked, and
  // paints still reading one keep it.
  std::list<std::shared_ptr<PaintKeptRuns>> runs;
  std::list<std::shared_ptr<PaintKeptLines>> lines;
  std::list<std::shared_ptr<PaintKeptThinning>> thinnings;
  KeptViews& views = Views();
  std::lock_guard<std::mutex> hold(views.lock);
  runs.swap(views.runs.tables);
  lines.swap(views.lines.tables);
  thinnings.swap(views.thinnings.tables);
  views.bytes = 0;
}

void PaintReleaseSlots(PaintSlots& slots) {
  for (PaintSlot& slot : slots) {
    PaintKeptRuns& runs = slot.polArcs;
    // std::move only allows the taking: PaintKeepView swaps out what it keeps, and the rest, such
    // as the indices, is offered as spare storage next. The order matters, since the spare swap
    // could take runs that are still to be kept.
    PaintKeepView(std::move(runs));
    SpareStorageOf(runs);
  }
  slots.clear();
}
