// PaintSlots: what the drawing of one layer keeps from one draw code to the
// next within one paint (the slot arrays the paint loop makes per project,
// one slot per layer and per wide-area vector layer), released with the paint.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "util/HxRecords.h"

// One entry of a layer's label-point table (count + 1 entries per layer):
// the device label point of the last label pass and its score.
struct PolLabelCacheEntry {
  double x = 0.0;
  double y = 0.0;
  double score = 0.0;  // 1.0 found, -1.0 not, 0 not drawn
};
static_assert(sizeof(PolLabelCacheEntry) == 24);

// The inner vertices of one arc its thinning keeps: their device points
// (from on in the table's points, in the arc's stored order) and the first
// and last kept as indices among the inner vertices.
struct PaintKeptRun {
  const _FPOINT* arcFirst = nullptr;  // the arc it was made for, none yet
  uint32_t inner = 0;
  uint32_t from = 0, count = 0;
  uint32_t low = 0, high = 0;
  // The arc's first and last inner vertices when it was thinned: a run of
  // an earlier paint serves an arc only where they are still the same.
  double ends[4] = {};
};

// The layer whose arcs a table holds, as later paints find its runs: its
// address, its ID and its change serial (renewed by every change of its
// elements), all three the same for the same layer unchanged.
struct PaintArcsOwner {
  const void* layer = nullptr;
  int id = 0;
  int64_t serial = 0;
  bool operator==(const PaintArcsOwner&) const = default;
};

// The inner vertices one arc's thinning at a pair of steps keeps, whatever
// the device mapping: `count` indices among the inner vertices, in the
// arc's stored order, from `kept` on (in a block its table shares), the
// arc and its ends as a run has them.
struct PaintThinnedArc {
  const _FPOINT* arcFirst = nullptr;  // the arc it was made for, none yet
  uint32_t inner = 0, count = 0;
  const uint32_t* kept = nullptr;
  double ends[4] = {};
};

// A layer's arcs as the paints of one pair of steps (one scale) thinned
// them, by arc number, for the paints of any other place at that scale
// (another tile, a pan): they map the kept vertices and thin nothing again.
// The index blocks are shared by the tables made from one another, never
// written once kept.
struct PaintKeptThinning {
  PaintArcsOwner owner;
  double stepX = 0.0, stepY = 0.0;
  std::vector<PaintThinnedArc> arcs;
  std::vector<std::shared_ptr<const std::vector<uint32_t>>> blocks;
};

// A layer's arcs as the polygon passes thinned them, by arc number, at the
// steps they were thinned with; the fill and the label pass of one paint
// share them.
struct PaintKeptRuns {
  double stepX = 0.0, stepY = 0.0;
  // The runs' device points were mapped by an affine transform, these six
  // terms (else each run is checked where its first point lands).
  bool runsAffine = false;
  double runsUnder[6] = {};
  std::vector<PaintKeptRun> runs;
  std::vector<POINT> points;
  // Beside the points of the numbered runs: the indices of their vertices
  // among the arc's inner ones (what a table of the steps keeps).
  std::vector<uint32_t> indices;
  // By polygon row: the row's record where the fill's rings of it (its
  // outline, no holes) came to nothing, else null; under the device mapping
  // and clip of `seenUnder` (the forward transform's six terms, the clip's
  // corners).
  std::vector<const void*> emptyRows;
  double seenUnder[10] = {};
  // By polygon row: the device label point the label pass found in the
  // row's rings (z 1, or -1 with none found) and the row's record it was
  // found for (null: none kept), under the ten terms of `labelsUnder` as
  // `seenUnder` has them.
  struct Label {
    const void* record = nullptr;
    double x = 0.0, y = 0.0, z = 0.0;
  };
  std::vector<Label> labels;
  double labelsUnder[10] = {};
  // The layer the runs are of (none: the table is the paint's alone), and
  // the table an earlier paint of it left at the same steps and affine
  // mapping, whose runs serve before any is thinned again (shared by the
  // paints of every thread, never written).
  PaintArcsOwner owner;
  std::shared_ptr<const PaintKeptRuns> earlier;
  bool earlierSought = false;
  // The thinning the paints of the layer at these steps left, whatever
  // their mapping, whose arcs serve next (mapped here); null when none.
  std::shared_ptr<const PaintKeptThinning> scale;
  void Clear() {
    runs.clear(), points.clear(), indices.clear(), emptyRows.clear(), labels.clear();
    earlier.reset(), earlierSought = false, scale.reset();
  }
};

// The slot of one layer: its polygon label-point table, indexed by polygon
// row, made by the first label pass of the paint, and its thinned arcs.
struct PaintSlot {
  std::vector<PolLabelCacheEntry> polLabels;
  PaintKeptRuns polArcs;
};

using PaintSlots = std::vector<PaintSlot>;

// The end of a paint's slot arrays: every table released (the largest
// thinned-arc storage kept for the thread's next paint).
void PaintReleaseSlots(PaintSlots& slots);

// Gives an empty slot's thinned-arc table the storage the thread's last paint
// let go, emptied.
void PaintTakeRunStorage(PaintKeptRuns& runs);

// The thinned arcs the paints of all threads leave for later paints of the
// same layers at the same steps and affine mapping: a table of a layer
// (owner set) whose paint ends is kept, the oldest let go past a few tables
// or kPaintKeptViewBytes in all. Find gives the kept table of the owner at
// those steps and six terms, null when none is kept.
constexpr size_t kPaintKeptViewBytes = size_t{64} << 20;
std::shared_ptr<const PaintKeptRuns> PaintFindKeptView(const PaintArcsOwner& owner, double stepX, double stepY,
                                                       const double terms[6]);
void PaintKeepView(PaintKeptRuns&& runs);
// The thinning kept of the owner's arcs at those steps, null when none; a
// paint's table of a layer adds the arcs it thinned when PaintKeepView
// takes it (under any mapping), kept as the tables above are.
std::shared_ptr<const PaintKeptThinning> PaintFindKeptThinning(const PaintArcsOwner& owner, double stepX,
                                                               double stepY);

// The device parts of a layer's arcs as its lines were drawn (DevicePath's
// PolylineParts: thinned, clipped, mapped), by arc ID, under the mapping,
// clip and steps of `under`: the forward affine transform's six terms, the
// map clip's corners and the two steps.
struct PaintKeptLine {
  const _FPOINT* first = nullptr;  // the arc's vertices it was made of, none yet
  int count = 0;
  double ends[4] = {};  // the first and last vertex then
  uint32_t from = 0, pointCount = 0;  // its points among the table's
  uint32_t partsFrom = 0, parts = 0;  // its parts' lengths among the table's
};
struct PaintKeptLines {
  PaintArcsOwner owner;
  double under[12] = {};
  std::vector<PaintKeptLine> arcs;
  std::vector<POINT> points;
  std::vector<int> lengths;
};
// The kept lines of the owner under those terms, null when none are kept;
// a table of a layer's arcs at the end of a line pass, kept for later
// passes of other paints (the oldest let go as PaintKeepView lets tables go).
std::shared_ptr<const PaintKeptLines> PaintFindKeptLines(const PaintArcsOwner& owner, const double under[12]);
void PaintKeepLines(std::unique_ptr<PaintKeptLines> lines);

// Lets every kept table go (tests).
void PaintForgetKeptViews();
// The bytes of a table's runs, points and indices.
size_t PaintKeptRunBytes(const PaintKeptRuns& runs);
