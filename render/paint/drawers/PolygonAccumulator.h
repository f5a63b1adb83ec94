// PolygonAccumulator: the polygon rings of one polygon, gathered vertex by
// vertex into the session's polygon state as device points with a type byte
// each (rings start at marked vertices); Fill clips the rings one by one to
// the device clip box, may search a label point in them, and fills them
// together by the even-odd rule (FillPolygonRings).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "render/paint/PaintSlots.h"
#include "render/paint/drawers/PaintDrawContext.h"
#include "util/HxRawBytes.h"

class PolygonAccumulator {
public:
  explicit PolygonAccumulator(const PaintDrawContext& ctx) : m_ctx(ctx) {}

  void Begin();
  // Adds a map vertex; flags 2 marks it (a new ring starts there), 1
  // (closing vertices) changes nothing. Unmarked vertices nearer than half
  // the minimum step to the last one (a fifth without FastPolFill) are left out.
  void Add(const _FPOINT& p, int flags = 0);
  // Adds the vertices of one arc as a ring runs through it: points[0] (the
  // arc's end the ring enters by, with firstFlags), then points[stride], ...,
  // count in all (stride 1 forward from the arc's first vertex, -1 backward
  // from its last). The first is kept unless it repeats the last vertex; the
  // others are thinned as Add thins, but along the arc's own order whichever
  // way the ring runs, so that two polygons sharing the arc keep the same
  // vertices and meet without a gap. An arc number (arc >= 1) lets the
  // accumulator keep the arc's thinned vertices for the next ring through
  // it: the view and the vertices must not change while it lives. `box`,
  // when given, holds every vertex of the arc: an arc wholly beyond one side
  // of the clip box adds its first vertex alone (the rings Fill clips are
  // the same).
  void AddRun(const _FPOINT* points, int count, int stride, int firstFlags, int arc = 0,
              const _FRECT* box = nullptr);
  // True when every map point of the box lands beyond one side of the device clip.
  bool BeyondOneClipSide(const _FRECT& box) const;
  // Tests: arcs beyond a side of the clip walked as the others (true) or
  // not (false, the default), to compare the pictures.
  static void KeepOutsideRunsForTest(bool keep);
  // The numbered runs kept in a layer's slot for the paint's other passes.
  void KeepRunsIn(PaintKeptRuns* runs) { m_runs = runs ? runs : &m_ownRuns; }
  // Fills the accumulated rings with the state's brush entry and outlines
  // them with the selected pen; 1 when something was output.
  int Fill();
  // True when every map point of the box lands on one and the same device
  // point, inside the device clip: the rings of a polygon that small leave
  // Fill nothing to fill and no label point, whatever their vertices.
  bool CollapsesToPoint(const _FRECT& box) const;
  // The rows whose outline alone came to no ring, kept with the kept runs
  // for a later pass of the paint: NoteRow after the Fill of a row's
  // outline; OutlineEmpty true only for the same row record noted empty
  // under the current device mapping and clip (an affine one) at the
  // current steps.
  void NoteRow(int row, const void* record, bool empty);
  bool OutlineEmpty(int row, const void* record) const;
  // The label point the label pass found in a row's rings (with holes)
  // under the current affine mapping, clip and steps: NoteLabel after the
  // search; KeptLabel true with the point (z -1: none found) where an
  // earlier paint of the unchanged layer noted it for the same record.
  void NoteLabel(int row, const void* record, const _FPOINT& at);
  bool KeptLabel(int row, const void* record, _FPOINT* at);
  // The last Fill found no ring to fill or search.
  bool FoundNoRing() const { return m_noRing; }

private:
  // The ring mark a vertex with these flags takes (and the pending mark used up).
  bool TakeMark(int flags);
  void Append(const _FPOINT& p, bool marked);

  bool ViewPointIs(const _FPOINT& p, const POINT& device) const;
  // The arc's kept run and its device points, thinned now or taken from an
  // earlier ring (arc >= 1).
  struct ThinnedRun {
    const PaintKeptRun& run;
    const POINT* points;
  };
  ThinnedRun Thinned(int arc, const _FPOINT* arcFirst, size_t inner);
  // The table of kept runs made under the current steps and mapping
  // (emptied when they changed), an earlier paint's table sought in it
  // under an affine mapping; `terms` gets the mapping's ten terms, false
  // under another mapping.
  PaintKeptRuns& CurrentRuns(double terms[10], bool* affine);

  const PaintDrawContext& m_ctx;
  std::vector<const _FPOINT*, HxRawAllocator<const _FPOINT*>> m_kept;  // AddRun's scratch, written before read
  PaintKeptRuns m_ownRuns;                 // the numbered runs without a slot's
  PaintKeptRuns* m_runs = &m_ownRuns;      // run 0: the last unnumbered arc
  std::vector<POINT> m_loosePoints;        // its points
  // Fill's clipped rings, kept from one polygon to the next.
  std::vector<POINT, HxRawAllocator<POINT>> m_points;
  std::vector<INT> m_counts;
  bool m_noRing = false;
};
