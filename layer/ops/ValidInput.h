// The entry check of the whole-layer operations: every polygon that takes
// part must be valid by the OGC rules (geom/PolygonValidity), every
// coordinate finite and an area ring valid. An invalid polygon is repaired
// (below) and the operation runs on the repaired layer; a non-finite
// coordinate or an invalid area ring refuses the whole run before anything
// is changed or made, by the operation's usual empty answer (null). Either
// way the reason names the operation, the layer, the element and what is
// wrong there; it goes to the log and stays readable on the thread
// (LastInputRefusal) until the next refusal.
//
// Only the polygons an operation reads are checked (those whose box meets
// the operation's rectangle, or the box of its area ring), and what the
// check finds stays with the layer (layer/EntryCheckSlot.h): the verdict on
// each polygon read, and the repaired pieces of each invalid one. The next
// operation on the layer, while its elements and their change serial stay
// as they were, reads the verdicts and pieces instead of checking again.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "geom/PolygonValidity.h"
#include "util/HxRecords.h"

class KvtLayer;
struct RepairedPolygon;
struct RepairedCopy;

// The polygons that take part (live, not holes; only the selected ones with
// selectedOnly; only those whose box meets `within` when given) are checked
// with their holes. An invalid one is repaired: its rings are read as
// linework noded where they cross or touch, and the area GEOS's MakeValid
// builds from that linework becomes polygons with its row; a polygon of no
// area (too few points, a ring of no area) is gone.
//
// The IDs of the invalid polygons (the reason recorded when there are any
// and operation is given).
std::vector<int> InvalidPolygons(const char* operation, const KvtLayer& layer, bool selectedOnly = false,
                                 const _FRECT* within = nullptr);
// For operations that change their input: the invalid polygons repaired in
// the layer (replaced by their pieces, the arcs that only they used
// deleted). Their number.
int RepairInvalidPolygons(const char* operation, KvtLayer& layer, bool selectedOnly = false,
                          const _FRECT* within = nullptr);
// For a layer an operation made itself (its result): the polygons whose
// rings are invalid (an outline passing a vertex twice) replaced by their
// valid pieces, as the repair makes them, without the entry check's memo,
// count or message. Their number.
int RepairMadePolygons(KvtLayer& layer);
// For operations that only read their input: null when every polygon is
// valid, else a whole copy with the invalid ones repaired, for the
// operation to run on.
std::unique_ptr<KvtLayer> CopyWithInvalidPolygonsRepaired(const char* operation, const KvtLayer& layer,
                                                          bool selectedOnly = false, const _FRECT* within = nullptr);
// The repair's answer for one set of rings in the layer's frame: the area
// GEOS's MakeValid builds from the rings' noded linework, as valid polygons
// (empty when nothing of positive area is left).
std::vector<PolygonRings> ValidFacesOfRings(const KvtLayer& frame, const PolygonRings& rings);
// For rings an operation made itself, such as a ring clipped to a
// rectangle that runs along the edge and back, or a face pinched at a
// point: the faces of the noded rings inside an odd number of them, each a
// valid polygon (what the rings enclose, a hole on the shell's edge left
// out).
std::vector<PolygonRings> OddParityFacesOfRings(const KvtLayer& frame, const PolygonRings& rings);

// A valid polygon whose box is `box`, clipped to the rectangle ring by ring
// (`cut`, from ClipPolygonRingsToRect), as valid pieces covering what the
// polygon and the rectangle share. A clipped ring keeps one outline where
// the polygon leaves the rectangle and comes back: it runs along the edge
// and back, so it touches itself there, and a clipped hole may run along the
// same edge as the clipped shell. A polygon wholly inside the rectangle is
// not changed by the clip and stays as it is; a clip whose runs along the
// edges keep apart is valid too and needs no check, one whose runs meet is
// split at them into its valid pieces where it can be, and what is left is
// made of the faces the rings enclose (OddParityFacesOfRings).
std::vector<PolygonRings> ValidPiecesOfClip(const KvtLayer& frame, const _FRECT& box, const _FRECT& rect,
                                            PolygonRings cut);

class RepairedPolygons;
RepairedPolygons RepairedPolygonsOf(const char* operation, const KvtLayer& layer, bool selectedOnly = false,
                                    const _FRECT* within = nullptr);

// For operations that read polygon by polygon: the invalid polygons that
// take part with their repaired pieces, over the layer as it is (no copy).
// The operation reads each listed polygon's pieces (from `pieces`, in the
// layer's frame, without attribute rows) in place of the polygon, with the
// polygon's row, after the layer's own polygons: the order in which a
// repaired copy would hold them.
class RepairedPolygons {
public:
  struct Entry {
    int id = 0;                        // the invalid polygon
    const KvtLayer* pieces = nullptr;  // its pieces, each an outer polygon with its holes
    std::vector<int> pieceIds;         // their IDs in `pieces`
  };
  // True when polygon `id` is read through its pieces.
  bool Replaces(int id) const;
  // By ascending polygon ID.
  const std::vector<Entry>& Entries() const { return m_entries; }
  bool Empty() const { return m_entries.empty(); }

private:
  friend RepairedPolygons RepairedPolygonsOf(const char*, const KvtLayer&, bool, const _FRECT*);
  std::vector<Entry> m_entries;
  std::vector<std::shared_ptr<const RepairedPolygon>> m_held;
};

// For operations that read their input as a whole layer (its topology, its
// searches): the repaired copy kept with the layer while it stays
// unchanged, in use by one operation at a time while this object lives.
// Empty when the polygons that take part are valid. With `sharedBorders`,
// a copy of its own whose repaired pieces share the borders they have with
// their neighbours (and each other) as arcs, the way the layer's polygons
// do, rather than each ring being one arc of its own.
class RepairedLayerUse {
public:
  RepairedLayerUse() = default;
  explicit RepairedLayerUse(std::shared_ptr<RepairedCopy> copy);
  // The copy, its use already held.
  RepairedLayerUse(std::shared_ptr<RepairedCopy> copy, std::unique_lock<std::mutex> use);
  RepairedLayerUse(RepairedLayerUse&&) noexcept = default;
  RepairedLayerUse& operator=(RepairedLayerUse&&) noexcept = default;
  ~RepairedLayerUse();
  explicit operator bool() const { return m_copy != nullptr; }
  KvtLayer& operator*() const;

private:
  std::shared_ptr<RepairedCopy> m_copy;
  std::unique_lock<std::mutex> m_use;
};
RepairedLayerUse UseRepairedCopy(const char* operation, const KvtLayer& layer, const _FRECT* within,
                                 bool sharedBorders = false);

// A hash key of a point's exact coordinates (-0 as 0), for finding the
// vertices that arcs have in common; points with one key may still differ.
inline uint64_t ExactPointKey(const _FPOINT& p) {
  uint64_t kx = 0, ky = 0;
  const double x = p.x == 0 ? 0.0 : p.x, y = p.y == 0 ? 0.0 : p.y;
  std::memcpy(&kx, &x, sizeof kx);
  std::memcpy(&ky, &y, sizeof ky);
  return kx * 0x9E3779B97F4A7C15ull ^ (ky + 0x632BE59BD9B4E019ull + (kx << 6) + (kx >> 2));
}

// While one is held, the entry checks of this thread refuse and repair as
// always but say nothing (no refusal text, no log line): for the working
// copies an operation makes of a layer it has already checked, whose polygon
// numbers are not the user's.
class QuietInputChecks {
public:
  QuietInputChecks();
  ~QuietInputChecks();
  QuietInputChecks(const QuietInputChecks&) = delete;
  QuietInputChecks& operator=(const QuietInputChecks&) = delete;
};

// The label points a polygon build gives polygons `ids` of the layer taken
// whole (z 1; z 0 where it finds none), each made once for the layer's state
// and kept beside the entry check's finding.
std::vector<_FPOINT> HeldLabelPoints(const KvtLayer& layer, const std::vector<int>& ids);

// How many polygons the entry check has read on this thread (a repeated
// operation on an unchanged layer reads none).
int64_t PolygonsCheckedAtEntry();
// True when every coordinate of the live arcs and points is finite (the
// planarisation's input: crossings of its arcs are what it resolves).
bool AcceptFiniteInput(const char* operation, const KvtLayer& layer);
// True when the area ring (closed here when its ends differ) is a valid polygon.
bool AcceptAreaRing(const char* operation, const std::vector<_FPOINT>& ring);

// The reason of the thread's last refusal (an element left out or a run
// refused); it stays until the next refusal or ClearInputRefusal.
const std::string& LastInputRefusal();
void ClearInputRefusal();
